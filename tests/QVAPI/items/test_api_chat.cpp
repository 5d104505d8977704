// Chat events and histories as bytes, and a conversation of anna and bernd on the development server
// that travels as event blocks back to both of them.
#include "AccountFixture.h"
#include "DevServer/MailFixture.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiChat.h"
#include "QVAPI/items/ApiMailItem.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

namespace {

// FILETIME counts steps of 100 ns since 1601, and this is the count at the start of 1970. One
// second is 10000000 steps, so kFileTime1970 + 20000000 stands for second 2 of Unix time.
constexpr int64_t kFileTime1970 = 116444736000000000LL;

// Keeps what a handle reports so that a test can compare it afterwards. It has no lock: the
// reports have to come on the thread that reads the vectors, which TwoUsers arranges by sending
// the handles' blocks through its Mailbox.
struct Recorder : IApiChatNotification
{
    std::vector<std::shared_ptr<CApiChatMessage>> messages;
    std::vector<std::pair<uint32_t, uint32_t>> typing;  // user, interval
    int lost = 0;
    // Returned for each new message. With 0 the message counts as taken, with -1 as refused, and a
    // refused one must not be acknowledged (see AcknowledgementRules).
    long answer = 0;

    long onChatNewMessage(const std::shared_ptr<CApiChatMessage>& m, const std::shared_ptr<CApiChatThread>&) override
    {
        messages.push_back(m);
        return answer;
    }
    long onChatDisconnectMessage(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&, bool) override
    {
        return 0;
    }
    long onChatAttendingMessage(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&, bool) override
    {
        return 0;
    }
    long onChatConnectionLost() override
    {
        ++lost;
        return 0;
    }
    long onChatTyping(const std::shared_ptr<CApiLocalAddress>& who, const std::shared_ptr<CApiChatThread>&,
                      uint32_t interval) override
    {
        // Here who is used without a null check, so the handle has to drop typing events of users
        // it can't find before it calls this.
        typing.emplace_back(uint32_t(who->userID()), interval);
        return 0;
    }
};

// A handle whose users are 7 (the own user), 8 and 9, and whose acknowledgements are only noted.
struct FixtureHandle : CApiChatHandle
{
    using CApiChatHandle::CApiChatHandle;
    std::vector<uint32_t> acknowledged;
    // The fixture's time. It stands still until a test moves it, so expiry can be tested without
    // waiting.
    CApiChatHandle::Clock::time_point now{};

protected:
    std::shared_ptr<CApiLocalAddress> findUser(uint32_t id) override
    {
        // Null means an unknown user. The tests use 42 and 99 for this: a message from such a
        // sender is still delivered, a typing event is not.
        if (id < 7 || id > 9)
            return nullptr;
        // The empty weak pointer makes a user without an account; the tests on this handle need no
        // more than its id.
        auto user = std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>());
        user->setUserID(int32_t(id));
        return user;
    }
    uint32_t ownUserID() override { return 7; }
    void acknowledge(const std::shared_ptr<CApiChatThread>&, const CApiChatMessage& m) override
    {
        acknowledged.push_back(m.messageID());
    }
};

struct Fixture
{
    // The order of these members matters: the handle is built from the account and the receiver's
    // address, so it comes last. Members are destroyed in reverse order, so the fixture also lets
    // go of the handle before the receiver it points to.
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();
    Recorder receiver;
    std::shared_ptr<FixtureHandle> handle = std::make_shared<FixtureHandle>(account, &receiver);
    Fixture()
    {
        // Captures the plain pointer. A shared pointer kept in the handle's own clock would make
        // the handle own itself, and it would not be freed.
        handle->setClock([h = handle.get()] { return h->now; });
    }
};

