// The message list against the development server: lazy loading (numbers 40 at a time, rows 30 at a
// time as they are drawn), sorting by title clicks, the quick finder, the server's changes, the
// context menu, the double click and the drag of records.
#include "GridFixture.h"
#include "BusyPointer.h"
#include "ServerGate.h"
#include "Client/BusySign.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/ClientContentViews/MessageGridMultilineCell.h"
#include "Common/Appearance.h"
#include "Client/Categories/MenuCustom.h"
#include "Common/Notification.h"
#include "Platform/KeyedArchive.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "support/TestPaths.h"
#include "Client/AccountEvents.h"
#include "Client/AccountRecords.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// Applies the folder events a watcher pulls, as the main view does.
struct EventPump
{
    CAccount& account;
    CMessageGrid& grid;
    QObject context;
    int applied = 0;

    EventPump(CAccount& a, CMessageGrid& g, const QString& folder) : account(a), grid(g)
    {
        account.events().start(&context);
        EXPECT_TRUE(account.events().registerFolder(folder, &grid));
        // The hub sends the registration from its own thread: a change made before it arrives is never told.
        EXPECT_TRUE(waitFor([this] { return account.events().registrationsSettled(); }));
        NotificationCenter::defaultCenter().addObserver(kNotifyQvApiScan, &context, [this](const BusNotification&) {
            while (CApiNotificationEvent* e = account.events().copyNextEvent(&grid)) {
                std::vector<uint32_t> numbers(e->recordNumbers().begin(), e->recordNumbers().end());
                if (e->code() == 5)
                    grid.addNewItemsWithPositions(numbers);
                for (const uint32_t n : numbers) {
                    if (e->code() == 4)
                        if (auto row = grid.copyItemWithRecordRetained(n))
                            grid.updateItem(row);
                    if (e->code() == 3)
                        grid.deleteItemWithRecord(n);
                }
                account.events().releaseEvent(e);
                ++applied;
            }
        });
    }
    ~EventPump()
    {
        account.events().unregisterFolder(QString(), &grid);
        account.events().stop();
    }
};

// Flips the record's read mark on the server.
uint16_t flipReadMark(CAccount& session, const QString& folder, uint32_t position, bool wasRead)
{
    return session.records().setSysStatus(folder, 34, int32_t(position), wasRead ? ~0x100u : 0xFFFFFFFFu,
                                          wasRead ? 0 : 0x100);
}

// Once armed, the next reading of rows reads them, then the record changes on the server and the
// answer waits to reach the list until `go`. Made before the list, whose readings use it, so that it
// outlives the list.
struct ChangeWhileRead
{
    QSemaphore read, go;
    std::atomic<bool> armed{false};
    std::atomic<int> readings{0};

    void install(CMessageGridModel& model, const QString& folder, uint32_t position, bool wasRead)
    {
        model.setRowBatchLoader([this, folder, position, wasRead](CAccount& session, std::span<const MessageRowPtr> rows,
                                                                  std::span<const uint32_t> fields,
                                                                  const RowFillContext& settings) {
            MessageGridLoad::BatchResult result = MessageGridLoad::loadRowBatch(session, rows, fields, settings);
            ++readings;
            if (armed.exchange(false)) {
                flipReadMark(session, folder, position, wasRead);
                read.release();
                go.tryAcquire(1, 10000);
            }
            return result;
        });
    }
};

}  // namespace

TEST(MessageGrid, LoadsNumbersFortyAtATimeAndRowsThirtyAtATimeAsTheyAreDrawn)
{
    GridFixture f(300);
    ASSERT_TRUE(f.open());
    EXPECT_GE(f.model().rowCount(), 40);  // the first page of numbers shows at once
    EXPECT_EQ(f.model().serverTotal(), 300u);
    // The first screen was asked for 30 rows at a time (a full reply answers fewer, and the rest
    // follow).
    ASSERT_FALSE(f.requests().empty());
    EXPECT_EQ(f.requests().front(), 30);
    EXPECT_EQ(f.model().rowAt(0)->getText(RowText::kSubject), QStringLiteral("Quarterly figures 1"));

    // The other numbers follow in the background, 40 a call, and no row that is not drawn is read.
    ASSERT_TRUE(waitFor([&] { return f.model().allNumbersKnown() && f.model().rowCount() == 300; }, 10000));
    EXPECT_EQ(f.numberPages, 8);
    const auto loaded = [&] {
        int n = 0;
        for (const auto& row : f.model().shownRows())
            n += row->isLoaded() ? 1 : 0;
        return n;
    };
    EXPECT_LE(loaded(), 30);  // the first screen: a short reply is asked again for its rest alone

    ASSERT_TRUE(f.scrollToEnd());
    EXPECT_TRUE(f.model().rowAt(299)->isLoaded());
    EXPECT_LE(loaded(), 100);  // the first screen and the last, not the rows between
    EXPECT_EQ(f.numberPages, 8);
    for (const int n : f.requests())
        EXPECT_LE(n, 30);
}

// The rows of the first screen are read with the folder's first numbers, so that the list's first
// paint after the numbers draws them rather than empty rows that then ask for them.
TEST(MessageGrid, TheFirstScreensRowsComeWithTheFoldersNumbers)
{
    GridFixture f(300);
    std::optional<bool> loadedWhenOpened;
    std::vector<int> requestsWhenOpened;
    QObject::connect(&f.model(), &CMessageGridModel::archiveOpened, &f.model(), [&](bool) {
        loadedWhenOpened = f.model().rowCount() > 0 && f.firstScreenLoaded();
        requestsWhenOpened = f.requests();
    });
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(loadedWhenOpened.has_value());
    EXPECT_TRUE(*loadedWhenOpened);
    spinFor(200);
    EXPECT_EQ(f.requests(), requestsWhenOpened);  // nothing asked for after
    ASSERT_FALSE(requestsWhenOpened.empty());
    for (const int n : requestsWhenOpened)
        EXPECT_LE(n, 30);
}

