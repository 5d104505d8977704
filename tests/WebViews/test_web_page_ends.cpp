// How web pages end. The engine answers a page's pending scripts inside the page's destructor; an
// owner of a web view that goes (or clears its body) while its page is putting a long body in must
// hear nothing of it afterwards: no crash, no late answer. Each web-view owner is ended right after
// its page's document loaded, while the body's script is still running.
#include "Client/AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/Chat/ChatController.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/Chat/Web/ChatPane.h"
#include "Client/Chat/Web/ChatWindow.h"
#include "Client/Contacts/Web/ContactCardView.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/News/Web/HtmlPane.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/WebViews/PreviewWebContent.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Client/News/HtmlPaneText.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "WebProcesses.h"
#include "WebViews/WebWait.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Long enough that the engine is still putting it in when the owner ends.
QString longBody()
{
    QString html = QStringLiteral("<h1>Lang</h1>");
    for (int i = 0; i < 8000; ++i)
        html += QStringLiteral("<p>Absatz %1 mit etwas Text, damit die Seite lang wird.</p>").arg(i);
    return html;
}

// Whether the object is gone; what deleteLater() left is deleted first, as an event loop would.
bool gone(const QPointer<QObject>& object)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

// A script in our own world that keeps the renderer busy, so that its answer is still pending.
const char kBusyScript[] = "(() => { const t = Date.now(); while (Date.now() - t < 300); return 1; })()";

// One owner of a web view, started on a long body; `end` ends it (deletes it, or clears its body).
struct Rig
{
    QPointer<QObject> owner;
    CSafeWebPage* page = nullptr;
    std::function<void()> end;
};
using Answer = std::function<void()>;

struct Row
{
    const char* name;
    std::function<Rig(SessionServer&, const QString& body, Answer answered)> start;
};

Rig deleting(QObject* owner, CSafeWebPage* page)
{
    return Rig{owner, page, [owner = QPointer<QObject>(owner)] { delete owner.data(); }};
}

std::shared_ptr<CChatController> chatController()
{
    ChatServices s;
    s.ownUserId = [] { return 7; };
    s.text = [](const char* key) { return QString::fromLatin1(key); };
    return std::make_shared<CChatController>(false, nullptr, std::move(s));
}

const Row kOwners[] = {
    {"body view",
     [](SessionServer&, const QString& body, Answer answered) {
         auto* view = new CContentDisplayText(nullptr, false);
         view->resize(600, 400);
         view->show();
         view->loadHtmlText(body, answered);
         return deleting(view, view->webView()->safePage());
     }},
    {"composer",
     [](SessionServer& s, const QString& body, Answer answered) {
         auto* composer = new CMessageViewEditor(&s.account, false);
         QObject::connect(composer, &CMessageViewEditor::contentReady, answered);
         composer->setInitialBody(body);
         composer->resize(800, 600);
         composer->show();
         composer->startEditorNew();
         return deleting(composer, composer->editorView()->webView()->safePage());
     }},
    {"chat window",
     [](SessionServer&, const QString& body, Answer answered) {
         auto controller = chatController();
         auto* window = new CChatWindow(controller.get(), nullptr);
         QObject::connect(window, &CChatWindow::historyShown, answered);
         window->show();
         window->showHistory(body, true);
         Rig rig = deleting(window, window->historyPage());
         rig.end = [window = QPointer<CChatWindow>(window), controller] { delete window.data(); };
         return rig;
     }},
    {"chat pane",
     [](SessionServer& s, const QString& body, Answer answered) {
         auto* pane = new CChatPane(s.account, nullptr);
         QObject::connect(pane, &CChatPane::historyShown, answered);
         pane->show();
         pane->showHistory(body, false);
         return deleting(pane, pane->historyPage());
     }},
    {"contact card",
     [](SessionServer&, const QString& body, Answer answered) {
         auto* card = new CPreviewWebView;
         QObject::connect(card, &CPreviewWebView::cardShown, answered);
         card->resize(400, 500);
         card->show();
         card->safePage()->showHtml(body.toUtf8());
         return deleting(card, card->safePage());
     }},
    {"HTML pane",
     [](SessionServer& s, const QString& body, Answer answered) {
         auto* pane = new CHtmlPane(&s.account);
         QObject::connect(pane, &CHtmlPane::readerShown, answered);
         pane->resize(800, 600);
         pane->show();
         pane->setPaneOptions(CHtmlPane::kWithTabs);
         auto* page = qobject_cast<CSafeWebPage*>(pane->browser(QLatin1String(HtmlPaneText::kContentTab))->page());
         if (page)
             page->showHtml(body.toUtf8());
         return deleting(pane, page);
     }},
    {"print view",
     [](SessionServer&, const QString& body, Answer answered) {
         auto* print = new CPrintView;
         print->load(body, [answered](bool) { answered(); });
         return deleting(print, print->page());
     }},
};

}  // namespace

