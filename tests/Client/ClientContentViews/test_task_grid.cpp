// The task list: row texts made from the task's own record, and a folder on the development server
// read as far as the maximum of shown entries, its rows read in batches as they come into view.
#include "AccountFixture.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/TaskGrid.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace {

// Puts the start into the field behind setArchiveProtocolPrinter and the due time into the stop
// time. Both are stored unsigned, so a due value of -5 travels as 4294967291 and must come back as
// -5 when the row is filled.
TSendRec task(uint32_t status, uint32_t percent, int32_t start, int32_t due)
{
    TSendRec r;
    r.setKind(SR_KIND_EMAIL);
    TSRTaskRec t{};
    t.setStatus(status);
    t.setPercentCompleted(percent);
    r.setTask(t);
    r.setArchiveProtocolPrinter(uint32_t(start));
    r.setStopTime(uint32_t(due));
    return r;
}

// Expected texts are fetched by resource key, so the comparisons do not depend on the wording of
// the loaded language.
QString key(const char* k) { return StringCustom::newWithResourceKey(QString::fromLatin1(k)); }

}  // namespace

// Fills rows straight from records, without a grid or a server. In the numbers used below, field
// 19 is the start, 20 the due date, 21 the percentage and 22 the status.
TEST(TaskGrid, RowTextsComeFromTheTaskRecord)
{
    constexpr int32_t kDay = 1'760'000'000;
    const QString none = key("IDS_NONE_1");
    // Statuses outside 0 to 4 fall back to the "not started" text, as 5 and 15 show. The
    // percentage is not clamped, so 127 stays "127 %", and a due value of -5 counts as no date,
    // just like 0.
    const struct
    {
        uint32_t status, percent;
        int32_t start, due;
        QString statusText, percentText;
        bool startShown, dueShown;
    } rows[] = {
        {0, 0, 0, 0, key("IDS_NOTSTART"), "0 %", false, false},
        {1, 25, kDay, -5, key("IDS_INPROGRESS"), "25 %", true, false},
        {2, 100, 0, kDay, key("IDS_COMPLETED"), "100 %", false, true},
        {3, 50, kDay, kDay, key("IDS_WAITINGON"), "50 %", true, true},
        {4, 75, 0, 0, key("IDS_DEFERRED"), "75 %", false, false},
        {5, 0, 0, 0, key("IDS_NOTSTART"), "0 %", false, false},
        {15, 127, 0, 0, key("IDS_NOTSTART"), "127 %", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.status);
        const auto d = TaskGridRows::fromRecord(task(r.status, r.percent, r.start, r.due), RowFillContext{});
        EXPECT_EQ(d->getText(22), r.statusText);
        EXPECT_EQ(d->getText(21), r.percentText);
        // Compares two truth values, so it fails both when a missing date shows a date and when a
        // real date shows the "none" text.
        EXPECT_EQ(d->getText(19) == none, !r.startShown);
        EXPECT_EQ(d->getText(20) == none, !r.dueShown);
        // Catches an empty resource text: with one, an empty cell would equal the "none" text and
        // pass the two checks above.
        EXPECT_FALSE(d->getText(19).isEmpty());
        // The raw times are kept as they came, even a value such as -5 that the text shows as no
        // date.
        EXPECT_EQ(d->m_tStartTime, r.start);
        EXPECT_EQ(d->m_tStopTime, r.due);
        // Completion follows the status alone; the row with 127 percent and status 15 is not
        // completed.
        EXPECT_EQ(d->isCompletedTask(), r.status == 2);
    }
}

// The display info always carries the value 0x123456, but only type 1 makes it the text colour.
// With the other tested types the row keeps 0xFFFFFFFF, which stands for no colour of its own.
TEST(TaskGrid, OnlyATextColourGivesTheRowItsColour)
{
    for (uint32_t type : {0u, 1u, 2u, 15u}) {
        TSendRec r = task(0, 0, 0, 0);
        TSRDisplayInfo info{};
        info.setvalue(0x123456);
        info.settype(type);
        r.setDisplayInfo(info);
        EXPECT_EQ(TaskGridRows::fromRecord(r, RowFillContext{})->m_clrText, type == 1 ? 0x123456u : 0xFFFFFFFFu) << type;
    }
}

