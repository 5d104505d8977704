// Chat between two sessions of the development server, through the windows and the reading pane as
// the program wires them: anna starts a chat with bernd, a 400-byte UTF-8 message arrives joined at
// bernd and is echoed to anna, typing marks arrive and expire, closing saves one conversation mail
// into the in-box (also when the program ends within the close delay), and a live comment on a mail
// appears in the other user's reading pane.
#include "Client/AccountFixture.h"
#include "Client/Chat/ChatMail.h"
#include "Client/Chat/ChatSession.h"
#include "Client/Contacts/ContactUsersTokenField.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/SessionWorker.h"
#include "Client/Chat/Web/ChatPane.h"
#include "Client/Chat/Web/ChatWindow.h"
#include "Client/WebViews/SafeWebPage.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiMailItem.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "Client/AccountContacts.h"
#include "WebViews/WebWait.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ChatSessions
{
    ProfileHome home;
    SessionServer s{[](ServerConfig& c) { c.users[1].mailAddress = QStringLiteral("bernd@qorvel.example"); }};
    CAccount bernd;
    // The windows each session opened for a conversation nobody showed.
    std::vector<std::shared_ptr<CChatController>> opened[2];

    ChatSessions()
    {
        install(s.account, 0);
        install(bernd, 1);
        EXPECT_TRUE(s.logon());
        bernd.setServerPort(s.ts.port());
        std::optional<LogonMessage> quiet;
        EXPECT_TRUE(bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet));
        s.account.contacts().initChatNotification();
        bernd.contacts().initChatNotification();
    }
    ~ChatSessions()
    {
        for (auto& list : opened)
            for (const auto& c : list)
                c->closeController();
        ChatWorker(s.account).waitForIdle(10000);
        ChatWorker(bernd).waitForIdle(10000);
        bernd.logoff();
    }
    void install(CAccount& session, int who)
    {
        session.contacts().setChatNotifierFactory([this, &session, who]() -> std::shared_ptr<IChatNotifier> {
            return std::make_shared<CChatSessionNotifier>([this, &session, who](const std::shared_ptr<CApiChatThread>& t) {
                auto c = OpenChatWindow(session, t);
                opened[who].push_back(c);
                return c;
            });
        });
    }
    QString inbox(int32_t user) { return s.store().userFolder(user) + QStringLiteral("in"); }
    int records(int32_t user)
    {
        const auto folder = s.store().localPath(inbox(user));
        int n = 0;
        while (folder && s.store().readRecord(*folder, 34, n + 1))
            ++n;
        return n;
    }
    // The chat windows there are now. The window a call opens next is the one on screen that is not
    // among them (one closed meanwhile may be gone and the new one made in its place).
    static std::vector<QPointer<CChatWindow>> windows()
    {
        std::vector<QPointer<CChatWindow>> all;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CChatWindow*>(w))
                all.emplace_back(window);
        return all;
    }
    static CChatWindow* openedSince(const std::vector<QPointer<CChatWindow>>& before)
    {
        CChatWindow* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<CChatWindow*>(w);
                window && window->isVisible() && std::find(before.begin(), before.end(), window) == before.end())
                found = window;
        return found;
    }
};

