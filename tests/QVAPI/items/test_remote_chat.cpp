// Chat conversations end to end: anna and bernd logged on to one development server.
#include "AccountFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/items/RemoteChat.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kAnna = LoggedOnSession::kAnnaId;
constexpr int32_t kBernd = LoggedOnSession::kBerndId;

// One chat packet as the server received it.
struct Packet
{
    int32_t gid;
    uint8_t flags;
    uint32_t count;     // ids (start) or text bytes (message)
    uint32_t continued; // message id named (message)
    int32_t pos;
    bool operator==(const Packet&) const = default;
};

struct ChatSession : AccountSession
{
    std::shared_ptr<CApiAccount> bernd = std::make_shared<CApiAccount>();
    std::mutex lock;
    std::vector<Packet> packets;

    ChatSession()
    {
        EXPECT_EQ(logon(), 0u);
        bernd->setServerPort(ts.port());
        EXPECT_EQ(bernd->logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), true), 0u);
    }
    ~ChatSession() { bernd->logoff(); }

    // Records every request of the operation before the server answers it.
    void record(uint16_t funcNr)
    {
        const DevServer::Handler inner = server().handlerFor(kChatWhat, funcNr);
        server().registerHandler(kChatWhat, funcNr, [this, inner, funcNr](DevSession& session, TRequestPacket& r) {
            const uint8_t* d = r.Data();
            Packet p{r.GID(), d[0], uint32_t(funcNr == CHAT_START ? d[2] : wire::u16(d, 22)),
                     funcNr == CHAT_START ? 0 : wire::u32(d, 2), r.Pos()};
            {
                std::lock_guard g(lock);
                packets.push_back(p);
            }
            inner(session, r);
        });
    }
    std::vector<Packet> taken()
    {
        std::lock_guard g(lock);
        return std::exchange(packets, {});
    }
    // Replaces the server's answer to an operation.
    void answerWith(uint16_t funcNr, const std::function<void(TRequestPacket&)>& fill)
    {
        server().registerHandler(kChatWhat, funcNr, [fill](DevSession& session, TRequestPacket& r) {
            TRequestPacket reply;
            beginReply(session, r, reply);
            fill(reply);
            session.sendReply(reply);
        });
    }

    std::unique_ptr<CApiAddresses> users(const std::vector<int32_t>& ids)
    {
        auto list = std::make_unique<CApiAddresses>(account);
        for (const int32_t id : ids)
            list->addByAddress(std::make_shared<CApiAddress>(nullptr, account, id));
        return list;
    }
    // A conversation of anna with the users; 0 when it failed.
    int32_t start(const std::vector<int32_t>& ids, const CApiChatContext& context = {})
    {
        std::shared_ptr<CApiChatThread> thread;
        const auto list = users(ids);
        if (SLChat_Start(account.get(), list.get(), context, &thread) != 0 || !thread)
            return 0;
        EXPECT_EQ(thread->account(), account);
        return thread->conversation();
    }
    DevChatConversation conversation(int32_t id)
    {
        return server().chats().conversation(id).value_or(DevChatConversation());
    }
    std::vector<uint32_t> participants(const std::shared_ptr<CApiAccount>& who, int32_t id)
    {
        CUIntArray ids;
        SLChat_Participants(who.get(), id, &ids);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < ids.count(); ++i)
            out.push_back(ids.objectAtIndex(i));
        return out;
    }
};

std::vector<int32_t> idRange(int32_t n)
{
    std::vector<int32_t> ids{kBernd};
    for (int32_t i = 1; i < n; ++i)
        ids.push_back(1000 + i);
    return ids;
}

