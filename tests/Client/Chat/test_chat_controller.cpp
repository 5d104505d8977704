// Chat controllers and their notifier without a server: routing of messages and typing marks,
// sending with reconnection, the typing signal's pace, and saving when the window closes.
#include "Client/Chat/ChatController.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

struct FakeView : IChatView
{
    QString body, input, caption;
    bool readOnly = false, hidden = false;
    int failures = 0;
    std::vector<int32_t> typedIds;

    void showHistory(const QString& html, bool) override { body = html; }
    QString inputText() const override { return input; }
    void setInputText(const QString& text) override { input = text; }
    void setReadOnly(bool on) override { readOnly = on; }
    void setAddressFieldHidden(bool on) override { hidden = on; }
    void setCaption(const QString& text) override { caption = text; }
    std::unique_ptr<CApiAddresses> addressFieldContacts() override
    {
        auto list = std::make_unique<CApiAddresses>(std::weak_ptr<CApiAccount>());
        for (const int32_t id : typedIds)
            list->addByAddress(user(id));
        return list;
    }
    void sendFailed() override { ++failures; }

    static std::shared_ptr<CApiLocalAddress> user(int32_t id)
    {
        auto u = std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>());
        u->setUserID(id);
        u->setDisplayUser(id == 7 ? QStringLiteral("Anna") : QStringLiteral("Bernd"));
        return u;
    }
};

std::shared_ptr<CApiChatThread> conversation(int32_t id, int32_t job = 0)
{
    auto t = std::make_shared<CApiChatThread>();
    t->setConversation(id);
    t->setJobID(job);
    return t;
}

std::shared_ptr<CApiChatMessage> said(uint32_t id, int32_t sender, int64_t time, const QString& text)
{
    auto m = std::make_shared<CApiChatMessage>();
    m->setMessageID(id);
    m->setSender(FakeView::user(sender));
    m->setSendTime(time);
    m->setMessageText(text);
    return m;
}

struct Services
{
    std::vector<QString> sent;
    std::vector<int32_t> sendResults;  // taken from the front; 0 once used up
    int typingSignals = 0, sounds = 0, saves = 0, closes = 0, starts = 0, expands = 0;
    int64_t now = 1000;
    int32_t nextConversation = 50;

    ChatServices make()
    {
        ChatServices s;
        s.ownUserId = [] { return 7; };
        s.timeText = [](int64_t t) { return QString::number(t); };
        s.text = [](const char* key) { return QString::fromLatin1(key); };
        s.playSound = [this] { ++sounds; };
        s.startChat = [this](CApiAddresses*) {
            ++starts;
            return conversation(nextConversation++);
        };
        s.saveChat = [this](const auto&, const auto&) { ++saves; };
        s.sendMessage = [this](CApiChatThread&, const QString& text) {
            sent.push_back(text);
            if (sendResults.empty())
                return 0;
            const int32_t r = sendResults.front();
            sendResults.erase(sendResults.begin());
            return r;
        };
        s.sendTyping = [this](CApiChatThread&) {
            ++typingSignals;
            return true;
        };
        s.closeThread = [this](CApiChatThread&) { ++closes; };
        s.expandPane = [this] { ++expands; };
        s.now = [this] { return now; };
        return s;
    }
};

void expire(QTimer& timer)
{
    ASSERT_TRUE(timer.isActive());
    QMetaObject::invokeMethod(&timer, "timeout");
}

// Messages go to the open controllers of their conversation; a free chat nobody shows opens a
// window, a live comment without a pane is refused (and so not acknowledged).
TEST(ChatNotifier, RoutesMessages)
{
    Services s;
    int windows = 0;
    std::vector<FakeView> views(4);
    CChatNotifier notifier([&](const std::shared_ptr<CApiChatThread>& t) {
        auto c = std::make_shared<CChatController>(false, t, s.make());
        c->setView(&views[size_t(1 + windows++)]);
        return c;
    });
    auto shown = std::make_shared<CChatController>(false, conversation(1), s.make());
    shown->setView(&views[0]);
    notifier.addChatController(shown);

    EXPECT_EQ(notifier.onChatNewMessage(said(1, 8, 100, QStringLiteral("hallo")), conversation(1)), 0);
    EXPECT_EQ(shown->messages().size(), 1u);
    EXPECT_EQ(s.sounds, 1);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(notifier.onChatNewMessage(said(2, 8, 100, QStringLiteral("neu")), conversation(2)), 0);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(views[1].body.contains(QStringLiteral("neu")));
    EXPECT_EQ(notifier.onChatNewMessage(said(3, 8, 100, QStringLiteral("kommentar")), conversation(3, 4711)), -1);
    EXPECT_EQ(windows, 1);

    // A window that is closing is not found: the next message opens a new one.
    shown->windowWillClose();
    EXPECT_EQ(notifier.onChatNewMessage(said(4, 8, 101, QStringLiteral("noch da?")), conversation(1)), 0);
    EXPECT_EQ(windows, 2);
    // The own message comes back as an echo and is shown without sound.
    EXPECT_EQ(notifier.onChatNewMessage(said(5, 7, 102, QStringLiteral("ja")), conversation(1)), 0);
    EXPECT_EQ(s.sounds, 3);
}

