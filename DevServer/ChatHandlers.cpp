// Chat conversations (What 202, FuncNr 1 to 11). A refused request is answered with Status 0, which
// every chat call reads as failure.
#include "DevServer/ChatHandlers.h"

#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/items/RemoteChat.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDateTime>

#include <algorithm>
#include <array>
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

using Block = std::array<uint8_t, TRequestPacket::kDataSize>;

Block eventBlock(uint8_t type, uint8_t flags)
{
    Block b{};
    wire::put32(b.data(), 0, DevChatWire::kEventCode);
    b[4] = flags;
    b[5] = type;
    return b;
}

void pushTo(DevServer& server, const DevChatConversation& c, const Block& block, int32_t except = 0)
{
    for (const int32_t user : c.participants)
        if (user != except)
            server.pushEventToUser(block.data(), block.size(), user);
}

// The item name (tag 3) of an entry record.
QString itemName(const QByteArray& record)
{
    return CreateStringFromDOSLatin(DevArchives::tagText(record, 3).constData()).value_or(QString());
}

// The item name of a linked record; empty when there is none.
QString linkedItem(DevStore& store, const QString& archive, int32_t record);

// The items of a job: every copy the server filed into an in-box or out-box carries its id.
QStringList itemsOfJob(DevServer& server, uint32_t jobId)
{
    QStringList items;
    DevStore& store = server.store();
    for (const DevUser& user : server.config().users) {
        for (const char* box : {"in", "out"}) {
            const QString archive = store.userFolder(user.id) + QLatin1String(box);
            const std::optional<QString> local = store.localPath(archive);
            if (!local)
                continue;
            for (const auto& entry : store.records(*local, DevArchives::kEntryType))
                if (DevArchives::u32(entry.second, DevArchives::kJobIdOffset) == jobId)
                    items << itemName(entry.second);
        }
    }
    return items;
}

// The live comment goes into the history property of every record the conversation is linked to
// and of every copy of its job, so that a copy opened later shows what was written before.
void storeComment(DevServer& server, const DevChatConversation& c, const DevChatMessage& m, int64_t fileTime)
{
    DevStore& store = server.store();
    std::lock_guard g(store.lock());
    const QByteArray record = DevChatWire::historyRecord(m.id, c.id, c.jobId, m.sender, m.textType2 ? 2 : 1,
                                                         fileTime, m.text);
    QStringList items;
    for (const auto& [archive, recno] : c.linkedRecords)
        items << linkedItem(store, archive, recno);
    if (c.jobId != 0)
        items << itemsOfJob(server, c.jobId);
    items.removeAll(QString());
    items.removeDuplicates();
    for (const QString& item : std::as_const(items)) {
        const std::optional<QString> local = store.localPath(item);
        if (!local)
            continue;
        const QString file = DevPropertyFile::forLocalPath(*local);
        std::optional<DevPropertyMap> properties = DevPropertyFile::load(file);
        if (!properties) {
            server.log(QStringLiteral("chat: the property file of %1 cannot be read").arg(item));
            continue;
        }
        DevProperty& history = (*properties)[DevChatWire::kHistoryProperty];
        if (history.bytes.size() + record.size() > DevPropertyFile::kMaxPropertyBytes)
            continue;
        history.bytes = DevChatWire::appendHistory(history.bytes, c.participants, record);
        if (!DevPropertyFile::save(file, *properties))
            server.log(QStringLiteral("chat: the history of %1 was not written").arg(item));
    }
}

// The message as event 43 type 3, in parts of at most 398 bytes.
std::vector<Block> messageBlocks(const DevChatConversation& c, const DevChatMessage& m, int64_t fileTime)
{
    std::vector<Block> blocks;
    const std::vector<QByteArray> parts = DevChatWire::splitText(m.text);
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t flags = m.textType2 ? kTextType2 : 0;
        if (i + 1 < parts.size())
            flags |= kMore;
        Block b = eventBlock(DevChatWire::kMessage, flags);
        wire::put32(b.data(), 6, m.id);
        wire::put32(b.data(), 10, uint32_t(m.sender));
        wire::put32(b.data(), 14, uint32_t(c.id));
        wire::put32(b.data(), 18, uint32_t(uint64_t(fileTime)));
        wire::put32(b.data(), 22, uint32_t(uint64_t(fileTime) >> 32));
        std::memcpy(b.data() + 28, parts[i].constData(), size_t(parts[i].size()));
        wire::put32(b.data(), 427, c.jobId);
        blocks.push_back(b);
    }
    return blocks;
}