// Ids go 99 a packet; the first packet has GID 0, later ones the conversation; bit 0 on a full packet
// only when at least two ids remain.
TEST(RemoteChat, StartSendsIdBatchesAndPagesParticipants)
{
    ChatSession s;
    s.record(CHAT_START);
    s.record(CHAT_PARTICIPANTS);
    const struct
    {
        int32_t ids;
        std::vector<std::pair<uint8_t, uint32_t>> packets;  // flags, count
    } cases[] = {
        {1, {{0, 1}}},
        {99, {{0, 99}}},
        {100, {{0, 99}, {0, 1}}},
        {101, {{1, 99}, {0, 2}}},
        {150, {{1, 99}, {0, 51}}},
        {199, {{1, 99}, {0, 99}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        const std::vector<int32_t> ids = idRange(c.ids);
        const int32_t conv = s.start(ids);
        ASSERT_NE(conv, 0);
        const std::vector<Packet> sent = s.taken();
        ASSERT_EQ(sent.size(), c.packets.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].gid, i == 0 ? 0 : conv) << i;
            EXPECT_EQ(sent[i].flags, c.packets[i].first) << i;
            EXPECT_EQ(sent[i].count, c.packets[i].second) << i;
        }
        std::vector<uint32_t> expected{uint32_t(kAnna)};
        for (const int32_t id : ids)
            expected.push_back(uint32_t(id));
        // Both sides see the same list, 99 a page.
        EXPECT_EQ(s.participants(s.account, conv), expected);
        std::vector<int32_t> pages;
        for (const Packet& p : s.taken())
            pages.push_back(p.pos);
        std::vector<int32_t> expectedPages;
        for (int32_t pos = 0; pos < int32_t(expected.size()); pos += 99)
            expectedPages.push_back(pos);
        EXPECT_EQ(pages, expectedPages);
        EXPECT_EQ(s.participants(s.bernd, conv), expected);
        s.taken();
    }
    // No participant: no request and no thread.
    std::shared_ptr<CApiChatThread> thread = std::make_shared<CApiChatThread>();
    const auto none = s.users({});
    EXPECT_EQ(SLChat_Start(s.account.get(), none.get(), {}, &thread), 1);
    EXPECT_EQ(thread, nullptr);
    EXPECT_TRUE(s.taken().empty());
}

