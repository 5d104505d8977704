// The main view's folder, calendar and new-document commands: folders made, deleted or refused on the
// development server through the navigator's menu, and the new-document commands up to the windows of
// other parts (which they reach through MainViewWindows).
#include "MainViewFixture.h"
#include "Client/Dialogs/AddressInfoPage.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/DialogCreateArchive.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/MainWindow/AddressEditorHooks.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainViewWindows.h"
#include "Common/Notification.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Client/News/RSSServerConfiguration.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/AccountEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTextBrowser>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <ctime>
#include <vector>

namespace {

// Lets a test replace entries of the installed window functions and queue answers for modal
// windows, and puts both back in order at its end. The folder it works on is made on the server
// while the view is built.
struct CommandsFixture : MainViewFixture
{
    // A copy, taken before the test body can change anything. installed() hands out one shared
    // object, so an entry left in place would be called by later tests after the locals it
    // captured are gone.
    MainViewWindows saved = MainViewWindows::installed();
    QString folder;

    CommandsFixture()
    {
        folder = buildWithProjectsFolder();
    }
    // Runs before the base fixture is taken down. clearAnswers tells whether an answer was still
    // queued, so a command that skipped its question fails the test here, even if all its other
    // checks passed.
    ~CommandsFixture()
    {
        MainViewWindows::installed() = saved;
        EXPECT_FALSE(ModalLoop::clearAnswers()) << "a question was expected but not asked";
    }
    // Asks the server's own store and the disk, not the view, so it shows what a command did and
    // not what the client believes. A path the store can't resolve counts as missing.
    bool exists(const QString& path)
    {
        const auto local = s.store().localPath(path);
        return local && QFileInfo(*local).isDir();
    }
    // Whether the navigator has a row of the path (a missing one gives the row on its way).
    bool listed(const QString& path)
    {
        const CArchiveTreeItem* row = tree().getItemByPath(path);
        return row && row->archiveData() && row->archiveData()->archivePath().compare(path, Qt::CaseInsensitive) == 0;
    }
    // Waits for the tree's selection only; the message list may still show another folder when
    // this returns. A selection that does not come is reported with its path, but the test goes
    // on.
    void select(const QString& path)
    {
        tree().selectByPath(path, true);
        EXPECT_TRUE(waitFor([&] { return tree().getSelectedPath().compare(path, Qt::CaseInsensitive) == 0; }, 10000))
            << qPrintable(path);
    }
};

}  // namespace

TEST(MainViewCommands, NewFolderFromTheTreesMenu)
{
    CommandsFixture f;
    f.select(f.folder);
    // Queued before the menu opens, because the command asks from within a modal loop and the test
    // gets no turn before that loop ends. A failed ASSERT in here leaves this handler, not the
    // test.
    ModalLoop::answerNextWith([](QWidget* window) {
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("mFolderName"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("2026"));
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->isDefault())
                button->click();
    });
    // Chosen in the menu as a user does: the menu has closed, and goes, while the command asks.
    CArchiveTree& tree = f.tree();
    // Without a runner the tree opens a real QMenu, which is then found by its object name and
    // clicked. runMenu has to return while that menu is still open, or the click below would never
    // be sent.
    tree.commands().setMenuRunner({});
    tree.commands().runMenu(tree.mapToGlobal(QPoint(40, 40)));
    QMenu* menu = nullptr;
    // Finding the menu is not enough: it must be visible before actionGeometry gives a place that
    // can be clicked. The pointer is set again at each try, so it is valid once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (menu = tree.findChild<QMenu*>(QStringLiteral("archivetree:menu"))) && menu->isVisible(); }));
    // value(0) gives null for an empty menu where at(0) would be out of range; the next line then
    // ends the test. The command for a new folder has to stay the menu's first entry.
    QAction* create = menu->actions().value(0);
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(create).center());
    EXPECT_TRUE(waitFor([&] { return f.exists(f.folder + QStringLiteral("\\2026")); }, 10000));
    // The navigator shows it below its parent.
    EXPECT_TRUE(waitFor([&] { return f.listed(f.folder + QStringLiteral("\\2026")); }, 10000));
}