namespace {

// Members are destroyed in reverse order, so the tester goes before the grid whose model it
// watches, and the grid before the session it uses. The server's handler captures this object's
// address, so the fixture must not be copied or moved.
struct TaskFolder
{
    ProfileHome home;
    SessionServer s;
    QString folder;
    // Raised by the server's handler and read by the tests; atomic, so the handler may run on
    // another thread than the test.
    std::atomic<int> recordReads{0};
    std::unique_ptr<CTaskGrid> grid;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Stores the tasks and puts the counting handler in place before a grid exists, so no record
    // read of the list escapes the count. A maximum of 0 means that all entries are listed.
    TaskFolder(int count, uint32_t maximum)
    {
        // A constructor cannot use the fatal ASSERT macros, so a failure here is recorded and the
        // setup goes on.
        EXPECT_TRUE(s.logon());
        InitializeMessageGridHeaderInformations();
        folder = s.makeFolder(QStringLiteral("tasks"));
        std::vector<QByteArray> records;
        for (int i = 0; i < count; ++i) {
            // Task i gets status i % 5 and percentage i % 101, so its texts can be worked out
            // again from its position. For i = 101 that is status 1 and 0 %.
            TSendRec r = task(uint32_t(i % 5), uint32_t(i % 101), 0, 0);
            r.setStatusTime(1'760'000'000u + uint32_t(i));
            SetSRSubjectUnicode(&r, QStringLiteral("Task %1").arg(i + 1));
            records.emplace_back(reinterpret_cast<const char*>(r.bytes()), int(TSendRec::kSize));
        }
        EXPECT_GT(s.store().appendRecords(s.store().localPath(folder).value_or(QString()), 34, records), 0);
        DevServer& server = s.ts.server();
        // The present handler must be fetched before the new one is registered. Fetched afterwards
        // it would be the counting one, which would then call itself without end.
        const DevServer::Handler reads = server.handlerFor(op::ReadSysRecord);
        server.registerHandler(op::ReadSysRecord, [this, reads](DevSession& session, TRequestPacket& request) {
            ++recordReads;
            reads(session, request);
        });
        grid = std::make_unique<CTaskGrid>();
        grid->setSession(&s.account);
        MessageListSettings settings;
        settings.userId = s.account.getUserID();
        settings.allEntries = maximum == 0;
        settings.maximalDisplayEntries = maximum;
        grid->setSettings(settings);
        // In Fatal mode an inconsistent model signal or index aborts the test run at the moment it
        // occurs.
        tester = std::make_unique<QAbstractItemModelTester>(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Otherwise the tester would call fetchMore itself, and the read counts would no longer
        // show what the view alone asks for.
        tester->setUseFetchMore(false);
        // The fixed size keeps the number of visible rows well below 100, on which the test of
        // partly read lists relies.
        grid->resize(700, 420);
        grid->show();
    }
    CMessageGridModel& model() { return *grid->gridModel(); }
    // Starts opening the folder and waits until the row numbers are known and the visible rows are
    // read. Returns false if that takes longer than 10 seconds. Records must be stored before this
    // call to be part of the opened list.
    bool open()
    {
        CArchiveTreeCtrlData node;
        node.setArchivePath(folder);
        grid->setArchive(node, 0, GridDisplayType::Tasks);
        return waitFor([&] { return model().isOpened() && model().allNumbersKnown() && screenLoaded(); }, 10000);
    }
    // Tells whether every row inside the viewport has its record. Rows outside it are ignored, so
    // a true result says nothing about the whole list.
    bool screenLoaded()
    {
        const int first = grid->rowAt(0);
        // rowAt gives -1 when the rows end above the lower edge; the last row of the model is then
        // the limit. With 3 rows that is 2. With none it is -1, the loop does not run and the
        // empty list counts as loaded.
        int last = grid->rowAt(grid->viewport()->height() - 1);
        if (last < 0)
            last = model().rowCount() - 1;
        for (int i = std::max(first, 0); i <= last && i < model().rowCount(); ++i)
            if (!model().rowAt(i)->isLoaded())
                return false;
        return true;
    }
};

}  // namespace

TEST(TaskGrid, AMaximumOf100ListsTheFirst100TasksAndReadsOnlyTheRowsInView)
{
    TaskFolder f(250, 100);
    ASSERT_TRUE(f.open());
    ASSERT_EQ(f.model().rowCount(), 100);
    // The grid works on the very header set that MessageGridHeaderSet returns, not on a copy, so a
    // width changed there concerns the grid too.
    EXPECT_EQ(f.grid->columns().currentHeader(), MessageGridHeaderSet(HeaderIndex::Tasks));
    // Every row stands for its own record; the rows drawn are read, the others are not yet.
    std::set<uint32_t> positions;
    int loaded = 0;
    for (int i = 0; i < 100; ++i) {
        positions.insert(f.model().rowAt(i)->getPosition());
        loaded += f.model().rowAt(i)->isLoaded() ? 1 : 0;
    }
    // A set drops duplicates, so 100 entries prove that no record is listed twice.
    EXPECT_EQ(positions.size(), 100u);
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 100);
    EXPECT_LT(f.recordReads.load(), 100);
    const MessageRowPtr first = f.model().rowAt(0);
    // The row order is not assumed; the expected texts follow from the record's position.
    // Positions count from 1 while the fixture counts from 0, hence n - 1: position 100 is "Task
    // 100" with 99 % and status 4.
    const uint32_t n = first->getPosition();
    EXPECT_EQ(first->getText(1), QStringLiteral("Task %1").arg(n));
    EXPECT_EQ(first->getText(21), QStringLiteral("%1 %").arg((n - 1) % 101));
    EXPECT_EQ(first->getText(22), TaskGridRows::statusText((n - 1) % 5));

