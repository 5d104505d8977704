// The main view follows the development server: a mail another user sends appears in the open in-box,
// records deleted or changed elsewhere leave or change their rows (those a filter hides too), the
// reconnect dialog waits three seconds, a version the server refuses after a reconnect ends the program,
// and unread counts reach the navigator.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"
#include "Client/CustomControls/EmptyListNotice.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogRestartConnection.h"
#include "Client/Dialogs/RestartConnectionController.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Client/MainViewWindows.h"
#include "Client/Reminder.h"
#include "Client/ReminderArchive.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Platform/WireBytes.h"
#include "DevServer/Store.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/remote/SendRec.h"
#include "Platform/CodePages.h"
#include "Client/AccountEvents.h"
#include "Client/AccountRecords.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Record = std::array<uint8_t, ServerEventRecord::kSize>;

// All bytes but the code in the first field stay zero, so a connection event names no folder and
// no records.
Record connectionRecord(int32_t code)
{
    Record r{};
    wire::put32(r.data(), 0, uint32_t(code));
    return r;
}

// Builds the view and connects it to the account's event stream, so that a test can act through
// the server's store, through a second session or by handing in event records itself. The answers
// are cleared once the view stands, so the check at the end concerns the test's own.
struct EventsFixture : MainViewFixture
{
    EventsFixture()
    {
        build(2);
        s.account.events().start(view);
        // The tree must have finished loading, or its own work could mix with the events a test
        // sends.
        EXPECT_TRUE(waitFor([&] { return !tree().loading().isBusy(); }, 10000));
        ModalLoop::clearAnswers();
    }
    ~EventsFixture() { EXPECT_FALSE(ModalLoop::clearAnswers()) << "a dialog was expected but not shown"; }
    // Waits for at least four rows, as the tests take rows 0 and 1, a middle row and the last one
    // as different mails. It does not wait for their contents.
    bool showInbox()
    {
        return selectFolder(inbox()) && waitFor([&] { return shownList()->getItemCount() >= 4; }, 10000);
    }
    // Skips rows whose contents have not arrived. Tests compare the length of this list with the
    // row count to learn when the whole list is loaded.
    QStringList subjects()
    {
        QStringList out;
        CMessageGrid* list = shownList();
        for (int i = 0; i < list->getItemCount(); ++i) {
            const MessageRowPtr row = list->loadItem(i);
            if (row && row->isLoaded())
                out << row->getText(RowText::kSubject);
        }
        return out;
    }
    QString localInbox() { return s.store().localPath(inbox()).value_or(QString()); }
    // Filters the shown list by its first row's subject; the last row it then hides (loaded, when
    // `loaded`), or null.
    MessageRowPtr filterHidingARow(bool loaded)
    {
        CMessageGridModel& model = *shownList()->gridModel();
        // The spy is set up before the search starts; a filter that finished in between would
        // otherwise go unnoticed and the wait would run out.
        QSignalSpy filtered(&model.sortFilter(), &CMessageGridSortFilter::filterFinished);
        shownList()->search(std::make_shared<CQuickFinderSearch>(model.rowAt(0)->getText(RowText::kSubject)), 0);
        if (!filtered.wait(10000))
            return nullptr;
        MessageRowPtr hidden;
        // allRows holds the hidden rows too, and indexOfRow is negative for a row the filter keeps
        // out. The loop runs to the end, so the last such row is the one returned, and null if the
        // filter hides none.
        for (const MessageRowPtr& row : model.allRows())
            if (model.indexOfRow(row.get()) < 0 && (!loaded || row->isLoaded()))
                hidden = row;
        return hidden;
    }
    // Hands the record straight to the account's events, as if it had come from the server, while
    // the real connection stays up. The tests use 20 for a lost connection and 21 for its return.
    void inject(int32_t code)
    {
        const Record r = connectionRecord(code);
        s.account.events().receiveRecord(r.data(), r.size());
    }
    // The server's event that records of the folder were deleted elsewhere.
    void injectDeleted(const QString& folder, int32_t recordNo)
    {
        // The zeroed record also ends the folder name, which is copied without a terminator. The
        // encoded name must fit in its field. One number follows, matching the count of 1.
        Record r{};
        wire::put32(r.data(), 0, 3);
        const QByteArray name = CodePages::encodeLossy(CodePages::CodePage::DOSLatin1, folder);
        std::copy(name.begin(), name.end(), r.begin() + ServerEventRecord::kFolderOffset);
        wire::put32(r.data(), ServerEventRecord::kCountOffset, 1);
        wire::put32(r.data(), ServerEventRecord::kNumbersOffset, uint32_t(recordNo));
        s.account.events().receiveRecord(r.data(), r.size());
    }
};

