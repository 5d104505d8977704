// The client's reading of wrapped packets once the login chose crypt algorithm 16 (NTLM with
// sealing): a request is answered by the packets of the input, each a u16 length and the packet's
// bytes (header and data, whatever the header says), wrapped by the server as frames; then the
// server ends the connection. The client reads them as the reply, events and a second reply.
#include "FuzzSession.h"
#include "QVAPI/connection/ApiHandle.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr uint16_t kScriptedWhat = 250;

std::mutex g_lock;
std::vector<QByteArray> g_packets;

void answer(DevSession& session, TRequestPacket&)
{
    std::vector<QByteArray> packets;
    {
        std::lock_guard lock(g_lock);
        packets.swap(g_packets);
    }
    for (const QByteArray& p : packets)
        if (!session.sendPacket(reinterpret_cast<const uint8_t*>(p.constData()), size_t(p.size())))
            break;
    session.drop();
}

struct Events : IApiNotification
{
    bool notificationProc(const uint8_t* record) override
    {
        volatile uint32_t sink = wire::u32(record, 0) + wire::u32(record, TServerEvent::kCountOffset);
        (void)sink;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session([](DevServer& server) {
        server.config().cryptAlgorithm = 16;
        server.registerHandler(kScriptedWhat, answer);
    });
    {
        std::lock_guard lock(g_lock);
        g_packets.clear();
        for (size_t at = 0; at + 2 <= size;) {
            const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 2);
            g_packets.emplace_back(reinterpret_cast<const char*>(data) + at + 2, qsizetype(length));
            at += 2 + length;
        }
    }
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    transport->setNtlmSealRequest(true);
    transport->setReopenDelayMs(60000);
    transport->setReplyTimeoutMs(2000);
    const tag_CONNECTION_STARTUP startup = session.startup(STARTUP_CONNECT_ONLY);
    if (transport->OpenConnection(&startup) != 0)
        std::abort();
    tag_SLLOGINFO info = FuzzSession::loginData();
    tag_SLLoginResponse reply;
    // A login may fail on a machine under load now and then; one that never succeeds is a broken setup.
    static int failedLogins = 0;
    if (transport->Authenticate(&info, &reply) != 0 || transport->cryptAlgorithm() != 16) {
        if (++failedLogins == 20)
            std::abort();
        transport->CloseConnection();
        return 0;
    }
    failedLogins = 0;
    Events events;
    {
        CApiHandle handle;
        handle.setConnection(transport.get());
        handle.setNotification(&events);
        transport->RegisterNotification(&handle);
        {
            std::lock_guard frame(handle.getLock());
            handle.fullFill(kScriptedWhat, 0);
            handle.transmit();
            if (handle.replyDataLength() > CApiHandle::kDataAreaSize)
                std::abort();
            handle.fullFill(kScriptedWhat, 1);
            handle.transmit();
        }
        transport->RegisterNotification(nullptr);
        transport->CloseConnection();
        handle.setConnection(nullptr);
    }
    return 0;
}