int64_t fileTimeOf(const DevChatMessage& m) { return m.sentAt * 10000000 + DevChatWire::kFileTimeOf1970; }

// Every participant, the sender included, gets the message; a live comment is also kept with its
// item, and a free chat's message waits for participants who are away.
void pushMessage(DevServer& server, const DevChatConversation& c, DevChatMessage& m)
{
    m.pushed = true;
    m.heldUntil.reset();
    const int64_t fileTime = fileTimeOf(m);
    for (const Block& b : messageBlocks(c, m, fileTime))
        pushTo(server, c, b);
    if (c.jobId != 0) {
        storeComment(server, c, m, fileTime);
        return;
    }
    for (const int32_t user : c.participants)
        if (user != m.sender && server.loggedOnCount(user) == 0)
            m.waitingFor[user] = std::nullopt;
}

// FuncNr 1: GID 0 opens a conversation with the caller and the packet's ids (a conversation on a
// job that has one already is joined, so that every copy of a commented mail shares it); a later
// packet names the conversation in GID and adds its ids.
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
        const uint32_t jobId = wire::u32(d, kJobId);
        const auto onJob = std::find_if(chats.conversations.begin(), chats.conversations.end(),
                                        [&](const auto& e) { return jobId != 0 && e.second.jobId == jobId; });
        if (onJob != chats.conversations.end()) {
            c = &onJob->second;
        } else {
            const int32_t id = chats.nextConversation++;
            c = &chats.conversations[id];
            c->id = id;
            c->jobId = jobId;
        }
        if (!takesPart(*c, session.userId))
            c->participants.push_back(session.userId);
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
    Block b = eventBlock(DevChatWire::kDisconnect, 0);
    wire::put32(b.data(), 6, uint32_t(session.userId));
    wire::put32(b.data(), 10, uint32_t(c->id));
    pushTo(session.server(), *c, b);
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
        m->sentAt = QDateTime::currentSecsSinceEpoch();
    } else {
        const auto it = std::find_if(c->messages.begin(), c->messages.end(),
                                     [&](const DevChatMessage& x) { return x.id == continued; });
        if (it == c->messages.end() || it->sender != session.userId)
            return refuse(session, request, QStringLiteral("message %1 is not the caller's").arg(continued));
        if (it->pushed)
            return refuse(session, request, QStringLiteral("message %1 was delivered already").arg(continued));
        if (size_t(it->text.size()) + count > DevChats::kMaxMessageBytes)
            return refuse(session, request, QStringLiteral("message %1 too long").arg(continued));
        m = &*it;
    }
    m->text.append(reinterpret_cast<const char*>(d + kText), count);
    m->complete = !(d[kFlags] & kMore);
    c->typing.erase(session.userId);
    const uint32_t id = m->id;
    TRequestPacket reply = startReply(session, request);
    reply.setStatus(1);
    reply.setPos(int32_t(id));
    session.sendReply(reply);
    // A short last packet ends the message; a full one may still be followed by a lone byte.
    if (!m->complete)
        m->heldUntil.reset();
    else if (count < kChatBytesPerPacket)
        pushMessage(session.server(), *c, *m);
    else
        m->heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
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
    const uint32_t state = wire::u32(request.Data(), kTypingState);
    c->typing[session.userId] = state;
    // The client sends the seconds until its next typing signal as the state.
    Block b = eventBlock(DevChatWire::kTyping, 0);
    wire::put32(b.data(), 6, uint32_t(session.userId));
    wire::put32(b.data(), 10, uint32_t(c->id));
    wire::put32(b.data(), 14, state);
    pushTo(session.server(), *c, b, session.userId);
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
    const int32_t record = wire::i32(request.Data(), kLinkRecord);
    if (c->topicRecord == -1) {
        c->topicRecord = record;
        c->topicArchive = *path;
    }
    const std::pair<QString, int32_t> linked{*path, record};
    if (std::find(c->linkedRecords.begin(), c->linkedRecords.end(), linked) == c->linkedRecords.end())
        c->linkedRecords.push_back(linked);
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

