// The client's start and end against the development server (offscreen): the login flow with its
// discovery, connect dialog and failures, the main window with toolbar and menus, the New drop-down,
// and an end that chat windows can refuse.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationCommands.h"
#include "Client/ApplicationDocuments.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainWindow/MainViewStandIn.h"
#include "Common/Notification.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/account/ApiArchive.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/RefusedPort.h"
#include "support/TestPaths.h"
#include "Client/AccountContacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// A session server, a fresh profile store and a delegate that searches and connects there.
struct Client
{
    // Members are built from top to bottom and destroyed in reverse: the profile home exists
    // before the server and the delegate, and the delegate goes first, while its server and
    // profile store are still there.
    ProfileHome home;
    SessionServer s;
    std::unique_ptr<CApplicationDelegate> app = std::make_unique<CApplicationDelegate>();

    // Starts the delegate only as far as applicationWillFinishLaunching. The test calls
    // applicationDidFinishLaunching itself, so it can first store a profile, queue dialog answers
    // or set observers, all of which must be in place when the logon runs.
    explicit Client(const std::function<void(ServerConfig&)>& configure = {}) : s(configure)
    {
        // Search and default port point at the development server on the loopback address. They
        // are set before the first launch step, so nothing in the start works with other values.
        CServerBroadcastSearch::Options search;
        search.address = QStringLiteral("127.0.0.1");
        search.port = s.ts.server().discoveryPort();
        app->setDiscoveryOptions(search);
        app->setDiscoveryWaitMs(300);
        app->setDefaultServerPort(s.ts.port());
        app->applicationWillFinishLaunching();
    }
    // Queued answers are static state of ModalLoop and outlive a test. Dropping them here also
    // covers a test that an ASSERT left early, whose answers would otherwise meet the dialogs of
    // the next one.
    ~Client() { ModalLoop::clearAnswers(); }

    // Stores the profile that the next start logs on with. Call it before
    // applicationDidFinishLaunching; a wrong password given here is the way the tests make the
    // connect dialog appear.
    void saveProfile(const char* login, const char* password)
    {
        // The port is that of the running server and is passed as text, so the profile carries it
        // itself and does not lean on the delegate's default port.
        ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QString::fromLatin1(login),
                      QString::fromLatin1(password), 0, QDateTime(), true, 0, QString::number(s.ts.port()), false, true,
                      false, 0, 0, 0, 0, 0, QString());
        Settings::setLastServer(&p);
    }
    CDialogLogin* dialogOf(QWidget* window) const
    {
        for (QObject* o = window; o; o = o->parent())
            if (auto* d = qobject_cast<CDialogLogin*>(o))
                return d;
        return window->findChild<CDialogLogin*>();
    }
};

// Answers the next connect dialog: notes what it showed, then types and clicks OK (or Cancel).
struct DialogAnswer
{
    // These fields hold what the dialog showed before anything was typed into it. The queued
    // answer keeps a reference to the struct, so it must live until the dialog has run or the
    // answers are cleared.
    QString shownServer, shownLogin;
    bool shownSave = false;
    // Stays 0 when the dialog this answer was queued for never came, which some tests check on
    // purpose.
    int runs = 0;
    QString notice;          // the notice above the fields, when it shows
    QStringList serverList;  // the server field's list
};

// Queues one answer and returns at once; nothing happens until a modal window opens. Several calls
// serve several dialogs in the order of the calls. With ok false the three texts are not used, so
// callers pass empty ones.
void answerConnectDialog(DialogAnswer& seen, const QString& server, const QString& login, const QString& password,
                         bool ok = true)
{
    // The texts are captured by copy because the answer runs after this function has returned;
    // only the record of what was seen is a reference.
    ModalLoop::answerNextWith([&seen, server, login, password, ok](QWidget* window) {
        ++seen.runs;
        auto* combo = window->findChild<QComboBox*>(QStringLiteral("m_EditServer"));
        auto* user = window->findChild<QLineEdit*>(QStringLiteral("m_EditUser"));
        auto* pass = window->findChild<QLineEdit*>(QStringLiteral("m_EditPass"));
        // Everything shown is read before the first key or text goes in, otherwise the record
        // would hold the test's own input.
        seen.shownServer = combo->currentText();
        seen.shownLogin = user->text();
        seen.shownSave = window->findChild<QCheckBox*>(QStringLiteral("mCheckSavePass"))->isChecked();
        // isHidden tells whether the label itself was hidden, whatever the state of its parents. A
        // hidden label counts as no notice even when it still holds an old text.
        auto* notice = window->findChild<QLabel*>(QStringLiteral("mNoticeLabel"));
        seen.notice = notice && !notice->isHidden() ? notice->text() : QString();
        for (int i = 0; i < combo->count(); ++i)
            seen.serverList << combo->itemText(i);
        // Cancel and OK are given as keys, Escape and Return, so the dialog's own key handling is
        // tested as well.
        if (!ok) {
            QTest::keyClick(user, Qt::Key_Escape);
            return;
        }
        combo->setEditText(server);
        user->setText(login);
        pass->setText(password);
        QTest::keyClick(user, Qt::Key_Return);
    });
}

}  // namespace