// A record that changes while the folder opens: the row read with the first numbers may hold it as it
// was, and is read again once the list hears of the change (it had no row to give the news to yet).
TEST(MessageGrid, ARecordChangedWhileTheFolderOpensIsReadAgain)
{
    ChangeWhileRead change;
    GridFixture f(10);
    ASSERT_TRUE(f.open());
    const MessageRowPtr before = f.model().rowAt(0);
    const bool wasRead = before->isViewed();
    const uint32_t position = before->getPosition();
    change.install(f.model(), f.folder, position, wasRead);
    change.armed = true;
    f.grid->setArchive(f.node(f.folder), 0, 0);
    ASSERT_TRUE(waitFor([&] { return change.read.available() > 0; }));
    EXPECT_EQ(f.model().rowCount(), 0);
    f.grid->recordChanged(position);
    change.go.release();
    ASSERT_TRUE(waitFor([&] { return f.model().isOpened() && f.model().rowCount() > 0; }));
    const MessageRowPtr row = f.model().rowAt(0);
    ASSERT_EQ(row->getPosition(), position);
    EXPECT_TRUE(waitFor([&] { return row->isLoaded() && row->isViewed() != wasRead; }, 5000));
    EXPECT_EQ(change.readings.load(), 2);
}

TEST(MessageGrid, AFolderTheServerIsSlowToOpenShowsTheBusyPointerUntilItsRowsCome)
{
    GridFixture f(50);
    const auto gate = ServerGate::install(f.s.ts.server(), op::RecordNumbers, false);
    f.grid->setArchive(f.node(f.folder), 0, 0);
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
    EXPECT_TRUE(waitFor(busyPointerShown));
    EXPECT_EQ(f.model().rowCount(), 0);

    gate->release();
    ASSERT_TRUE(waitFor([&] { return f.model().isOpened() && f.model().rowCount() > 0; }));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 1000));
    EXPECT_FALSE(BusySign::shown());
}

TEST(MessageGrid, SortsOnTitleClicks)
{
    GridFixture f(120);
    ASSERT_TRUE(f.open());
    CMessageGridHeaderView* header = static_cast<CMessageGridHeaderView*>(f.grid->horizontalHeader());
    const auto click = [&](int32_t subItem) {
        const int section = f.columnOf(subItem);
        EXPECT_GE(section, 0);
        QSignalSpy done(&f.grid->gridModel()->sortFilter(), &CMessageGridSortFilter::sortFinished);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 10));
        EXPECT_TRUE(done.wait(10000));
    };
    const auto sortedBy = [](QStringList texts, bool descending) {
        QStringList sorted = texts;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& a, const QString& b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
        return texts == sorted;
    };
    f.grid->selectRow(2);
    const MessageRowPtr selected = f.grid->copySelectedItem();
    click(RowText::kSubject);
    EXPECT_EQ(f.model().rowCount(), 120);  // every record number was fetched for the sort
    EXPECT_TRUE(sortedBy(f.texts(RowText::kSubject), false));
    EXPECT_EQ(header->sortSection(), f.columnOf(RowText::kSubject));
    EXPECT_FALSE(header->sortAscending());
    EXPECT_EQ(f.grid->copySelectedItem(), selected);  // the selected row stays selected
    click(RowText::kSubject);
    EXPECT_TRUE(sortedBy(f.texts(RowText::kSubject), true));
    click(RowText::kDate);
    std::vector<int32_t> times;
    for (const auto& row : f.model().shownRows())
        times.push_back(row->data()->m_tStatusTime);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    for (const int n : f.requests())
        EXPECT_LE(n, 30);
}

TEST(MessageGrid, FiltersWithTheQuickFinder)
{
    GridFixture f(240);
    ASSERT_TRUE(f.open());
    QSignalSpy done(&f.grid->gridModel()->sortFilter(), &CMessageGridSortFilter::filterFinished);
    f.grid->search(std::make_shared<CQuickFinderSearch>(QStringLiteral("invoice")), 0);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(f.model().rowCount(), 20);  // every twelfth subject
    for (const QString& subject : f.texts(RowText::kSubject))
        EXPECT_TRUE(subject.startsWith(QStringLiteral("Invoice")));
    EXPECT_EQ(f.model().allRows().size(), 240u);
    // Senders are searched too, by their names and their addresses.
    f.grid->search(std::make_shared<CQuickFinderSearch>(QStringLiteral("carla.diaz@")), 0);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(f.model().rowCount(), 30);
    f.grid->search(std::make_shared<CQuickFinderSearch>(QStringLiteral("no such text")), 0);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(f.model().rowCount(), 0);
    f.grid->search(std::make_shared<CQuickFinderSearch>(QString()), 0);
    EXPECT_EQ(f.model().rowCount(), 240);
}

