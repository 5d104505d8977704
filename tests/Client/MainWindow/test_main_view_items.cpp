// The main view's commands on items against the development server: the status marks, deleting into
// the trash and for good, the questions before it, the rows that leave the list, drops of records on
// folders of the navigator, and the single-record deletion other windows use.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeDropItem.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientContentViews/MessageGridRequests.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "Platform/KeyedArchive.h"
#include "Platform/WireBytes.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/AccountEvents.h"
#include "Client/AccountRecords.h"

#include <QMenu>
#include <QMimeData>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Every test here builds one of these first. It adds a trash folder to the demo data and guards
// the queue of prepared answers at both ends, so a test fails if an answer it queued was never
// used.
struct ItemsFixture : MainViewFixture
{
    // The trash's path as the view's special folder lookup gives it. It is filled only after the
    // folder has been made.
    QString trash;

    ItemsFixture()
    {
        build(2);
        // The demo data has no trash folder; the server moves records there.
        const QString user = s.store().userFolder(SessionServer::kAnnaId);
        // The two folders are made from the outside in: "trash" needs the local path of "system",
        // which can be resolved only once "system" exists.
        const QString localUser = s.store().localPath(user).value_or(QString());
        DevArchives::createArchive(s.store(), localUser, QStringLiteral("system"));
        DevArchives::createArchive(s.store(), s.store().localPath(user + QStringLiteral("system")).value_or(QString()),
                                   QStringLiteral("trash"));
        trash = special(SpecialArchive::Trash);
        // The answers are kept outside the fixture, so one left by an earlier test would otherwise
        // answer the first question asked here.
        ModalLoop::clearAnswers();
    }
    ~ItemsFixture()
    {
        EXPECT_FALSE(ModalLoop::clearAnswers()) << "a question was expected but not asked";
        // The keys held in a test are let go, so that later tests see no modifier.
        QTest::keyRelease(view, Qt::Key_Shift);
    }

    // Brings the view to the state the tests start from: the inbox selected and at least four rows
    // listed, which is as many as the largest rows() call here takes. The rows may still be
    // unloaded. False means the folder could not be selected or the rows did not come in time.
    bool showInbox()
    {
        EXPECT_TRUE(waitFor([&] { return !tree().loading().isBusy(); }, 10000));
        if (!selectFolder(inbox()))
            return false;
        return waitFor([&] { return shownList()->getItemCount() >= 4; }, 10000);
    }
    // The shown rows, loaded.
    CMainClientView::Rows rows(int count)
    {
        CMainClientView::Rows out;
        CMessageGrid* list = shownList();
        // Each poll stops at the first row that is absent or unloaded, asks for it and reports
        // "not yet". With three rows, row 1 is asked for only when row 0 is loaded, and the wait
        // ends on the poll that finds all three.
        EXPECT_TRUE(waitFor([&] {
            for (int i = 0; i < count; ++i)
                if (!list->gridModel()->rowAt(i) || !list->gridModel()->rowAt(i)->isLoaded()) {
                    list->loadItem(i);
                    return false;
                }
            return true;
        }));
        // The pointers are taken only after the wait. Tests go on using them for positions and
        // texts when the rows have already left the list.
        for (int i = 0; i < count; ++i)
            out.push_back(list->gridModel()->rowAt(i));
        return out;
    }
    // Reads the record through the account instead of taking the mark from the row, so a check
    // does not depend on whether the list has caught up.
    uint16_t status(const QString& folder, uint32_t position)
    {
        TSendRec r;
        EXPECT_TRUE(s.account.records().getNewSysRecAbsolute(folder, 34, int32_t(position), r.bytes(), uint32_t(TSendRec::kSize)));
        return r.Status();
    }
    // Counts what the store holds, whatever the list shows. Together with listed() it tells a
    // record that is gone from a row that was merely removed.
    size_t records(const QString& folder)
    {
        return s.store().recordNumbers(s.store().localPath(folder).value_or(QString()), DevArchives::kEntryType).size();
    }
    // Looks only at the list, and only for inbox records, because a position is looked up together
    // with its folder. Tests in other folders call positionToIndex themselves.
    bool listed(uint32_t position)
    {
        return shownList()->positionToIndex(position, inbox()) != CMessageGrid::kNotFound;
    }
};

}  // namespace