TEST(ClientStart, AFirstStartWithOneServerFoundStoresItsProfileAndTheDialogCompletesIt)
{
    // Exactly one server answers the search. That is the case in which the start may store a
    // profile by itself; with two answers it must not choose, as the next test shows.
    Client c([](ServerConfig& config) { config.discoveryAnswers = {DevDiscoveryAnswer{QStringLiteral("127.0.0.1"), 2700, 0x060000}}; });
    // The found server is tried with an empty login, which the server does not know.
    ModalLoop::answerNext(DialogResult::OK);
    // The order of the queue matters: the OK above is for the message about the failed logon, this
    // answer for the connect dialog that follows it.
    DialogAnswer seen;
    answerConnectDialog(seen, QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"));
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.shownServer, QStringLiteral("127.0.0.1"));
    // The profile made from the search has a server but no login, so the dialog comes up half
    // filled and the user only adds the rest.
    EXPECT_TRUE(seen.shownLogin.isEmpty());
    EXPECT_TRUE(seen.shownSave);
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    // The copy belongs to the caller. It is checked for null with ASSERT because the next lines
    // read through it.
    const std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getServer(), QStringLiteral("127.0.0.1"));
    // The login typed into the dialog has reached the stored profile, which had none after the
    // search.
    EXPECT_EQ(last->getLogin(), QStringLiteral("anna"));
    ASSERT_NE(c.app->window().mainWindow(), nullptr);
    EXPECT_TRUE(c.app->window().mainWindow()->isVisible());
}

TEST(ClientStart, TwoServersFoundStoreNothingAndCancelEndsTheProgramWithoutAWindow)
{
    Client c([](ServerConfig& config) {
        config.discoveryAnswers = {DevDiscoveryAnswer{QStringLiteral("one"), 2700, 0}, DevDiscoveryAnswer{QStringLiteral("two"), 2700, 0}};
    });
    DialogAnswer seen;
    // A cancelled dialog: the empty texts are never typed.
    answerConnectDialog(seen, {}, {}, {}, false);
    EXPECT_FALSE(c.app->applicationDidFinishLaunching());
    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(seen.shownServer.isEmpty());
    // Neither the search with its two answers nor the cancelled dialog may leave a profile behind,
    // so the next start would begin from the same state.
    EXPECT_EQ(Settings::copyLastServer(), nullptr);
    EXPECT_EQ(c.app->window().mainWindow(), nullptr);
    EXPECT_EQ(GetMainView(), nullptr);
    // The end is waited for rather than checked at once, since applicationDidFinishLaunching
    // returning false is not taken as proof that it is complete.
    EXPECT_TRUE(waitFor([&] { return c.app->end().isTerminated(); }));
}