// Builds one event block with a part of a message. The numbers sit at fixed byte offsets, many of
// them unaligned (6, 10, 427), so they are written with put32 and not through a struct. Whatever
// isn't set stays zero.
QByteArray messageBlock(uint32_t id, uint32_t sender, uint32_t conversation, int64_t fileTime, const QByteArray& text,
                        bool more, uint32_t job = 0)
{
    QByteArray b(qsizetype(ChatEvent::kBlockSize), '\0');
    auto* d = reinterpret_cast<uint8_t*>(b.data());
    wire::put32(d, 0, 43);
    // 1 says that more parts of this message follow; 0 marks the last part, which triggers the
    // delivery.
    d[4] = more ? 1 : 0;
    // Byte 5 tells the kinds of event under code 43 apart: 3 is a message, 7 in typingBlock is
    // typing.
    d[5] = 3;
    wire::put32(d, 6, id);
    wire::put32(d, 10, sender);
    wire::put32(d, 14, conversation);
    // The time is split into two 32-bit halves, low half first. The cast to unsigned comes before
    // the shift so that negative times are split by their bits. kFileTime1970 is
    // 0x019DB1DED53E8000, which gives D53E8000 here and 019DB1DE at offset 22.
    wire::put32(d, 18, uint32_t(uint64_t(fileTime)));
    wire::put32(d, 22, uint32_t(uint64_t(fileTime) >> 32));
    // The text field runs from 28 up to 426 (28 + 398). Longer text is cut here without notice, so
    // a test that needs more has to send several blocks.
    std::memcpy(d + 28, text.constData(), size_t(std::min<qsizetype>(text.size(), 398)));
    wire::put32(d, 427, job);
    return b;
}

// Same size and code as a message block, but the fields mean something else: offset 6 holds the
// user, where a message has its own id, and offset 10 the conversation, where a message has its
// sender.
QByteArray typingBlock(uint32_t user, uint32_t conversation, uint32_t interval)
{
    QByteArray b(qsizetype(ChatEvent::kBlockSize), '\0');
    auto* d = reinterpret_cast<uint8_t*>(b.data());
    wire::put32(d, 0, 43);
    d[5] = 7;
    wire::put32(d, 6, user);
    wire::put32(d, 10, conversation);
    wire::put32(d, 14, interval);
    return b;
}

// The parts of one message, joined as bytes: a character cut between two parts survives, and the
// message carries the ids and time of its last part.
TEST(ChatEvents, PartsAreJoinedAsBytesAndDeliveredOnce)
{
    Fixture f;
    const QByteArray umlaut = QStringLiteral("ä").toUtf8();
    // The umlaut is two bytes in UTF-8, C3 A4. The first part ends with C3 and the second begins
    // with A4, so decoding each part by itself would spoil the character; the bytes have to be
    // joined first.
    f.handle->process(messageBlock(5, 8, 1, kFileTime1970, "Guten " + umlaut.left(1), true));
    f.handle->process(messageBlock(5, 8, 1, kFileTime1970 + 10000000, umlaut.mid(1) + "rger", true));
    EXPECT_TRUE(f.receiver.messages.empty());
    EXPECT_EQ(f.handle->pendingCount(), 1u);
    // The last part has another sender and conversation than the first two but the same message
    // id, 5. It still completes the message, so the id alone decides which parts belong together.
    f.handle->process(messageBlock(5, 9, 2, kFileTime1970 + 20000000, " vorbei", false, 44));

    ASSERT_EQ(f.receiver.messages.size(), 1u);
    const auto& m = *f.receiver.messages[0];
    EXPECT_EQ(m.messageText(), QStringLiteral("Guten ärger vorbei"));
    EXPECT_EQ(m.messageID(), 5u);
    EXPECT_EQ(m.senderID(), 9u);
    EXPECT_EQ(m.conversationID(), 2u);
    EXPECT_EQ(m.jobID(), 44u);
    // 20000000 steps after 1970 are 2 seconds; the earlier parts carried 0 and 1.
    EXPECT_EQ(m.sendTime(), 2);
    EXPECT_EQ(f.handle->pendingCount(), 0u);
    // One entry for three parts: the whole message is acknowledged, not its parts.
    EXPECT_EQ(f.handle->acknowledged, std::vector<uint32_t>{5});
}

// A part that fills all 398 bytes ends there, even when the byte after it was not zero.
TEST(ChatEvents, FullPartEndsAtItsField)
{
    Fixture f;
    QByteArray block = messageBlock(1, 8, 1, kFileTime1970, QByteArray(398, 'x'), false);
    // 426 is the first byte after the text field (28 + 398), and 427 is the low byte of the job
    // number. A reader that looked for a closing zero without a limit would add both letters to
    // the text.
    block[426] = 'Y';
    block[427] = 'Z';
    f.handle->process(block);
    ASSERT_EQ(f.receiver.messages.size(), 1u);
    EXPECT_EQ(f.receiver.messages[0]->messageText(), QString(398, QChar('x')));
}