TEST(ChatTwoSessions, AnnaChatsWithBerndAndCommentsOnAMail)
{
    ChatSessions t;
    ASSERT_TRUE(t.s.store().makeFolder(t.inbox(SessionServer::kAnnaId)));
    ASSERT_TRUE(t.s.store().makeFolder(t.inbox(SessionServer::kBerndId)));

    // Anna opens a chat with bernd and sends 400 bytes of UTF-8.
    const auto windowsBefore = ChatSessions::windows();
    const auto anna = OpenChatWindow(t.s.account, nullptr, QStringLiteral("bernd@qorvel.example"));
    CChatWindow* annasWindow = ChatSessions::openedSince(windowsBefore);
    ASSERT_NE(annasWindow, nullptr);
    ASSERT_TRUE(waitFor([&] { return annasWindow->addressField()->usersLoaded(); }, kWebWaitMs));
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    annasWindow->input()->setPlainText(QStringLiteral("Hallo Bernd"));
    spinFor(500);
    annasWindow->grab().save(dir + QStringLiteral("/chat_window_new.png"));
    annasWindow->input()->clear();
    const QString text = QString(199, QChar(u'ö')) + QStringLiteral("ok");
    ASSERT_EQ(text.toUtf8().size(), 400);
    ASSERT_TRUE(anna->sendChatMessage(text));
    ASSERT_TRUE(waitFor([&] { return !t.opened[1].empty() && !t.opened[1][0]->messages().empty(); }, kWebWaitMs));
    const auto berndSees = t.opened[1][0];
    EXPECT_EQ(berndSees->messages()[0]->messageText().toStdString(), text.toStdString());
    ASSERT_TRUE(waitFor([&] { return !anna->messages().empty(); }, kWebWaitMs));
    EXPECT_EQ(anna->messages()[0]->messageText().toStdString(), text.toStdString());
    EXPECT_TRUE(t.opened[0].empty());  // the echo went to anna's own window
    EXPECT_TRUE(annasWindow->addressField()->isHidden());
    EXPECT_EQ(annasWindow->windowTitle(), QStringLiteral("Bernd Kurz"));

    // Bernd types: anna sees the mark for the interval and 2 seconds more.
    berndSees->textDidChange();
    ASSERT_TRUE(waitFor([&] { return anna->history().hasTyping(); }, kWebWaitMs));
    EXPECT_EQ(anna->typingTimer().interval(), (5 + 2) * 1000);
    QMetaObject::invokeMethod(&anna->typingTimer(), "timeout");
    EXPECT_FALSE(anna->history().hasTyping());

    // Anna closes her window; the program ends within the close delay: one mail in her in-box.
    const int before = t.records(SessionServer::kAnnaId);
    ASSERT_TRUE(anna->checkClose());
    anna->windowWillClose();
    EXPECT_TRUE(anna->checkClose());
    ASSERT_TRUE(waitFor([&] { return t.records(SessionServer::kAnnaId) == before + 1; }, kWebWaitMs));
    spinFor(1500);
    EXPECT_EQ(t.records(SessionServer::kAnnaId), before + 1);

    // A mail from anna in both in-boxes; bernd reads it and opens its live comments.
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setJobID(4711);
    mail.record.setStatus(0x08);  // received
    const auto sent = uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTime().addSecs(-3600)));
    mail.record.setSendTime(sent);
    mail.record.setStatusTime(sent);
    mail.subject = QStringLiteral("Angebot");
    mail.fromAddress = QStringLiteral("anna@qorvel.example");
    mail.toAddress = QStringLiteral("bernd@qorvel.example");
    mail.plainBody = QStringLiteral("Bitte ansehen.");
    std::optional<DevStoredMail> copies[2];
    for (const auto& [i, user] : {std::pair{0, SessionServer::kAnnaId}, std::pair{1, SessionServer::kBerndId}}) {
        copies[i] = DevMailFixture::storeMail(t.s.store(), t.inbox(user), mail);
        ASSERT_TRUE(copies[i]);
    }
    InstallChatPanes();
    CMessageViewPreview preview;
    preview.setSession(&t.bernd);
    preview.resize(900, 600);
    preview.show();
    const auto bytes = t.s.store().readRecord(*t.s.store().localPath(t.inbox(SessionServer::kBerndId)), 34, copies[1]->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec record;
    std::memcpy(record.bytes(), bytes->constData(), TSendRec::kSize);
    preview.startPreview(record, t.inbox(SessionServer::kBerndId), t.bernd.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return preview.isIdle() && preview.chatPane(); }, kWebWaitMs));
    EXPECT_TRUE(preview.isChatAvailable());
    EXPECT_FALSE(preview.isChatExpanded());
    auto* pane = static_cast<CChatPane*>(preview.chatPane());
    preview.expandChatView(false);
    ASSERT_TRUE(waitFor([&] { return pane->controller()->chatThread() != nullptr; }, kWebWaitMs));
    EXPECT_EQ(pane->geometry().left(), preview.contentFrame().left());
    preview.collapseChatView(false);

    // Anna comments on her copy: bernd's pane opens and shows it, as text.
    const auto archive = t.s.account.getApiAccount()->copyArchiveFromID(t.inbox(SessionServer::kAnnaId));
    ASSERT_NE(archive, nullptr);
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(copies[0]->recno), 34));
    ASSERT_NE(item, nullptr);
    std::vector<std::shared_ptr<CApiChatMessage>> history;
    const auto comment = Chat_FromMailItemRetained(item, history, nullptr);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->conversation(), pane->controller()->chatThread()->conversation());
    QSignalSpy shown(pane, &CChatPane::historyShown);
    ASSERT_EQ(ApiChatThread::sendMessage(*comment, QStringLiteral("<i>Passt</i> so"), 1, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return !pane->controller()->messages().empty(); }, kWebWaitMs));
    EXPECT_TRUE(preview.isChatExpanded());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->shownBody().contains(QStringLiteral("&lt;i&gt;Passt&lt;/i&gt; so")));

    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }, kWebWaitMs));
    spinFor(1000);
    preview.grab().save(dir + QStringLiteral("/live_comment_pane.png"));
    PreviewChat::installedPane() = nullptr;
    PreviewChat::installedTopicCheck() = nullptr;
}

