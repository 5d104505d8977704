#include "QVAPI/remote/Reconnect.h"

#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <chrono>
#include <thread>

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(20);

bool statOk(CApiHandle* handle, const QString& path)
{
    tag_WINSTAT32 status;
    return SLFileStat(handle, path, &status) == 0;
}

}  // namespace

bool LastExchangeFailed(const CApiHandle* handle)
{
    return handle && handle->replyDataLength() == 0;
}

bool WaitUntilReachable(CApiHandle* handle, const QString& folder, int waitMs)
{
    if (!handle)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const CTransportTcp* connection = handle->getConnection();
        if (connection && connection->isConnected() && statOk(handle, folder))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
}

std::optional<bool> ServerFileExistsOnceReachable(CApiHandle* handle, const QString& path, const QString& folder,
                                                  int waitMs)
{
    if (!handle)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const CTransportTcp* connection = handle->getConnection();
        if (connection && connection->isConnected()) {
            if (statOk(handle, path))
                return true;
            // The file is missing only when the server answered for the folder around it.
            if (!LastExchangeFailed(handle) && statOk(handle, folder))
                return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollPause);
    }
}
