// The main view shows a folder: the program's start with the in-box, clicks on folders in the navigator
// and the favourites bar, the list's selection reaching the reading pane, the task list, the roots that
// load nothing, moving a document window through the list and the reading pane's buttons.
#include "MainViewFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/ClientContentViews/InstallMessageList.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/EmptyListNotice.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/InstallMainView.h"
#include "Client/MainWindow/MainViewReport.h"
#include "Client/MainViewWindows.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

namespace {

// The program against the development server with the demo data, as it starts with a saved profile.
struct DemoProgram
{
    // Members are built from top to bottom and destroyed in reverse, so the profile home exists
    // before the server and the program, and outlives both.
    ProfileHome home;
    SessionServer s;
    // Stays null until the constructor body has filled the server and saved the profile; the
    // program has to find both when it is created.
    std::unique_ptr<CApplicationDelegate> app;

    // Runs the launch only up to applicationWillFinishLaunching. Each test calls
    // applicationDidFinishLaunching itself, which leaves a gap in which it can still write
    // settings that the rest of the start will read.
    DemoProgram()
    {
        // The check below is an EXPECT because the ASSERT macros return from the function, which a
        // constructor does not allow. A failure here is reported, but the construction goes on.
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        // The port comes from the running test server, so the saved entry points at this test's
        // own server and not at a fixed port.
        ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QStringLiteral("anna"), QStringLiteral("s3cret"), 0,
                      QDateTime(), true, 0, QString::number(s.ts.port()), false, true, false, 0, 0, 0, 0, 0, QString());
        Settings::setLastServer(&p);
        app = std::make_unique<CApplicationDelegate>();
        app->setDefaultServerPort(s.ts.port());
        InstallMessageList(*app);
        InstallMainView(*app);
        app->applicationWillFinishLaunching();
    }
    // Needs a window whose main view is already there, as the result of the cast is dereferenced
    // at once. The same holds for the bar below.
    CMainClientView& view() { return *dynamic_cast<CMainClientView*>(app->window().getMainView()); }
    CFavoritesBar& bar() { return *dynamic_cast<CFavoritesBar*>(app->window().getFavoriteBar()); }
    CAccount& account() { return *app->getAccount(); }
    QString special(SpecialArchive n) { return account().specialArchive(n); }
    // Folder paths are compared without regard to case, so a path that comes back in another case
    // still counts as the same folder.
    bool shows(const QString& path) { return view().folders().shownArchive().compare(path, Qt::CaseInsensitive) == 0; }
    // Picks the grid by the pane's current view type: the task list for a task folder, the message
    // list for anything else, address books included. Ask again after a change of folder, because
    // the answer can be another grid or null.
    CMessageGrid* list()
    {
        CMainClientSubViewRightPane* pane = view().subViewGrid();
        return pane->getViewType() == CMainClientSubViewRightPane::TaskList ? pane->taskList() : pane->messageList();
    }
    // The shown list has rows and the reading pane shows the selected one.
    bool showsItem()
    {
        // The lambda calls list() anew on every poll, so it follows a switch from the message list
        // to the task list while waiting. A selected item with an empty subject would count as not
        // shown.
        return waitFor(
            [&] {
                return list() && list()->getItemCount() > 0 && MainViewPreviewIdle(&view()) &&
                       !MainViewPreviewSubject(&view()).isEmpty();
            },
            10000);
    }
    // A failed ASSERT in here leaves only this helper, not the test that called it. The callers
    // therefore follow the click with their own ASSERT that the folder is shown.
    void clickFolder(const QString& path)
    {
        CArchiveTree& tree = *view().subViewNavigator()->archiveTree();
        CArchiveTreeItem* item = tree.getItemByPath(path);
        ASSERT_NE(item, nullptr) << qPrintable(path);
        const QModelIndex index = tree.treeModel()->indexOf(item);
        // The row has to be scrolled into sight before its rectangle is taken: visualRect answers
        // in viewport coordinates, and a click computed for a row outside the viewport would hit
        // nothing.
        tree.scrollTo(index);
        const QRect row = tree.visualRect(index);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, row.center());
    }
    // Answers an empty string when no row is selected, so a comparison with a real subject fails
    // cleanly instead of reading through a null row.
    QString selectedSubject()
    {
        const MessageRowPtr row = view().subViewGrid()->list().copySelectedItem();
        return row ? row->getText(RowText::kSubject) : QString();
    }
};