    // Scrolling to the end reads the rest, and nothing beyond the maximum.
    ASSERT_TRUE(waitFor(
        [&] {
            // Scrolling is repeated on each poll, so the view still reaches the end if its range
            // changes while rows are loaded.
            f.grid->scrollToBottom();
            return f.screenLoaded() && f.model().rowAt(99)->isLoaded();
        },
        10000));
    EXPECT_EQ(f.model().rowCount(), 100);
    // The counter is not reset after the first screen, so the limit covers the opening and the
    // scrolling together.
    EXPECT_LE(f.recordReads.load(), 100);
}

// A task that comes while the list is shown is read from its own record, as the other rows are.
TEST(TaskGrid, ANewTaskShowsItsOwnTexts)
{
    TaskFolder f(3, 0);
    ASSERT_TRUE(f.open());
    TSendRec r = task(1, 25, 0, 0);
    SetSRSubjectUnicode(&r, QStringLiteral("Arrived task"));
    // For a single record the returned number serves as its position, by which the grid is told of
    // it and later asked for it.
    const int32_t added = f.s.store().appendRecords(f.s.store().localPath(f.folder).value_or(QString()), 34,
                                                    {QByteArray(reinterpret_cast<const char*>(r.bytes()), int(TSendRec::kSize))});
    ASSERT_GT(added, 0);
    f.grid->addNewItemsWithPositions({uint32_t(added)});
    ASSERT_TRUE(waitFor([&] { return f.model().rowCount() == 4; }, 10000));
    // Nothing waits between this call and the check, so the row must already be loaded when it is
    // handed back.
    const MessageRowPtr row = f.grid->getItemWithPosition(uint32_t(added), 1);
    ASSERT_TRUE(row && row->isLoaded());
    EXPECT_EQ(row->getText(1), QStringLiteral("Arrived task"));
    EXPECT_EQ(row->getText(21), QStringLiteral("25 %"));
    EXPECT_EQ(row->getText(22), TaskGridRows::statusText(1));
}

TEST(TaskGrid, AnEmptyFolderOpensWithoutRows)
{
    TaskFolder f(0, 0);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.model().rowCount(), 0);
    // Opening an empty folder must not send even one record request.
    EXPECT_EQ(f.recordReads.load(), 0);
}