// The engine answers the scripts still pending inside the page's destructor, after our page's own
// destructor ran: the page's answers must reach nobody by then.
TEST(WebPageEnds, APageThatGoesWithScriptsPendingAnswersNobody)
{
    auto* view = new QWebEngineView;
    auto* page = new CSafeWebPage(ViewRole::Display, view);
    view->setPage(page);
    view->resize(300, 200);
    view->show();
    bool shown = false;
    QObject::connect(page, &CSafeWebPage::shown, [&shown] { shown = true; });
    page->showHtml(QByteArrayLiteral("<p>kurz</p>"));
    ASSERT_TRUE(waitFor([&] { return shown; }, kWebWaitMs));
    bool going = false, ownAnswered = false;
    std::optional<bool> engineAnsweredWhileGoing;
    page->runOwnScript(QLatin1String(kBusyScript), [&](const QVariant&) { ownAnswered = true; });
    page->runJavaScript(QLatin1String(kBusyScript), QWebEngineScript::ApplicationWorld,
                        [&](const QVariant&) { engineAnsweredWhileGoing = going; });
    going = true;
    delete view;
    EXPECT_EQ(engineAnsweredWhileGoing, std::optional<bool>(true));
    EXPECT_FALSE(ownAnswered);
}

TEST(WebPageEnds, EveryOwnerEndedWhileItsBodyGoesInHearsNothingAfterwards)
{
    InstallWebPreviewContent();
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString body = longBody();
    for (const Row& row : kOwners) {
        SCOPED_TRACE(row.name);
        bool ending = false, lateAnswer = false;
        std::optional<bool> probeAtEnd;
        Rig rig = row.start(s, body, [&] { lateAnswer = lateAnswer || ending; });
        ASSERT_NE(rig.page, nullptr);
        // Once the document is in, the body's script runs; a busy script of ours follows it, so that
        // something is surely still unanswered when the owner ends a moment later.
        QObject::connect(
            rig.page, &QWebEnginePage::loadFinished, rig.page,
            [&, page = rig.page](bool) {
                page->runJavaScript(QLatin1String(kBusyScript), QWebEngineScript::ApplicationWorld,
                                    [&](const QVariant&) { probeAtEnd = ending; });
                QTimer::singleShot(0, [&] {
                    ending = true;
                    rig.end();
                });
            },
            Qt::SingleShotConnection);
        ASSERT_TRUE(waitFor([&] { return ending; }, kWebWaitMs));
        EXPECT_TRUE(rig.owner.isNull());
        spinFor(200);
        EXPECT_FALSE(lateAnswer);
        // The engine answered the pending script while the page went, as it does.
        EXPECT_EQ(probeAtEnd, std::optional<bool>(true));
    }
}

// Changing folder clears the reading pane; it did so while an HTML body was being put in.
TEST(WebPageEnds, AFolderChangeWhileAnHtmlBodyLoadsClearsTheReadingPane)
{
    InstallWebPreviewContent();
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = QStringLiteral("Lang");
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.html = QStringLiteral("<html><body>%1</body></html>").arg(longBody());
    mail.htmlCharset = QStringLiteral("utf-8");
    const auto item = DevMailFixture::storeMail(s.store(), folder, mail);
    ASSERT_TRUE(item);
    const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, item->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec record;
    std::memcpy(record.bytes(), bytes->constData(), TSendRec::kSize);

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        CMessageViewPreview pane;
        pane.setSession(&s.account);
        pane.resize(800, 600);
        pane.show();
        bool shownAfterClear = false, cleared = false;
        QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shownAfterClear = shownAfterClear || cleared; });
        pane.startPreview(record, folder, s.account.getApiAccount(), 34);
        CSafeWebPage* page = nullptr;
        ASSERT_TRUE(waitFor([&] {
            auto* text = pane.textContent() ? dynamic_cast<CContentDisplayText*>(pane.textContent()->view()) : nullptr;
            page = text ? text->webView()->safePage() : nullptr;
            return page != nullptr;
        }, kWebWaitMs));
        const QPointer<CSafeWebPage> watched(page);
        QObject::connect(
            page, &QWebEnginePage::loadFinished, page,
            [&](bool) {
                QTimer::singleShot(0, &pane, [&] {
                    pane.clearContent();
                    cleared = true;
                });
            },
            Qt::SingleShotConnection);
        ASSERT_TRUE(waitFor([&] { return cleared; }, kWebWaitMs));
        EXPECT_TRUE(waitFor([&] { return gone(watched.data()); }, 10000)) << "the body view went with the cleared content";
        spinFor(200);
        EXPECT_FALSE(shownAfterClear);
    }
}

namespace {

// The composer window the last "New" opened (one not among `known`), once its body is in.
CMessageViewEditor* openedComposer(const std::vector<QPointer<CMessageViewEditor>>& known)
{
    CMessageViewEditor* composer = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<CMessageViewEditor*>(); c && w->isVisible() && std::find(known.begin(), known.end(), c) == known.end())
                composer = c;
        return composer != nullptr;
    }, kWebWaitMs);
    if (!composer)
        return nullptr;
    bool ready = false;
    QObject::connect(composer, &CMessageViewEditor::contentReady, [&ready] { ready = true; });
    return waitFor([&] { return ready; }, kWebWaitMs) ? composer : nullptr;
}

}  // namespace