TEST(MainViewItems, StatusCommandsChangeTheRecordsMarks)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(2);
    const QString inbox = f.inbox();
    struct Case
    {
        const char* name;
        void (CMainClientViewItems::*command)(const CMainClientView::Rows&);
        // Bits that must be on and bits that must be off after the command. A zero makes its check
        // hold for any status: for "read", the status must contain 0x100 and the second check asks
        // nothing.
        uint16_t set, cleared;
    };
    // The order matters, since all cases run on the same two rows: "unread" has a mark to clear
    // because "read" has just set it, and "show" follows "hide" for the same reason.
    const Case cases[] = {
        {"read", &CMainClientViewItems::onItemsMarkAsRead, 0x100, 0},
        {"unread", &CMainClientViewItems::onItemsMarkAsUnread, 0, 0x100},
        {"hide", &CMainClientViewItems::onItemsHide, 0x800, 0},
        {"show", &CMainClientViewItems::onItemsUnhide, 0, 0x800},
    };
    for (const Case& c : cases) {
        (f.view->items().*c.command)(rows);
        ASSERT_TRUE(f.settled());
        for (const MessageRowPtr& row : rows) {
            const uint16_t st = f.status(inbox, row->getPosition());
            EXPECT_EQ(st & c.set, c.set) << c.name;
            EXPECT_EQ(st & c.cleared, 0) << c.name;
            // Nothing else is touched: no deletion mark.
            EXPECT_EQ(st & 0x400, 0) << c.name;
        }
    }
}

TEST(MainViewItems, UnhidingAsksTheServerToClearOnlyTheHiddenBit)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    // The masks the server is asked to apply (the development server keeps 16 status bits only).
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint32_t>> masks;
    DevServer& server = f.s.ts.server();
    // The handler in place is fetched before it is replaced, and the new one holds its own copy.
    // Without the call passed on to it, the request would be noted but never carried out.
    const DevServer::Handler plain = server.handlerFor(op::SetSysStatus);
    server.registerHandler(op::SetSysStatus, [&, plain](DevSession& session, TRequestPacket& request) {
        {
            // The inner block ends the lock before the request is handled, so the test's own reads
            // of the masks never wait for the server's work.
            std::lock_guard guard(lock);
            masks.emplace_back(wire::u32(request.Data(), 0), wire::u32(request.Data(), 4));
        }
        plain(session, request);
    });
    // Copies the latest pair under the lock. If no request has come it gives two zeros, which
    // cannot equal the expected pair, so a command that sent nothing fails the check.
    const auto lastMasks = [&] {
        std::lock_guard guard(lock);
        return masks.empty() ? std::pair<uint32_t, uint32_t>() : masks.back();
    };
    // 0xFFFFF7FF is all 32 bits except 0x800. A mask of 0xF7FF would leave the same 16-bit status
    // on this server, which is why the test compares the request and not just the result.
    const std::pair<uint32_t, uint32_t> shown{0xFFFFF7FF, 0};
    const CMainClientView::Rows rows = f.rows(1);
    // Hiding comes first so that there is a bit to clear. Its own request is noted too, but the
    // later one from unhiding is the pair compared.
    f.view->items().onItemsHide(rows);
    ASSERT_TRUE(f.settled());
    f.view->items().onItemsUnhide(rows);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(lastMasks(), shown);

    // The calendar's command hides the selected item, and shows a hidden one again in the same way.
    f.shownList()->selectRow(0);
    // Fetched anew at each call, so the waits below look at the row as it is now and not at an
    // earlier copy.
    const auto selected = [&] { return f.pane().list().copySelectedItem(); };
    ASSERT_TRUE(selected());
    const uint32_t position = selected()->getPosition();
    // The row shows the unhide above once the server's change has come back to the list.
    ASSERT_TRUE(waitFor([&] { return selected() && !selected()->isHidden(); }, 10000));
    f.view->items().onCalendarHideUnhide({selected()});
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(waitFor([&] { return f.status(f.inbox(), position) & 0x800; }, 5000));
    // The server's bit and the row's mark change at different times. The second call is to start
    // from a row that already shows as hidden, so the test waits for both.
    ASSERT_TRUE(waitFor([&] { return selected() && selected()->isHidden(); }, 10000));
    f.view->items().onCalendarHideUnhide({selected()});
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(lastMasks(), shown);
    EXPECT_EQ(f.status(f.inbox(), position) & 0x800, 0);
}