// The start and due columns show a whole date of any weekday in the list's font; a width the user
// gave a column stays.
TEST(TaskGrid, TheDateColumnsFitEveryWeekdaysDate)
{
    TaskFolder f(0, 0);
    std::vector<QByteArray> records;
    for (int day = 0; day < 7; ++day) {
        // 2028-08-21 to 27, Monday to Sunday.
        const auto at = int32_t(QDateTime(QDate(2028, 8, 21 + day), QTime(9, 0), Qt::UTC).toSecsSinceEpoch());
        TSendRec r = task(1, 50, at, at + 3600);
        records.emplace_back(reinterpret_cast<const char*>(r.bytes()), int(TSendRec::kSize));
    }
    ASSERT_GT(f.s.store().appendRecords(f.s.store().localPath(f.folder).value_or(QString()), 34, records), 0);
    ASSERT_TRUE(f.open());
    ASSERT_EQ(f.model().rowCount(), 7);
    // The texts have to be measured in the font the list uses, otherwise a fitting width would
    // prove nothing.
    const QFont font = FontCustom::getDefaultFont().value_or(f.grid->font());
    const QFontMetrics metrics(font);
    int checked = 0;
    for (size_t column = 0; column < f.model().columns().size(); ++column) {
        // Columns are recognised by their field number, since their place in the grid is a matter
        // of the header set.
        const int32_t field = f.model().columns()[column].subItem;
        if (field != 19 && field != 20)
            continue;
        // Six pixels of the section are not counted as room for text: a section of 120 leaves 114.
        const int room = f.grid->horizontalHeader()->sectionSize(int(column)) - 6;
        for (int row = 0; row < 7; ++row) {
            const QString text = f.model().rowAt(row)->getText(uint32_t(field));
            EXPECT_NE(text, key("IDS_NONE_1"));
            EXPECT_LE(metrics.horizontalAdvance(text), room) << field << " " << qPrintable(text);
            ++checked;
        }
    }
    // Two date columns times seven rows. Without this count the test would also pass if neither
    // column were found.
    EXPECT_EQ(checked, 14);
    // Their titles and the percent column's show whole in the header, also beside the sort indicator.
    QFont titleFont = f.grid->horizontalHeader()->font();
    // Rebuilds the title font from the header's own constants; bold titles need more width than
    // the plain header font would suggest.
    titleFont.setPointSize(CMessageGridHeaderView::kTitlePointSize);
    titleFont.setBold(true);
    int titles = 0;
    for (size_t column = 0; column < f.model().columns().size(); ++column) {
        const int32_t field = f.model().columns()[column].subItem;
        if (field != 19 && field != 20 && field != 21)
            continue;
        const QString title = f.model().headerData(int(column), Qt::Horizontal, Qt::DisplayRole).toString();
        const QRect bounds(0, 0, f.grid->horizontalHeader()->sectionSize(int(column)), CMessageGridHeaderView::kHeight);
        const QRect room = CMessageGridHeaderView::titleRectForBounds(
            bounds, CMessageGridHeaderView::imageRectForBounds(bounds, false), QFontMetrics(titleFont).height(), true);
        EXPECT_LE(QFontMetrics(titleFont).horizontalAdvance(title), room.width()) << qPrintable(title);
        ++titles;
    }
    EXPECT_EQ(titles, 3);

    CMessageGridHeaderInfo* columns = MessageGridHeaderSet(HeaderIndex::Tasks);
    // Plays the part of a user who narrows the start column. Constructing another grid must leave
    // this width alone, while the untouched due column keeps at least the width a date needs.
    columns->rowForSubItem(19)->width = 70;
    CTaskGrid another;
    EXPECT_EQ(columns->rowForSubItem(19)->width, 70);
    EXPECT_GE(columns->rowForSubItem(20)->width, TaskGridRows::dateColumnWidth(font));
}