TEST(MessageGrid, FollowsTheServersChanges)
{
    GridFixture f(60);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.scrollToEnd());
    f.grid->scrollToTop();
    EventPump pump(f.s.account, *f.grid, f.folder);
    // Sorted by subject, a new row takes its place and the selection stays on its row.
    QSignalSpy sorted(&f.grid->gridModel()->sortFilter(), &CMessageGridSortFilter::sortFinished);
    f.grid->columns().currentHeader()->clickSortColumn(RowText::kSubject);
    f.grid->sort(RowText::kSubject, false);
    ASSERT_TRUE(sorted.wait(10000));
    f.grid->selectRow(2);
    const MessageRowPtr third = f.grid->copySelectedItem();

    const int32_t added = f.s.addMail(f.folder, QStringLiteral("AAA first of all"));
    ASSERT_TRUE(waitFor([&] { return f.model().rowCount() == 61; }));
    EXPECT_EQ(f.model().rowAt(0)->getPosition(), uint32_t(added));
    EXPECT_EQ(f.model().rowAt(0)->getText(RowText::kSubject), QStringLiteral("AAA first of all"));
    EXPECT_EQ(f.grid->copySelectedItem(), third);
    EXPECT_EQ(f.grid->selectionModel()->selectedRows().value(0).row(), 3);

    // A changed record is loaded again.
    const MessageRowPtr last = f.model().rowAt(60);
    const bool wasRead = last->isViewed();
    ASSERT_GT(flipReadMark(f.s.account, f.folder, last->getPosition(), wasRead), 0);
    f.grid->scrollToBottom();
    ASSERT_TRUE(waitFor([&] { return last->isLoaded() && last->isViewed() != wasRead; }));

    // A deleted record leaves both lists.
    const uint32_t gone = f.model().rowAt(10)->getPosition();
    const auto local = f.s.store().localPath(f.folder).value_or(QString());
    ASSERT_TRUE(f.s.store().deleteRecord(local, 34, int32_t(gone)));
    f.s.store().notifyChange(local, kEventDeleted, int32_t(gone));
    ASSERT_TRUE(waitFor([&] { return f.model().rowCount() == 60; }));
    EXPECT_FALSE(f.grid->copyItemWithRecordRetained(gone));
    EXPECT_EQ(f.model().allRows().size(), 60u);
    // The same position announced twice is shown once.
    f.grid->addNewItemsWithPositions({uint32_t(added)});
    spinFor(200);
    EXPECT_EQ(f.model().rowCount(), 60);
    // A position one announcement names twice makes one row.
    f.grid->addNewItemsWithPositions({gone, gone});
    ASSERT_TRUE(waitFor([&] { return f.model().allRows().size() >= 61u; }));
    spinFor(200);
    EXPECT_EQ(f.model().allRows().size(), 61u);
}

// A row that changes while it is being read is read again: the answer on its way may hold the record
// as it was before the change (a mail hidden and at once shown again stayed hidden in the list).
TEST(MessageGrid, ARowChangedWhileItIsBeingReadIsReadAgain)
{
    ChangeWhileRead change;
    change.armed = true;
    GridFixture f(10);
    ASSERT_TRUE(f.open());
    const MessageRowPtr row = f.model().rowAt(0);
    const bool wasRead = row->isViewed();
    change.install(f.model(), f.folder, row->getPosition(), wasRead);
    f.grid->updateItem(row);
    ASSERT_TRUE(waitFor([&] { return change.read.available() > 0; }));
    // The list hears of the change (as after its own status command) while the old answer is on its way.
    f.grid->updateItem(row);
    change.go.release();
    EXPECT_TRUE(waitFor([&] { return row->isLoaded() && row->isViewed() != wasRead; }, 5000));
    EXPECT_GE(change.readings.load(), 2);
}

// The same during a sort's reading of every row: a row that changes while the sort reads it does
// not keep what the sort read of it.
TEST(MessageGrid, ARowChangedWhileASortReadsItIsReadAgain)
{
    QSemaphore read, go;
    std::atomic<bool> armed{false};
    std::atomic<int> readThen{-1};  // the row's read mark in the reply the sort holds
    GridFixture f(120);
    ASSERT_TRUE(f.open());
    ASSERT_GE(f.model().rowCount(), 40);
    const MessageRowPtr row = f.model().rowAt(35);  // below the first screen: only the sort reads it
    ASSERT_FALSE(row->isLoaded());
    const uint32_t position = row->getPosition();
    const QString folder = f.folder;
    f.model().setRowBatchLoader([&, folder, position](CAccount& session, std::span<const MessageRowPtr> rows,
                                                      std::span<const uint32_t> fields, const RowFillContext& settings) {
        MessageGridLoad::BatchResult result = MessageGridLoad::loadRowBatch(session, rows, fields, settings);
        // Armed for the reply that holds the row (a full reply answers fewer rows than asked).
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](const MessageRowPtr& r) { return r->getPosition() == position; });
        const size_t i = size_t(at - rows.begin());
        if (i < result.filled.size() && armed.exchange(false)) {
            const bool wasRead = result.filled[i]->isViewed();
            readThen = wasRead;
            flipReadMark(session, folder, position, wasRead);
            read.release();
            go.tryAcquire(1, 10000);
        }
        return result;
    });
    QSignalSpy sorted(&f.model().sortFilter(), &CMessageGridSortFilter::sortFinished);
    armed = true;
    f.grid->columns().currentHeader()->clickSortColumn(RowText::kSubject);
    f.grid->sort(RowText::kSubject, false);
    ASSERT_TRUE(waitFor([&] { return read.available() > 0; }));
    f.grid->updateItem(row);
    go.release();
    ASSERT_TRUE(sorted.wait(10000));
    ASSERT_TRUE(waitFor([&] { return !f.model().sortFilter().isBusy(); }));
    // Drawn, the row shows the record as it is now.
    EXPECT_TRUE(waitFor([&] {
        const auto& shown = f.model().shownRows();
        const auto at = std::find(shown.begin(), shown.end(), row);
        if (at == shown.end())
            return false;
        f.grid->scrollTo(f.model().index(int(at - shown.begin()), 0));
        return row->isLoaded() && int(row->isViewed()) != readThen;
    }, 5000));
}