TEST(MainViewItems, DeletingMovesToTheTrashOrDeletesForGood)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const QString inbox = f.inbox();
    const size_t before = f.records(inbox);
    CMainClientView::Rows rows = f.rows(2);
    const uint32_t first = rows[0]->getPosition(), second = rows[1]->getPosition();

    // Into the trash after the question; both rows leave the list.
    ModalLoop::answerNext(DialogResult::OK);
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.records(inbox), before - 2);
    EXPECT_EQ(f.records(f.trash), 2u);
    EXPECT_FALSE(f.listed(first));
    EXPECT_FALSE(f.listed(second));

    // Shift held: for good, the record stays and is marked deleted and hidden.
    rows = f.rows(1);
    const uint32_t third = rows[0]->getPosition();
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // The view learns of Shift from key events, so the press is sent to it directly. sendEvent
    // returns after delivery, and the state can be checked at once.
    QCoreApplication::sendEvent(f.view, &shiftDown);
    ASSERT_TRUE(f.view->items().shiftPressed());
    ModalLoop::answerNext(DialogResult::OK);
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &shiftUp);
    EXPECT_FALSE(f.view->items().shiftPressed());
    // 0xC00 joins the deletion mark 0x400 and the hidden mark 0x800. Comparing with the full mask
    // demands both; a test for non-zero would pass with either one.
    EXPECT_EQ(f.status(inbox, third) & 0xC00, 0xC00);
    // Still the two from the first deletion, so the third record did not pass through the trash.
    EXPECT_EQ(f.records(f.trash), 2u);
    EXPECT_FALSE(f.listed(third));
}

TEST(MainViewItems, AnsweringNoKeepsEveryRow)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(2);
    const size_t before = f.records(f.inbox());
    ModalLoop::answerNext(DialogResult::No);
    f.view->items().onItemsDelete(rows);
    // Waited for even though nothing should happen, so that a deletion started by mistake would
    // show in the counts below.
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.records(f.inbox()), before);
    for (const MessageRowPtr& row : rows)
        EXPECT_TRUE(f.listed(row->getPosition()));
}

TEST(MainViewItems, WithoutAQuestionPreferenceTheTrashMoveAsksNothing)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    // Set before the command runs. No answer is queued in this test, and the record must reach the
    // trash all the same.
    WriteProfileInt32("Settings", "AskDeleteEntry", 0);
    const CMainClientView::Rows rows = f.rows(1);
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.records(f.trash), 1u);
}

TEST(MainViewItems, DeletingInTheTrashIsForGood)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    ModalLoop::answerNext(DialogResult::OK);
    // The trash starts empty, so the ordinary command puts a record there first.
    f.view->items().onItemsDelete(f.rows(1));
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.records(f.trash), 1u);
    ASSERT_TRUE(f.selectFolder(f.trash));
    // The inbox still has at least three rows, so a count of one means the trash is now listed.
    // Without this wait, rows(1) could pick up an inbox row.
    ASSERT_TRUE(waitFor([&] { return f.shownList()->getItemCount() == 1; }, 10000));
    const CMainClientView::Rows rows = f.rows(1);
    // The permanent question; the record stays in the trash, marked.
    ModalLoop::answerNext(DialogResult::OK);
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.status(f.trash, rows[0]->getPosition()) & 0xC00, 0xC00);
}