TEST(MainViewCommands, DeletingAFolderAsksAndNeedsTheRight)
{
    CommandsFixture f;
    // Asked and answered No: nothing goes.
    f.select(f.folder);
    // The wait for settled() below gives this check its worth: before the command has ended the
    // folder would still exist, whatever had been answered.
    ModalLoop::answerNext(DialogResult::No);
    f.view->folders().onArchiveDelete();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.exists(f.folder));
    // Answered Yes: the folder and its row go.
    ModalLoop::answerNext(DialogResult::OK);
    f.view->folders().onArchiveDelete();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(waitFor([&] { return !f.exists(f.folder); }, 10000));
    EXPECT_TRUE(waitFor([&] { return !f.listed(f.folder); }, 10000));
    // The list shows the folder the tree marks now, not the one that is gone.
    EXPECT_TRUE(waitFor([&] { return f.view->folders().shownArchive().compare(f.tree().getSelectedPath(), Qt::CaseInsensitive) == 0; }, 10000))
        << qPrintable(f.view->folders().shownArchive()) << " " << qPrintable(f.tree().getSelectedPath());

    // Without the right: the message, no question, nothing deleted.
    const QString foreign = f.s.makeForeignFolder(f.special(SpecialArchive::ArchiveRoot), QStringLiteral("guests"));
    f.select(foreign);
    QString shown;
    // The handler reads the text before it closes the window, which a plain queued answer could
    // not do. It has to stop the loop itself, or the command would stay in it. A question instead
    // of the refusal would show up as a different text.
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* box = window->findChild<CMessageTextView*>())
            shown = box->text();
        ModalLoop::stop(window, DialogResult::OK);
    });
    f.view->folders().onArchiveDelete();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(shown, StringCustom::newWithResourceKey(QStringLiteral("IDS_ARCHIVEDELETENOTALLOWED")));
    EXPECT_TRUE(f.exists(foreign));
}

TEST(MainViewCommands, NewItemsFollowTheSelectedFolder)
{
    CommandsFixture f;
    QStringList opened;
    MainViewWindows& w = MainViewWindows::installed();
    w.startEditorNew = [&](int32_t type, const QString&) { opened << QStringLiteral("mail %1").arg(type); };
    w.newAddress = [&](const QString&) { opened << QStringLiteral("address"); };
    w.startNewTask = [&](const QString& folder, bool request) {
        opened << QStringLiteral("task %1 %2").arg(folder.isEmpty() ? 0 : 1).arg(request);
    };
    w.startNewCalendar = [&](const QString&, int32_t, int32_t, uint32_t flags, bool) { opened << QStringLiteral("calendar %1").arg(flags); };
    struct Case
    {
        QString folder;
        QString opens;
    };
    const Case cases[] = {
        {f.special(SpecialArchive::PersonalAddresses), QStringLiteral("address")},
        {f.special(SpecialArchive::Calendar), QStringLiteral("calendar 0")},
        {f.special(SpecialArchive::Tasks), QStringLiteral("task 1 0")},
        {f.inbox(), QStringLiteral("mail 0")},
    };
    for (const Case& c : cases) {
        f.select(c.folder);
        opened.clear();
        // Document leaves the kind open, and the selected folder decides it. The result is
        // compared without a wait, so the window function must have been called by the time
        // newItem returns.
        f.view->newItem(IMainView::NewItem::Document);
        EXPECT_EQ(opened, QStringList{c.opens}) << qPrintable(c.folder);
    }
    opened.clear();
    // These kinds ignore the folder: the in-box is still selected from the last case, yet a task
    // request and two calendar entries come out. The flags tell the entries apart, 8 for the
    // meeting request and 16 for the anniversary.
    f.view->newItem(IMainView::NewItem::SMS);
    f.view->newItem(IMainView::NewItem::TaskRequest);
    f.view->newItem(IMainView::NewItem::MeetingRequest);
    f.view->newItem(IMainView::NewItem::Anniversary);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("mail 4"), QStringLiteral("task 0 1"), QStringLiteral("calendar 8"),
                                   QStringLiteral("calendar 16")}));
}