// A new mail is read before it takes its place in the list; a change told while it is read (another
// client marks it read at once) is not lost: the row is read again before it shows.
TEST(MessageGrid, ANewMailThatChangesWhileItIsReadShowsTheChange)
{
    QSemaphore read, go;
    std::atomic<uint32_t> armedFor{0};
    std::atomic<int> readThen{-1};
    GridFixture f(12);
    ASSERT_TRUE(f.open());
    const QString folder = f.folder;
    f.model().setRowBatchLoader([&, folder](CAccount& session, std::span<const MessageRowPtr> rows,
                                            std::span<const uint32_t> fields, const RowFillContext& settings) {
        MessageGridLoad::BatchResult result = MessageGridLoad::loadRowBatch(session, rows, fields, settings);
        const uint32_t position = armedFor.load();
        if (position && !result.filled.empty() && rows.front()->getPosition() == position && armedFor.exchange(0)) {
            const bool wasRead = result.filled.front()->isViewed();
            readThen = wasRead;
            flipReadMark(session, folder, position, wasRead);
            read.release();
            go.tryAcquire(1, 10000);
        }
        return result;
    });
    const int32_t added = f.s.addMail(f.folder, QStringLiteral("Read elsewhere at once"));
    ASSERT_GT(added, 0);
    armedFor = uint32_t(added);
    f.grid->addNewItemsWithPositions({uint32_t(added)});
    ASSERT_TRUE(waitFor([&] { return read.available() > 0; }));
    // Not shown yet, the row is still found, as the main view looks for it when the server tells.
    const MessageRowPtr arriving = f.grid->hiddenItemWithPosition(uint32_t(added));
    ASSERT_TRUE(arriving);
    EXPECT_FALSE(f.grid->getItemWithPosition(uint32_t(added), 1));
    f.grid->updateItem(arriving);
    go.release();
    ASSERT_TRUE(waitFor([&] { return f.model().rowCount() == 13; }, 5000));
    const MessageRowPtr row = f.grid->getItemWithPosition(uint32_t(added), 1);
    ASSERT_EQ(row, arriving);
    EXPECT_TRUE(waitFor([&] {
        f.grid->scrollTo(f.model().index(f.model().indexOfRow(row.get()), 0));
        return row->isLoaded();
    }, 5000));
    EXPECT_NE(int(row->isViewed()), readThen.load());
    EXPECT_FALSE(f.grid->hiddenItemWithPosition(uint32_t(added)));
}

// The server deletes mails while the list reads the folder's record numbers: numbers read before the
// deletion do not bring their rows back, whether the first page, a later one waiting to show or a
// filter's full load read them.
TEST(MessageGrid, AMailDeletedWhileTheNumbersAreReadDoesNotComeBack)
{
    constexpr size_t kMails = 500;  // more than the first page and one request of pages after it
    GridFixture f{int(kMails)};
    const QString local = f.s.ts.server().store().localPath(f.folder).value_or(QString());
    ASSERT_FALSE(local.isEmpty());
    // The server's answer to a chosen call for numbers waits until the test lets it go.
    std::atomic<int> calls{0}, blockAt{0};
    QSemaphore blocked, unblock;
    DevServer& server = f.s.ts.server();
    const DevServer::Handler numbers = server.handlerFor(op::RecordNumbers);
    server.registerHandler(op::RecordNumbers, [&, numbers](DevSession& session, TRequestPacket& request) {
        if (request.FuncNr() == 34 && ++calls == blockAt) {
            blocked.release();
            unblock.tryAcquire(1, 10000);
        }
        numbers(session, request);
    });
    const auto gone = [&](uint32_t position) {
        ASSERT_TRUE(server.store().deleteRecord(local, 34, int32_t(position)));
        f.grid->deleteItemWithRecord(position);  // as the main view does when the server tells
    };
    const auto listed = [&](uint32_t position) {
        const auto& rows = f.model().allRows();
        return std::any_of(rows.begin(), rows.end(), [&](const MessageRowPtr& r) { return r->getPosition() == position; });
    };
    const auto allListed = [&](size_t count) {
        return waitFor([&] { return f.model().isOpened() && f.model().allRows().size() == count; }, 10000);
    };
    // Holds the list's worker after what was asked before; the answers read wait for the GUI thread.
    QSemaphore reached, go;
    const auto holdWorker = [&] {
        f.model().loader().run<bool>(CMessageGridLoader::kBackgroundPriority, [&](CAccount&) {
            reached.release();
            return go.tryAcquire(1, 10000);
        }, [](bool) {});
    };
    ASSERT_TRUE(f.open());

    // The first page, read on opening the folder again.
    f.grid->setArchive(f.node(f.folder), 0, 0);
    holdWorker();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    gone(5);
    go.release();
    ASSERT_TRUE(allListed(kMails - 1)) << f.model().allRows().size();
    EXPECT_FALSE(listed(5));

    // Pages after the first, which wait a moment to show together.
    blockAt = calls + 2;
    f.grid->setArchive(f.node(f.folder), 0, 0);
    ASSERT_TRUE(waitFor([&] { return blocked.available() > 0; }, 10000));
    holdWorker();
    unblock.release();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    ASSERT_TRUE(waitFor([&] { return f.model().canFetchMore({}); }, 10000));
    gone(100);
    go.release();
    ASSERT_TRUE(allListed(kMails - 2)) << f.model().allRows().size();
    EXPECT_FALSE(listed(100));

    // A filter's full load, which reads the numbers the first page did not reach: asked once that page
    // is in, while the worker is held.
    f.grid->setArchive(f.node(f.folder), 0, 0);
    holdWorker();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    ASSERT_TRUE(waitFor([&] { return f.model().isOpened(); }, 10000));
    ASSERT_EQ(f.model().allRows().size(), size_t(MessageGridLoad::kNumbersPerPage));
    QSignalSpy filtered(&f.model().sortFilter(), &CMessageGridSortFilter::filterFinished);
    f.grid->search(std::make_shared<CQuickFinderSearch>(QStringLiteral("@")), 0);
    holdWorker();
    go.release();
    ASSERT_TRUE(reached.tryAcquire(1, 10000));
    gone(455);
    go.release();
    ASSERT_TRUE(filtered.wait(10000));
    EXPECT_FALSE(listed(455));
    EXPECT_EQ(f.model().allRows().size(), kMails - 3);
    EXPECT_EQ(f.model().rowCount(), int(kMails - 3));
}

