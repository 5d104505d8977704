// The chat window driven by its user: Return sends the input through the controller (Shift+Return
// breaks the line), the echoed message shows in the history as text, a failed send keeps the input
// and says so, a new window starts its conversation with the typed participants, and closing saves.
#include "Client/Chat/Web/ChatWindow.h"
#include "Client/Contacts/ContactUsersTokenField.h"
#include "Client/CustomControls/WindowButtons.h"
#include "Client/WebViews/SafeWebPage.h"

#include "Platform/ResourceTable.h"
#include "Toolkit/ProfileHome.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CApiLocalAddress> chatUser(int32_t id, const QString& name)
{
    auto u = std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>());
    u->setUserID(id);
    u->setDisplayUser(name);
    return u;
}

std::shared_ptr<CApiChatThread> chatThread(int32_t id)
{
    auto t = std::make_shared<CApiChatThread>();
    t->setConversation(id);
    return t;
}

struct ChatWindowRig
{
    std::vector<QString> sent;
    std::vector<int32_t> sendResults;  // taken from the front; 0 once used up
    int saves = 0, starts = 0, typings = 0;
    int64_t clock = 1000;
    std::shared_ptr<CChatController> controller;
    std::unique_ptr<CChatWindow> window;

    explicit ChatWindowRig(std::shared_ptr<CApiChatThread> thread)
    {
        ChatServices s;
        s.ownUserId = [] { return 7; };
        s.timeText = [](int64_t) { return QStringLiteral("10:00 13.12.2026"); };
        s.text = [](const char* key) { return QString::fromLatin1(key); };
        s.startChat = [this](CApiAddresses* people) {
            ++starts;
            return people && people->getCount() > 0 ? chatThread(60) : nullptr;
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
            ++typings;
            return true;
        };
        s.now = [this] { return clock; };
        controller = std::make_shared<CChatController>(false, std::move(thread), std::move(s));
        window = std::make_unique<CChatWindow>(controller.get(), nullptr);
        // The server's users the participant field knows.
        auto bernd = chatUser(8, QStringLiteral("Bernd"));
        bernd->initializeWithUser(QStringLiteral("bernd"), QStringLiteral("bernd@example.org"));
        ContactServerUsers users;
        users.collection = std::make_shared<CApiContactElementCollection>();
        users.collection->addAddress(bernd);
        users.users.push_back(bernd);
        window->addressField()->usersManager()->setUsers(users);
        controller->setView(window.get());
        window->show();
    }

    QVariant evaluate(const QString& script)
    {
        std::optional<QVariant> out;
        window->historyPage()->runOwnScript(script, [&](const QVariant& v) { out = v; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return out.has_value(); }, 10000));
        return out.value_or(QVariant());
    }
};

}  // namespace

TEST(ChatWindow, ReturnSendsAndTheEchoShowsAsText)
{
    ChatWindowRig rig(chatThread(5));
    EXPECT_TRUE(rig.window->addressField()->isHidden());
    EXPECT_TRUE(rig.window->windowFlags() & Qt::WindowStaysOnTopHint);

    QPlainTextEdit* input = rig.window->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("<b>hi</b>"));
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("& bye"));
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_EQ(rig.typings, 1);
    // The input emptied after sending is no typing to tell the others of.
    rig.clock += 10;
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_EQ(rig.typings, 1);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0], QStringLiteral("<b>hi</b>") + QChar(0x2028) + QStringLiteral("& bye"));
    EXPECT_TRUE(input->toPlainText().isEmpty());

    // The server's echo is what the history shows.
    auto echo = std::make_shared<CApiChatMessage>();
    echo->setMessageID(11);
    echo->setSender(chatUser(7, QStringLiteral("Anna")));
    echo->setSendTime(1000);
    echo->setMessageText(rig.sent[0]);
    QSignalSpy shown(rig.window.get(), &CChatWindow::historyShown);
    rig.controller->addMessage(echo, true);
    ASSERT_TRUE(shown.wait(30000));
    EXPECT_EQ(rig.evaluate(QStringLiteral("document.querySelector('[id^=text_]').innerText.replace(/\\s+/g, ' ')")).toString(),
              QStringLiteral("<b>hi</b> & bye"));
    EXPECT_EQ(rig.evaluate(QStringLiteral("document.querySelectorAll('[id^=text_] b').length")).toInt(), 0);
    EXPECT_EQ(rig.evaluate(QStringLiteral("document.querySelector('b').textContent")).toString(), QStringLiteral("Anna"));
    // The messages' markup names "Lucida Grande", which this system lacks: they show in the desktop's
    // sans-serif face, as the rest of the program does, not in the engine's serif default.
    const QVariantList widths = rig.evaluate(QStringLiteral(
        "['8pt Lucida Grande', '8pt sans-serif', '8pt serif'].map(font => {"
        "  const span = document.createElement('span'); span.style.font = font;"
        "  span.textContent = 'Shall we meet at noon? 0123456789'; document.body.appendChild(span);"
        "  const width = span.getBoundingClientRect().width; span.remove(); return width; })")).toList();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(widths[0].toDouble(), widths[1].toDouble());
    EXPECT_NE(widths[0].toDouble(), widths[2].toDouble());

    QTest::qWait(300);
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    rig.window->grab().save(dir + QStringLiteral("/chat_window.png"));

    // Both attempts fail: the text stays and the user is told.
    rig.sendResults = {1, 1};
    QTest::keyClicks(input, QStringLiteral("again"));
    QTest::keyClick(input, Qt::Key_Enter);
    EXPECT_EQ(rig.sent.size(), 3u);
    EXPECT_EQ(input->toPlainText(), QStringLiteral("again"));
    auto* box = rig.window->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), ResourceTable::lookup(QStringLiteral("IDS_CHAT_SEND_FAILED")));
    EXPECT_FALSE(box->text().isEmpty());
    box->close();

    // Escape in the input closes the window, as the window's close button does: the conversation is
    // saved once and the controller closes a moment later.
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_FALSE(rig.window->isVisible());
    EXPECT_EQ(rig.saves, 1);
    EXPECT_TRUE(rig.controller->isClosed());
    EXPECT_TRUE(rig.controller->closeTimer().isActive());
}