TEST(ClientStart, AWrongPasswordOrAnEmptyServerShowsTheDialogAgain)
{
    Client c;
    // Three logons are tried in one start: the stored profile with "wrong", the first dialog with
    // no server, and the second dialog with "s3cret", which succeeds.
    c.saveProfile("anna", "wrong");
    DialogAnswer first, second;
    answerConnectDialog(first, QString(), QStringLiteral("anna"), QStringLiteral("x"));  // no server: fails at once
    answerConnectDialog(second, QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"));
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
    // The wrong password showed no message of its own: only the two dialogs ran.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    // The first dialog is filled from the profile that has just failed, so the user can correct
    // the password without typing the server again.
    EXPECT_EQ(first.shownServer, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    // Only the logon that succeeded counts as working: neither "wrong" from the profile nor "x"
    // from the first dialog may be found here.
    EXPECT_EQ(Settings::lastWorkingServer()->getPassword(), QStringLiteral("s3cret"));
}

TEST(ClientStart, TheDialogComesBackSayingWhyAndAServerWithItsPortLogsOn)
{
    // The standard port refuses: only the port typed after the address reaches the server.
    const RefusedPort refused;
    // Two servers answer the search at the start: no profile is stored before the dialog.
    Client c([](ServerConfig& config) {
        config.discoveryAnswers = {DevDiscoveryAnswer{QStringLiteral("one"), 2700, 0}, DevDiscoveryAnswer{QStringLiteral("two"), 2700, 0}};
    });
    // Replaces the port set by the Client constructor, and must come before the start. From here
    // on an address without a port would lead to the refusing one.
    c.app->setDefaultServerPort(refused.port());
    const QString withPort = QStringLiteral("127.0.0.1:%1").arg(c.s.ts.port());
    const QString unreachable = QStringLiteral("127.0.0.1:%1").arg(refused.port());
    const struct
    {
        // One row is one dialog of the same start. A failure shows only in the dialog after it, so
        // noticeAfter of a row is compared with what the next row's dialog displayed.
        const char* name;
        QString server;
        const char* password;
        const char* noticeAfter;  // resource key of the notice the next dialog shows
    } runs[] = {
        {"wrong password", withPort, "wrong", "IDS_ERROR_AUTH"},
        {"no port after the colon", QStringLiteral("127.0.0.1:99999"), "s3cret", "IDS_ERROR_SERVER_ADDRESS"},
        {"no server listens", unreachable, "s3cret", "IDS_ERROR_CANNOT_CONNECT"},
        {"right", withPort, "s3cret", nullptr},
    };
    DialogAnswer seen[std::size(runs)];
    // All four answers are queued before the start, because applicationDidFinishLaunching returns
    // only after the last dialog.
    for (size_t i = 0; i < std::size(runs); ++i)
        answerConnectDialog(seen[i], runs[i].server, QStringLiteral("anna"), QString::fromLatin1(runs[i].password));
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    EXPECT_FALSE(ModalLoop::clearAnswers());  // no message box besides the dialogs
    // Nothing has been tried before the first dialog, as no profile was stored, so it has no
    // failure to explain.
    EXPECT_TRUE(seen[0].notice.isEmpty());
    for (size_t i = 1; i < std::size(runs); ++i) {
        SCOPED_TRACE(runs[i - 1].name);
        EXPECT_EQ(seen[i].runs, 1);
        EXPECT_EQ(seen[i].notice, StringCustom::newWithResourceKey(QString::fromLatin1(runs[i - 1].noticeAfter)));
        // The dialog shows what was typed; nothing that failed went into the list to be completed.
        EXPECT_EQ(seen[i].shownServer, runs[i - 1].server);
        EXPECT_TRUE(seen[i].serverList.isEmpty()) << seen[i].serverList.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    ServerEntryList stored;
    Settings::getLastServerEntries(&stored);
    // Four attempts leave one entry: the three that failed are not stored.
    ASSERT_EQ(stored.size(), 1u);
    // The port stays part of the server text, so the stored entry leads back to the same server
    // even though the default port refuses.
    EXPECT_EQ(stored.front()->getServer(), withPort);
    EXPECT_EQ(stored.front()->getLogin(), QStringLiteral("anna"));
}

TEST(ClientStart, TheWindowShowsTheInBoxAndTheMainToolbar)
{
    Client c;
    c.saveProfile("anna", "s3cret");
    QString selected;
    QObject context;
    // The observer is registered before the start, since the folder is selected in the course of
    // it. Other messages arrive under the same notification name and are passed over.
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& n) {
        if (n.message() == JixMessage::SelectFolder)
            selected = n.parameter().toString();
    });
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    EXPECT_TRUE(waitFor([&] { return !selected.isEmpty(); }));
    EXPECT_EQ(selected, c.app->getAccount()->specialArchive(SpecialArchive::InBox));
    CMainClientWindow* window = c.app->window().mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->toolbar(), nullptr);
    EXPECT_EQ(window->toolbar()->itemIdentifiers().size(), 7);
    EXPECT_NE(GetMainView(), nullptr);
    EXPECT_NE(GetFavBar(), nullptr);
    // The favourites bar sits at the bottom, 54 high, under the content view's lower edge.
    window->resize(900, 640);
    // Runs the event loop for a moment so that the layout has followed the new size before
    // positions are read.
    QTest::qWait(20);
    QWidget* bar = GetFavBar()->widget();
    QWidget* view = GetMainView()->widget();
    EXPECT_EQ(bar->height(), 54);
    // QRect::bottom() is top + height - 1, hence the - 1 for a bar that ends exactly at its
    // parent's lower edge.
    EXPECT_EQ(bar->geometry().bottom(), view->parentWidget()->height() - 1);
    // The bar and the view overlap by four rows. With a parent 600 high the bar covers rows 546 to
    // 599 and the view ends at row 549, so rows 546 to 549 belong to both.
    EXPECT_EQ(view->geometry().bottom(), bar->geometry().top() + 3);

    // QImage::save does not create directories, so the path is made first.
    QDir().mkpath(qorvelArtefactDir());
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/main_window_startup.png")));
}