// Holds the server's answers to status changes until let go (at the latest after 10 s).
struct HeldStatusChanges
{
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int arrived = 0;

    explicit HeldStatusChanges(DevServer& server)
    {
        // The present handler is fetched before it is replaced, so the held request is still
        // carried out in the normal way once it is let go.
        const DevServer::Handler plain = server.handlerFor(op::SetSysStatus);
        server.registerHandler(op::SetSysStatus, [this, plain](DevSession& session, TRequestPacket& request) {
            {
                // The inner block gives the lock back before the plain handler runs, so waiting()
                // and letGo() are not blocked by the server's work. The predicate guards against
                // wake-ups without a release, and lets later requests pass at once, since released
                // stays true.
                std::unique_lock held(lock);
                ++arrived;
                changed.wait_for(held, std::chrono::seconds(10), [this] { return released; });
            }
            plain(session, request);
        });
    }
    ~HeldStatusChanges() { letGo(); }
    // True from the first request that arrives until letGo(). Tests wait for it to be sure that
    // the command is really at the server before they go on.
    bool waiting()
    {
        std::lock_guard held(lock);
        return arrived > 0 && !released;
    }
    void letGo()
    {
        {
            std::lock_guard held(lock);
            released = true;
        }
        // Notified after the lock is given back, so the woken server thread does not run straight
        // into a held mutex.
        changed.notify_all();
    }
};

}  // namespace

TEST(MainViewEvents, ReconnectVersionChecks)
{
    struct Case
    {
        uint32_t client;
        int32_t required;
        uint32_t server;
        ReconnectCheck check;
    };
    // A required version of 0 asks for nothing, and a server version of 0 is accepted as well.
    // Client 2700 fails against a required 2701 but not against 2700; for the server 2610 is too
    // old and 2611 is just enough.
    const Case cases[] = {
        {2700, 0, 2700, ReconnectCheck::Ok},
        {2700, 2700, 2700, ReconnectCheck::Ok},
        {2700, 2701, 2700, ReconnectCheck::ClientTooOld},
        {2700, 0, 2610, ReconnectCheck::ServerTooOld},
        {2700, 0, 2611, ReconnectCheck::Ok},
        {2700, 0, 0, ReconnectCheck::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckReconnectVersions(c.client, c.required, c.server), c.check) << c.required << " " << c.server;
}

TEST(MainViewEvents, AMailAnotherUserSendsAppearsInTheOpenInBox)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    const int before = f.shownList()->getItemCount();

    // Bernd, in a session of his own, hands a mail for Anna to the server.
    auto bernd = std::make_shared<CApiAccount>();
    bernd->setServerPort(f.s.ts.port());
    ASSERT_EQ(bernd->logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), true), 0u);
    std::unique_ptr<CApiJobStream> job = bernd->newJobStream(JOBSTREAM_RANDOM);
    ASSERT_TRUE(job->open());
    EXPECT_EQ(job->print(false, QStringLiteral("@@DATAFORMAT eMail\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@NUMBERLIST eMail: anna@qorvel.example\r\n")), 0);
    EXPECT_EQ(job->printOem(false, QStringLiteral("@@SUBJECT Minutes of today\r\n")), 0);
    EXPECT_EQ(job->print(true, QStringLiteral("See you tomorrow.\r\n")), 0);
    ASSERT_EQ(job->finalizeJob(), 0);

    // Anna does nothing: the row arrives.
    EXPECT_TRUE(waitFor([&] { return f.shownList()->getItemCount() == before + 1; }, 10000));
    // The row is counted before its contents are read, and subjects() leaves unread rows out, so
    // the subject needs a wait of its own.
    EXPECT_TRUE(waitFor([&] { return f.subjects().contains(QStringLiteral("Minutes of today")); }, 10000)) << qPrintable(f.subjects().join(u'|'));
    bernd->logoff();
}

