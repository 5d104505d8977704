// Chat conversations (What 202, FuncNr 1 to 11). A refused request is answered with Status 0, which
// every chat call reads as failure.
#include "DevServer/ChatHandlers.h"

#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "Platform/WireBytes.h"
#include "QVAPI/items/RemoteChat.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace ChatWire;

constexpr size_t kPathField = kPathMax + 1;

TRequestPacket startReply(DevSession& session, const TRequestPacket& request)
{
    TRequestPacket reply;
    beginReply(session, request, reply);
    reply.setGID(request.GID());
    return reply;
}

void answer(DevSession& session, const TRequestPacket& request, uint16_t status)
{
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(status);
    session.sendReply(reply);
}

void refuse(DevSession& session, const TRequestPacket& request, const QString& why)
{
    session.server().log(QStringLiteral("session %1: chat FuncNr %2 refused: %3")
                             .arg(session.id()).arg(request.FuncNr()).arg(why));
    answer(session, request, 0);
}

bool takesPart(const DevChatConversation& c, int32_t user)
{
    return std::find(c.participants.begin(), c.participants.end(), user) != c.participants.end();
}

// The conversation of the request's GID when the session's user takes part in it; null otherwise.
DevChatConversation* ownConversation(DevChats& chats, DevSession& session, const TRequestPacket& request)
{
    const auto it = chats.conversations.find(request.GID());
    if (it == chats.conversations.end() || !takesPart(it->second, session.userId))
        return nullptr;
    return &it->second;
}

// A DOS path that ends with its NUL inside its field; nothing when it runs over.
std::optional<QString> pathField(const TRequestPacket& request, size_t offset)
{
    const uint8_t* d = request.Data();
    const size_t n = wire::textLength(d, offset, kPathField);
    if (n >= kPathField)
        return std::nullopt;
    QString path;
    ConvertDOSLatinUTF8_2(reinterpret_cast<const char*>(d + offset), (unsigned long)n, path);
    return path;
}

// FuncNr 1: GID 0 opens a conversation with the caller and the packet's ids; a later packet names
// the conversation in GID and adds its ids.
void start(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    const uint8_t* d = request.Data();
    const uint32_t count = d[kIdCount];
    if (count > kChatIdsPerPacket)
        return refuse(session, request, QStringLiteral("%1 ids in one packet").arg(count));
    DevChatConversation* c = nullptr;
    if (request.GID() == 0) {
        if (count == 0)
            return refuse(session, request, QStringLiteral("a conversation without participants"));
        const int32_t id = chats.nextConversation++;
        c = &chats.conversations[id];
        c->id = id;
        c->participants.push_back(session.userId);
        c->jobId = wire::u32(d, kJobId);
    } else if (!(c = ownConversation(chats, session, request))) {
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t user = wire::i32(d, kIds + 4 * i);
        if (user != 0 && !takesPart(*c, user))
            c->participants.push_back(user);
    }
    c->moreParticipants = d[kFlags] & kMore;
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(1);
    reply.setGID(c->id);
    session.sendReply(reply);
}

// FuncNr 2: the caller leaves; the conversation ends with its last participant.
void close(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    std::erase(c->participants, session.userId);
    c->typing.erase(session.userId);
    if (c->participants.empty())
        chats.conversations.erase(c->id);
    answer(session, request, 1);
}

// FuncNr 3: a packet without a message id starts a message; a packet that names one appends to it,
// whether or not the previous packet announced it (the client sends a lone last byte without).
void message(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    const uint8_t* d = request.Data();
    const uint16_t count = wire::u16(d, kTextCount);
    if (count > kChatBytesPerPacket)
        return refuse(session, request, QStringLiteral("%1 text bytes in one packet").arg(count));
    const uint32_t continued = wire::u32(d, kMessageId);
    DevChatMessage* m = nullptr;
    if (continued == 0) {
        c->messages.push_back({});
        m = &c->messages.back();
        m->id = chats.nextMessage++;
        m->sender = session.userId;
        m->textType2 = d[kFlags] & kTextType2;
    } else {
        const auto it = std::find_if(c->messages.begin(), c->messages.end(),
                                     [&](const DevChatMessage& x) { return x.id == continued; });
        if (it == c->messages.end() || it->sender != session.userId)
            return refuse(session, request, QStringLiteral("message %1 is not the caller's").arg(continued));
        if (size_t(it->text.size()) + count > DevChats::kMaxMessageBytes)
            return refuse(session, request, QStringLiteral("message %1 too long").arg(continued));
        m = &*it;
    }
    m->text.append(reinterpret_cast<const char*>(d + kText), count);
    m->complete = !(d[kFlags] & kMore);
    c->typing.erase(session.userId);
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(1);
    reply.setPos(int32_t(m->id));
    session.sendReply(reply);
}