// A long text travels in packets of at most 398 bytes that share the first packet's message id and
// arrives joined, umlauts whole.
TEST(RemoteChat, MessagesAreSplitAndJoined)
{
    ChatSession s;
    const int32_t conv = s.start({kBernd});
    ASSERT_NE(conv, 0);
    s.record(CHAT_MESSAGE);
    QString umlauts;
    while (umlauts.toUtf8().size() < 1000)
        umlauts += QStringLiteral("Grüße aus Köln, schöne Tage für Bernd! ");
    const struct
    {
        QString text;
        int32_t type;
        std::vector<std::pair<uint8_t, uint32_t>> packets;  // flags without bit 2, count
    } cases[] = {
        {QStringLiteral("Hallo Bernd, grüß dich"), 1, {{0, 24}}},  // 22 characters, 24 bytes
        {QString(398, QChar('a')), 1, {{0, 398}}},
        {QString(399, QChar('b')), 2, {{0, 398}, {0, 1}}},
        {QString(400, QChar('c')), 1, {{1, 398}, {0, 2}}},
        {umlauts, 2, {{1, 398}, {1, 398}, {0, uint32_t(umlauts.toUtf8().size() - 796)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        int32_t id = -1;
        ASSERT_EQ(SLChat_SendMessage(s.account.get(), conv, c.text, c.type, &id), 0);
        ASSERT_GT(id, 0);
        const std::vector<Packet> sent = s.taken();
        ASSERT_EQ(sent.size(), c.packets.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].gid, conv);
            EXPECT_EQ(sent[i].flags & ~ChatWire::kTextType2, c.packets[i].first) << i;
            EXPECT_EQ(bool(sent[i].flags & ChatWire::kTextType2), c.type == 2) << i;
            EXPECT_EQ(sent[i].count, c.packets[i].second) << i;
            EXPECT_EQ(sent[i].continued, i == 0 ? 0u : uint32_t(id)) << i;
        }
        const DevChatConversation chat = s.conversation(conv);
        ASSERT_FALSE(chat.messages.empty());
        const DevChatMessage& m = chat.messages.back();
        EXPECT_EQ(m.id, uint32_t(id));
        EXPECT_EQ(m.sender, kAnna);
        EXPECT_EQ(QString::fromUtf8(m.text), c.text);
        EXPECT_EQ(m.textType2, c.type == 2);
        EXPECT_TRUE(m.complete);
    }
    // An empty text sends nothing.
    int32_t id = -1;
    EXPECT_EQ(SLChat_SendMessage(s.account.get(), conv, QStringLiteral(""), 1, &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(s.taken().empty());
    // Bernd answers in the same conversation; a message to a conversation he is not in is refused.
    ASSERT_EQ(SLChat_SendMessage(s.bernd.get(), conv, QStringLiteral("Danke, Anna!"), 1, &id), 0);
    EXPECT_EQ(s.conversation(conv).messages.back().sender, kBernd);
    const int32_t annaAlone = s.start({1234});
    ASSERT_NE(annaAlone, 0);
    EXPECT_EQ(SLChat_SendMessage(s.bernd.get(), annaAlone, QStringLiteral("?"), 1, &id), 1);
    EXPECT_EQ(id, 0);
}

TEST(RemoteChat, AcknowledgeTypingAndClose)
{
    ChatSession s;
    const int32_t conv = s.start({kBernd});
    ASSERT_NE(conv, 0);
    int32_t id = 0;
    ASSERT_EQ(SLChat_SendMessage(s.account.get(), conv, QStringLiteral("Liest du das?"), 1, &id), 0);

    CApiChatMessage message;
    message.setMessageID(uint32_t(id));
    message.setSender(std::make_shared<CApiAddress>(nullptr, s.bernd, kAnna));
    const int64_t before = int64_t(std::time(nullptr));
    SLChat_Acknowledge(s.bernd.get(), conv, &message);
    const auto acks = s.conversation(conv).messages.back().acknowledged;
    ASSERT_EQ(acks.count(kBernd), 1u);
    EXPECT_GE(acks.at(kBernd), before);
    EXPECT_LE(acks.at(kBernd), int64_t(std::time(nullptr)));

    int8_t sent = -1;
    EXPECT_EQ(SLChat_SendTyping(s.bernd.get(), conv, 1, &sent), 0);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(s.conversation(conv).typing.at(kBernd), 1u);
    EXPECT_EQ(SLChat_SendTyping(s.bernd.get(), conv, 0, &sent), 0);
    EXPECT_EQ(s.conversation(conv).typing.at(kBernd), 0u);

    // Bernd leaves; anna stays alone until she closes too.
    SLChat_Close(s.bernd.get(), conv);
    EXPECT_EQ(s.participants(s.account, conv), std::vector<uint32_t>{uint32_t(kAnna)});
    EXPECT_TRUE(s.participants(s.bernd, conv).empty());
    SLChat_Close(s.account.get(), conv);
    EXPECT_FALSE(s.server().chats().conversation(conv).has_value());

    // After a failed exchange typing answers 0 and nothing was sent.
    s.server().registerHandler(kChatWhat, CHAT_TYPING, [](DevSession& session, TRequestPacket&) { session.drop(); });
    sent = -1;
    EXPECT_EQ(SLChat_SendTyping(s.bernd.get(), conv, 1, &sent), 0);
    EXPECT_EQ(sent, 0);
}

// A conversation started on a mail item is linked to it: the topic reads back as that item.
TEST(RemoteChat, TopicOfAMailItem)
{
    ChatSession s;
    const QString inbox = s.store().userFolder(kAnna) + QStringLiteral("in");
    ASSERT_TRUE(s.store().makeFolder(inbox));
    DevMail mail;
    mail.record.setJobID(4711);
    mail.subject = QStringLiteral("Angebot für Köln");
    mail.fromAddress = QStringLiteral("bernd@example.org");
    mail.plainBody = QStringLiteral("Bitte ansehen.");
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), inbox, mail);
    ASSERT_TRUE(stored);
    const auto archive = s.account->copyArchiveFromID(inbox);
    ASSERT_NE(archive, nullptr);
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored->recno), 34));
    ASSERT_NE(item, nullptr);

    std::shared_ptr<CApiChatThread> thread;
    const auto list = s.users({kBernd});
    ASSERT_EQ(SLChat_Start(s.account.get(), list.get(), item, &thread), 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->jobID(), 4711);
    const DevChatConversation chat = s.conversation(thread->conversation());
    EXPECT_EQ(chat.jobId, 4711u);
    EXPECT_EQ(chat.topicRecord, stored->recno);
    EXPECT_EQ(chat.topicArchive.compare(inbox, Qt::CaseInsensitive), 0) << chat.topicArchive.toStdString();

    const auto topic = SLChat_GetTopicRetained(s.account.get(), thread->conversation());
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(topic->sendRec(), nullptr);
    EXPECT_EQ(int32_t(topic->sendRec()->recno()), stored->recno);
    EXPECT_EQ(topic->sendRec()->JobID(), 4711u);

    EXPECT_EQ(SLCheckChatTopic(s.handle(), inbox), 1);
    EXPECT_EQ(SLCheckChatTopic(handleOf(s.bernd), inbox), 1);
    EXPECT_EQ(SLCheckChatTopic(s.handle(), inbox + QStringLiteral("x")), 0);
    EXPECT_EQ(SLCheckChatTopic(s.handle(), QString(300, QChar('p'))), 0);

    // A conversation without an item has no topic.
    const int32_t plain = s.start({kBernd});
    ASSERT_NE(plain, 0);
    EXPECT_EQ(SLChat_GetTopicRetained(s.account.get(), plain), nullptr);
}