TEST(MainViewItems, DropsMoveCopyOrLinkByOperation)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const QString target = f.s.makeFolder(QStringLiteral("kept"));
    const QString inbox = f.inbox();
    CArchiveTree& tree = f.tree();
    // Control keeps the row even where the server moved the record.
    struct Case
    {
        uint32_t operation, modifiers;
        bool rowStays;
    };
    // Case i uses row i, so each drop has a record no earlier drop has touched. The two moves
    // differ only in the Control key, which decides the row's fate and not the record's.
    const Case cases[] = {
        {RecordDrag::kCopy, 0, true},
        {RecordDrag::kLink, 0, true},
        {RecordDrag::kMove, RecordDrag::kControlKey, true},
        {RecordDrag::kMove, 0, false},
    };
    size_t expected = 0;
    const CMainClientView::Rows rows = f.rows(4);
    // The server's events of the moves reload the list later; what is checked is what the drop does.
    f.s.account.events().stop();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TSendRec record;
        ASSERT_TRUE(rows[i]->loadSendRec(&record));
        // Counted in every pass because moves shrink the folder: starting from n, the copy and the
        // link leave n, the first move n-1 and the second n-2.
        const size_t inInbox = f.records(inbox);
        CArchiveTreeDropItem drop;
        drop.sender = &tree;
        auto node = std::make_shared<CArchiveTreeCtrlData>();
        // A node made here with nothing but a path is enough as a destination; it need not come
        // from the tree itself.
        node->setArchivePath(target, nullptr);
        drop.destination = node;
        drop.data = RecordDrag::encodeRecords({record});
        drop.operation = c.operation;
        drop.modifierFlags = c.modifiers;
        EXPECT_TRUE(f.view->folders().onArchiveTreeDropMessage(drop));
        ASSERT_TRUE(f.settled());
        // The target gains one record in every case, a link included, so the count runs 1, 2, 3,
        // 4.
        EXPECT_EQ(f.records(target), ++expected);
        const bool moved = c.operation == RecordDrag::kMove;
        EXPECT_EQ(f.records(inbox), moved ? inInbox - 1 : inInbox) << c.operation;
        // The record's number is the same value as its row's position, so it can be looked up in
        // the list directly.
        EXPECT_EQ(f.listed(record.recno()), c.rowStays) << c.operation << " " << c.modifiers;
    }
}

// The mail shown, dragged onto a folder, leaves the list; the row that took its place is selected and
// shown, as after a deletion.
TEST(MainViewItems, TheMailShownDroppedOnAFolderLeavesItsPlaceToTheNextRow)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(3);
    // With events stopped, the selection checked below comes from the drop itself and not from a
    // later reload of the list.
    f.s.account.events().stop();
    // The middle of three rows, so there is a following one: when row 1 leaves, the old row 2
    // moves up to index 1.
    f.pane().list().selectItemAtIndex(1);
    ASSERT_TRUE(f.waitForShownItem());
    TSendRec record;
    ASSERT_TRUE(rows[1]->loadSendRec(&record));
    CArchiveTreeDropItem drop;
    drop.sender = &f.tree();
    auto node = std::make_shared<CArchiveTreeCtrlData>();
    node->setArchivePath(f.s.makeFolder(QStringLiteral("kept")), nullptr);
    drop.destination = node;
    drop.data = RecordDrag::encodeRecords({record});
    drop.operation = RecordDrag::kMove;
    EXPECT_TRUE(f.view->folders().onArchiveTreeDropMessage(drop));
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(f.listed(record.recno()));
    // Compares the row pointers: the selected item must be the very row that followed, not just
    // some row at that index.
    EXPECT_EQ(f.pane().list().copySelectedItem(), rows[2]);
    // The preview loads after the selection changes. Its being idle is not enough, as it could
    // still hold the old mail, so the subject is compared as well.
    EXPECT_TRUE(waitFor([&] { return f.preview()->isIdle() && f.preview()->shown().subject == rows[2]->getText(RowText::kSubject); }, 10000));
}