// A reading pane that shows the record it is given.
class RecordPreview : public QWidget, public IMessageViewPreview
{
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    void setViewType(uint32_t) override {}
    // Keeps the record and its folder and ignores the account and the last argument. The viewed
    // flag is taken from the record's status once, here; later changes to either do not reach the
    // other.
    void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>&, uint32_t) override
    {
        shown = PreviewMessage{record, archive, int32_t(record.recno()), bool(record.Status() & SR_STATUS_VIEWED)};
    }
    void refresh() override {}
    void clearContent() override { shown.reset(); }
    std::optional<PreviewMessage> currentMessage() const override { return shown; }
    // Reports 1 while a record is held and 0 after clearContent, so the type and currentMessage
    // always agree.
    int previewType() const override { return shown ? 1 : 0; }
    // Public so that a test can put a record here directly, without a selection or a call to
    // startPreview; currentMessage hands out whatever it holds.
    std::optional<PreviewMessage> shown;
};

}  // namespace

// One long walk through the folder kinds in a single program run. The steps build on each other:
// the layout checks near the end rely on the user's choice having survived the task, calendar and
// address folders before them.
TEST(MainViewFolders, TheProgramShowsTheInBoxAndFollowsClicksToTheReadingPane)
{
    DemoProgram p;
    // The news ticker shows the demo feeds only (not the in-box, its first-run default), so that the
    // in-box is watched by the main view alone.
    WriteProfileInt32("Settings\\NewsTicker", "FirstTimeRun", 0);
    WriteServerProfileInt32("", p.s.ts.server().config().name, "InAdded", 1);
    // The settings above must be written before this call, which completes the start and brings up
    // the in-box.
    ASSERT_TRUE(p.app->applicationDidFinishLaunching());
    CMainClientView& view = p.view();
    const QString inbox = p.special(SpecialArchive::InBox);
    const QString outbox = p.special(SpecialArchive::OutBox);
    p.app->window().mainWindow()->resize(1200, 800);

    // After the logon the in-box is selected, loaded and watched; its first mail is read.
    ASSERT_TRUE(waitFor([&] { return p.shows(inbox); }, 10000));
    EXPECT_TRUE(p.account().events().existsArchive(inbox));
    ASSERT_TRUE(p.showsItem());
    // Only the presence of the demo mails is checked, neither their order nor their number, so
    // further demo mails do not break the test.
    const QStringList subjects = MainViewShownSubjects(&view);
    for (const char* demo : {"Welcome to Qorvel", "Lunch tomorrow?", "Project kick-off", "Running late"})
        EXPECT_TRUE(subjects.contains(QString::fromLatin1(demo))) << demo;
    EXPECT_EQ(MainViewPreviewSubject(&view), p.selectedSubject());
    // The bar is waited for separately from the list. The order of the conditions matters: the
    // item is looked up only once the bar is loaded, and isChecked is reached only when the item
    // exists.
    EXPECT_TRUE(waitFor([&] { return p.bar().isLoaded() && p.bar().getItemByArchive(inbox) &&
                                     p.bar().getItemByArchive(inbox)->isChecked(); }));
    saveArtefact(*p.app->window().mainWindow(), QStringLiteral("main_window_beside.png"));

    // Another folder in the navigator: the old one is no longer watched, the new one is.
    p.clickFolder(outbox);
    ASSERT_TRUE(waitFor([&] { return p.shows(outbox); }, 10000));
    // Checked without waiting: by the time the view names the new folder as shown, the watch must
    // already have moved from the old folder to the new one.
    EXPECT_FALSE(p.account().events().existsArchive(inbox));
    EXPECT_TRUE(p.account().events().existsArchive(outbox));
    // Both conditions are tested in the same poll, since an idle pane alone could still be showing
    // the mail of the folder just left.
    EXPECT_TRUE(waitFor([&] { return MainViewPreviewIdle(&view) && MainViewPreviewSubject(&view) == QStringLiteral("Re: Lunch tomorrow?"); }, 10000))
        << MainViewPreviewSubject(&view).toStdString();

    // Back through the favourites bar, then another row of the list.
    const FavoritesBarItemPtr inboxButton = p.bar().getItemByArchive(inbox);
    ASSERT_NE(inboxButton, nullptr);
    // The button's frame counts y from the bottom edge, while Qt's mouse events count from the
    // top. In a bar 30 high, a frame with y 4 and height 20 has its centre at 14 from the bottom,
    // so the click goes to 16 from the top.
    const QPoint buttonCentre = BottomLeft::toTopLeft(QRectF(inboxButton->frame()), p.bar().height()).center().toPoint();
    QTest::mouseClick(&p.bar(), Qt::LeftButton, {}, buttonCentre);
    ASSERT_TRUE(waitFor([&] { return p.shows(inbox); }, 10000));
    ASSERT_TRUE(p.showsItem());
    CMessageGrid* list = p.list();
    // A row can be missing or present without its content, so both are waited for; the subject
    // read below is only meaningful once the row is loaded. Index 2 is the third row.
    ASSERT_TRUE(waitFor([&] { return list->gridModel()->rowAt(2) && list->gridModel()->rowAt(2)->isLoaded(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    const QString third = list->gridModel()->rowAt(2)->getText(RowText::kSubject);
    EXPECT_TRUE(waitFor([&] { return MainViewPreviewIdle(&view) && MainViewPreviewSubject(&view) == third; }, 10000));

    // A task folder shows the task list (display type 10) stacked, without changing the user's choice.
    p.clickFolder(p.special(SpecialArchive::Tasks));
    ASSERT_TRUE(waitFor([&] { return p.shows(p.special(SpecialArchive::Tasks)); }, 10000));
    EXPECT_EQ(view.subViewGrid()->getViewType(), CMainClientSubViewRightPane::TaskList);
    ASSERT_NE(view.subViewGrid()->taskList(), nullptr);
    EXPECT_EQ(view.subViewGrid()->taskList()->displayType(), GridDisplayType::Tasks);
    EXPECT_EQ(view.folders().gridDisplayType(), 10u);
    EXPECT_EQ(view.viewFolderDisplayType(), FolderDisplayType::Tasks);
    // The layout in use and the user's choice are separate values: the folder forces 1 here, while
    // viewType stays 2 and the stored preference stays 1. The preference is read with 0 as its
    // fallback, so a 1 must really have been stored.
    EXPECT_EQ(view.layout().internalViewType(), 1u);
    EXPECT_EQ(view.viewType(), 2);
    EXPECT_EQ(GetProfileInt32("Settings", "PreviewLayoutRight", 0), 1);
    EXPECT_TRUE(waitFor([&] { return MainViewPreviewIdle(&view) && MainViewPreviewSubject(&view) == QStringLiteral("Prepare the quarterly report"); }, 10000))
        << MainViewPreviewSubject(&view).toStdString();
    // The toolbar entry is an action that wraps a widget; the button with the icon is its default
    // widget. The pointer is kept, and the check back in the in-box expects the same button to
    // have changed from icon 5 to 3.
    auto* newItem = qobject_cast<QWidgetAction*>(p.app->window().mainWindow()->toolbarItem(QStringLiteral("APP_MAINTOOLBAR_NEW"), false));
    ASSERT_NE(newItem, nullptr);
    auto* newButton = qobject_cast<CToolbarButton*>(newItem->defaultWidget());
    ASSERT_NE(newButton, nullptr);
    EXPECT_EQ(newButton->iconIndex(), 5u);

    // The calendar is shown stacked as well; the day view opens on today with nothing selected.
    p.clickFolder(p.special(SpecialArchive::Calendar));
    ASSERT_TRUE(waitFor([&] { return p.shows(p.special(SpecialArchive::Calendar)); }, 10000));
    EXPECT_TRUE(view.layout().isCalendarView());
    EXPECT_EQ(view.layout().internalViewType(), 1u);
    EXPECT_EQ(GetProfileInt32("Settings", "PreviewLayoutRight", 0), 1);
    EXPECT_TRUE(waitFor([&] { return MainViewPreviewIdle(&view); }, 10000));

    // An address book: its entries in the message list, stacked.
    p.clickFolder(p.special(SpecialArchive::PersonalAddresses));
    ASSERT_TRUE(waitFor([&] { return p.shows(p.special(SpecialArchive::PersonalAddresses)); }, 10000));
    // This pane type is not TaskList, so p.list() below answers the message list.
    EXPECT_EQ(view.subViewGrid()->getViewType(), CMainClientSubViewRightPane::AddressList);
    EXPECT_EQ(view.layout().internalViewType(), 1u);
    EXPECT_EQ(view.viewFolderDisplayType(), FolderDisplayType::Addresses);
    EXPECT_TRUE(waitFor([&] { return p.list()->getItemCount() == 1; }, 10000));  // the other user

    // The in-box again: the preview beside the list, as the user chose; then below it.
    p.clickFolder(inbox);
    ASSERT_TRUE(waitFor([&] { return p.shows(inbox); }, 10000));
    // Nothing has called changeViewType so far, so the 2 can only come from the user's choice,
    // which the stacked folders left alone.
    EXPECT_EQ(view.layout().internalViewType(), 2u);
    EXPECT_EQ(newButton->iconIndex(), 3u);
    view.changeViewType(1);
    ASSERT_TRUE(p.showsItem());
    saveArtefact(*p.app->window().mainWindow(), QStringLiteral("main_window_below.png"));

    // The favourites bar's menu moves it to the top of the window.
    CFavoritesBar& bar = p.bar();
    // Stands in for showing the menu, which would wait for a user. It triggers the first action of
    // the first entry's submenu, the one that puts the bar at the top.
    bar.setMenuRunner([](QMenu* menu, const QPoint&) { menu->actions().first()->menu()->actions().first()->trigger(); });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), bar.mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers the event before it returns, and the runner triggers the action at once,
    // so the new position can be checked without waiting.
    QCoreApplication::sendEvent(&bar, &menuEvent);
    EXPECT_EQ(p.app->preferences().isFavBarPosition(), 1u);
    EXPECT_EQ(bar.geometry().top(), 0);
    EXPECT_EQ(view.geometry().top(), CFavoritesBar::kHeight);
    p.app->end().requestTerminate();
}

// The bar marks the button of the folder shown, whichever way it came; its news-feeds button shows the feeds.
// An entry of another folder chosen (a line of the news ticker): its folder is shown with that
// entry selected and read, not the folder's first row.
TEST(MainViewFolders, AnEntryOfAnotherFolderIsSelectedOnceItsFolderIsRead)
{
    DemoProgram p;
    ASSERT_TRUE(p.app->applicationDidFinishLaunching());
    const QString inbox = p.special(SpecialArchive::InBox);
    ASSERT_TRUE(waitFor([&] { return p.shows(inbox); }, 10000));
    ASSERT_TRUE(p.showsItem());
    CMessageGrid* list = p.list();
    // The last row is used because it is not the one selected when the folder opens. With a single
    // row, last would be 0 and the test could not tell the two apart, hence the check below.
    const int last = list->getItemCount() - 1;
    ASSERT_GT(last, 0);
    ASSERT_TRUE(waitFor([&] { return list->gridModel()->rowAt(last) && list->gridModel()->rowAt(last)->isLoaded(); }));
    // Position and subject are copied now, while the in-box is shown, because the list is filled
    // with another folder before they are used.
    const uint32_t position = list->gridModel()->rowAt(last)->getPosition();
    const QString subject = list->gridModel()->rowAt(last)->getText(RowText::kSubject);
    // If both subjects were equal, the final check would also pass when the folder merely opened
    // on its usual row.
    ASSERT_NE(subject, p.selectedSubject());

    const QString outbox = p.special(SpecialArchive::OutBox);
    p.clickFolder(outbox);
    ASSERT_TRUE(waitFor([&] { return p.shows(outbox) && p.showsItem(); }, 10000));
    // Called while the out-box is still shown, so the view has to load the in-box first and can
    // apply the selection only after that.
    p.view().folders().moveSelection(inbox, int32_t(position), false);
    EXPECT_TRUE(waitFor([&] { return p.shows(inbox) && p.selectedSubject() == subject && MainViewPreviewIdle(&p.view()) &&
                                     MainViewPreviewSubject(&p.view()) == subject; }, 10000))
        << p.selectedSubject().toStdString();
}

TEST(MainViewFolders, TheFavouritesBarFollowsTheShownFolderAndItsFeedsButtonActs)
{
    DemoProgram p;
    ASSERT_TRUE(p.app->applicationDidFinishLaunching());
    p.app->window().mainWindow()->resize(1200, 800);
    const QString inbox = p.special(SpecialArchive::InBox);
    const QString outbox = p.special(SpecialArchive::OutBox);
    ASSERT_TRUE(waitFor([&] { return p.shows(inbox); }, 10000));
    CFavoritesBar& bar = p.bar();
    ASSERT_TRUE(waitFor([&] { return bar.isLoaded() && bar.getItemByArchive(inbox) && bar.getItemByArchive(outbox); }, 10000));
    // Collects every checked button instead of stopping at the first, so two marks at the same
    // time fail the comparison just as a missing one does. Paths are lowered because their case
    // may differ between the bar and the account.
    const auto marked = [&] {
        QStringList out;
        for (const FavoritesBarItemPtr& item : bar.arrItems())
            if (item->isChecked())
                out << item->strArchive().toLower();
        return out;
    };
    EXPECT_TRUE(waitFor([&] { return marked() == QStringList{inbox.toLower()}; })) << qPrintable(marked().join(u','));

    // A folder chosen in the tree moves the mark.
    p.clickFolder(outbox);
    ASSERT_TRUE(waitFor([&] { return p.shows(outbox); }, 10000));
    EXPECT_TRUE(waitFor([&] { return marked() == QStringList{outbox.toLower()}; })) << qPrintable(marked().join(u','));

    // The news-feeds button shows the feeds and is marked.
    const QString feeds = p.special(SpecialArchive::Feeds);
    const FavoritesBarItemPtr feedsButton = bar.getItemByArchive(feeds);
    ASSERT_NE(feedsButton, nullptr) << qPrintable(feeds);
    const QPoint centre = BottomLeft::toTopLeft(QRectF(feedsButton->frame()), bar.height()).center().toPoint();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(waitFor([&] { return p.shows(feeds); }, 10000)) << qPrintable(p.view().folders().shownArchive());
    EXPECT_TRUE(waitFor([&] { return marked() == QStringList{feeds.toLower()}; })) << qPrintable(marked().join(u','));
    // The demo feeds have filed their items there: the list shows them, without the empty notice.
    CMessageGrid* list = p.list();
    ASSERT_NE(list, nullptr);
    const auto* notice = list->findChild<CEmptyListNotice*>();
    ASSERT_NE(notice, nullptr);
    // Count and notice are tested together, so a notice that stays up over a filled list fails as
    // well.
    EXPECT_TRUE(waitFor([&] { return list->getItemCount() == 6 && !notice->isShowing(); }, 10000)) << list->getItemCount();
    // The notice keeps its text while hidden, and for this folder it is the general text for an
    // empty list.
    EXPECT_EQ(notice->notice(), StringCustom::newWithResourceKey(QStringLiteral("IDS_LIST_EMPTY")));
    p.app->end().requestTerminate();
}

// The subscription dialog opens again after it was cancelled (it once stayed hidden for good).
TEST(MainViewFolders, TheFeedDialogOpensAgainAfterCancel)
{
    DemoProgram p;
    ASSERT_TRUE(p.app->applicationDidFinishLaunching());
    // Looks only at visible top-level windows, so a dialog that still exists but is hidden counts
    // as closed. The cast on the last return gives both returns the same type, which the lambda's
    // deduced return type requires.
    const auto shownDialog = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == StringCustom::newWithResourceKey(QStringLiteral("IDD_NEWSFEED")))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    // The first round opens and cancels the dialog; the second proves that it can be shown again
    // afterwards. The dialog is searched for anew each time, as it need not be the same object.
    for (int round = 0; round < 2; ++round) {
        MainViewWindows::installed().showFeedDialog();
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = shownDialog()) != nullptr; }, 10000)) << "round " << round;
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return shownDialog() == nullptr; }, 10000));
    }
    p.app->end().requestTerminate();
}

