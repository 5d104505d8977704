// The client's reply reading on the plain framing: the input is what the server sends on the
// connection, read by a plain request, a stream read of a server file (several packets), a file read
// and a second request; event packets among them go to the request handle and its receivers.
#include "FuzzPeer.h"
#include "FuzzSession.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads every field of the event records it gets, as a folder's receiver does.
struct EventReader : IApiNotification
{
    bool notificationProc(const uint8_t* record) override
    {
        TServerEvent e;
        std::memcpy(e.b.data(), record, TServerEvent::kSize);
        volatile uint32_t sink = uint32_t(e.code()) + e.unreadCount();
        const uint32_t n = e.recordCount();
        if (n > TServerEvent::kMaxRecords)
            std::abort();  // receivers trust the count
        for (uint32_t i = 0; i < n; ++i)
            sink = sink + e.record(i);
        sink = sink + uint32_t(std::strlen(reinterpret_cast<const char*>(record) + TServerEvent::kFolderOffset));
        return true;
    }
};

// The chat receiver gets the data area only.
struct ChatReader : IApiNotification
{
    bool notificationProc(const uint8_t* data) override
    {
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < TServerEvent::kSize; ++i)
            sink = sink ^ data[i];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    FuzzPeer peer;
    if (!peer.connect(*transport))
        std::abort();
    EventReader events;
    ChatReader chat;
    {
        CApiHandle handle;
        handle.setConnection(transport.get());
        handle.setNotification(&events);
        transport->RegisterNotification(&handle);
        transport->RegisterChatNotification(&chat);
        peer.say(data, size);
        {
            std::lock_guard frame(handle.getLock());
            handle.fullFill(700, 1);
            handle.transmit();
            if (handle.replyDataLength() > CApiHandle::kDataAreaSize)
                std::abort();

            SLFILE file = transport->CreateFileDescriptor();
            file->setFileDescr(1);
            file->setApiHandle(&handle);
            std::vector<uint8_t> area(20000);
            if (SLReadStream(file, area.data(), int32_t(area.size())) > int32_t(area.size()))
                std::abort();
            if (SLReadFile(file, area.data(), 3000) > 3000)
                std::abort();
            transport->ReleaseFileDescriptor(file);

            handle.fullFill(701, 2);
            handle.setLongRequest(600);
            handle.transmit();
        }
        transport->RegisterNotification(nullptr);
        transport->RegisterChatNotification(nullptr);
        transport->CloseConnection();
        handle.setConnection(nullptr);
    }
    return 0;
}