QString linkedItem(DevStore& store, const QString& archive, int32_t recno)
{
    const auto folder = store.localPath(archive);
    const auto record = folder ? store.readRecord(*folder, DevArchives::kEntryType, recno) : std::nullopt;
    return record ? itemName(*record) : QString();
}

// The item name (tag 3) of the record a conversation is linked to; empty when there is none.
QString linkedItem(DevStore& store, const DevChatConversation& c)
{
    return linkedItem(store, c.topicArchive, c.topicRecord);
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

void pushHeldChatMessages(DevServer& server)
{
    DevChats& chats = server.chats();
    std::lock_guard g(chats.lock);
    const auto now = std::chrono::steady_clock::now();
    // A client listens for chat events shortly after its logon.
    constexpr auto kListening = std::chrono::seconds(2);
    for (auto& [id, c] : chats.conversations)
        for (DevChatMessage& m : c.messages) {
            if (m.heldUntil && *m.heldUntil <= now)
                pushMessage(server, c, m);
            for (auto it = m.waitingFor.begin(); it != m.waitingFor.end();) {
                if (server.loggedOnCount(it->first) == 0) {
                    it->second.reset();
                    ++it;
                } else if (!it->second) {
                    it->second = now;
                    ++it;
                } else if (now - *it->second >= kListening) {
                    for (const Block& b : messageBlocks(c, m, fileTimeOf(m)))
                        server.pushEventToUser(b.data(), b.size(), it->first);
                    it = m.waitingFor.erase(it);
                } else {
                    ++it;
                }
            }
        }
}

namespace DevChatWire {

std::vector<QByteArray> splitText(const QByteArray& utf8)
{
    std::vector<QByteArray> parts;
    qsizetype from = 0;
    while (from < utf8.size()) {
        qsizetype end = std::min(from + qsizetype(kTextBytes), utf8.size());
        // Back off continuation bytes so that a character stays whole (a run of them longer than a
        // character is cut where it must).
        if (end < utf8.size()) {
            qsizetype cut = end;
            while (cut > from && (uint8_t(utf8[cut]) & 0xC0) == 0x80 && end - cut < 4)
                --cut;
            if (cut > from && (uint8_t(utf8[cut]) & 0xC0) != 0x80)
                end = cut;
        }
        parts.push_back(utf8.mid(from, end - from));
        from = end;
    }
    if (parts.empty())
        parts.emplace_back();
    return parts;
}

QByteArray historyRecord(uint32_t messageId, int32_t conversation, uint32_t jobId, int32_t sender, uint8_t textType,
                         int64_t fileTime, const QByteArray& text)
{
    QByteArray r(31, '\0');
    auto* d = reinterpret_cast<uint8_t*>(r.data());
    wire::put16(d, 0, 31);
    wire::put32(d, 2, messageId);
    wire::put32(d, 6, uint32_t(conversation));
    wire::put32(d, 10, jobId);
    wire::put32(d, 14, uint32_t(sender));
    d[18] = textType;
    wire::put32(d, 19, uint32_t(uint64_t(fileTime)));
    wire::put32(d, 23, uint32_t(uint64_t(fileTime) >> 32));
    wire::put32(d, 27, uint32_t(text.size()));
    return r + text;
}

QByteArray appendHistory(const QByteArray& history, const std::vector<int32_t>& participants, const QByteArray& record)
{
    // The records of a history whose participant list is damaged are dropped with it.
    QByteArray records;
    if (history.size() >= 2) {
        const auto* d = reinterpret_cast<const uint8_t*>(history.constData());
        const qsizetype start = 2 + 4 * qsizetype(wire::u16(d, 0));
        if (start <= history.size())
            records = history.mid(start);
    }
    QByteArray out(2 + 4 * qsizetype(participants.size()), '\0');
    auto* d = reinterpret_cast<uint8_t*>(out.data());
    wire::put16(d, 0, uint16_t(participants.size()));
    for (size_t i = 0; i < participants.size(); ++i)
        wire::put32(d, 2 + 4 * i, uint32_t(participants[i]));
    return out + records + record;
}

}  // namespace DevChatWire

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
