/*
 * Serves two kinds of numbered request: making an object by kind and running a client command.
 * Makers live in one process-wide map guarded by a mutex, and QVRegisterObjectMaker must have
 * filled a kind before QVCreateObject can make it. QVExecCommand does not touch that map; it casts
 * its untyped arguments by command number, so the caller must pass exactly the types the case
 * expects.
 */
#include "QVAPI/items/ClientServices.h"

#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/connection/TransportTcp.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_makersLock;
std::map<uint32_t, std::function<std::unique_ptr<QVObject>()>>& makers()
{
    // Built on first use, so a maker registered during another source file's static initialisation
    // already finds the map.
    static std::map<uint32_t, std::function<std::unique_ptr<QVObject>()>> m;
    return m;
}

}  // namespace

std::unique_ptr<QVObject> QVCreateObject(uint32_t kind)
{
    if (kind != 5 && kind != 6)
        return nullptr;
    std::function<std::unique_ptr<QVObject>()> maker;
    {
        std::lock_guard lk(g_makersLock);
        const auto it = makers().find(kind);
        if (it == makers().end())
            return nullptr;
        // Copied so that it can be called after the lock is released; a maker that itself creates
        // or registers objects would otherwise lock the non-recursive mutex twice.
        maker = it->second;
    }
    return maker();
}

void QVRegisterObjectMaker(uint32_t kind, std::function<std::unique_ptr<QVObject>()> maker)
{
    std::lock_guard lk(g_makersLock);
    // A later registration for the same kind replaces the earlier one.
    makers()[kind] = std::move(maker);
}

bool QVExecCommand(int32_t command, void* a1, void* a2, void* a3)
{
    switch (command) {
    case 6:
        return true;
    case 12: {
        const auto* name = static_cast<const QString*>(a1);
        auto* kind = static_cast<int32_t*>(a2);
        if (!name || !kind)
            return false;
        *kind = CheckFileType(*name, int32_t(reinterpret_cast<intptr_t>(a3)));
        return true;
    }
    case 14: {
        auto* owner = static_cast<IConnectionOwner*>(a1);
        auto* text = static_cast<QString*>(a2);
        if (!owner || !text)
            return false;
        if (CTransportTcp* connection = owner->getConnection()) {
            const auto& startup = connection->startupRecord();
            const size_t len = wire::textLength(startup.b.data(), tag_CONNECTION_STARTUP::kUserNameOffset,
                                                tag_CONNECTION_STARTUP::kUserNameWidth);
            // The field may be full without a NUL, so the bounded length is copied into a string,
            // which supplies the terminator the conversion needs.
            const std::string name(reinterpret_cast<const char*>(startup.b.data()) + tag_CONNECTION_STARTUP::kUserNameOffset, len);
            ConvertDOSLatinUTF8(name.c_str(), *text);
        }
        return true;
    }
    case 19: {
        auto* address = static_cast<IAddressIdentity*>(a1);
        auto* addressId = static_cast<int32_t*>(a2);
        auto* userId = static_cast<int32_t*>(a3);
        if (!address || !addressId || !userId)
            return false;
        *addressId = address->addressID();
        *userId = address->userID();
        return true;
    }
    default:
        return false;
    }
}