// Bernd ends his program in the middle of a chat: anna is told, and what she writes next reaches
// him when he is back. Then anna closes her window and starts again: bernd's window goes on, no
// second one.
TEST(ChatTwoSessions, APartnerWhoLeavesIsShownAndGetsWhatWasWrittenWhenHeIsBack)
{
    ChatSessions t;
    ASSERT_TRUE(t.s.store().makeFolder(t.inbox(SessionServer::kAnnaId)));
    ASSERT_TRUE(t.s.store().makeFolder(t.inbox(SessionServer::kBerndId)));
    const auto windowsBefore = ChatSessions::windows();
    auto anna = OpenChatWindow(t.s.account, nullptr, QStringLiteral("bernd@qorvel.example"));
    CChatWindow* annasWindow = ChatSessions::openedSince(windowsBefore);
    ASSERT_NE(annasWindow, nullptr);
    ASSERT_TRUE(waitFor([&] { return annasWindow->addressField()->usersLoaded(); }, kWebWaitMs));
    ASSERT_TRUE(anna->sendChatMessage(QStringLiteral("Hallo Bernd")));
    ASSERT_TRUE(waitFor([&] { return !t.opened[1].empty() && !t.opened[1][0]->messages().empty(); }, kWebWaitMs));
    ASSERT_TRUE(waitFor([&] { return !anna->isSending() && t.opened[1][0]->chatThread(); }, kWebWaitMs));

    // Bernd's program ends as the shell ends it: every chat asked, then closed, then the logoff.
    for (const auto& c : t.opened[1]) {
        EXPECT_TRUE(c->checkClose());
        c->closeController();
    }
    ASSERT_TRUE(ChatWorker(t.bernd).waitForIdle(10000));
    t.bernd.logoff();
    const QString left = StringCustom::newWithResourceKey(QStringLiteral("IDS_CHAT_LEFT")).section(QLatin1Char('.'), 0, 0);
    ASSERT_TRUE(waitFor([&] { return anna->history().bodyHtml().contains(left.mid(3)); }, kWebWaitMs))
        << anna->history().bodyHtml().toStdString();
    spinFor(500);
    QDir().mkpath(qorvelArtefactDir());
    annasWindow->grab().save(qorvelArtefactDir() + QStringLiteral("/chat_partner_left.png"));

    // Anna writes on; bernd starts again and gets it in a window of its own.
    ASSERT_TRUE(anna->sendChatMessage(QStringLiteral("Bist du noch da?")));
    ASSERT_TRUE(waitFor([&] { return !anna->isSending(); }, kWebWaitMs));
    ASSERT_TRUE(waitFor([&] { return anna->messages().size() == 2; }, kWebWaitMs));
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(t.bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet));
    t.bernd.contacts().initChatNotification();
    ASSERT_TRUE(waitFor([&] { return t.opened[1].size() == 2 && !t.opened[1][1]->messages().empty(); }, kWebWaitMs));
    const auto berndAgain = t.opened[1][1];
    EXPECT_EQ(berndAgain->messages()[0]->messageText(), QStringLiteral("Bist du noch da?"));

    // Anna closes her window and opens a new chat with bernd: his window shows that she left, then
    // her new conversation, and no other window opens.
    EXPECT_TRUE(anna->checkClose());
    anna->closeController();
    ASSERT_TRUE(waitFor([&] { return berndAgain->history().bodyHtml().contains(left.mid(3)); }, kWebWaitMs));
    const auto beforeAgain = ChatSessions::windows();
    auto annaAgain = OpenChatWindow(t.s.account, nullptr, QStringLiteral("bernd@qorvel.example"));
    CChatWindow* second = ChatSessions::openedSince(beforeAgain);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitFor([&] { return second->addressField()->usersLoaded(); }, kWebWaitMs));
    ASSERT_TRUE(annaAgain->sendChatMessage(QStringLiteral("Neuer Anlauf")));
    ASSERT_TRUE(waitFor([&] { return berndAgain->messages().size() == 2; }, kWebWaitMs));
    EXPECT_EQ(berndAgain->messages()[1]->messageText(), QStringLiteral("Neuer Anlauf"));
    spinFor(300);
    EXPECT_EQ(t.opened[1].size(), 2u);
    annaAgain->closeController();
}

}  // namespace