// Unsorted, the list is in the server's order: a mail that arrives while it is shown lands where the
// next reading of the folder puts it, and stays there.
TEST(MessageGrid, ANewMailLandsWhereTheUnsortedListsOrderPutsIt)
{
    GridFixture f(12);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.scrollToEnd());
    ASSERT_LT(f.grid->columns().currentHeader()->sortItem(), 0);
    EventPump pump(f.s.account, *f.grid, f.folder);
    ASSERT_TRUE(waitFor([&] { return f.s.account.events().registrationsSettled(); }, 10000));
    f.grid->selectRow(0);
    const MessageRowPtr first = f.grid->copySelectedItem();
    QSignalSpy inserted(f.grid->gridModel(), &QAbstractItemModel::rowsInserted);

    const int32_t added = f.s.addMail(f.folder, QStringLiteral("Arrived while shown"));
    ASSERT_TRUE(waitFor([&] { return f.model().rowCount() == 13; }, 10000)) << f.model().rowCount() << " applied " << pump.applied << " added " << added;
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 12);
    EXPECT_EQ(f.model().rowAt(12)->getPosition(), uint32_t(added));
    EXPECT_EQ(f.grid->copySelectedItem(), first);
    std::vector<uint32_t> shown;
    for (int row = 0; row < f.model().rowCount(); ++row)
        shown.push_back(f.model().rowAt(row)->getPosition());

    // Read again, the folder shows the same order.
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.scrollToEnd());
    ASSERT_EQ(f.model().rowCount(), 13);
    std::vector<uint32_t> reread;
    for (int row = 0; row < f.model().rowCount(); ++row)
        reread.push_back(f.model().rowAt(row)->getPosition());
    EXPECT_EQ(reread, shown);
}

TEST(MessageGrid, ColumnSetsByKindOfArchive)
{
    GridFixture f(10);
    const QString in = f.s.account.specialArchive(SpecialArchive::InBox);
    ASSERT_TRUE(f.s.store().makeFolder(in));
    f.grid->setArchive(f.node(in), 0, GridDisplayType::Archive);
    EXPECT_EQ(f.grid->displayType(), GridDisplayType::InBox);
    EXPECT_EQ(f.grid->columns().currentHeader(), MessageGridHeaderSet(HeaderIndex::InBox));
    EXPECT_EQ(f.model().columns().at(4).subItem, RowText::kSender);
    f.grid->setArchive(f.node(f.folder), 0, GridDisplayType::Archive);
    EXPECT_EQ(f.grid->columns().currentHeader(), MessageGridHeaderSet(HeaderIndex::Archives));
    f.grid->setArchive(f.node(QString()), CMessageGrid::kJobListFlag | CMessageGrid::kJobRecords, GridDisplayType::Archive);
    EXPECT_EQ(f.grid->displayType(), GridDisplayType::JobList);
    EXPECT_EQ(f.grid->columns().currentHeader(), MessageGridHeaderSet(HeaderIndex::JobList));

    CMessageGrid multi;
    multi.setSession(&f.s.account);
    multi.columns().initMultiLineUsage();
    multi.setArchive(f.node(QString()), CMessageGrid::kJobListFlag | CMessageGrid::kJobRecords, GridDisplayType::Archive);
    EXPECT_EQ(multi.verticalHeader()->defaultSectionSize(), CMessageGrid::kMultiLineJobHeight);
    multi.setArchive(f.node(f.folder), 0, GridDisplayType::Archive);
    EXPECT_EQ(multi.verticalHeader()->defaultSectionSize(), CMessageGrid::kMultiLineHeight);
    EXPECT_EQ(multi.gridModel()->columnCount(), 1);
}

// The compact list sorts from its menu as the column list does from its titles, and keeps that order
// when it shows a folder again.
TEST(MessageGrid, TheCompactListSortsFromItsMenuAndKeepsTheOrder)
{
    GridFixture f(60);
    f.grid->columns().initMultiLineUsage();
    ASSERT_TRUE(f.open());
    const auto subjectsSorted = [&] {
        QStringList texts;
        for (const auto& row : f.model().shownRows())
            texts << (row->isLoaded() ? row->getText(RowText::kSubject) : QString());
        QStringList sorted = texts;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return texts.size() == 60 && texts == sorted;
    };
    // Right-clicking the list offers the sort menu with the set's sortable columns.
    QMenu* chosen = nullptr;
    f.grid->requests().setMenuRunner([&](QMenu* menu, const QPoint&) {
        for (QAction* a : menu->actions())
            if (a->menu() && a->menu()->objectName() == QStringLiteral("messagegrid:sort"))
                chosen = a->menu();
        ASSERT_NE(chosen, nullptr);
        QAction* subject = nullptr;
        for (QAction* a : chosen->actions())
            if (a->data().toInt() == RowText::kSubject)
                subject = a;
        ASSERT_NE(subject, nullptr);
        QSignalSpy done(&f.grid->gridModel()->sortFilter(), &CMessageGridSortFilter::sortFinished);
        subject->trigger();
        EXPECT_TRUE(done.wait(10000));
    });
    const QPoint at = f.grid->viewport()->rect().center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, f.grid->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(f.grid->viewport(), &menuEvent);
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(subjectsSorted());
    EXPECT_EQ(f.grid->columns().currentHeader()->sortItem(), RowText::kSubject);
    // The folder shown again (as after a switch) comes in the chosen order.
    QSignalSpy again(&f.grid->gridModel()->sortFilter(), &CMessageGridSortFilter::sortFinished);
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(again.wait(10000) || again.size() > 0);
    EXPECT_TRUE(waitFor([&] { return subjectsSorted(); }, 10000));
}