TEST(ClientStart, ChatWindowsAreAskedInOrderAndTheFirstRefusalCancelsTheEnd)
{
    struct Chat : IChatController
    {
        // All chats write into one shared log, which is what makes the order between different
        // windows visible.
        Chat(bool a, std::vector<QString>* l, QString n) : agrees(a), log(l), name(std::move(n)) {}
        bool agrees;
        std::vector<QString>* log;
        QString name;
        bool checkClose() override
        {
            log->push_back(QStringLiteral("ask ") + name);
            return agrees;
        }
        void closeController() override { log->push_back(QStringLiteral("close ") + name); }
    };
    struct Notifier : IChatNotifier
    {
        // The notifier does not own the chats; the test keeps the vector alive for as long as the
        // notifier may be asked.
        std::vector<Chat>* chats;
        bool notificationProc(const uint8_t*) override { return true; }
        // Hands out pointers to the elements of the vector. They stay valid only while it does not
        // grow, so all chats are added before the client starts.
        std::vector<IChatController*> getChatControllers() const override
        {
            std::vector<IChatController*> all;
            for (Chat& c : *chats)
                all.push_back(&c);
            return all;
        }
    };
    Client c;
    c.saveProfile("anna", "s3cret");
    std::vector<QString> log;
    std::vector<Chat> chats;
    chats.emplace_back(true, &log, QStringLiteral("a"));
    chats.emplace_back(false, &log, QStringLiteral("b"));
    chats.emplace_back(true, &log, QStringLiteral("c"));
    auto notifier = std::make_shared<Notifier>();
    notifier->chats = &chats;
    // Set before the start, so the account finds this factory when it needs a notifier. It returns
    // the same object each time, and the shared pointer in the lambda keeps that object alive.
    c.app->getAccount()->contacts().setChatNotifierFactory([notifier] { return notifier; });
    int stops = 0;
    c.app->services().reminderStop = [&] { ++stops; };
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    auto* view = dynamic_cast<CMainViewStandIn*>(GetMainView());
    ASSERT_NE(view, nullptr);

    // The first end is refused by b. The chats are asked and closed one by one, not asked first
    // and closed afterwards.
    EXPECT_FALSE(c.app->end().requestTerminate());
    // So a is already closed when b refuses, and c is not even asked.
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("ask a"), QStringLiteral("close a"), QStringLiteral("ask b")}));
    // The layout check comes after the chats: a refused end has not reached it, nor the stopping
    // of the workers or the logoff.
    EXPECT_EQ(view->layoutChecks(), 0);
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    EXPECT_EQ(stops, 0);

    // Only b changes its mind. Changing an element in place keeps the pointers given to the
    // account valid.
    chats[1].agrees = true;
    log.clear();
    EXPECT_TRUE(c.app->end().requestTerminate());
    EXPECT_EQ(view->layoutChecks(), 1);
    // Workers stopped, the session logged off, the event thread gone.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(c.app->getAccount()->isConnected());
    // The event thread must have ended by the time requestTerminate returns; the test does not
    // wait for it.
    EXPECT_FALSE(c.app->getAccount()->events().isRunning());
}