TEST(MainViewFolders, RootsLoadNothingAndAFavouriteAsksTheTreeForItsFolder)
{
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    const QString inbox = f.inbox();
    // The path is captured by value because the provider is kept and called later, when the
    // favourites root is expanded.
    f.view->subViewNavigator()->setFavoritesProvider([inbox] {
        return std::vector<CFavoriteTreeEntry>{{QStringLiteral("Mine"), inbox, 0, 0, true}};
    });
    CArchiveTree& tree = f.tree();
    ASSERT_TRUE(waitFor([&] { return !tree.loading().isBusy() && tree.getNavigatorRoot(); }));
    for (CArchiveTreeItem* root : {tree.getNavigatorRoot(), tree.getFavoritesRootItem(), tree.getContactsRootItem()}) {
        tree.selectItem(root);
        // The handler is called directly and the messages sent during the call are counted; 0
        // means that selecting a root announces no loaded folder.
        EXPECT_EQ(countMessagesOf(JixMessage::FolderLoaded, [&] { v.folders().onArchiveTreeSelectionDidChanged(&tree); }), 0);
        EXPECT_TRUE(v.folders().shownArchive().isEmpty());
    }
    tree.loading().expandItem(tree.getFavoritesRootItem());
    ASSERT_TRUE(waitFor([&] { return tree.getFavoritesRootItem()->childCount() == 1; }));
    tree.selectItem(tree.getFavoritesRootItem()->getChildAtIndex(0));
    // A favourite is only a reference to a folder. Selecting it sends one request to the tree and
    // leaves the loading to the selection that follows from it.
    EXPECT_EQ(countMessagesOf(JixMessage::SelectTreeFolder, [&] { v.folders().onArchiveTreeSelectionDidChanged(&tree); }), 1);
    // The tree finds the folder the favourite names, and the view loads it.
    EXPECT_TRUE(waitFor([&] { return v.folders().shownArchive().compare(inbox, Qt::CaseInsensitive) == 0; }, 10000));
}