TEST(MessageGrid, ContextMenusAndWhatTheyAsk)
{
    GridFixture f(30);
    ASSERT_TRUE(f.open());
    std::vector<int> tags;
    f.grid->requests().setMenuRunner([&](QMenu* menu, const QPoint&) {
        tags.clear();
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                tags.push_back(MenuItemCustom::tag(a));
    });
    // Rows 0 (unread) and 1 (read): a right click on an unselected row selects it alone.
    f.grid->selectRow(1);
    const auto rightClick = [&](int row) {
        const QPoint at(20, f.grid->rowViewportPosition(row) + 5);
        QTest::mousePress(f.grid->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, f.grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.grid->viewport(), &menu);
        QTest::mouseRelease(f.grid->viewport(), Qt::RightButton, {}, at);
    };
    rightClick(0);
    EXPECT_EQ(f.grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(tags, (std::vector<int>{33087, 33088, 33092, 33093, 33094, 33096, 33097, 33099}));
    // A right click on a row of a multiple selection keeps the selection; read and unread rows offer both.
    f.grid->selectionModel()->select(f.model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    rightClick(1);
    EXPECT_EQ(f.grid->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(tags, (std::vector<int>{33087, 33088, 33092, 33093, 33094, 33095, 33096, 33097, 33099}));

    QSignalSpy requests(&f.grid->requests(), &CMessageGridRequests::itemsAction);
    std::unique_ptr<QMenu> menu(f.grid->requests().newContextMenu(nullptr));
    for (QAction* a : menu->actions()) {
        if (MenuItemCustom::tag(a) == 33099 || MenuItemCustom::tag(a) == 33087)
            a->trigger();
    }
    std::map<MessageGridAction, size_t> rowsBy;
    for (const QList<QVariant>& request : requests)
        rowsBy[request.at(0).value<MessageGridAction>()] = request.at(1).value<std::vector<MessageRowPtr>>().size();
    EXPECT_EQ(rowsBy, (std::map<MessageGridAction, size_t>{{MessageGridAction::Open, 1u}, {MessageGridAction::Delete, 2u}}));
}

TEST(MessageGrid, MenuEntriesBySelection)
{
    auto descriptor = std::make_shared<CArchiveDescriptor>();
    const auto row = [&](unsigned kind, uint16_t status) {
        auto r = std::make_shared<CMessageGridItem>(descriptor, 1);
        auto d = std::make_shared<CMessageGridItemData>();
        d->m_SROptions = uint16_t(kind << 12);
        d->m_SRStatus = status;
        r->setData(d);
        return r;
    };
    const auto tags = [](const std::vector<MessageGridMenuEntry>& entries) {
        std::vector<int> out;
        for (const auto& e : entries)
            out.push_back(e.tag);
        return out;
    };
    const auto fax = row(SR_KIND_FAX, 0x900);
    EXPECT_EQ(tags(MessageGridMenuEntries(*fax, {fax}, false, false)), (std::vector<int>{33087, 33094, 33095, 33098, 33099}));
    const auto sms = row(SR_KIND_SMS, 0);
    EXPECT_EQ(tags(MessageGridMenuEntries(*sms, {sms, fax}, false, false)),
              (std::vector<int>{33087, 33088, 33092, 33093, 33094, 33095, 33096, 33098, 33097, 33099}));
    EXPECT_EQ(tags(MessageGridMenuEntries(*sms, {sms}, true, false)), (std::vector<int>{33087, 33088, 33125}));
    EXPECT_EQ(tags(MessageGridMenuEntries(*fax, {fax}, true, true)), (std::vector<int>{33087, 33125, 33126}));
}

TEST(MessageGrid, DoubleClicksOpenOrEdit)
{
    auto descriptor = std::make_shared<CArchiveDescriptor>();
    const auto row = [&](unsigned kind, uint8_t ext = 0) {
        auto r = std::make_shared<CMessageGridItem>(descriptor, 1);
        auto d = std::make_shared<CMessageGridItemData>();
        d->m_SROptions = uint16_t(kind << 12);
        d->m_SRExtDocType = ext;
        r->setData(d);
        return r;
    };
    TSendRec sent, received, secondScan;
    received.setStatus(0x8);
    TSRSpamStatus spam;
    spam.setf2ndscannecessary(1);
    secondScan.setSpamStatus(spam);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_EMAIL), sent), MessageGridAction::Edit);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_EMAIL), received), MessageGridAction::Open);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_SMS), secondScan), MessageGridAction::Open);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_FAX), sent), MessageGridAction::Open);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_ADDRESS), sent), MessageGridAction::AddressOpen);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_SOUND), sent), MessageGridAction::Open);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_EXTENDED, 0x40), sent), MessageGridAction::Open);
    EXPECT_EQ(DoubleClickAction(*row(SR_KIND_EXTENDED, 0x00), sent), std::nullopt);
}