// Acknowledged: only messages the receiver took and that came from someone else.
TEST(ChatEvents, AcknowledgementRules)
{
    const struct
    {
        uint32_t sender;
        long answer;
        // User 7 is the handle's own user, so its message isn't acknowledged although the receiver
        // takes it. Sender 42 is unknown to findUser, and that alone doesn't prevent the
        // acknowledgement.
        bool acknowledged;
    } cases[] = {{8, 0, true}, {7, 0, false}, {8, -1, false}, {42, 0, true}};
    for (const auto& c : cases) {
        // A new fixture for each case, since acknowledged has to start empty for the check below.
        Fixture f;
        f.receiver.answer = c.answer;
        f.handle->process(messageBlock(3, c.sender, 1, kFileTime1970, "hallo", false));
        // The message is delivered in all four cases, the own user's too: the rules concern the
        // acknowledgement, not the delivery.
        ASSERT_EQ(f.receiver.messages.size(), 1u) << c.sender;
        EXPECT_EQ(!f.handle->acknowledged.empty(), c.acknowledged) << c.sender << " " << c.answer;
    }
}

// Typing: the own user's and an unknown user's events are dropped; the interval is passed on.
// Blocks of another size or code are ignored; code 20 is a lost connection.
TEST(ChatEvents, TypingAndOtherBlocks)
{
    Fixture f;
    f.handle->process(typingBlock(7, 1, 5));
    f.handle->process(typingBlock(99, 1, 5));
    f.handle->process(typingBlock(8, 1, 5));
    EXPECT_EQ(f.receiver.typing, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 5}}));

    f.handle->process(messageBlock(1, 8, 1, 0, "x", false).left(591));
    QByteArray other = messageBlock(1, 8, 1, 0, "x", false);
    other[0] = 42;
    f.handle->process(other);
    EXPECT_TRUE(f.receiver.messages.empty());
    QByteArray lost(qsizetype(ChatEvent::kBlockSize), '\0');
    // The code is stored low byte first, so setting byte 0 in a block of zeros is enough to make
    // it 20.
    lost[0] = 20;
    f.handle->process(lost);
    EXPECT_EQ(f.receiver.lost, 1);
}

// A part whose message never ends is dropped after a while; a late last part then stands alone.
TEST(ChatEvents, PendingPartsExpire)
{
    Fixture f;
    f.handle->process(messageBlock(4, 8, 1, 0, "vorne ", true));
    // One second more than the lifetime, so the result doesn't depend on how the exact limit is
    // treated. The next block has id 6 and so can't complete the waiting message 4.
    f.handle->now += ChatEvent::kPendingLifetime + std::chrono::seconds(1);
    f.handle->process(messageBlock(6, 8, 1, 0, "anderes", false));
    EXPECT_EQ(f.handle->pendingCount(), 0u);
    f.handle->process(messageBlock(4, 8, 1, 0, "hinten", false));
    // Two messages: "anderes" and then "hinten" without "vorne ". The late part isn't held back
    // for want of its beginning.
    ASSERT_EQ(f.receiver.messages.size(), 2u);
    EXPECT_EQ(f.receiver.messages[1]->messageText(), QStringLiteral("hinten"));
}