TEST(MainViewItems, DropsOnTheJobListOrWithoutRecordsDoNothing)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(1);
    TSendRec record;
    ASSERT_TRUE(rows[0]->loadSendRec(&record));
    CArchiveTreeDropItem drop;
    drop.sender = &f.tree();
    auto jobs = std::make_shared<CArchiveTreeCtrlData>();
    jobs->setFlags(NodeFlag::JobList);
    // The path is filled and the payload below is valid, so the flag is what sets this drop apart
    // from one on an ordinary folder.
    jobs->setArchivePath(QStringLiteral("x"), nullptr);
    drop.destination = jobs;
    drop.operation = RecordDrag::kMove;
    drop.data = RecordDrag::encodeRecords({record});
    EXPECT_FALSE(f.view->folders().onArchiveTreeDropMessage(drop));
    // A payload whose entries are not whole records.
    auto folder = std::make_shared<CArchiveTreeCtrlData>();
    folder->setArchivePath(f.s.makeFolder(QStringLiteral("other")), nullptr);
    // The destination is now a real folder and the operation stays a move, which leaves the
    // payload as the reason for refusal.
    drop.destination = folder;
    drop.data = PropertyList::write(QVariantList{QByteArray(100, 'x')});
    EXPECT_FALSE(f.view->folders().onArchiveTreeDropMessage(drop));
    EXPECT_TRUE(f.listed(record.recno()));
}

TEST(MainViewItems, SingleRecordsForOtherWindows)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(3);
    const QString inbox = f.inbox();
    const size_t before = f.records(inbox);
    // What the view answers other windows, once the server has.
    const auto deleteEntry = [&](const QString& path, uint32_t position, uint32_t flags) {
        // The optional tells "no answer yet" from "answered no". The callback shares ownership, so
        // an answer arriving after the wait has timed out still writes to living memory.
        const auto went = std::make_shared<std::optional<bool>>();
        f.view->items().deleteEntry(path, int32_t(position), flags, [went](bool w) { *went = w; });
        EXPECT_TRUE(waitFor([&] { return went->has_value(); }, 10000));
        // A timeout also gives false, but the failed wait above has then already been reported.
        return went->value_or(false);
    };
    // An empty path names no folder, and the answer is no. The same record is used by the next
    // call.
    EXPECT_FALSE(deleteEntry(QString(), rows[0]->getPosition(), 0x02));
    // Only the row.
    EXPECT_TRUE(deleteEntry(inbox, rows[0]->getPosition(), 0x04));
    EXPECT_FALSE(f.listed(rows[0]->getPosition()));
    EXPECT_EQ(f.records(inbox), before);
    // Marked deleted: the command leaves the row, which goes when the server says the record has
    // left the folder's lists.
    EXPECT_TRUE(deleteEntry(inbox, rows[1]->getPosition(), 0x08));
    EXPECT_EQ(f.status(inbox, rows[1]->getPosition()) & 0xC00, 0xC00);
    EXPECT_TRUE(waitFor([&] { return !f.listed(rows[1]->getPosition()); }, 10000));
    // Into the trash with its row.
    EXPECT_TRUE(deleteEntry(inbox, rows[2]->getPosition(), 0x02));
    EXPECT_EQ(f.records(f.trash), 1u);
    EXPECT_FALSE(f.listed(rows[2]->getPosition()));
    // A position that is not shown is no row.
    const int shown = f.shownList()->getItemCount();
    // This is what a failed lookup returns, so passing it straight on must not take away some
    // other row.
    f.view->items().removeEntryFromList(CMessageGrid::kNotFound, 0x02);
    EXPECT_EQ(f.shownList()->getItemCount(), shown);
}

