// The client's reading of the server's chat replies (`What` 202): every chat request is answered by
// the next reply of the input, each a u16 length and the reply's bytes from its `Status` on; when the
// input is used up, requests are refused. The calls: start (two packets of participants), the
// participant list, the topic, a message in several chunks, the topic check.
#include "FuzzSession.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/RemoteChat.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kReplyFrom = 34;  // What, FuncNr and UID stay the server's

std::mutex g_lock;
const uint8_t* g_next = nullptr;
const uint8_t* g_end = nullptr;

void answer(DevSession& session, TRequestPacket& request)
{
    TRequestPacket reply(DevServer::kMaxRequestData);
    beginReply(session, request, reply);
    {
        std::lock_guard lock(g_lock);
        if (g_next && g_end - g_next >= 2) {
            const size_t length = std::min<size_t>(size_t(g_next[0]) | size_t(g_next[1]) << 8, size_t(g_end - g_next - 2));
            const size_t room = TRequestPacket::kHeaderSize + reply.dataCapacity() - kReplyFrom;
            const uint16_t uid = wire::u16(reply.bytes(), 49);
            std::memcpy(reply.bytes() + kReplyFrom, g_next + 2, std::min(length, room));
            wire::put16(reply.bytes(), 49, uid);
            // A reply marked as an event is none: the client would rightly wait for the reply.
            reply.setOptions(uint8_t(reply.Options() & ~PKT_OPT_EVENT));
            g_next += 2 + length;
        } else {
            reply.setStatus(0);
        }
    }
    session.sendReply(reply);
}

FuzzSession& session()
{
    static FuzzSession s([](DevServer& server) {
        for (uint16_t funcNr = 0; funcNr <= 16; ++funcNr)
            server.registerHandler(kChatWhat, funcNr, answer);
    });
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSession& s = session();
    CApiAccount* account = s.account().get();
    {
        std::lock_guard lock(g_lock);
        g_next = data;
        g_end = data + size;
    }
    CApiAddresses participants(s.account());
    for (int i = 0; i < 120; ++i) {
        participants.addByMailAddress(QStringLiteral("user%1@example.org").arg(i), QStringLiteral("User %1").arg(i));
        if (const CApiAddressElement e = participants.copyItemAtIndex(uint32_t(i)); e.address)
            e.address->setUserID(100 + i);
    }
    std::shared_ptr<CApiChatThread> thread;
    SLChat_Start(account, &participants, CApiChatContext{}, &thread);
    const int32_t conversation = thread ? thread->conversation() : 1;
    CUIntArray ids;
    SLChat_Participants(account, conversation, &ids);
    SLChat_GetTopicRetained(account, conversation);
    int32_t messageId = 0;
    SLChat_SendMessage(account, conversation, QString(700, u'x'), 1, &messageId);
    int8_t sent = 0;
    SLChat_SendTyping(account, conversation, 1, &sent);
    SLCheckChatTopic(s.handle(), s.folder() + QStringLiteral("topic"));
    {
        std::lock_guard lock(g_lock);
        g_next = g_end = nullptr;
    }
    return 0;
}