TEST(MainViewFolders, LoadingAFolderCancelsTheViewsTimers)
{
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    QList<quint32> fired;
    QObject::connect(&v, &CMainClientView::timerFired, [&](quint32 n) { fired << n; });
    // Both timers are started before the folder is selected, so that loading it has something to
    // cancel.
    v.timerController().setTimer(CMainClientView::kTimerReconnect, 0.2);
    v.timerController().setTimer(CMainClientView::kTimerUpdate, 0.2);
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    // Waits twice the timers' interval, so a timer that survived the load would have fired and
    // left its number in the list.
    spinFor(400);
    EXPECT_TRUE(fired.isEmpty());
}

TEST(MainViewFolders, MovingToTheNextItemOfAKind)
{
    MainViewFixture f;
    const QString folder = f.s.makeFolder(QStringLiteral("mixed"));
    // Writes straight to the server's store and answers the new record number. This happens before
    // the view is built, so the folder is complete when it is first read.
    const auto addItem = [&](uint16_t kind, const QString& subject) {
        DevMail mail;
        mail.record.setKind(kind);
        mail.record.setStatus(SR_STATUS_RECEIVED | SR_STATUS_VIEWED);
        mail.subject = subject;
        const auto stored = DevMailFixture::storeMail(f.s.store(), folder, mail);
        EXPECT_TRUE(stored.has_value());
        return stored ? stored->recno : -1;
    };
    const int32_t mail1 = addItem(SR_KIND_EMAIL, QStringLiteral("mail 1"));
    addItem(SR_KIND_EMAIL, QStringLiteral("mail 2"));
    const int32_t fax = addItem(SR_KIND_FAX, QStringLiteral("fax"));
    CMainClientView& v = f.build(2);
    ASSERT_TRUE(waitFor([&] { return !f.tree().loading().isBusy(); }));
    f.tree().loading().expandItem(f.tree().getItemByPath(f.special(SpecialArchive::UserRoot)));
    ASSERT_TRUE(f.selectFolder(folder));
    CMessageGrid* list = f.shownList();
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == 3 && list->gridModel()->rowAt(2) && list->gridModel()->rowAt(2)->isLoaded(); }, 10000));
    // The list's order decides where "next" is.
    const uint32_t first = list->gridModel()->rowAt(0)->getPosition();
    const uint32_t last = list->gridModel()->rowAt(2)->getPosition();
    // The test accepts either sort order. With mail 1, mail 2, fax the fax lies after the first
    // row and is found; with the order reversed it is the first row itself, so searching downwards
    // for a fax must answer -1.
    const bool faxLast = int32_t(last) == fax;
    QString archive;
    // The record number the view answers once it has (the server may be asked on the way).
    const auto moveSelection = [&](uint32_t from, bool up, int kinds) {
        // Shared between this function and the callback, so an answer that arrives after the wait
        // has given up still writes to live memory.
        const auto answer = std::make_shared<std::optional<int32_t>>();
        v.folders().moveSelectionEx(folder, int32_t(from), up, kinds, [answer, &archive](int32_t recordNo, const QString& in) {
            *answer = recordNo;
            archive = in;
        });
        EXPECT_TRUE(waitFor([&] { return answer->has_value(); }, 10000));
        // -2 means that no answer came at all, which keeps it apart from -1, the view's answer
        // when there is no such item.
        return answer->value_or(-2);
    };
    EXPECT_EQ(moveSelection(first, false, 6), int32_t(list->gridModel()->rowAt(1)->getPosition()));
    EXPECT_EQ(archive.compare(folder, Qt::CaseInsensitive), 0);
    EXPECT_EQ(moveSelection(first, false, 1), faxLast ? fax : -1);
    // No item in the folder is of this kind, so the search runs to the end and answers -1. The two
    // checks below reach the same answer at the edges: nothing lies above the first row or below
    // the last, and the search does not wrap round.
    EXPECT_EQ(moveSelection(first, false, 8), -1);
    EXPECT_EQ(moveSelection(first, true, 6), -1);
    EXPECT_EQ(moveSelection(last, false, 6), -1);
    (void)mail1;
}