// FuncNr 4: the caller has read a message of the conversation.
void acknowledge(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    const uint8_t* d = request.Data();
    const uint32_t id = wire::u32(d, kMessageId);
    const auto it = std::find_if(c->messages.begin(), c->messages.end(), [&](const DevChatMessage& x) { return x.id == id; });
    if (it == c->messages.end())
        return refuse(session, request, QStringLiteral("unknown message %1").arg(id));
    const int64_t time = int64_t(uint64_t(wire::u32(d, kAckTime)) | (uint64_t(wire::u32(d, kAckTime + 4)) << 32));
    it->acknowledged[session.userId] = time;
    answer(session, request, 1);
}

// FuncNr 5: up to 99 ids from `Pos` on; bit 0 when more follow.
void participants(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    const size_t from = size_t(std::max(request.Pos(), 0));
    if (from >= c->participants.size())
        return answer(session, request, 0);
    const size_t n = std::min<size_t>(c->participants.size() - from, kChatIdsPerPacket);
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(1);
    uint8_t* d = reply.Data();
    d[kFlags] = from + n < c->participants.size() ? kMore : 0;
    d[kIdCount] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        wire::put32(d, kIds + 4 * i, uint32_t(c->participants[from + i]));
    session.sendReply(reply);
}

void typing(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    c->typing[session.userId] = wire::u32(request.Data(), kTypingState);
    answer(session, request, 1);
}

void link(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    DevChatConversation* c = ownConversation(chats, session, request);
    if (!c)
        return refuse(session, request, QStringLiteral("unknown conversation %1").arg(request.GID()));
    const std::optional<QString> path = pathField(request, kLinkPath);
    if (!path || path->isEmpty())
        return refuse(session, request, QStringLiteral("no archive path"));
    c->topicRecord = wire::i32(request.Data(), kLinkRecord);
    c->topicArchive = *path;
    answer(session, request, 1);
}

// FuncNr 10: the linked record (-1 for none) and its archive path.
void topic(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    const DevChatConversation* c = ownConversation(chats, session, request);
    TRequestPacket reply = startReply(session, request);
    uint8_t* d = reply.Data();
    wire::put32(d, kLinkRecord, uint32_t(-1));
    if (c && c->topicRecord != -1) {
        const QByteArray path = StringCustom::cStringUsingDOSLatinEncoding(c->topicArchive).left(int(kPathMax));
        wire::put32(d, kLinkRecord, uint32_t(c->topicRecord));
        std::memcpy(d + kLinkPath, path.constData(), size_t(path.size()));
    }
    reply.setStatus(c ? 1 : 0);
    session.sendReply(reply);
}

// The item name (tag 3) of the record a conversation is linked to; empty when there is none.
QString linkedItem(DevStore& store, const DevChatConversation& c)
{
    const auto folder = store.localPath(c.topicArchive);
    const auto record = folder ? store.readRecord(*folder, DevArchives::kEntryType, c.topicRecord) : std::nullopt;
    if (!record)
        return {};
    return CreateStringFromDOSLatin(DevArchives::tagText(*record, 3).constData()).value_or(QString());
}

// FuncNr 11: 1 when a conversation the caller takes part in is linked to the item the path names
// (the reading pane asks with the item's name), or to an item of the archive the path names.
void checkTopic(DevChats& chats, DevSession& session, TRequestPacket& request)
{
    const std::optional<QString> path = pathField(request, kCheckPath);
    if (!path)
        return refuse(session, request, QStringLiteral("topic path without end"));
    DevStore& store = session.server().store();
    const bool linked = std::any_of(chats.conversations.begin(), chats.conversations.end(), [&](const auto& e) {
        if (!takesPart(e.second, session.userId) || e.second.topicRecord == -1)
            return false;
        if (e.second.topicArchive.compare(*path, Qt::CaseInsensitive) == 0)
            return true;
        const QString item = linkedItem(store, e.second);
        return !item.isEmpty() && item.compare(*path, Qt::CaseInsensitive) == 0;
    });
    answer(session, request, linked ? 1 : 0);
}

}  // namespace

std::optional<DevChatConversation> DevChats::conversation(int32_t id) const
{
    std::lock_guard g(lock);
    const auto it = conversations.find(id);
    if (it == conversations.end())
        return std::nullopt;
    return it->second;
}

void installChatHandlers(DevServer& server)
{
    using Op = void (*)(DevChats&, DevSession&, TRequestPacket&);
    const std::pair<uint16_t, Op> ops[] = {
        {CHAT_START, start},       {CHAT_CLOSE, close},          {CHAT_MESSAGE, message},
        {CHAT_ACKNOWLEDGE, acknowledge}, {CHAT_PARTICIPANTS, participants}, {CHAT_TYPING, typing},
        {CHAT_LINK, link},         {CHAT_TOPIC, topic},          {CHAT_CHECK_TOPIC, checkTopic},
    };
    for (const auto& entry : ops) {
        const Op op = entry.second;  // clang before 16 cannot capture a structured binding
        server.registerHandler(kChatWhat, entry.first, [&server, op](DevSession& session, TRequestPacket& request) {
            if (!session.loggedOn)
                return refuse(session, request, QStringLiteral("not logged on"));
            DevChats& chats = server.chats();
            std::lock_guard g(chats.lock);
            op(chats, session, request);
        });
    }
}