// Return and the keypad's Enter open the selected row as a double click does; without a selection,
// or with a modifier, they do nothing of the kind.
TEST(MessageGrid, ReturnOpensTheSelectedRowAsADoubleClickDoes)
{
    GridFixture f(10);
    ASSERT_TRUE(f.open());
    QSignalSpy requests(&f.grid->requests(), &CMessageGridRequests::itemsAction);
    f.grid->clearSelection();
    QTest::keyClick(f.grid.get(), Qt::Key_Return);
    f.grid->selectionModel()->select(f.model().index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(f.grid.get(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(f.grid.get(), Qt::Key_Return);
    ASSERT_TRUE(requests.wait(10000));
    QTest::keyClick(f.grid.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitFor([&] { return requests.size() == 2; }, 10000));
    for (const QList<QVariant>& request : requests) {
        const auto rows = request.at(1).value<std::vector<MessageRowPtr>>();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], f.model().rowAt(2));
    }
    QTest::qWait(100);
    EXPECT_EQ(requests.size(), 2);
}

TEST(MessageGrid, DragsTheSelectedRecords)
{
    GridFixture f(30);
    ASSERT_TRUE(f.open());
    for (const int r : {4, 1, 7})
        f.grid->selectionModel()->select(f.model().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::unique_ptr<QMimeData> data;
    ASSERT_TRUE(f.grid->requests().newDragData([&](QMimeData* made) { data.reset(made); }));
    ASSERT_TRUE(waitFor([&] { return bool(data); }, 10000));
    EXPECT_EQ(data->formats(), QStringList{RecordDrag::kMimeType});
    const std::vector<TSendRec> records = RecordDrag::decodeRecords(data->data(RecordDrag::kMimeType));
    ASSERT_EQ(records.size(), 3u);
    const int order[] = {1, 4, 7};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MessageRowPtr row = f.model().rowAt(order[i]);
        EXPECT_EQ(records[i].recno(), row->getPosition());
        QString subject;
        GetSRSubjectUnicode(const_cast<TSendRec*>(&records[i]), subject);
        EXPECT_EQ(subject, row->getText(RowText::kSubject));
    }
}

TEST(MessageGrid, DragPayloadsAndOperations)
{
    TSendRec a, b;
    a.setRecno(5);
    b.setRecno(9);
    const QByteArray payload = RecordDrag::encodeRecords({a, b});
    const auto back = RecordDrag::decodeRecords(payload);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].recno(), 9u);
    // Entries of another length are left out; a payload of another kind gives nothing.
    QVariantList mixed{QByteArray(430, '\1'), QByteArray(429, '\1'), QStringLiteral("x")};
    EXPECT_EQ(RecordDrag::decodeRecords(PropertyList::write(mixed)).size(), 1u);
    EXPECT_TRUE(RecordDrag::decodeRecords("not a payload").empty());
    const struct
    {
        Qt::DropAction action;
        uint32_t operation;
    } cases[] = {{Qt::CopyAction, 1}, {Qt::LinkAction, 2}, {Qt::MoveAction, 16}, {Qt::IgnoreAction, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(RecordDrag::operationFromDropAction(c.action), c.operation);
        EXPECT_EQ(RecordDrag::dropActionFromOperation(c.operation), c.action);
    }
    EXPECT_EQ(RecordDrag::dropActionsFromOperations(19), Qt::CopyAction | Qt::LinkAction | Qt::MoveAction);
    EXPECT_EQ(RecordDrag::operationsFromDropActions(Qt::CopyAction | Qt::MoveAction), 17u);
}