TEST(MainViewEvents, TypingASearchSelectsItsFirstHitAndShowsIt)
{
    // Each letter filters again before the last filter has finished; what stays selected and shown
    // is the first hit of the whole text, never a row of an earlier text that the list no longer has.
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    ASSERT_TRUE(f.waitForShownItem());
    CMessageGrid* list = f.shownList();
    const int last = list->getItemCount() - 1;
    // Starts from the last row with another mail in the reading pane. Otherwise the checks at the
    // end could pass on what was selected and shown before the search.
    list->selectRow(last);
    ASSERT_TRUE(waitFor([&] { return f.preview()->isIdle() && f.preview()->shown().subject != QStringLiteral("Lunch tomorrow?"); }, 10000));
    QTest::keyClicks(f.pane().quickFinder().searchField(), QStringLiteral("lunch"));
    // One row alone proves little, as a filter for an earlier part of the word may give one too;
    // the filter must also have come to rest.
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == 1 && !list->gridModel()->sortFilter().isBusy(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return f.pane().list().getSelectedRow() == 0 && f.waitForShownItem(); }, 10000))
        << f.pane().list().getSelectedRow();
    EXPECT_EQ(f.preview()->shown().subject, QStringLiteral("Lunch tomorrow?"));
    EXPECT_EQ(f.pane().label()->text(), CMainClientSubViewRightPane::selectionText(0, 1, 1));

    // A search cleared before it has finished leaves every row, not those of the search.
    QTest::keyClicks(f.pane().quickFinder().searchField(), QStringLiteral("welcome"));
    // Cleared straight after the last key, while the filter may still be at work. Its late result
    // must not be applied over the full list of last + 1 rows.
    f.pane().quickFinder().searchField()->clear();
    EXPECT_TRUE(waitFor([&] { return !list->gridModel()->sortFilter().isBusy() && list->getItemCount() == last + 1; }, 10000))
        << list->getItemCount();
    EXPECT_FALSE(list->gridModel()->sortFilter().isFiltering());
}

TEST(MainViewEvents, TheCounterFollowsRowsThatComeAndGoAndAnEmptyListSaysWhy)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    ASSERT_TRUE(f.waitForShownItem());
    CMessageGrid* list = f.shownList();
    const QLabel* label = f.pane().label();
    const CEmptyListNotice* notice = list->findChild<CEmptyListNotice*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isShowing());
    const int before = list->getItemCount();
    // Asks for the selected row at the time of the call, because a mail that arrives can move the
    // selection to another index. The expected text is thus made from the present state.
    const auto counter = [&](int rows) { return CMainClientSubViewRightPane::selectionText(f.pane().list().getSelectedRow(), rows, 1); };
    EXPECT_EQ(label->text(), counter(before));

    const int32_t added = f.s.addMail(f.inbox(), QStringLiteral("Fresh news"));
    f.s.store().notifyChange(f.localInbox(), kEventAdded, added);
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == before + 1; }, 10000));
    // Compared without a wait: the label must be right as soon as the list has its new row count,
    // not some time later.
    EXPECT_EQ(label->text(), counter(before + 1));

    // A search without hits says so.
    QTest::keyClicks(f.pane().quickFinder().searchField(), QStringLiteral("no-such-words-anywhere"));
    EXPECT_TRUE(waitFor([&] { return list->getItemCount() == 0 && notice->isShowing(); }, 10000));
    EXPECT_EQ(notice->notice(), StringCustom::newWithResourceKey(QStringLiteral("IDS_LIST_NO_MATCH")));
    EXPECT_TRUE(label->text().isEmpty());
    f.pane().quickFinder().searchField()->clear();
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == before + 1; }, 10000));
    EXPECT_FALSE(notice->isShowing());

    // Every row deleted elsewhere: no counter of rows that are gone, and the folder says it is empty.
    std::vector<uint32_t> positions;
    // The record numbers are collected first, since the deletions below shift the rows and an
    // index would soon mean another mail.
    for (int i = 0; i < list->getItemCount(); ++i)
        positions.push_back(list->loadItem(i)->getPosition());
    for (const uint32_t p : positions) {
        // The record is removed from the store before the event goes out, so a client that reads
        // at once on the event finds it gone.
        ASSERT_TRUE(f.s.store().deleteRecord(f.localInbox(), DevArchives::kEntryType, int32_t(p)));
        f.s.store().notifyChange(f.localInbox(), kEventDeleted, int32_t(p));
    }
    EXPECT_TRUE(waitFor([&] { return list->getItemCount() == 0; }, 10000));
    EXPECT_TRUE(label->text().isEmpty()) << qPrintable(label->text());
    EXPECT_TRUE(notice->isShowing());
    EXPECT_EQ(notice->notice(), StringCustom::newWithResourceKey(QStringLiteral("IDS_LIST_EMPTY")));
}