// Without a request handle nothing travels and the failure values come back.
TEST(RemoteChat, WithoutHandle)
{
    ChatSession s;
    s.record(CHAT_START);
    const auto offline = std::make_shared<CApiAccount>();
    for (CApiAccount* account : {offline.get(), static_cast<CApiAccount*>(nullptr)}) {
        const auto list = s.users({kBernd});
        std::shared_ptr<CApiChatThread> thread = std::make_shared<CApiChatThread>();
        EXPECT_EQ(SLChat_Start(account, list.get(), {}, &thread), 1);
        EXPECT_EQ(thread, nullptr);
        int32_t id = -1;
        EXPECT_EQ(SLChat_SendMessage(account, 1, QStringLiteral("x"), 1, &id), 1);
        EXPECT_EQ(id, 0);
        int8_t sent = -1;
        EXPECT_EQ(SLChat_SendTyping(account, 1, 1, &sent), 1);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(SLChat_GetTopicRetained(account, 1), nullptr);
        CUIntArray ids;
        SLChat_Participants(account, 1, &ids);
        EXPECT_EQ(ids.count(), 0u);
        SLChat_Close(account, 1);
        CApiChatMessage message;
        SLChat_Acknowledge(account, 1, &message);
    }
    EXPECT_EQ(SLCheckChatTopic(nullptr, QStringLiteral("x")), 0);
    EXPECT_TRUE(s.taken().empty());
}

// Replies that claim more than they may are taken only as far as the rules allow.
TEST(RemoteChat, MalformedRepliesAreBounded)
{
    ChatSession s;
    // A page that claims 255 ids gives 99; a server that never stops announcing more is left.
    std::atomic<int> pages{0};
    s.answerWith(CHAT_PARTICIPANTS, [&pages](TRequestPacket& reply) {
        ++pages;
        reply.setStatus(1);
        reply.Data()[0] = 1;
        reply.Data()[2] = 255;
        for (size_t i = 0; i < 127; ++i)
            wire::put32(reply.Data(), 3 + 4 * i, uint32_t(i + 1));
    });
    const std::vector<uint32_t> ids = s.participants(s.account, 1);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.size() % 99, 0u);
    EXPECT_EQ(ids.size(), size_t(pages.load()) * 99);
    EXPECT_LE(ids.size(), 10000u + 99);
    EXPECT_EQ(ids[98], 99u);
    EXPECT_EQ(ids[99], 1u);

    // A start accepted without a conversation number fails; a refused message gives no id.
    s.answerWith(CHAT_START, [](TRequestPacket& reply) { reply.setStatus(1); reply.setGID(0); });
    std::shared_ptr<CApiChatThread> thread;
    auto list = s.users({kBernd});
    EXPECT_EQ(SLChat_Start(s.account.get(), list.get(), {}, &thread), 1);
    EXPECT_EQ(thread, nullptr);
    // A refusal in the middle of a batch ends the call.
    std::atomic<int> starts{0};
    s.answerWith(CHAT_START, [&starts](TRequestPacket& reply) { reply.setStatus(starts++ == 0 ? 1 : 0); reply.setGID(5); });
    list = s.users(idRange(150));
    EXPECT_EQ(SLChat_Start(s.account.get(), list.get(), {}, &thread), 1);
    EXPECT_EQ(starts.load(), 2);
    s.answerWith(CHAT_MESSAGE, [](TRequestPacket& reply) { reply.setStatus(0); reply.setPos(77); });
    int32_t id = -1;
    EXPECT_EQ(SLChat_SendMessage(s.account.get(), 5, QString(500, QChar('z')), 1, &id), 1);
    EXPECT_EQ(id, 0);

    // A topic path that fills the whole reply is cut at its field; no such archive, no item.
    s.answerWith(CHAT_TOPIC, [](TRequestPacket& reply) {
        std::memset(reply.Data(), 'A', TRequestPacket::kDataSize);
        wire::put32(reply.Data(), 2, 3);
    });
    EXPECT_EQ(SLChat_GetTopicRetained(s.account.get(), 5), nullptr);
}

}  // namespace