TEST(MainViewCommands, AppointmentTimesWithoutACalendar)
{
    CommandsFixture f;
    // The setting counts half hours from midnight: 17 * 1800 = 30600 seconds, which is 08:30. It
    // is written before the command, which takes its start time from it.
    WriteProfileInt32("Calendar", "CalendarWorkFrom", 17);
    struct Started
    {
        QString folder;
        int32_t start = 0, stop = 0;
    };
    std::optional<Started> started;
    MainViewWindows::installed().startNewCalendar = [&](const QString& folder, int32_t start, int32_t stop, uint32_t, bool) {
        started = Started{folder, start, stop};
    };
    f.select(f.inbox());
    // The whole division drops the time of day and leaves the start of the UTC day: 100000 / 86400
    // * 86400 = 86400.
    const int32_t today = int32_t(std::time(nullptr)) / 86400 * 86400;
    f.view->newItem(IMainView::NewItem::Calendar);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->folder.isEmpty());
    EXPECT_EQ(started->start, today + 17 * 1800);  // 08:30
    EXPECT_EQ(started->stop, started->start + 1800);
    // Emptied so that the next ASSERT proves a second call and does not pass on the first one's
    // times.
    started.reset();
    f.view->newItem(IMainView::NewItem::AllDayEvent);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->start, today);
    // The last second of the same day, 86400 - 1, so that the event does not reach into the next
    // one.
    EXPECT_EQ(started->stop, today + 86399);
}

TEST(MainViewCommands, ANewFeedIsStoredAndAnnouncedUnlessItsAddressIsEmpty)
{
    CommandsFixture f;
    MainViewWindows::FeedProperties answer;
    answer.result = DialogResult::OK;
    answer.url = QStringLiteral("https://news.example/feed.xml");
    answer.name = QStringLiteral("Example news");
    QString title;
    // Captures the answer by reference: clearing its address further down changes what the dialog
    // returns from then on, while the result stays OK. The refusal thus rests on the empty address
    // and not on a cancelled dialog.
    MainViewWindows::installed().feedPropertiesDialog = [&](int32_t, const QString& t) {
        title = t;
        return answer;
    };
    int announced = 0;
    QObject watcher;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &watcher, [&](const BusNotification& n) {
        announced += n.message() == JixMessage::FeedsChanged && n.parameter().toInt() == 1;
    });
    f.view->commands().addRSS(1);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(title, QStringLiteral("Facebook Page ID"));
    EXPECT_TRUE(waitFor([&] { return announced == 1; }, 5000));
    // A configuration of its own, read through the account, shows that the feed was stored and not
    // just added to a list the view holds.
    CRSSServerConfiguration stored;
    stored.read(&f.s.account);
    ASSERT_NE(stored.findConfigurationByUrl(answer.url), nullptr);
    EXPECT_EQ(stored.findConfigurationByUrl(answer.url)->getTitle(), answer.name);
    const int feeds = stored.count();

    answer.url.clear();
    f.view->onRSSFeedUrl();
    EXPECT_EQ(title, QStringLiteral("RSS Feed URL"));
    EXPECT_EQ(announced, 1);
    stored.read(&f.s.account);
    EXPECT_EQ(stored.count(), feeds);
    // The ticker's other two ways name what they ask for.
    f.view->onRSSFacebook();
    EXPECT_EQ(title, QStringLiteral("Facebook Page ID"));
    f.view->onRSSTwitter();
    EXPECT_EQ(title, QStringLiteral("Tweet Name"));
    EXPECT_EQ(announced, 1);
}