TEST(MainViewEvents, RecordsDeletedElsewhereLeaveAndTheReadingPaneFollows)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    ASSERT_TRUE(f.waitForShownItem());
    CMessageGrid* list = f.shownList();
    // The shared pointer keeps the row alive after it has left the list, and the record number
    // stays the same while indexes move.
    const MessageRowPtr selected = f.pane().list().copySelectedItem();
    ASSERT_NE(selected, nullptr);
    const uint32_t gone = selected->getPosition();
    const QString before = f.preview()->shown().subject;
    ASSERT_TRUE(f.s.store().deleteRecord(f.localInbox(), DevArchives::kEntryType, int32_t(gone)));
    f.s.store().notifyChange(f.localInbox(), kEventDeleted, int32_t(gone));
    EXPECT_TRUE(waitFor([&] { return list->positionToIndex(gone, f.inbox()) == CMessageGrid::kNotFound; }, 10000));
    // The reading pane shows the row the list selected next.
    EXPECT_TRUE(waitFor([&] {
        // The selected row is fetched anew at each try because the selection is moving. That the
        // subject differs from the one before keeps the deleted mail, still on show for a moment,
        // from passing; this needs mails with different subjects.
        const MessageRowPtr now = f.pane().list().copySelectedItem();
        return now && f.preview()->isIdle() && f.preview()->shown().subject == now->getText(RowText::kSubject) &&
               f.preview()->shown().subject != before;
    }, 10000));
}

// An answered request leaves the list from within the program (the task or invitation window takes it
// away): the reading pane goes on with the row that took its place, or the new last one.
TEST(MainViewEvents, ARequestAnsweredInItsWindowLeavesTheListAndTheNextRowIsShown)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    ASSERT_TRUE(f.waitForShownItem());
    CMessageGrid* list = f.shownList();
    // The second pass works on the list the first has shortened. With four rows the first removes
    // row 1 and expects the old row 2; the second finds three rows, removes row 2 and expects row
    // 1.
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last row" : "a row in the middle");
        const int count = list->getItemCount();
        const int at = last ? count - 1 : 1;
        f.pane().list().selectItemAtIndex(uint32_t(at));
        const MessageRowPtr gone = f.pane().list().copySelectedItem();
        ASSERT_NE(gone, nullptr);
        const MessageRowPtr next = f.pane().list().copyItemAtIndex(last ? at - 1 : at + 1);
        ASSERT_NE(next, nullptr);
        // The reading pane must first show the row that is to go, or the last wait could not prove
        // a change.
        ASSERT_TRUE(waitFor([&] { return f.preview()->isIdle() && f.preview()->shown().subject == gone->getText(RowText::kSubject); }, 10000));
        f.view->items().deleteEntry(f.inbox(), int32_t(gone->getPosition()), 4, {});
        // Checked without a wait, as the list must have dropped the row when deleteEntry returns.
        // The next check compares row objects and not indexes, so it holds although the rows have
        // moved up.
        ASSERT_EQ(list->getItemCount(), count - 1);
        EXPECT_EQ(f.pane().list().copySelectedItem(), next);
        EXPECT_TRUE(waitFor([&] { return f.preview()->isIdle() && f.preview()->shown().subject == next->getText(RowText::kSubject); }, 10000));
    }
}

// The server names a shown record as new once more after writing another part of it (an address entry's
// own record after its list line): the row shows what the record holds now.
TEST(MainViewEvents, ARecordNamedNewAgainIsReadAgain)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    ASSERT_TRUE(f.waitForShownItem());
    CMessageGrid* list = f.shownList();
    const MessageRowPtr row = f.pane().list().copyItemAtIndex(0);
    ASSERT_NE(row, nullptr);
    const int count = list->getItemCount();
    const int32_t recno = int32_t(row->getPosition());
    std::optional<QByteArray> bytes = f.s.store().readRecord(f.localInbox(), DevArchives::kEntryType, recno);
    ASSERT_TRUE(bytes.has_value());
    TSendRec record;
    // Copies no more than the record type holds; if the stored record is shorter, the rest keeps
    // the value it was constructed with.
    std::copy_n(bytes->constData(), std::min<qsizetype>(bytes->size(), TSendRec::kSize), record.b.begin());
    SetSRSubjectUnicode(&record, QStringLiteral("Written once more"));
    ASSERT_GT(f.s.store().writeRecord(f.localInbox(), DevArchives::kEntryType, recno,
                                      QByteArray(reinterpret_cast<const char*>(record.bytes()), qsizetype(TSendRec::kSize))),
              0);
    // Sent as an added record, though the list already has it. The list must read the record again
    // without adding a second row, which the count at the end checks.
    f.s.store().notifyChange(f.localInbox(), kEventAdded, recno);
    EXPECT_TRUE(waitFor([&] {
        // Looked up by record number at each try, so the test does not depend on whether the list
        // keeps the old row object or replaces it.
        const MessageRowPtr now = list->getItemWithPosition(uint32_t(recno), 1, QString());
        return now && now->isLoaded() && now->getText(RowText::kSubject) == QStringLiteral("Written once more");
    }, 10000));
    EXPECT_EQ(list->getItemCount(), count);
}