TEST(MainViewItems, TheListsMenuAndTheDeleteKeyReachTheCommands)
{
    ItemsFixture f;
    ASSERT_TRUE(f.showInbox());
    const CMainClientView::Rows rows = f.rows(1);
    CMessageGrid* list = f.shownList();
    list->selectRow(0);
    // The context menu offers "read" or "unread" by the row's mark; its choice reaches the server.
    const bool wasRead = f.status(f.inbox(), rows[0]->getPosition()) & 0x100;
    int chosen = 0;
    // The runner receives the finished menu in place of a user and triggers the entry at once. If
    // neither tag is offered, chosen stays 0 and the check below fails.
    list->requests().setMenuRunner([&](QMenu* menu, const QPoint&) {
        for (QAction* a : menu->actions())
            if (MenuItemCustom::tag(a) == 33095 || MenuItemCustom::tag(a) == 33096) {
                chosen = MenuItemCustom::tag(a);
                a->trigger();
            }
    });
    // visualRect gives viewport coordinates, so the event goes to the viewport with the same
    // point, plus its global position.
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &menuEvent);
    ASSERT_TRUE(f.settled());
    // The entry offered is the opposite of the present mark: with 0x100 set, tag 33095 is expected
    // and the bit must be off afterwards; with it clear, tag 33096 and on.
    ASSERT_EQ(chosen, wasRead ? 33095 : 33096);
    EXPECT_EQ(bool(f.status(f.inbox(), rows[0]->getPosition()) & 0x100), !wasRead);

    // Shift and the forward-delete key: for good.
    ModalLoop::answerNext(DialogResult::OK);
    // Shift comes only as a modifier of the Delete press, with no Shift key event before it, and
    // must still lead to permanent deletion.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QCoreApplication::sendEvent(f.view, &press);
    ASSERT_TRUE(f.settled());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view, &release);
    EXPECT_EQ(f.status(f.inbox(), rows[0]->getPosition()) & 0xC00, 0xC00);
    // The release carried no modifier, so the view must not go on believing that Shift is held.
    EXPECT_FALSE(f.view->items().shiftPressed());
}

TEST(MainViewItems, TheTaskQuestionIsAskedOnceAndCancelKeepsEveryTask)
{
    // The installed functions are shared beyond this test, so they are copied before one is
    // replaced and put back in the last line.
    MainViewWindows saved = MainViewWindows::installed();
    ItemsFixture f;
    const QString folder = f.s.makeFolder(QStringLiteral("requests"));
    // Accepted task requests of the user's own, received and not completed.
    for (const QString& subject : {QStringLiteral("Report"), QStringLiteral("Slides")}) {
        DevMail task;
        task.record.setOptions(uint16_t(5 << 12));
        task.record.set_ExtDocType(SR_EXT_TASK);
        task.record.setStatus(SR_STATUS_RECEIVED);
        TSRTaskRec state;
        state.setRequest(1);
        state.setAccepted(1);
        task.record.setTask(state);
        task.subject = subject;
        ASSERT_TRUE(DevMailFixture::storeMail(f.s.store(), folder, task));
    }
    f.tree().loading().expandItem(f.tree().getItemByPath(f.special(SpecialArchive::UserRoot)));
    ASSERT_TRUE(f.selectFolder(folder));
    ASSERT_TRUE(waitFor([&] { return f.shownList()->getItemCount() == 2; }, 10000));
    const CMainClientView::Rows rows = f.rows(2);
    int asked = 0;
    // Counts its calls: two tasks are deleted together, yet one answer must serve for both, so the
    // count is 1 and not 2.
    MainViewWindows::installed().askTaskDelete = [&] {
        ++asked;
        return 3;  // cancel
    };
    // The trash question is agreed to, so the cancel returned above is what keeps the records in
    // place.
    ModalLoop::answerNext(DialogResult::OK);  // into the trash?
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(asked, 1);
    // Cancel must leave all three sides as they were: the folder's records, the empty trash and
    // the rows in the list.
    EXPECT_EQ(f.records(folder), 2u);
    EXPECT_EQ(f.records(f.trash), 0u);
    for (const MessageRowPtr& row : rows)
        EXPECT_NE(f.shownList()->positionToIndex(row->getPosition(), folder), CMessageGrid::kNotFound);
    MainViewWindows::installed() = saved;
}