// The division rounds towards zero, on both sides of 1970: one step before it gives 0, and -1 is
// reached only a full second before.
TEST(ChatEvents, FileTimeToSeconds)
{
    // The last case would overflow if kFileTime1970 were subtracted from INT64_MIN directly. The
    // expected value therefore halves both numbers, which are even, and divides by 5000000 instead
    // of 10000000. The case before it gives more seconds than 32 bits can hold.
    const struct
    {
        int64_t fileTime;
        int64_t seconds;
    } cases[] = {
        {kFileTime1970, 0},
        {kFileTime1970 + 9999999, 0},
        {kFileTime1970 - 1, 0},
        {kFileTime1970 - 10000000, -1},
        {kFileTime1970 + 17000000000LL * 10000000, 17000000000LL},
        {INT64_MIN, (INT64_MIN / 2 - kFileTime1970 / 2) / 5000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatFileTimeToSeconds(c.fileTime), c.seconds) << c.fileTime;
}

// Builds one history record: a header of 31 bytes, then the text. The header size and the text
// length can be given wrong values, which is how the tests make damaged records. Conversation 3
// and job 4711 are fixed and checked at the end of TruncationCases.
QByteArray historyRecord(uint32_t id, uint32_t sender, int64_t fileTime, const QByteArray& text, uint16_t header = 31,
                         int32_t declaredLength = -1)
{
    QByteArray r(31, '\0');
    auto* d = reinterpret_cast<uint8_t*>(r.data());
    wire::put16(d, 0, header);
    wire::put32(d, 2, id);
    wire::put32(d, 6, 3);
    wire::put32(d, 10, 4711);
    wire::put32(d, 14, sender);
    d[18] = 1;
    wire::put32(d, 19, uint32_t(uint64_t(fileTime)));
    wire::put32(d, 23, uint32_t(uint64_t(fileTime) >> 32));
    // A negative declaredLength means the real length, so that 0 could be declared too. The field
    // is the last of the header: 27 + 4 = 31.
    wire::put32(d, 27, declaredLength < 0 ? uint32_t(text.size()) : uint32_t(declaredLength));
    return r + text;
}

// Builds the start of a history: a 16-bit count, then 4 bytes for each id. Two ids take 10 bytes,
// with the ids at offsets 2 and 6. With declared the count can differ from the ids that really
// follow.
QByteArray participants(std::initializer_list<uint32_t> ids, int declared = -1)
{
    QByteArray p(2 + 4 * qsizetype(ids.size()), '\0');
    auto* d = reinterpret_cast<uint8_t*>(p.data());
    wire::put16(d, 0, uint16_t(declared < 0 ? ids.size() : size_t(declared)));
    size_t i = 0;
    for (const uint32_t id : ids)
        wire::put32(d, 2 + 4 * i++, id);
    return p;
}

// The history ends at its first damaged record; what came before stays.
TEST(ChatHistory, TruncationCases)
{
    const QByteArray first = historyRecord(1, 7, kFileTime1970 + 600000000, "Erste");
    // The length 11 is given because the constructor would otherwise stop at the zero byte. The
    // record thus declares 11 bytes, but the expected text is "Zweite": it ends at the first zero,
    // and the record still counts as whole.
    const QByteArray second = historyRecord(2, 8, kFileTime1970, QByteArray("Zweite\0Rest", 11));
    // 100 declared ids need 400 bytes but only 44 follow the count, so neither ids nor messages
    // are taken. The damaged second records each miss by one: header size 30 instead of 31, 30
    // bytes left of a header, and 3 bytes declared for a text of 2. The record before them is kept
    // each time.
    const struct
    {
        const char* name;
        QByteArray data;
        size_t participants;
        QStringList texts;
    } cases[] = {
        {"empty", {}, 0, {}},
        {"one byte", QByteArray(1, '\1'), 0, {}},
        {"more ids than data", participants({7, 8}, 100) + first, 0, {}},
        {"whole", participants({7, 8}) + first + second, 2, {"Erste", "Zweite"}},
        {"header size 30", participants({7}) + first + historyRecord(2, 8, 0, "x", 30), 1, {"Erste"}},
        {"cut header", participants({7}) + first + second.left(30), 1, {"Erste"}},
        {"text past the end", participants({7}) + first + historyRecord(2, 8, 0, "xy", 31, 3), 1, {"Erste"}},
        {"no records", participants({7, 8, 9}), 3, {}},
    };
    for (const auto& c : cases) {
        const ChatHistory h = ParseChatHistory(c.data);
        EXPECT_EQ(h.participants.size(), c.participants) << c.name;
        QStringList texts;
        for (const auto& m : h.messages)
            texts << m.text;
        EXPECT_EQ(texts, c.texts) << c.name;
    }
    const ChatHistory h = ParseChatHistory(participants({7}) + first);
    ASSERT_EQ(h.messages.size(), 1u);
    // 600000000 steps after 1970, divided by 10000000, are 60 seconds.
    EXPECT_EQ(h.messages[0].sendTime, 60);
    EXPECT_EQ(h.messages[0].senderID, 7u);
    EXPECT_EQ(h.messages[0].jobID, 4711u);
    EXPECT_EQ(h.messages[0].conversationID, 3u);
}

// ---- On the development server --------------------------------------------------------------------------

// Blocks handed to the main thread wait here until the test runs them.
struct Mailbox
{
    // Guards the queue and nothing else. The blocks themselves run without it, on the thread that
    // calls runUntil.
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::function<void()>> queue;

    void post(std::function<void()> f)
    {
        std::lock_guard g(lock);
        queue.push_back(std::move(f));
        arrived.notify_all();
    }
    // Runs what arrives until the condition holds or 5 seconds passed.
    bool runUntil(const std::function<bool()>& done)
    {
        // Set once before the loop, so the 5 seconds cover the whole call and don't start again
        // with each block.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            std::unique_lock g(lock);
            // When the time is up the condition is asked once more, as it may look at the server's
            // state, which can change without a block. Such a change is noticed at the next block
            // or at the end of the time, not at once.
            if (!arrived.wait_until(g, end, [&] { return !queue.empty(); }))
                return done();
            auto f = std::move(queue.front());
            queue.pop_front();
            // The lock is released before the block runs: if the block posted another one, post
            // would otherwise wait for a lock its own thread holds.
            g.unlock();
            f();
        }
        return true;
    }
};