// A mail the list's filter hides, changed elsewhere, shows its new state once the filter is cleared.
TEST(MainViewEvents, AChangeToAMailTheFilterHidesShowsOnceTheFilterIsCleared)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    CMessageGrid* list = f.shownList();
    CMessageGridModel& model = *list->gridModel();
    ASSERT_TRUE(waitFor([&] { return f.subjects().size() == list->getItemCount(); }, 10000));
    // The filter keeps the first row; another, loaded, is hidden.
    const MessageRowPtr hidden = f.filterHidingARow(true);
    ASSERT_NE(hidden, nullptr);
    // The change goes the other way from the present state, so it is a real one whichever row the
    // filter hid. The first mask is kept and the second added: ~0x100 with 0 takes the read bit
    // away, all ones with 0x100 sets it.
    const bool wasRead = hidden->isViewed();

    // Marked on the server; the server tells the change.
    ASSERT_GT(f.s.account.records().setSysStatus(f.inbox(), DevArchives::kEntryType, int32_t(hidden->getPosition()),
                                                 wasRead ? ~0x100u : 0xFFFFFFFFu, wasRead ? 0 : 0x100),
              0);
    // The event only marks the hidden row as not loaded. Its contents are fetched when it is
    // needed again, which the second half checks.
    EXPECT_TRUE(waitFor([&] { return !hidden->isLoaded(); }, 10000));

    // Drawn again, it is read again.
    list->search(nullptr, 0);
    EXPECT_TRUE(waitFor([&] {
        // The index is negative until the cleared filter has put the row back. Scrolling to it
        // gets it drawn, and with that read; a row outside the visible part could stay unloaded.
        const int at = model.indexOfRow(hidden.get());
        if (at >= 0)
            list->scrollTo(model.index(at, 0));
        return hidden->isLoaded() && hidden->isViewed() != wasRead;
    }, 10000));
}

// A mail deleted elsewhere while the filter hides it, or while the list still reads it as a new
// mail, never shows: not when the filter is cleared, not once its reading ends.
TEST(MainViewEvents, AMailDeletedElsewhereThatTheListDoesNotShowNeverComes)
{
    // Made before the list, whose readings use them, so that they outlive it.
    QSemaphore read, go;
    std::atomic<uint32_t> armedFor{0};
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    CMessageGrid* list = f.shownList();
    CMessageGridModel& model = *list->gridModel();
    ASSERT_TRUE(waitFor([&] { return f.subjects().size() == list->getItemCount(); }, 10000));
    const int before = list->getItemCount();
    // Searches the hidden rows as well, so it tells whether the list still holds the mail at all
    // and not just whether it is shown.
    const auto inList = [&](uint32_t position) {
        return std::any_of(model.allRows().begin(), model.allRows().end(),
                           [&](const MessageRowPtr& row) { return row->getPosition() == position; });
    };

    // Hidden by the filter.
    const MessageRowPtr hidden = f.filterHidingARow(false);
    ASSERT_NE(hidden, nullptr);
    const uint32_t gone = hidden->getPosition();
    const QString goneSubject = hidden->getText(RowText::kSubject);
    ASSERT_TRUE(f.s.store().deleteRecord(f.localInbox(), DevArchives::kEntryType, int32_t(gone)));
    f.s.store().notifyChange(f.localInbox(), kEventDeleted, int32_t(gone));
    EXPECT_TRUE(waitFor([&] { return !inList(gone); }, 10000));
    list->search(nullptr, 0);
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == before - 1 && f.subjects().size() == before - 1; }, 10000))
        << list->getItemCount();
    EXPECT_FALSE(f.subjects().contains(goneSubject));

    // A new mail deleted while the list reads it.
    model.setRowBatchLoader([&](CAccount& session, std::span<const MessageRowPtr> rows, std::span<const uint32_t> fields,
                                const RowFillContext& settings) {
        // The record is read first and the result held back afterwards, so the list gets an answer
        // that was right when read but is out of date on arrival. The loader waits here while the
        // test goes on, so the two must run on different threads.
        MessageGridLoad::BatchResult result = MessageGridLoad::loadRowBatch(session, rows, fields, settings);
        const uint32_t position = armedFor.load();
        // exchange takes the mark away as it tests it, so one reading is held and a second one of
        // the same row passes.
        if (position && rows.front()->getPosition() == position && armedFor.exchange(0)) {
            read.release();
            // The time limit lets the loader go on even when the test has failed and gives no
            // release.
            go.tryAcquire(1, 10000);
        }
        return result;
    });
    const int32_t added = f.s.addMail(f.inbox(), QStringLiteral("Deleted at once"));
    ASSERT_GT(added, 0);
    // The record number is known only once the mail is written, so the loader can't be armed
    // earlier.
    armedFor = uint32_t(added);
    ASSERT_TRUE(waitFor([&] { return read.available() > 0; }, 10000));
    ASSERT_TRUE(list->hiddenItemWithPosition(uint32_t(added)));
    ASSERT_TRUE(f.s.store().deleteRecord(f.localInbox(), DevArchives::kEntryType, added));
    f.s.store().notifyChange(f.localInbox(), kEventDeleted, added);
    EXPECT_TRUE(waitFor([&] { return !list->hiddenItemWithPosition(uint32_t(added)); }, 10000));
    // Let go only after the list has dropped the mail: the late result must then find no row to
    // show.
    go.release();
    // That something does not come can't be waited for with a condition, so the late result gets a
    // fixed time to do harm.
    spinFor(300);
    EXPECT_FALSE(inList(uint32_t(added)));
    EXPECT_EQ(list->getItemCount(), before - 1);
}