TEST(ChatWindow, ANewChatStartsWithTheTypedParticipants)
{
    ChatWindowRig rig(nullptr);
    ASSERT_FALSE(rig.window->addressField()->isHidden());
    EXPECT_EQ(rig.window->windowTitle(), QStringLiteral("IDS_NEW_CHAT"));
    // Escape in the participants' field is the field's own: the window stays.
    QTest::keyClick(rig.window->addressField()->editor(), Qt::Key_Escape);
    EXPECT_TRUE(rig.window->isVisible());

    // Nobody typed: nothing is started or sent.
    QTest::keyClicks(rig.window->input(), QStringLiteral("hallo"));
    QTest::keyClick(rig.window->input(), Qt::Key_Return);
    EXPECT_EQ(rig.starts, 0);
    EXPECT_TRUE(rig.sent.empty());

    rig.window->addressField()->addContactsFromString(QStringLiteral("nobody@example.org;bernd@example.org"));
    QTest::keyClick(rig.window->input(), Qt::Key_Return);
    EXPECT_EQ(rig.starts, 1);
    EXPECT_EQ(rig.sent, (std::vector<QString>{QStringLiteral("hallo")}));
    EXPECT_TRUE(rig.window->addressField()->isHidden());
    EXPECT_EQ(rig.window->windowTitle(), QStringLiteral("Bernd"));
    EXPECT_NE(rig.controller->chatThread(), nullptr);
    // The typing before the conversation began counts for the signal's pace.
    QTest::keyClicks(rig.window->input(), QStringLiteral("x"));
    EXPECT_EQ(rig.typings, 0);
    rig.clock += 5;
    QTest::keyClicks(rig.window->input(), QStringLiteral("y"));
    EXPECT_EQ(rig.typings, 1);
}

// A new chat window opens where the last one was closed; a place off every screen is pulled back.
TEST(ChatWindow, OpensWhereTheLastOneClosed)
{
    ProfileHome home;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint inside = screen.topLeft() + QPoint(30, 20);
    {
        ChatWindowRig first(chatThread(5));
        first.window->move(inside);
        first.window->close();
    }
    ChatWindowRig second(chatThread(6));
    EXPECT_EQ(second.window->frameGeometry().topLeft(), inside);
    second.window->move(screen.bottomRight() + QPoint(2000, 2000));
    second.window->close();

    ChatWindowRig third(chatThread(7));
    EXPECT_TRUE(screen.contains(third.window->frameGeometry().topLeft())) << third.window->x() << "," << third.window->y();
}

// The window stays on top until its pin is clicked, and again after a second click; the desktop's
// frame and the conversation's size stay.
TEST(ChatWindow, ThePinTurnsStayingOnTopOffAndOn)
{
    ProfileHome home;
    ChatWindowRig rig(chatThread(5));
    CChatWindow& window = *rig.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    CWindowButton* pin = window.pin();
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(pin->isVisible());
    EXPECT_TRUE(window.isStayOnTop());
    const QPoint where = window.pos();
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.pos(), where);
    EXPECT_EQ(window.input()->window(), &window);
    QTest::mouseClick(window.pin(), Qt::LeftButton);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.contentView()->size(), QSize(350, 400));
    QDir().mkpath(qorvelArtefactDir());
    window.grab().save(qorvelArtefactDir() + QStringLiteral("/chat_window_pin.png"));
}

// While a chat window is open, the next one opens down and to the right of it, never on top of it;
// once it is closed, its place is taken again.
TEST(ChatWindow, ASecondWindowNeverCoversTheFirst)
{
    ProfileHome home;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint inside = screen.topLeft() + QPoint(30, 20);
    {
        ChatWindowRig first(chatThread(5));
        first.window->move(inside);
        first.window->close();
    }
    ChatWindowRig first(chatThread(5));
    ChatWindowRig second(chatThread(6));
    ChatWindowRig third(chatThread(7));
    EXPECT_EQ(first.window->frameGeometry().topLeft(), inside);
    EXPECT_EQ(second.window->frameGeometry().topLeft(), inside + QPoint(22, 22));
    EXPECT_EQ(third.window->frameGeometry().topLeft(), inside + QPoint(44, 44));
    second.window->hide();
    ChatWindowRig fourth(chatThread(8));
    EXPECT_EQ(fourth.window->frameGeometry().topLeft(), inside + QPoint(22, 22));
}