TEST(MainViewCommands, AnAddressRowAndNewAddressOpenTheAddressEditor)
{
    CommandsFixture f;
    // As the program: the view hears the server's events of the folder it shows.
    f.s.account.events().start(f.view);
    QObject owner;
    InstallAddressEditor([&] { return &f.s.account; }, &owner);
    // The editors come to the shell's hook as they are shown.
    std::vector<QPointer<CDialogEditAddress>> opened;
    CDialogBase::addDialogHook() = [&opened](CDialogBase* dialog) {
        if (auto* editor = qobject_cast<CDialogEditAddress*>(dialog))
            opened.emplace_back(editor);
    };
    // The hook holds a reference to a local vector. The guard takes it away on each way out, a
    // failed ASSERT included, before that vector is destroyed.
    const auto unhook = qScopeGuard([] { CDialogBase::addDialogHook() = nullptr; });
    const auto editors = [&opened] {
        std::vector<CDialogEditAddress*> shown;
        for (const QPointer<CDialogEditAddress>& editor : opened)
            if (editor && editor->window()->isVisible())
                shown.push_back(editor);
        return shown;
    };
    const auto closeEditors = [&] {
        for (CDialogEditAddress* editor : editors())
            editor->window()->close();
        return waitFor([&] { return editors().empty(); }, 5000);
    };
    // The folder is chosen as the user chooses it, so that the list shows it.
    const QString book = f.special(SpecialArchive::PersonalAddresses);
    ASSERT_TRUE(f.selectFolder(book));
    CMessageGrid* list = f.shownList();
    // Rows still loading are left out, so a short list may just mean that the contents have not
    // come yet. Callers that need all of them therefore ask again until the list is as expected.
    const auto subjects = [&] {
        QStringList out;
        for (int i = 0; i < list->getItemCount(); ++i)
            if (const MessageRowPtr row = list->loadItem(i); row && row->isLoaded())
                out << row->getText(RowText::kSubject);
        return out;
    };
    // The demo address book holds the other user.
    ASSERT_TRUE(waitFor([&] { return subjects() == QStringList{QStringLiteral("Bernd Kurz")}; }, 10000)) << qPrintable(subjects().join(u'|'));

    // A double click on the row opens the editor with the entry.
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    // visualRect answers in the viewport's coordinates, so the clicks go to the viewport and not
    // to the list. The wait below for exactly one editor also catches a click and double click
    // that open two.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([&] { return editors().size() == 1; }, 10000));
    CDialogEditAddress* entry = editors().front();
    EXPECT_EQ(entry->window()->windowTitle(), StringCustom::newWithResourceKey(QStringLiteral("IDS_ADDRESSENTRY")));
    EXPECT_TRUE(entry->information().summary()->toPlainText().contains(QStringLiteral("Bernd Kurz"))) << qPrintable(entry->information().summary()->toPlainText());
    ASSERT_TRUE(closeEditors());

    // "New address" opens an empty editor of the folder; the entry it saves shows in the list.
    f.view->newItem(IMainView::NewItem::Address);
    ASSERT_TRUE(waitFor([&] { return editors().size() == 1; }, 10000));
    CDialogEditAddress* added = editors().front();
    EXPECT_EQ(added->window()->windowTitle(), StringCustom::newWithResourceKey(QStringLiteral("IDS_NEWADDRESS")));
    auto* name = added->view()->findChild<QLineEdit*>(QStringLiteral("mNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().isEmpty());
    QTest::keyClicks(name, QStringLiteral("Clara Neu"));
    EXPECT_TRUE(added->onButtonOk());
    EXPECT_TRUE(waitFor([&] { return subjects().contains(QStringLiteral("Clara Neu")); }, 10000)) << qPrintable(subjects().join(u'|'));
    // One row from the start and one for the new entry: saving must not list the entry twice.
    EXPECT_EQ(list->getItemCount(), 2);
    closeEditors();
}