TEST(MainViewEvents, AShortConnectionLossShowsNoDialogAndReloads)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    int loads = 0;
    // Connected after the in-box has been shown, so the load counted here is the one the returned
    // connection causes.
    QObject::connect(f.view, &CMainClientView::folderLoaded, [&](const QString&) { ++loads; });
    f.inject(20);
    spinFor(300);
    f.inject(21);
    EXPECT_TRUE(waitFor([&] { return loads > 0; }, 10000));
    // Longer than the three seconds after which the dialog would open, so a delay that 21 had
    // failed to stop would have run out by now.
    spinFor(3200);
    EXPECT_EQ(f.view->events().restartController()->dialog(), nullptr);
}

TEST(MainViewEvents, TheReconnectDialogWaitsThreeSecondsAndClosesWhenTheConnectionIsBack)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    // Runs when the dialog opens and so measures the delay from the loss. -2 in ended stands for
    // "not ended yet".
    ModalLoop::answerNextWith([&](QWidget*) {
        shownAfter = clock.elapsed();
        f.inject(21);  // the dialog closes itself at its next tick
    });
    int ended = -2;
    QObject::connect(f.view->events().restartController(), &CRestartConnectionController::dialogEnded, [&](int r) { ended = r; });
    clock.start();
    f.inject(20);
    ASSERT_TRUE(waitFor([&] { return ended != -2; }, 15000));
    // 100 ms less than three seconds, as Qt's timers may fire a little early.
    EXPECT_GE(shownAfter, 2900);
}

TEST(MainViewEvents, AClientTooOldAfterTheReconnectEndsTheProgram)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    // Asks for one version more than this client has, so the next version check must refuse it. It
    // is set after the in-box is open because the first logon has to succeed.
    f.s.ts.server().config().minClientVIntern = int32_t(CAccount::getClientVIntern()) + 1;
    QString message;
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            message = text->text();
        ModalLoop::stop(window, DialogResult::OK);
    });
    int status = 0;
    QObject::connect(f.view, &CMainClientView::clientClosing, [&](int s) { status = s; });
    // The return of the connection is enough to start the check; no loss has to be reported
    // before.
    f.inject(21);
    ASSERT_TRUE(waitFor([&] { return status != 0; }, 10000));
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(message.contains(QString::number(CAccount::getClientVIntern() + 1))) << qPrintable(message);
}

TEST(MainViewEvents, UnreadCountsReachTheNavigator)
{
    EventsFixture f;
    auto count = std::make_shared<CReminderNotification>();
    count->strArchive = f.special(SpecialArchive::OutBox);
    count->unread = 7;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReminderCount, QVariant::fromValue(count));
    CArchiveTreeItem* row = f.tree().getItemByFlags(NodeFlag::OutBox);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(waitFor([&] { return row->archiveData()->unreadCount() == 7; }));
    // The in-box's count also makes the badge; 0 clears it.
    QStringList badges;
    QObject::connect(f.view, &CMainClientView::userInUnreadChanged, [&](const QString& b) { badges << b; });
    count = std::make_shared<CReminderNotification>();
    count->strArchive = f.inbox();
    count->unread = 3;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReminderCount, QVariant::fromValue(count));
    // A copy, so that the zero does not change the object already posted, which a receiver may
    // still hold.
    auto none = std::make_shared<CReminderNotification>(*count);
    none->unread = 0;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReminderCount, QVariant::fromValue(none));
    // No wait stands before this, so both messages must have been handled when their post calls
    // return. The badge is the count as text, and an empty text for 0.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("3"), QString()}));
}