TEST(MainViewFolders, ReplyButtonsFollowTheShownRecord)
{
    // Puts the default factories back even when an ASSERT leaves the test early. It is declared
    // before the fixture and so is destroyed after it, when the view is already gone.
    struct Reset
    {
        ~Reset() { MainViewPaneFactories::installed() = MainViewPaneFactories(); }
    } reset;
    // Must be set before the view is built, since the reading pane is created through this
    // factory. The static_cast to RecordPreview further down relies on it too.
    MainViewPaneFactories::installed().preview = [](QWidget* parent) { return new RecordPreview(parent); };
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    CMainClientSubViewContent* content = v.subViewContent();
    content->initializeButtonBar(CArchiveTreeCtrlData());
    CButtonBarController* bar = content->buttonBar();
    auto* preview = static_cast<RecordPreview*>(content->messagePreview());
    const auto record = [](unsigned kind, uint8_t error, bool viewed) {
        TSendRec r;
        r.setKind(kind);
        r.setErrorNo(error);
        r.setStatus(viewed ? SR_STATUS_VIEWED : 0);
        return r;
    };
    // The extended kind alone does not make a task; the document type set on the next line does.
    TSendRec task = record(SR_KIND_EXTENDED, 0, false);
    task.set_ExtDocType(SR_EXT_TASK);
    const struct
    {
        const char* name;
        std::optional<TSendRec> shown;
        // One flag covers two buttons each: reply stands for tags 2001 and 2002, forward for 2003
        // and 2004. A mail with error 72 can thus be forwarded but not replied to, and with
        // nothing shown all four are off.
        bool reply, forward;
    } rows[] = {
        {"mail", record(SR_KIND_EMAIL, 0, true), true, true},
        {"error 72", record(SR_KIND_EMAIL, 72, false), false, true},
        {"task", task, false, true},
        {"nothing", std::nullopt, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The pane is filled by hand and the bar updated directly, so each row depends only on its
        // record and not on a selection or a load.
        preview->shown = r.shown ? std::optional<PreviewMessage>(PreviewMessage{*r.shown, QString(), 1, false}) : std::nullopt;
        if (r.shown)
            preview->shown->viewed = r.shown->Status() & SR_STATUS_VIEWED;
        v.folders().updateButtonBar(bar);
        EXPECT_EQ(bar->buttonWithTag(2001)->isEnabled(), r.reply);
        EXPECT_EQ(bar->buttonWithTag(2002)->isEnabled(), r.reply);
        EXPECT_EQ(bar->buttonWithTag(2003)->isEnabled(), r.forward);
        EXPECT_EQ(bar->buttonWithTag(2004)->isEnabled(), r.forward);
    }
    // The read button offers what can be done: mark unread for a read item.
    preview->shown = PreviewMessage{record(SR_KIND_EMAIL, 0, true), QString(), 1, true};
    v.folders().updateButtonBar(bar);
    auto* read = dynamic_cast<CGlowButton*>(bar->buttonWithTag(2008));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->iconIndex(), 48u);
    // Only the flag of the shown message changes; the record's status still says viewed. The icon
    // moving from 48 to 49 shows that the button follows the flag and not the status.
    preview->shown->viewed = false;
    v.folders().updateButtonBar(bar);
    EXPECT_EQ(read->iconIndex(), 49u);
}