// An address typed into the editor and not yet saved when File > Quit comes: the editor asks as its
// Cancel does, and the answer decides; an end nobody can be asked about (a termination signal, also
// one that comes while the question shows) keeps the entry.
TEST(ClientEnd, AnAddressBeingEditedIsAskedForAtTheEnd)
{
    // Quit may ask the user. Signal comes with no question open, and SignalWhileAsking starts as
    // Quit and is overtaken by an end without questions while the box shows.
    enum class End { Quit, Signal, SignalWhileAsking };
    const struct
    {
        // The answer counts only in the Quit rows. The other two hold 0, because there no button
        // ever closes the question.
        const char* what;
        End end;
        int answer;
        bool ends;
        bool stored;
    } rows[] = {
        {"Cancel keeps the program and the editor", End::Quit, DialogResult::Cancel, false, false},
        {"No ends without the entry", End::Quit, DialogResult::No, true, false},
        {"Yes stores the entry, then ends", End::Quit, DialogResult::OK, true, true},
        {"an end nobody is asked about stores it", End::Signal, 0, true, true},
        {"an end that cuts the question short stores it", End::SignalWhileAsking, 0, true, true},
    };
    // The personal address book takes new entries: no folder is chosen.
    struct NoChoice
    {
        // Swaps the static chooser for one that fails the test when called, and keeps the former
        // one for the destructor. The guard stands outside the loop, so it covers every row.
        ArchiveChooser::Chooser before = std::exchange(ArchiveChooser::chooser(), [](QWidget*, const QString&) {
            ADD_FAILURE() << "a folder was to be chosen";
            return std::optional<QString>();
        });
        ~NoChoice() { ArchiveChooser::chooser() = before; }
    } noChoice;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Client c;
        QString error;
        // The demo data goes into the server before the client logs on, so that the address book
        // is there when the start looks for it.
        ASSERT_TRUE(makeDemoData(c.s.ts.server(), &error)) << qPrintable(error);
        c.saveProfile("anna", "s3cret");
        ASSERT_TRUE(c.app->applicationDidFinishLaunching());
        const QString book = c.app->getAccount()->specialArchive(SpecialArchive::PersonalAddresses);
        const std::shared_ptr<CApiArchive> archive = c.app->getAccount()->getApiAccount()->copyArchiveFromID(book);
        ASSERT_TRUE(archive);
        // Counts the records in the server's own store, so an entry that exists only in the client
        // is not taken for a stored one.
        const auto entries = [&] { return c.s.store().records(c.s.store().localPath(book).value_or(QString()), 34).size(); };
        // Counted before the editor opens; the rows are judged by the difference to this number,
        // whatever the demo data contains.
        const size_t before = entries();
        // The QPointer turns null if the editor is deleted along with the end of the program, so
        // the later checks and the delete do not touch a dead object.
        const QPointer<CDialogEditAddress> editor =
            openAddressEditor(std::dynamic_pointer_cast<CApiAddressItem>(archive->newItemWithType(ITEMTYPE_ADDRESS)), true);
        ASSERT_TRUE(editor);
        auto* name = editor->view()->findChild<QLineEdit*>(QStringLiteral("mNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        // Real key events are sent instead of calling setText, so the field sees an edit by the
        // user, and the next check confirms the editor has noticed it.
        QTest::keyClicks(name, QStringLiteral("Clara Neumann"));
        ASSERT_TRUE(editor->isAddressChanged());

        QString asked;
        // Queued for every row, though the Signal row must leave it unused. In the row that cuts
        // the question short it presses no button: ending the program has to close the box.
        ModalLoop::answerNextWith([&, answer = r.answer](QWidget* window) {
            const auto* text = window->findChild<CMessageTextView*>();
            asked = text ? text->text() : window->windowTitle();
            if (r.end == End::SignalWhileAsking)
                c.app->end().terminateWithoutQuestions();
            else
                ModalLoop::stop(window, answer);
        });
        const std::string question = StringCustom::newWithResourceKey(QStringLiteral("IDS_CHANGESSAVE")).toStdString();
        // For Quit the outcome is known when requestTerminate returns, so its result is checked
        // directly; it is false only in the Cancel row.
        if (r.end == End::Quit) {
            EXPECT_EQ(c.app->end().requestTerminate(), r.ends);
            EXPECT_EQ(asked.toStdString(), question);
        } else {
            // In these rows the end may finish later, so the state is waited for, and with ASSERT:
            // the counts below mean nothing before the end is complete.
            if (r.end == End::Signal)
                c.app->end().terminateWithoutQuestions();
            else
                c.app->end().requestTerminate();
            ASSERT_TRUE(waitFor([&] { return c.app->end().isTerminated(); }, 10000));
            // An empty text proves that the plain signal asked nothing; the interrupted end did
            // show the question first.
            EXPECT_EQ(asked.toStdString(), r.end == End::Signal ? std::string() : question);
            // Drops the answer that the Signal row left in the queue.
            ModalLoop::clearAnswers();
        }
        EXPECT_EQ(c.app->end().isTerminated(), r.ends);
        // With n entries before, the first two rows must still give n and the last three n + 1.
        EXPECT_EQ(entries(), before + (r.stored ? 1 : 0));
        if (!r.ends) {
            ASSERT_TRUE(editor);
            EXPECT_TRUE(editor->window()->isVisible());
            EXPECT_TRUE(editor->isAddressChanged());
            EXPECT_TRUE(c.app->getAccount()->isConnected());
        }
        // Needed where the program goes on and the editor is still open. If it has already gone,
        // the pointer is null and the delete does nothing.
        delete editor.data();
    }
}

TEST(ClientMenus, TheNewDropDownFollowsTheFolderShown)
{
    Client c;
    c.saveProfile("anna", "s3cret");
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    auto* view = dynamic_cast<CMainViewStandIn*>(GetMainView());
    ASSERT_NE(view, nullptr);
    const struct
    {
        int32_t type;
        // Items and separators are counted apart: the calendar's menu has 5 + 1 = 6 actions in
        // all.
        int items;
        int separators;
        QString firstText;
        QString firstAction;
    } cases[] = {
        {FolderDisplayType::Calendar, 5, 1, QStringLiteral("IDM_FILE_NEW_SCHEDULE"), QStringLiteral("newCalendar:")},
        {FolderDisplayType::Tasks, 8, 2, QStringLiteral("IDM_FILE_NEW_TASK"), QStringLiteral("newTask:")},
        {FolderDisplayType::Addresses, 6, 2, QStringLiteral("IDM_FILE_NEW_ADDRESS"), QStringLiteral("newDocument:")},
        {FolderDisplayType::None, 6, 2, QStringLiteral("IDM_FILE_NEW_MESSAGE"), QStringLiteral("newDocument:")},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.type);
        view->setViewFolderDisplayType(c2.type);
        QMenu* menu = c.app->commands().newMenu();
        ASSERT_NE(menu, nullptr);
        // No menu is opened on screen here, so the update that fits it to the current folder is
        // called directly.
        c.app->commands().menuNeedsUpdate(menu);
        int items = 0, separators = 0;
        // The conditional picks one of the two counters itself, and the increment applies to that
        // one.
        for (QAction* a : menu->actions())
            (a->isSeparator() ? separators : items)++;
        EXPECT_EQ(items, c2.items);
        EXPECT_EQ(separators, c2.separators);
        QAction* first = menu->actions().first();
        EXPECT_EQ(first->text(), StringCustom::newWithResourceKey(c2.firstText));
        EXPECT_EQ(first->data().toString(), c2.firstAction);
        // Ctrl+N belongs to whatever stands first, so the same keys make an appointment in the
        // calendar and a task in the task list.
        EXPECT_EQ(first->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    }
}

TEST(ClientMenus, ViewCommandsChangeTheViewAndTheMenuFollows)
{
    Client c;
    c.saveProfile("anna", "s3cret");
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    IMainView* view = GetMainView();
    // Also false when no item has the tag. The lookup is made anew on each call, so it reads the
    // state after the latest command.
    auto checked = [&](int tag) {
        QAction* item = c.app->commands().menuItemWithTag(tag);
        return item && item->isChecked();
    };
    c.app->commands().changeViewportBelow(nullptr);
    EXPECT_EQ(view->viewType(), 1);
    EXPECT_TRUE(checked(722));
    EXPECT_FALSE(checked(723));
    // The view-port command from a menu item only updates the menu; from the toolbar button it switches.
    c.app->commands().changeViewport(c.app->commands().menuItemWithTag(722));
    EXPECT_EQ(view->viewType(), 1);
    auto* item = qobject_cast<CToolbarItem*>(c.app->window().mainWindow()->toolbar()->itemWithIdentifier(QStringLiteral("APP_MAINTOOLBAR_VIEWPORT")));
    ASSERT_NE(item, nullptr);
    // A real click on the item's view, in contrast to the direct call above: this one has to move
    // the view from type 1 to type 2.
    QTest::mouseClick(item->view(), Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_EQ(view->viewType(), 2);
    EXPECT_FALSE(checked(722));
    EXPECT_TRUE(checked(723));

    c.app->commands().changeLayoutLeft(nullptr);
    EXPECT_TRUE(checked(732));
    // The default 7 differs from the expected 0, so a setting that was never written cannot pass
    // for one.
    EXPECT_EQ(GetProfileInt32("Settings", "LayoutRightLeftHanded", 7), 0);
    // The starting state is read, not assumed; the command must turn it round, and the menu mark
    // must agree with the new state.
    const bool navigator = view->showNavigator();
    c.app->commands().toggleNavigator(nullptr);
    EXPECT_EQ(view->showNavigator(), !navigator);
    EXPECT_EQ(checked(701), !navigator);
    c.app->commands().toggleRealDate(nullptr);
    EXPECT_TRUE(c.app->preferences().isAbsoluteDate());
    EXPECT_TRUE(checked(706));
    c.app->commands().toggleFullEmailName(nullptr);
    EXPECT_TRUE(checked(707));
    // Checked right after tag 707 was switched on, with item 708 expected to be usable in that
    // state.
    EXPECT_TRUE(c.app->commands().menuItemWithTag(708)->isEnabled());
    // Commands whose windows do not exist yet are disabled, and enabled once they are given.
    EXPECT_FALSE(c.app->commands().isCommandAvailable(QStringLiteral("showSettingsDialog:")));
    int settings = 0;
    // A command becomes available by an entry in the services under its selector name. The counter
    // shows that the call reaches exactly this function, once.
    c.app->services().commands[QStringLiteral("showSettingsDialog:")] = [&] { ++settings; };
    c.app->commands().updateMenu();
    c.app->commands().showSettingsDialog(nullptr);
    EXPECT_EQ(settings, 1);
}

TEST(ClientMenus, WebAddressesGetASchemeOnlyWhenTheyHaveNone)
{
    const struct
    {
        const char* text;
        const char* address;
    } cases[] = {
        {"\"www.pelquin.example\"", "http://www.pelquin.example"},
        {"www.pelquin.example/a?b", "http://www.pelquin.example/a?b"},
        {"https://secure.example", "https://secure.example"},
        {"mailto:a@b.example", "mailto:a@b.example"},
        {"\"http://x.example\"", "http://x.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CApplicationCommands::webAddressFromText(QString::fromLatin1(c.text)), QString::fromLatin1(c.address));
    }
    EXPECT_FALSE(CApplicationCommands::showWebSiteWithUrl(QString()));
}

// Help's web site with no browser on the computer says so; a browser that takes it gets the address.
TEST(ClientMenus, TheMakersWebSiteOpensInTheBrowserOrSaysWhyNot)
{
    Client c;
    c.saveProfile("anna", "s3cret");
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());
    // A reference to static state: the assignment below replaces the opener for the whole process,
    // so the old one is saved and put back at the end.
    auto& opener = CApplicationCommands::webSiteOpener();
    const auto saved = opener;
    QStringList handed;
    // Captured by reference, so changing it later turns the same opener from "no browser" into one
    // that accepts the address.
    bool browser = false;
    opener = [&](const QUrl& url) {
        handed << url.toString();
        return browser;
    };
    QString said;
    ModalLoop::answerNextWith([&said](QWidget* window) {
        const auto* text = window->findChild<CMessageTextView*>();
        said = text ? text->text() : window->windowTitle();
        ModalLoop::stop(window, DialogResult::OK);
    });
    c.app->commands().openPelquinWeb(nullptr);
    EXPECT_EQ(handed, QStringList{QStringLiteral("https://www.pelquin.example/")});
    EXPECT_EQ(said, messageBoxText(QStringLiteral("IDS_NO_PROGRAM_FOR_LINK"), QStringLiteral("https://www.pelquin.example/")));
    // Makes sure the address really stands in the message, which the comparison with
    // messageBoxText alone would not show if both left it out.
    EXPECT_TRUE(said.contains(QStringLiteral("https://www.pelquin.example/")));
    browser = true;
    c.app->commands().openPelquinWeb(nullptr);
    // Two calls, two addresses handed over: the opener is asked each time, and its answer decides
    // only whether the box appears.
    EXPECT_EQ(handed.size(), 2);
    EXPECT_FALSE(ModalLoop::clearAnswers());  // no box when a browser took it
    // Only EXPECTs stand between the swap and this line, so it is reached even when a check fails.
    // An ASSERT there would return early and leave an opener that refers to dead locals.
    opener = saved;
}

TEST(ClientMenus, AnEndedDialogLeavesTheListOfOpenWindows)
{
    // No server is needed here: the delegate is only prepared for launching, and the dialog is
    // registered without being shown.
    ProfileHome home;
    CApplicationDelegate app;
    app.applicationWillFinishLaunching();
    CDialogLogin login;
    QObject other;
    app.documents().addDialog(&login);
    // A null dialog is ignored and does not count as an open window.
    app.documents().addDialog(nullptr);
    EXPECT_EQ(app.documents().openDocumentCount(), 1);
    // The search by class also accepts derived classes: asked for the base class, it finds the
    // login dialog.
    EXPECT_EQ(app.documents().findOpenDialogByClass(CDialogBase::staticMetaObject), &login);
    // The message names the finished window. One that is not in the list must leave the list as it
    // is.
    PostMessage(kNotifyJixInternal, JixMessage::WindowFinished, &other);
    EXPECT_EQ(app.documents().openDocumentCount(), 1);
    PostMessage(kNotifyJixInternal, JixMessage::WindowFinished, &login);
    // Read straight after posting, with no wait: the list has to be up to date when PostMessage
    // returns.
    EXPECT_EQ(app.documents().openDocumentCount(), 0);
}

// The end of the program (a termination signal, the desktop session's end) comes while the connect
// dialog shows: the dialog is not shown again and nothing logs on after the end.
TEST(ClientStart, AnEndWhileTheConnectDialogShowsIsTheEndOfTheLogon)
{
    int runs = 0;
    // The answer only ends the program and never closes the dialog itself, so the end has to bring
    // the dialog's loop to a stop.
    const auto endWhileShown = [&runs](Client& c) {
        ModalLoop::answerNextWith([&runs, &c](QWidget*) {
            ++runs;
            c.app->end().terminateWithoutQuestions();
        });
    };
    {
        SCOPED_TRACE("at the start");
        Client c;
        c.saveProfile("anna", "wrong");
        endWhileShown(c);
        DialogAnswer again;
        // Would log on successfully if the dialog came a second time. It must stay unused, which
        // again.runs shows, and the client's destructor then clears it.
        answerConnectDialog(again, QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"));
        EXPECT_FALSE(c.app->applicationDidFinishLaunching());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(again.runs, 0);
        EXPECT_TRUE(waitFor([&] { return c.app->end().isTerminated(); }));
        EXPECT_FALSE(c.app->getAccount()->isConnected());
        EXPECT_EQ(c.app->window().mainWindow(), nullptr);
    }
    {
        SCOPED_TRACE("connecting again");
        Client c;
        c.saveProfile("anna", "s3cret");
        ASSERT_TRUE(c.app->applicationDidFinishLaunching());
        // The counter is shared by both blocks through the lambda's reference, so it starts again
        // at 0 for this one.
        runs = 0;
        endWhileShown(c);
        DialogAnswer again;
        answerConnectDialog(again, {}, {}, {}, false);  // Cancel would log on again with the profile that worked
        c.app->showConnectDialog();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(again.runs, 0);
        EXPECT_TRUE(waitFor([&] { return c.app->end().isTerminated(); }));
        // The session was connected before the dialog opened, so here the end must also log it
        // off.
        EXPECT_FALSE(c.app->getAccount()->isConnected());
    }
}

TEST(ClientStart, CancellingTheReLoginKeepsOrRestoresTheSession)
{
    Client c;
    c.saveProfile("anna", "s3cret");
    int stops = 0, switches = 0;
    c.app->services().reminderStop = [&] { ++stops; };
    c.app->services().reminderSwitchServer = [&] { ++switches; };
    ASSERT_TRUE(c.app->applicationDidFinishLaunching());

    // Cancel at once: nothing changes.
    DialogAnswer cancelled;
    // The dialog opens over a live session. Cancelled before any attempt, it must not have stopped
    // the workers, as the count of 0 below confirms.
    answerConnectDialog(cancelled, {}, {}, {}, false);
    c.app->showConnectDialog();
    EXPECT_EQ(cancelled.runs, 1);
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    EXPECT_EQ(stops, 0);

    // A failed attempt ends the session; Cancel then logs on again with the profile that worked.
    DialogAnswer wrong, thenCancel;
    answerConnectDialog(wrong, QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("wrong"));
    answerConnectDialog(thenCancel, {}, {}, {}, false);
    c.app->showConnectDialog();
    EXPECT_EQ(wrong.runs, 1);
    EXPECT_EQ(thenCancel.runs, 1);
    EXPECT_TRUE(c.app->getAccount()->isConnected());
    // The restored session is that of the profile that worked, not merely some connection.
    EXPECT_EQ(c.app->getAccount()->getUserName(), QStringLiteral("anna"));
    // After the first Cancel this count was still 0, so both stops belong to the second dialog
    // round. The switch count was not read before and covers the whole test, the first logon
    // included.
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(switches, 1);
}