TEST(MainViewEvents, UnreadCountsShowFromTheStart)
{
    // The plain fixture, because EventsFixture would build the view in its constructor, before the
    // counting this test needs to come first.
    MainViewFixture f;
    f.s.addMail(f.inbox(), QStringLiteral("Not read yet"));
    // As at a start: the reminder worker counts before the window exists.
    int posted = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& b) {
        posted += b.message() == JixMessage::ReminderCount;
    });
    SetCurrentAccount(&f.s.account);
    ReminderInitialize();
    ReminderSetup();
    // The count has gone out before there is a view to hear it, so the navigator can't depend on
    // catching that message.
    ASSERT_TRUE(waitFor([&] { return posted > 0; }, 10000));
    f.build(2);
    EXPECT_TRUE(waitFor(
        [&] {
            const CArchiveTreeItem* row = f.tree().getItemByFlags(NodeFlag::InBox);
            return row && row->archiveData()->unreadCount() > 0;
        },
        10000));
    // The worker is stopped while its account still exists, and the current account is cleared
    // after that; the fixture that owns it goes last.
    ReminderShutdown();
    SetCurrentAccount(nullptr);
}

TEST(MainViewEvents, TheJobListIsReadAgainWhenTheJobCounterMoves)
{
    EventsFixture f;
    f.tree().selectByPath(QString());
    ASSERT_TRUE(waitFor([&] { return f.pane().list().displayType() == GridDisplayType::JobList && !f.view->folders().isLoadingArchive(); }, 10000));
    int reads = 0;
    QObject::connect(f.pane().messageList()->gridModel(), &CMessageGridModel::numbersArrived, [&] { ++reads; });
    QList<quint32> ticks;
    QObject::connect(f.view, &CMainClientView::timerFired, [&](quint32 n) { ticks << n; });
    // Sets the job list's timer to 50 ms instead of waiting for its normal interval, then leaves
    // 200 ms for a reading it may have started. Without that pause a needless reading would be
    // missed by the check that nothing moved.
    const auto tick = [&] {
        const qsizetype before = ticks.size();
        f.view->timerController().setTimer(CMainClientView::kTimerJobList, 0.05);
        EXPECT_TRUE(waitFor([&] { return ticks.size() > before; }));
        spinFor(200);
    };
    tick();  // the first tick learns the counter
    const int learned = reads;
    tick();
    EXPECT_EQ(reads, learned);  // nothing moved
    f.s.store().bumpChangeCounter(QString());
    tick();
    EXPECT_TRUE(waitFor([&] { return reads > learned; }));
}

TEST(MainViewEvents, TheScreenshotMessageStartsAMessageWithThePictureInlineOrAttached)
{
    EventsFixture f;
    MainViewWindows saved = MainViewWindows::installed();
    std::vector<NewMessageStart> started;
    MainViewWindows::installed().startMessageEx = [&](const NewMessageStart& s) { started.push_back(s); };
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::NewMessageScreenshot, QVariant(0));
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::NewMessageScreenshot, QVariant(1));
    // A parameter that is no number must start no message, hence two and not three below.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::NewMessageScreenshot, QVariant(QStringLiteral("x")));
    // Put back before the first ASSERT, as a failed one leaves the test at once and the function
    // would stay installed with a reference to a dead vector.
    MainViewWindows::installed() = saved;
    ASSERT_EQ(started.size(), 2u);
    // Parameter 0 puts the picture inline with flag 0x100 and no attachment; parameter 1 sets no
    // flag and attaches the same file.
    EXPECT_EQ(started[0].flags, 0x100u);
    EXPECT_EQ(started[0].screenshotFile, ScreenshotGetCurrentFile());
    EXPECT_TRUE(started[0].attachment.isEmpty());
    EXPECT_EQ(started[1].flags, 0u);
    EXPECT_EQ(started[1].attachment, ScreenshotGetCurrentFile());
}