TEST(MainViewItems, HeldJobsAreReleasedAndBroadcastJobsAreNeverDeleted)
{
    ItemsFixture f;
    DevStore& store = f.s.store();
    const QString jobs = store.localPath(store.apiPath()).value_or(QString());
    // The store's directory for jobs is made if it is missing, before records are written straight
    // into it.
    ASSERT_TRUE(QDir().mkpath(jobs));
    // Writes a job past the usual commands and returns the number the store gave it. That number
    // later serves both to read the record and to find its row.
    const auto addJob = [&](uint16_t status, uint32_t flags, const QString& subject) {
        TSendRec job;
        job.setStatus(status);
        job.setFlags(flags);
        job.setOwner(uint32_t(SessionServer::kAnnaId));
        SetSRSubjectUnicode(&job, subject);
        const int32_t n = store.writeRecord(jobs, 9, -1, QByteArray(reinterpret_cast<const char*>(job.bytes()), int(TSendRec::kSize)));
        EXPECT_GT(n, 0);
        return n;
    };
    const int32_t held = addJob(0x20, 0, QStringLiteral("held"));
    // 0x42 does not contain the hold bit 0x20, so only the first job is a held one. The flag
    // 0x80000 is passed for this job alone.
    const int32_t broadcast = addJob(0x42, 0x80000, QStringLiteral("broadcast"));
    // The job list is selected by an empty path, and its rows are looked up under an empty path at
    // the end of the test.
    f.tree().selectByPath(QString());
    ASSERT_TRUE(waitFor([&] { return f.pane().list().displayType() == GridDisplayType::JobList && f.shownList()->getItemCount() == 2; }, 10000))
        << f.shownList()->getItemCount();
    // The commands read the jobs' records themselves; the rows need not be drawn.
    const CMainClientView::Rows rows{f.shownList()->gridModel()->rowAt(0), f.shownList()->gridModel()->rowAt(1)};
    const auto jobStatus = [&](int32_t n) {
        TSendRec r;
        EXPECT_TRUE(f.s.account.records().getSystemRecord(9, n, r.bytes(), uint32_t(TSendRec::kSize)));
        return r.Status();
    };
    // Finds the row by its number, so the test does not rely on the order in which the list shows
    // the jobs. An unknown number gives a null row, ruled out just below.
    const auto rowOf = [&](int32_t n) {
        for (const MessageRowPtr& r : rows)
            if (r->getPosition() == uint32_t(n))
                return r;
        return MessageRowPtr();
    };
    ASSERT_TRUE(rowOf(held) && rowOf(broadcast));

    // No, or the question ended unanswered (the program ends): the job stays held.
    for (const int answer : {int(DialogResult::No), ModalLoop::kAborted}) {
        ModalLoop::answerNext(answer);
        f.view->items().onItemsRemoveUserHold({rowOf(held)});
        ASSERT_TRUE(f.settled());
        EXPECT_NE(jobStatus(held) & 0x20, 0) << answer;
    }
    // Released after the question: the hold bit goes, nothing else.
    ModalLoop::answerNext(DialogResult::OK);
    f.view->items().onItemsRemoveUserHold({rowOf(held)});
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(jobStatus(held) & 0x20, 0);

    // Deleting both: the broadcast's message once; it stays, with its row.
    QStringList shown;
    // Answers are used in the order they are queued: the first is for the deletion question, the
    // second for the message about the broadcast.
    ModalLoop::answerNext(DialogResult::OK);  // delete for good?
    // This answer is a function because the text has to be read while the window is open. It must
    // then end the window's loop itself, or the command would keep waiting.
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            shown << text->text();
        ModalLoop::stop(window, DialogResult::OK);
    });
    f.view->items().onItemsDelete(rows);
    ASSERT_TRUE(f.settled());
    // Comparing whole lists checks the wording and the number together: one entry, though two jobs
    // were to be deleted.
    EXPECT_EQ(shown, QStringList{StringCustom::newWithResourceKey(QStringLiteral("IDS_CANNOTDELETE_EMAILBCAST"))});
    TSendRec kept;
    EXPECT_TRUE(f.s.account.records().getSystemRecord(9, broadcast, kept.bytes(), uint32_t(TSendRec::kSize)));
    EXPECT_NE(f.shownList()->positionToIndex(uint32_t(broadcast), QString()), CMessageGrid::kNotFound);
}