// A mail from bernd of the job (the topic of its live comments).
DevMail mailOfJob(uint32_t jobId, const QString& subject, const QString& body)
{
    DevMail mail;
    mail.record.setJobID(jobId);
    mail.subject = subject;
    mail.fromAddress = QStringLiteral("bernd@example.org");
    mail.plainBody = body;
    return mail;
}

// Two accounts logged on to the same development server: account from the base is anna, and bernd
// is added here. Both chat handles hand their work to one mailbox, so the recorders change only
// while a test is in runUntil.
struct TwoUsers : AccountSession
{
    std::shared_ptr<CApiAccount> bernd = std::make_shared<CApiAccount>();
    Recorder annaSees, berndSees;
    Mailbox mailbox;

    TwoUsers()
    {
        // The checks here are EXPECT because the ASSERT macros return from the function, which a
        // constructor doesn't allow. A failed logon is therefore reported but the test goes on.
        EXPECT_EQ(logon(), 0u);
        bernd->setServerPort(ts.port());
        EXPECT_EQ(bernd->logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), true), 0u);
        for (const auto& [who, receiver] : {std::pair{account, &annaSees}, std::pair{bernd, &berndSees}}) {
            CApiChatManager::registerNotifier(who, receiver);
            const auto handle = std::dynamic_pointer_cast<CApiChatHandle>(who->chatHandle());
            EXPECT_NE(handle, nullptr);
            // The block keeps the address of this object, so TwoUsers must not be copied or moved
            // while the handles can still post.
            if (handle)
                handle->setPoster([this](std::function<void()> f) { mailbox.post(std::move(f)); });
        }
    }
    ~TwoUsers()
    {
        // The managers were given plain addresses of the recorders. Both are withdrawn here, in
        // the destructor's body, because the recorders are destroyed right after it.
        CApiChatManager::registerNotifier(account, nullptr);
        CApiChatManager::registerNotifier(bernd, nullptr);
        bernd->logoff();
    }
    // The mail stored in the user's folder ("in", "out"), as the user's session sees it.
    std::shared_ptr<CApiMailItem> storedMail(const std::shared_ptr<CApiAccount>& who, int32_t userId, const char* box, const DevMail& mail)
    {
        const QString folder = store().userFolder(userId) + QLatin1String(box);
        EXPECT_TRUE(store().makeFolder(folder));
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store(), folder, mail);
        // A mail that could not be stored gives a null archive and in the end a null item, as does
        // an item of another type. Callers have to check the result before using it.
        const auto archive = stored ? who->copyArchiveFromID(folder) : nullptr;
        return archive ? std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored->recno), 34)) : nullptr;
    }
    // The list names the other side only; anna, who starts the chat, isn't in it.
    std::unique_ptr<CApiAddresses> berndOnly()
    {
        auto list = std::make_unique<CApiAddresses>(account);
        list->addByAddress(std::make_shared<CApiAddress>(nullptr, account, LoggedOnSession::kBerndId));
        return list;
    }
};