// A task not completed whose due day lies before today is drawn in the warning colour; one due today,
// a completed one, one without a due date and one with a text colour of its own are not.
TEST(TaskGrid, OverdueTasksShowInTheWarningColour)
{
    // The zone must be set before the due times are computed, because a due day is a day in local
    // time.
    LocalZoneScope zone("CET");
    const QDate today(2026, 12, 13);
    // Pins the current day for the drawing code, so the expected colours do not depend on when the
    // test runs.
    DateFormatDetail::setToday(today);
    const auto at = [](const QDate& day, int hour) {
        return int32_t(DateCustom::qorvelTime(QDateTime(day, QTime(hour, 0))));
    };
    // Days are compared, not hours: 23:00 yesterday is overdue, while 0:00 today is not, although
    // only one hour lies between them.
    const struct
    {
        const char* subject;
        uint32_t status;
        int32_t due;
        bool ownColour, overdue;
    } rows[] = {
        {"Due three days ago", 1, at(today.addDays(-3), 10), false, true},
        {"Due yesterday evening", 0, at(today.addDays(-1), 23), false, true},
        {"Due today", 1, at(today, 0), false, false},
        {"Completed late", 2, at(today.addDays(-3), 10), false, false},
        {"No due date", 0, 0, false, false},
        {"Coloured by its owner", 1, at(today.addDays(-3), 10), true, false},
    };
    TaskFolder f(0, 0);
    std::vector<QByteArray> records;
    for (const auto& r : rows) {
        TSendRec t = task(r.status, 30, 0, r.due);
        SetSRSubjectUnicode(&t, QString::fromLatin1(r.subject));
        if (r.ownColour) {
            TSRDisplayInfo info{};
            // This colour has to differ from the warning colour, or the pixel count below could
            // not tell the two apart.
            info.setvalue(0x0000FF);
            info.settype(1);
            t.setDisplayInfo(info);
        }
        records.emplace_back(reinterpret_cast<const char*>(t.bytes()), int(TSendRec::kSize));
    }
    ASSERT_GT(f.s.store().appendRecords(f.s.store().localPath(f.folder).value_or(QString()), 34, records), 0);
    ASSERT_TRUE(f.open());
    ASSERT_EQ(f.model().rowCount(), int(std::size(rows)));
    // One picture of the viewport serves for all rows. visualRect also gives viewport coordinates,
    // so its rectangles can be used on the picture directly.
    const QImage shot = f.grid->viewport()->grab().toImage();
    const QColor warning = ColorCustom::overdueTask();
    for (int i = 0; i < f.model().rowCount(); ++i) {
        const MessageRowPtr row = f.model().rowAt(i);
        // The list may order the tasks differently from the table, so each row is matched by its
        // subject.
        const auto* r = std::find_if(std::begin(rows), std::end(rows),
                                     [&](const auto& c) { return row->getText(1) == QString::fromLatin1(c.subject); });
        ASSERT_NE(r, std::end(rows)) << qPrintable(row->getText(1));
        SCOPED_TRACE(r->subject);
        // isOverdueTask looks at the task, not at its colour, so a row with a text colour of its
        // own is excluded here separately.
        EXPECT_EQ(row->data()->isOverdueTask(today) && !r->ownColour, r->overdue);
        // The row's texts are drawn in the warning colour exactly when it is overdue.
        const QRect band = f.grid->visualRect(f.model().index(i, 0)).united(
            f.grid->visualRect(f.model().index(i, f.model().columnCount() - 1)));
        // Counts pixels of exactly the warning colour. Blended edges of the letters do not match,
        // so one full hit is enough and no fixed number is expected.
        int warned = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                warned += shot.pixelColor(x, y) == warning;
        EXPECT_EQ(warned > 0, r->overdue) << warned;
    }
    DateFormatDetail::setToday(QDate());
}