TEST(MainViewEvents, WhileACommandWaitsForASlowServerTheWindowGoesOnAndEventsAreHandledOutsideIt)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    CMessageGrid* list = f.shownList();
    ASSERT_TRUE(waitFor([&] {
        return list->loadItem(0) && list->loadItem(0)->isLoaded() && list->loadItem(1) && list->loadItem(1)->isLoaded();
    }, 10000));
    const MessageRowPtr deleted = list->loadItem(0), gone = list->loadItem(1);
    // Installed once both rows are loaded. It is declared after the fixture and so destroyed
    // before it, which lets a held request go before the server is taken down.
    HeldStatusChanges server(f.s.ts.server());
    // Without a trash the record is marked deleted for good, after the question.
    const std::optional<QString> trash =
        f.s.store().localPath(f.s.store().userFolder(SessionServer::kAnnaId) + QStringLiteral("system\\trash"));
    // The check for an empty path matters: QDir takes one as the current directory, which the next
    // line would then delete with all it holds.
    ASSERT_TRUE(trash && !trash->isEmpty());
    ASSERT_TRUE(QDir(*trash).removeRecursively());
    ModalLoop::answerNext(DialogResult::OK);
    f.view->items().onItemsDelete({deleted});
    ASSERT_TRUE(waitFor([&] { return server.waiting(); }, 10000));

    // The window is not disabled and its timers fire while the server holds the answer.
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(waitFor([&] { return fired; }, 3000));
    EXPECT_TRUE(f.window->isEnabled());
    // The view knows that it waits although the window stays enabled, so the command itself has to
    // refuse a second start, not a disabled window.
    EXPECT_TRUE(f.view->isWaitingForServer());
    // Deleting is not offered twice meanwhile: a second delete asks nothing (no answer is queued).
    EXPECT_TRUE(f.view->items().isCommandRunning());
    f.view->items().onItemsDelete({gone});

    // A server event meanwhile is handled from the window's own loop, not inside a wait of the command.
    const int baseLevel = QThread::currentThread()->loopLevel();
    std::vector<int> levels;
    QObject::connect(list->gridModel(), &QAbstractItemModel::rowsRemoved,
                     [&] { levels.push_back(QThread::currentThread()->loopLevel()); });
    f.injectDeleted(f.inbox(), int32_t(gone->getPosition()));
    EXPECT_TRUE(waitFor([&] { return list->positionToIndex(gone->getPosition(), f.inbox()) == CMessageGrid::kNotFound; }, 5000));
    EXPECT_EQ(levels, std::vector<int>{baseLevel});
    // The other row has gone while the first delete is still held, so the event did not have to
    // wait for the command.
    EXPECT_TRUE(server.waiting());

    // The answer comes: the command ends with the record marked and its row gone.
    server.letGo();
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(f.view->items().isCommandRunning());
    TSendRec record;
    // The record can still be read by its number, as it was marked and not removed. Both bits of
    // 0xC00 must be set, which is why the masked value is compared and not just tested for zero.
    ASSERT_TRUE(f.s.account.records().getNewSysRecAbsolute(f.inbox(), 34, int32_t(deleted->getPosition()), record.bytes(), uint32_t(TSendRec::kSize)));
    EXPECT_EQ(record.Status() & 0xC00, 0xC00);
    EXPECT_EQ(list->positionToIndex(deleted->getPosition(), f.inbox()), CMessageGrid::kNotFound);
}

TEST(MainViewEvents, AWindowClosedBeforeTheServerAnswersEndsItsCommandQuietly)
{
    EventsFixture f;
    ASSERT_TRUE(f.showInbox());
    CMessageGrid* list = f.shownList();
    ASSERT_TRUE(waitFor([&] { return list->loadItem(0) && list->loadItem(0)->isLoaded(); }, 10000));
    const MessageRowPtr row = list->loadItem(0);
    HeldStatusChanges server(f.s.ts.server());
    int finished = 0;
    QObject::connect(f.view, &CMainClientView::commandFinished, [&] { ++finished; });
    // The row is kept in a shared pointer, so its record number can still be read after the window
    // and its list are gone.
    f.view->items().onItemsMarkAsRead({row});
    ASSERT_TRUE(waitFor([&] { return server.waiting(); }, 10000));
    f.window.reset();
    // The view went with the window, so the fixture's pointer is cleared before anything can use
    // it.
    f.view = nullptr;
    server.letGo();
    // The answer reaches no window; nothing runs of the command.
    spinFor(300);
    EXPECT_EQ(finished, 0);
    // Closing the window does not take the change back: the request had reached the server, which
    // carries it out once let go. The read bit is asked for repeatedly, as the server works on its
    // own thread.
    EXPECT_TRUE(waitFor([&] {
        TSendRec record;
        return f.s.account.records().getNewSysRecAbsolute(f.inbox(), 34, int32_t(row->getPosition()), record.bytes(), uint32_t(TSendRec::kSize)) &&
               (record.Status() & 0x100);
    }, 5000));
}