// A composer window that closed goes, and its page with it, so that its renderer process ends: twenty
// composers opened and closed leave no renderer behind.
TEST(WebPageEnds, ClosedComposerWindowsLeaveNoRendererProcessBehind)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CApplicationDelegate app;
    app.applicationWillFinishLaunching();
    InstallMessageComposer([&s] { return &s.account; });
    std::vector<QPointer<CMessageViewEditor>> composers;
    // The renderers counted while a composer is open: the count below must see them to mean anything.
    int whileOpen = 0;
    const auto openAndClose = [&] {
        MainViewWindows::installed().startEditorNew(0, QString());
        CMessageViewEditor* composer = openedComposer(composers);
        if (!composer)
            return false;
        composers.emplace_back(composer);
        whileOpen = std::max(whileOpen, WebProcesses::renderers());
        composer->window()->close();
        return true;
    };
    const auto allGone = [&] {
        return std::all_of(composers.begin(), composers.end(), [](const auto& c) { return gone(c.data()); });
    };
    // The first composer starts what every later one shares (the profile, its helper processes).
    ASSERT_TRUE(openAndClose());
    ASSERT_TRUE(waitFor(allGone, kWebWaitMs));
    const int before = WebProcesses::renderers();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(openAndClose()) << i;
    ASSERT_TRUE(waitFor(allGone, kWebWaitMs));
    EXPECT_EQ(app.documents().openDocumentCount(), 0);
    EXPECT_GT(whileOpen, 0);
    // The engine ends a renderer a moment after its last page went.
    EXPECT_TRUE(waitFor([&] {
        spinFor(250);
        return WebProcesses::renderers() <= before;
    }, kWebWaitMs))
        << WebProcesses::renderers() << " renderers, " << before << " before";
    MainViewPaneFactories::installed().editor = {};
    InstallMessageComposer({});
}

// An HTML pane out of sight (its window hidden, another pane in its place) or a tab not chosen
// keeps its page frozen, so that an animated page has the engine draw nothing; shown, it runs again.
TEST(WebPageEnds, TheHtmlPanesPagesOutOfSightAreFrozen)
{
    using State = QWebEnginePage::LifecycleState;
    QWidget window;
    window.resize(800, 600);
    auto* pane = new CHtmlPane(nullptr, &window);
    pane->resize(800, 600);
    window.show();
    pane->setPaneOptions(CHtmlPane::kWithTabs);
    QWebEnginePage* content = pane->browser(QLatin1String(HtmlPaneText::kContentTab))->page();
    QWebEnginePage* original = pane->browser(QLatin1String(HtmlPaneText::kOriginalTab))->page();
    auto* page = qobject_cast<CSafeWebPage*>(content);
    ASSERT_NE(page, nullptr);
    bool shown = false;
    QObject::connect(page, &CSafeWebPage::shown, [&shown] { shown = true; });
    page->showHtml(QByteArrayLiteral("<style>@keyframes k { to { transform: rotate(360deg); } }"
                                     "div { width: 80px; height: 80px; background: red; animation: k 1s linear infinite; }"
                                     "</style><div></div>"));
    ASSERT_TRUE(waitFor([&] { return shown; }, kWebWaitMs));
    EXPECT_EQ(content->lifecycleState(), State::Active);

    pane->hide();
    EXPECT_TRUE(waitFor([&] { return content->lifecycleState() == State::Frozen; }, 10000));
    pane->show();
    EXPECT_TRUE(waitFor([&] { return content->lifecycleState() == State::Active; }, 10000));

    pane->setActiveTab(QLatin1String(HtmlPaneText::kOriginalTab));
    EXPECT_TRUE(waitFor([&] { return content->lifecycleState() == State::Frozen; }, 10000));
    EXPECT_EQ(original->lifecycleState(), State::Active);
    window.hide();
    EXPECT_TRUE(waitFor([&] { return original->lifecycleState() == State::Frozen; }, 10000));
}

// A pane whose "Original" tab never loaded goes with its window: its end must not start that page,
// whose view would take a widget of its own in a window that is going.
TEST(WebPageEnds, AnHtmlPaneGoesWithItsWindowWithoutStartingItsUnusedTab)
{
    auto* window = new QWidget;
    window->resize(800, 600);
    auto* pane = new CHtmlPane(nullptr, window);
    pane->resize(800, 600);
    window->show();
    pane->setPaneOptions(CHtmlPane::kWithTabs);
    auto* page = qobject_cast<CSafeWebPage*>(pane->browser(QLatin1String(HtmlPaneText::kContentTab))->page());
    ASSERT_NE(page, nullptr);
    bool shown = false;
    QObject::connect(page, &CSafeWebPage::shown, [&shown] { shown = true; });
    page->showHtml(QByteArrayLiteral("<p>Ferry timetable changes next week</p>"));
    ASSERT_TRUE(waitFor([&] { return shown; }, kWebWaitMs));
    QPointer<QWidget> original = pane->browser(QLatin1String(HtmlPaneText::kOriginalTab));
    ASSERT_TRUE(original);
    delete window;
    EXPECT_TRUE(original.isNull());
}