// A 400-byte message reaches bernd joined and comes back to anna; only bernd acknowledges it. Typing
// reaches only the other one.
TEST(ChatOnServer, MessageEchoTypingAndAcknowledgement)
{
    TwoUsers s;
    const auto thread = CApiChatManager::createChat(s.account, s.berndOnly().get(), {});
    ASSERT_NE(thread, nullptr);
    // Each ü takes two bytes, so 199 * 2 + 2 = 400. That is more than the 398 bytes of one block,
    // so the message has to travel in parts.
    const QString text = QString(199, QChar(u'ü')) + QStringLiteral("ok");  // 400 bytes
    ASSERT_EQ(text.toUtf8().size(), 400);
    int32_t id = 0;
    ASSERT_EQ(ApiChatThread::sendMessage(*thread, text, 1, &id), 0);
    // Waits for both recorders, since the two deliveries are separate blocks and either may come
    // first.
    ASSERT_TRUE(s.mailbox.runUntil([&] { return !s.berndSees.messages.empty() && !s.annaSees.messages.empty(); }));
    for (const Recorder* r : {&s.berndSees, &s.annaSees}) {
        ASSERT_EQ(r->messages.size(), 1u);
        const auto& m = *r->messages[0];
        EXPECT_EQ(m.messageText().toStdString(), text.toStdString());
        EXPECT_EQ(int32_t(m.messageID()), id);
        EXPECT_EQ(int32_t(m.conversationID()), thread->conversation());
        EXPECT_EQ(int32_t(m.senderID()), LoggedOnSession::kAnnaId);
        ASSERT_NE(m.sender(), nullptr);
        // The time comes with the event and not from this test, so a difference of up to 5 seconds
        // is allowed.
        EXPECT_LE(std::abs(m.sendTime() - QDateTime::currentSecsSinceEpoch()), 5);
    }
    // Receiving the message isn't enough here: bernd's acknowledgement still has to get to the
    // server, so the condition asks the server's own record of the conversation.
    ASSERT_TRUE(s.mailbox.runUntil([&] {
        const auto c = s.server().chats().conversation(thread->conversation());
        return c && !c->messages.empty() && !c->messages[0].acknowledged.empty();
    }));
    const auto c = s.server().chats().conversation(thread->conversation());
    EXPECT_EQ(c->messages[0].acknowledged.count(LoggedOnSession::kBerndId), 1u);
    EXPECT_EQ(c->messages[0].acknowledged.count(LoggedOnSession::kAnnaId), 0u);

    // A 398-byte message waits for a lone last byte before it goes out, and arrives whole.
    const QString exact(399, QChar('q'));
    // 399 bytes are one full part of 398 and a second part with a single byte.
    ASSERT_EQ(ApiChatThread::sendMessage(*thread, exact, 1, &id), 0);
    ASSERT_TRUE(s.mailbox.runUntil([&] { return s.berndSees.messages.size() == 2; }));
    EXPECT_EQ(s.berndSees.messages[1]->messageText().toStdString(), exact.toStdString());

    // Bernd has not created a chat himself. A thread that knows just his account and the
    // conversation number is enough to send typing.
    auto berndThread = std::make_shared<CApiChatThread>();
    berndThread->setAccount(s.bernd);
    berndThread->setConversation(thread->conversation());
    EXPECT_TRUE(ApiChatThread::sendTyping(*berndThread, 5));
    ASSERT_TRUE(s.mailbox.runUntil([&] { return !s.annaSees.typing.empty(); }));
    EXPECT_EQ(s.annaSees.typing[0], (std::pair<uint32_t, uint32_t>(LoggedOnSession::kBerndId, 5)));
    EXPECT_TRUE(s.berndSees.typing.empty());
}

