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

// Asks `answer` each time the connection is up, until it gives a value or the wait is over.
template <class Answer>
auto askOnceReachable(CApiHandle* handle, int waitMs, Answer answer) -> decltype(answer())
{
    if (!handle)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const CTransportTcp* connection = handle->getConnection();
        if (connection && connection->isConnected()) {
            if (auto result = answer())
                return result;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollPause);
    }
}

}  // namespace

bool LastExchangeFailed(const CApiHandle* handle)
{
    return handle && handle->replyDataLength() == 0;
}

bool WaitUntilReachable(CApiHandle* handle, const QString& folder, int waitMs)
{
    return askOnceReachable(handle, waitMs, [&]() -> std::optional<bool> {
               return statOk(handle, folder) ? std::optional<bool>(true) : std::nullopt;
           }).has_value();
}

std::optional<bool> ServerFileExistsOnceReachable(CApiHandle* handle, const QString& path, const QString& folder,
                                                  int waitMs)
{
    return askOnceReachable(handle, waitMs, [&]() -> std::optional<bool> {
        if (statOk(handle, path))
            return true;
        // The file is missing only when the server answered for the folder around it.
        if (!LastExchangeFailed(handle) && statOk(handle, folder))
            return false;
        return std::nullopt;
    });
}