TEST(MessageGrid, RelativeDatesOfLargeRows)
{
    const int32_t now = 1700000000;
    const QString format = StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_TIME"));
    const auto absolute = [](int32_t t, uint32_t flags) {
        QString s;
        FormatQorvelDateTimeStringWithFormat(t, QStringLiteral("eee dd.MM.yyyy HH:mm"), s, flags);
        return s;
    };
    const struct
    {
        const char* name;
        int32_t age;
        bool absoluteDates;
        QString text;
    } cases[] = {
        {"30 seconds", 30, false, StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_NOW"))},
        {"59 seconds", 59, false, StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_NOW"))},
        {"90 seconds", 90, false, StringCustom::stringWithFormat(format, QStringLiteral("1 m"))},
        {"59 minutes", 3599, false, StringCustom::stringWithFormat(format, QStringLiteral("59 m"))},
        {"2 hours", 7200, false, StringCustom::stringWithFormat(format, QStringLiteral("2 h"))},
        {"one day", 86400, false, StringCustom::stringWithFormat(format, QStringLiteral("24 h"))},
        {"25 hours", 90000, false, absolute(now - 90000, 0x401)},
        {"in the future", -60, false, absolute(now + 60, 0)},
        {"absolute dates", 90, true, absolute(now - 90, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDateString(now - c.age, now, c.absoluteDates), c.text);
    }
    EXPECT_NE(format, QStringLiteral("IDS_RELATIVE_TIME"));
}

// The preview text of a large row shows whole lines only, and the last one ends at a word.
TEST(MessageGrid, PreviewTextIsCutAtAWordNotThroughALine)
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    const QFontMetrics m(font);
    const QString words = QStringLiteral("Dear team, the project kick-off is on Monday at nine in the large meeting room; please bring "
                                         "the draft plan and your questions about the budget and the dates.");
    const struct
    {
        const char* name;
        QString text;
        int width;
        int height;
        int lines;
        bool ellipsis;
    } cases[] = {
        {"fits on one line", QStringLiteral("See you then"), 300, 2 * m.lineSpacing(), 1, false},
        {"two whole lines, not two and a half", words, 220, 2 * m.lineSpacing() + m.height() / 2, 2, true},
        {"room for less than a line", words, 220, m.height() - 1, 0, false},
        {"line breaks of the mail run on", QStringLiteral("Hello,\n\nthe files\r\nare there."), 400, 3 * m.lineSpacing(), 1,
         false},
        {"one word wider than the line", QStringLiteral("Supercalifragilisticexpialidocious-and-more"), 60, m.height(), 1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = WrappedLinesThatFit(c.text, font, c.width, c.height);
        ASSERT_EQ(lines.size(), c.lines) << qPrintable(lines.join(QLatin1Char('|')));
        // Whole lines: every one fits the width, and all of them the height.
        if (!lines.isEmpty()) {
            EXPECT_LE(m.height() + (lines.size() - 1) * m.lineSpacing(), c.height);
        }
        for (const QString& line : lines) {
            EXPECT_LE(m.horizontalAdvance(line), c.width) << qPrintable(line);
            EXPECT_FALSE(line.contains(QLatin1Char('\n')));
        }
        if (lines.isEmpty())
            continue;
        EXPECT_EQ(lines.back().endsWith(QChar(0x2026)), c.ellipsis) << qPrintable(lines.back());
        // Cut after a whole word of the text: what stands before the ellipsis is where a word ends.
        if (c.ellipsis && lines.size() > 1) {
            const QString shown = lines.join(QLatin1Char(' ')).chopped(1);
            const QString flat = QString(c.text).simplified();
            ASSERT_TRUE(flat.startsWith(shown)) << qPrintable(shown);
            EXPECT_EQ(flat.at(shown.size()), QLatin1Char(' ')) << qPrintable(shown);
        }
    }
}

TEST(MessageGrid, PicturesOfBothLayouts)
{
    ProfileHome home;
    LoadLayoutInfo();
    SessionServer s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
    const auto big = makeBigFolder(s.ts.server(), s.ts.server().config().users.front(), 80, &error);
    ASSERT_TRUE(big);
    ASSERT_TRUE(s.logon());
    InitializeMessageGridHeaderInformations();
    QDir().mkpath(qorvelArtefactDir());
    const auto node = [](const QString& path) {
        CArchiveTreeCtrlData d;
        d.setArchivePath(path);
        return d;
    };

    CMessageGrid single;
    single.setSession(&s.account);
    single.resize(900, 360);
    single.show();
    single.setArchive(node(*big), 0, GridDisplayType::Archive);
    ASSERT_TRUE(waitFor([&] { return single.gridModel()->rowCount() > 15 && single.gridModel()->rowAt(15)->isLoaded(); }));
    single.selectRow(2);
    single.setFocus();
    spinFor(100);
    const QImage shot = single.grab().toImage();
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/message_grid.png")));

    CMessageGrid multi;
    multi.setSession(&s.account);
    multi.columns().initMultiLineUsage();
    multi.resize(420, 480);
    multi.show();
    multi.setArchive(node(s.account.specialArchive(SpecialArchive::InBox)), 0, GridDisplayType::Archive);
    ASSERT_TRUE(waitFor([&] {
        const auto& rows = multi.gridModel()->shownRows();
        return rows.size() >= 4 && std::all_of(rows.begin(), rows.begin() + 4, [](const auto& r) {
                   return r->isLoaded() && (r->displayFlags() & CItem::kPreviewAsked) && !r->strContent().isEmpty();
               });
    }, 10000));
    multi.selectRow(0);
    spinFor(200);
    EXPECT_TRUE(multi.grab().toImage().save(qorvelArtefactDir() + QStringLiteral("/message_grid_multiline.png")));
}

// Waiting TV recordings stand beside a special archive's rows; each re-read follows the job list.
TEST(MessageGrid, TvRecordingJobsFollowTheJobListWithASpecialLayout)
{
    GridFixture f(5);
    DevStore& store = f.s.store();
    const QString jobs = store.localPath(store.apiPath()).value_or(QString());
    ASSERT_TRUE(QDir().mkpath(jobs));
    const auto writeJob = [&](int32_t at, uint16_t status, unsigned kind, uint8_t docType, uint32_t flags,
                              uint32_t statusTime) {
        TSendRec job;
        job.setStatus(status);
        job.setKind(kind);
        job.set_ExtDocType(docType);
        job.setFlags(flags);
        job.setStatusTime(statusTime);
        job.setOwner(uint32_t(SessionServer::kAnnaId));
        return store.writeRecord(jobs, 9, at, QByteArray(reinterpret_cast<const char*>(job.bytes()), int(TSendRec::kSize)));
    };
    const int32_t tv = writeJob(-1, 0x2, SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM, 0, 1000);
    // Not recordings, or not waiting ones: a mail job, a recording already sent, a calendar entry.
    writeJob(-1, 0x2, SR_KIND_EMAIL, 0, 0, 1000);
    writeJob(-1, 0x3, SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM, 0, 1000);
    writeJob(-1, 0x2, SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM, SR_FLAG_CALENDAR, 1000);
    ASSERT_GT(tv, 0);

    const auto reread = [&] {
        std::optional<bool> changed;
        f.grid->rereadJobs([&](bool c) { changed = c; });
        // The answer comes once new rows stand in the list.
        EXPECT_TRUE(waitFor([&] { return changed.has_value(); }, 10000));
        return changed.value_or(false);
    };
    const auto jobRows = [&] {
        std::vector<uint32_t> out;
        for (const MessageRowPtr& row : f.model().shownRows())
            if (row->descriptor() && row->descriptor()->saType == CArchiveDescriptor::kJobType)
                out.push_back(row->getPosition());
        return out;
    };

    // An ordinary folder has no recordings beside it.
    ASSERT_TRUE(f.open(GridDisplayType::Archive));
    EXPECT_FALSE(reread());
    EXPECT_TRUE(jobRows().empty());

    ASSERT_TRUE(f.open(GridDisplayType::SpecialLayout));
    const size_t folderRows = f.model().shownRows().size();
    EXPECT_TRUE(reread());
    EXPECT_EQ(jobRows(), std::vector<uint32_t>{uint32_t(tv)});
    EXPECT_EQ(f.model().shownRows().size(), folderRows + 1);
    // Nothing moved: nothing changes.
    EXPECT_FALSE(reread());
    EXPECT_EQ(jobRows(), std::vector<uint32_t>{uint32_t(tv)});
    // A job whose state changed is shown anew, once; one that has gone leaves the list.
    writeJob(tv, 0x2, SR_KIND_EXTENDED, SR_EXT_TV_PROGRAM, 0, 2000);
    EXPECT_TRUE(reread());
    EXPECT_EQ(jobRows(), std::vector<uint32_t>{uint32_t(tv)});
    ASSERT_TRUE(store.deleteRecord(jobs, 9, tv));
    EXPECT_TRUE(reread());
    EXPECT_TRUE(jobRows().empty());
    EXPECT_EQ(f.model().shownRows().size(), folderRows);
    EXPECT_EQ(f.model().allRows().size(), folderRows);
}