// A live comment on a mail is kept in the history of each copy of the mail; the copies share one
// conversation.
TEST(ChatOnServer, LiveCommentIsStoredWithTheMail)
{
    TwoUsers s;
    const DevMail mail = mailOfJob(4711, QStringLiteral("Angebot"), QStringLiteral("Bitte ansehen."));
    // The same mail is stored twice, once for each user. The two copies are separate records and
    // have the job number in common.
    const std::shared_ptr<CApiMailItem> items[] = {s.storedMail(s.account, LoggedOnSession::kAnnaId, "in", mail),
                                                   s.storedMail(s.bernd, LoggedOnSession::kBerndId, "in", mail)};
    ASSERT_NE(items[0], nullptr);
    ASSERT_NE(items[1], nullptr);

    // Passing the mail as the third argument makes the thread a live comment; the chat in the test
    // above passes none.
    const auto thread = CApiChatManager::createChat(s.account, s.berndOnly().get(), items[0]);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(ApiChatThread::isInstantComment(*thread));
    CApiAddresses annaOnly(s.bernd);
    annaOnly.addByAddress(std::make_shared<CApiAddress>(nullptr, s.bernd, LoggedOnSession::kAnnaId));
    const auto joined = CApiChatManager::createChat(s.bernd, &annaOnly, items[1]);
    ASSERT_NE(joined, nullptr);
    // The two threads come from different accounts and different copies of the mail, and still get
    // the same conversation number.
    EXPECT_EQ(joined->conversation(), thread->conversation());

    ASSERT_EQ(ApiChatThread::sendMessage(*thread, QStringLiteral("<b>Gut</b>"), 1, nullptr), 0);
    ASSERT_TRUE(s.mailbox.runUntil([&] { return !s.berndSees.messages.empty(); }));
    // The job number was not given to sendMessage; it comes from the mail the thread was created
    // with.
    EXPECT_EQ(s.berndSees.messages[0]->jobID(), 4711u);

    for (const auto& item : items) {
        // The list starts empty and getHistory fills it with the participants, so 2 below means
        // anna and bernd. Each copy is read through the account it belongs to.
        CApiAddresses people(item->account());
        std::vector<std::shared_ptr<CApiChatMessage>> history;
        CApiChatManager::getHistory(item, &people, history);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0]->messageText(), QStringLiteral("<b>Gut</b>"));
        EXPECT_EQ(int32_t(history[0]->senderID()), LoggedOnSession::kAnnaId);
        EXPECT_NE(history[0]->sender(), nullptr);
        EXPECT_EQ(history[0]->jobID(), 4711u);
        EXPECT_EQ(people.getCount(), 2u);
    }
}

// A comment written before the other reader opened the conversation is in that reader's copy too
// (every copy of the job), so that opening it later shows what was written.
TEST(ChatOnServer, ALiveCommentReachesACopyOpenedLater)
{
    TwoUsers s;
    const DevMail mail = mailOfJob(4712, QStringLiteral("Plan"), QStringLiteral("Kommentare?"));
    // Anna's copy in her in-box, Bernd's sent copy in his out-box.
    const std::shared_ptr<CApiMailItem> items[] = {s.storedMail(s.account, LoggedOnSession::kAnnaId, "in", mail),
                                                   s.storedMail(s.bernd, LoggedOnSession::kBerndId, "out", mail)};
    ASSERT_NE(items[0], nullptr);
    ASSERT_NE(items[1], nullptr);
    const auto thread = CApiChatManager::createChat(s.account, s.berndOnly().get(), items[0]);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(ApiChatThread::sendMessage(*thread, QStringLiteral("Zu knapp"), 1, nullptr), 0);
    // Bernd's delivery serves as the signal that the server has handled the message; the history
    // is read only after that.
    ASSERT_TRUE(s.mailbox.runUntil([&] { return !s.berndSees.messages.empty(); }));

    CApiAddresses people(s.bernd);
    std::vector<std::shared_ptr<CApiChatMessage>> history;
    // Bernd has not called createChat for this mail, unlike in the test above. The comment must be
    // in his out-box copy all the same.
    CApiChatManager::getHistory(items[1], &people, history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->messageText(), QStringLiteral("Zu knapp"));
    EXPECT_EQ(int32_t(history[0]->senderID()), LoggedOnSession::kAnnaId);
}

}  // namespace