// The typing mark shows for the interval plus 2 seconds, unless a message comes first.
TEST(ChatController, TypingMark)
{
    Services s;
    FakeView view;
    CChatNotifier notifier;
    auto c = std::make_shared<CChatController>(false, conversation(1), s.make());
    c->setView(&view);
    notifier.addChatController(c);
    notifier.onChatTyping(FakeView::user(8), conversation(1), 5);
    EXPECT_EQ(c->typingTimer().interval(), 7000);
    EXPECT_TRUE(view.body.contains(QStringLiteral("typing_id")));
    expire(c->typingTimer());
    EXPECT_FALSE(view.body.contains(QStringLiteral("typing_id")));

    notifier.onChatTyping(FakeView::user(8), conversation(1), 5);
    notifier.onChatNewMessage(said(1, 8, 100, QStringLiteral("fertig")), conversation(1));
    EXPECT_FALSE(view.body.contains(QStringLiteral("typing_id")));
    EXPECT_FALSE(c->typingTimer().isActive());
}

// Return sends the whole input with line breaks as U+2028; an empty input sends nothing; typing sends
// a signal at most every 5 seconds; a failed send is tried once more on a new conversation, and when
// that fails too the text stays and the user is told.
TEST(ChatController, Sending)
{
    Services s;
    FakeView view;
    auto c = std::make_shared<CChatController>(false, conversation(1), s.make());
    c->setView(&view);
    c->setParticipants(std::make_unique<CApiAddresses>(std::weak_ptr<CApiAccount>()));

    view.input = QStringLiteral("a\nb");
    EXPECT_TRUE(c->sendInput());
    EXPECT_EQ(s.sent, std::vector<QString>{QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b")});
    EXPECT_EQ(view.input, QString());
    EXPECT_FALSE(c->sendInput());
    EXPECT_EQ(s.sent.size(), 1u);

    for (const int64_t t : {1000, 1001, 1004, 1005, 1009, 1010})
        s.now = t, c->textDidChange();
    EXPECT_EQ(s.typingSignals, 3);

    s.sent.clear();
    s.sendResults = {1, 0};
    view.input = QStringLiteral("nochmal");
    EXPECT_TRUE(c->sendInput());
    EXPECT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(c->chatThread()->conversation(), 50);

    s.sendResults = {1, 1};
    view.input = QStringLiteral("bleibt");
    EXPECT_FALSE(c->sendInput());
    EXPECT_EQ(view.input, QStringLiteral("bleibt"));
    EXPECT_EQ(view.failures, 1);
}

// A new window starts its conversation with the participants of its address field at the first send.
TEST(ChatController, NewWindowStartsWithTheFirstSend)
{
    Services s;
    FakeView view;
    auto c = std::make_shared<CChatController>(false, nullptr, s.make());
    c->setView(&view);
    EXPECT_FALSE(view.hidden);
    EXPECT_EQ(view.caption, QStringLiteral("IDS_NEW_CHAT"));
    view.input = QStringLiteral("hallo");
    EXPECT_FALSE(c->sendInput());
    EXPECT_EQ(s.starts, 0);
    view.typedIds = {7, 8};
    EXPECT_TRUE(c->sendInput());
    EXPECT_EQ(s.starts, 1);
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.caption, QStringLiteral("Bernd"));
}

// Closing a window that showed no message saves nothing; with messages one mail is saved and the
// conversation is closed 3 seconds later, unless another open controller shows it.
TEST(ChatController, ClosingSaves)
{
    for (const bool withMessages : {false, true}) {
        Services s;
        FakeView view;
        CChatNotifier notifier;
        auto c = std::make_shared<CChatController>(false, conversation(1), s.make());
        c->setView(&view);
        notifier.addChatController(c);
        if (withMessages)
            c->addMessage(said(1, 8, 100, QStringLiteral("x")), false);
        EXPECT_TRUE(c->checkClose());
        c->windowWillClose();
        EXPECT_EQ(c->closeTimer().interval(), 3000);
        // The program ends within the 3 seconds and asks every controller again.
        EXPECT_TRUE(c->checkClose());
        expire(c->closeTimer());
        EXPECT_EQ(s.saves, withMessages ? 1 : 0);
        EXPECT_EQ(s.closes, 1);
        EXPECT_TRUE(notifier.chatControllers().empty());
    }
    Services s;
    CChatNotifier notifier;
    auto pane = std::make_shared<CChatController>(true, conversation(1, 4711), s.make());
    auto window = std::make_shared<CChatController>(false, conversation(1, 4711), s.make());
    notifier.addChatController(pane);
    notifier.addChatController(window);
    window->closeController();
    EXPECT_EQ(s.closes, 0);
    pane->addMessage(said(1, 8, 100, QStringLiteral("x")), true);
    EXPECT_EQ(s.expands, 1);
    EXPECT_TRUE(pane->checkClose());
    EXPECT_EQ(s.saves, 0);
    pane->closeController();
    EXPECT_EQ(s.closes, 1);
}

}  // namespace
