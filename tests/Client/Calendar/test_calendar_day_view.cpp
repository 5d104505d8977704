// The day view's selection of time ranges by keyboard and mouse, its selected range and what a
// double click asks of the pane.
#include "Calendar/CalendarDayFixture.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace calendar_records;

namespace {

// A day view of 2010-02-01 with the fixture's entries, 400 by 600 pixels.
struct DayViewUnderTest
{
    LaidOutCalendarDay day;
    CalendarViewDay view;

    explicit DayViewUnderTest(std::initializer_list<std::pair<int64_t, int64_t>> times = {}) : day(times)
    {
        view.resize(400, 600);
        view.setEntries(&day.list);
        view.setDate(QDate(2010, 2, 1));
        view.refresh(false);
        view.show();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(view.grid(), Qt::Key(key), modifiers);
    }
    QPoint slotPoint(int32_t slot, int x = 200) const
    {
        return QPoint(x, slot * view.rowHeight() + view.rowHeight() / 2);
    }
    std::pair<int32_t, int32_t> selection() const { return {view.selectedSlot(), view.lastSelectedSlot()}; }
};

int32_t dayServer()
{
    return int32_t(int64_t(DateCustom::qorvelTime(QDate(2010, 2, 1).startOfDay())));
}

struct HourSlotsTest : ::testing::Test
{
    int32_t oldMaxItems = CCalendarViewDayLayout::maxItems();
    HourSlotsTest() { CCalendarViewDayLayout::setMaxItems(24); }
    ~HourSlotsTest() override { CCalendarViewDayLayout::setMaxItems(oldMaxItems); }
};

TEST_F(HourSlotsTest, KeysMoveAndExtendTheSelection)
{
    DayViewUnderTest t;
    int32_t start = 0, stop = 0;
    // Nothing selected: the working time's first slot is the range.
    t.view.getSelectedRange(start, stop);
    EXPECT_EQ(start, dayServer() + 8 * 3600);
    EXPECT_EQ(stop, dayServer() + 9 * 3600);

    const struct
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::pair<int32_t, int32_t> selected;
        bool top;
    } steps[] = {
        {"up with nothing selected", Qt::Key_Up, {}, {-1, -1}, false},
        {"down selects slot 0", Qt::Key_Down, {}, {0, 0}, false},
        {"up from slot 0 selects the all-day area", Qt::Key_Up, {}, {-1, -1}, true},
        {"down from there selects slot 0", Qt::Key_Down, {}, {0, 0}, false},
        {"end", Qt::Key_End, {}, {23, 23}, false},
        {"home", Qt::Key_Home, {}, {0, 0}, false},
        {"down", Qt::Key_Down, {}, {1, 1}, false},
        {"shift down extends the last slot", Qt::Key_Down, Qt::ShiftModifier, {1, 2}, false},
        {"shift down again", Qt::Key_Down, Qt::ShiftModifier, {1, 3}, false},
        {"shift up extends the first slot", Qt::Key_Up, Qt::ShiftModifier, {0, 3}, false},
        {"down without shift collapses", Qt::Key_Down, {}, {1, 1}, false},
        {"shift end", Qt::Key_End, Qt::ShiftModifier, {1, 23}, false},
    };
    for (const auto& s : steps) {
        t.key(s.key, s.modifiers);
        EXPECT_EQ(t.selection(), s.selected) << s.name;
        EXPECT_EQ(t.view.isTopSelected(), s.top) << s.name;
    }
    t.view.getSelectedRange(start, stop);
    EXPECT_EQ(start, dayServer() + 1 * 3600);
    EXPECT_EQ(stop, dayServer() + 24 * 3600);

    t.key(Qt::Key_Home);
    t.key(Qt::Key_Up);
    t.view.getSelectedRange(start, stop);  // the all-day area: the whole day
    EXPECT_EQ(start, dayServer());
    EXPECT_EQ(stop, dayServer() + 86399);
}

TEST(CalendarDayView, FiveMinuteSlotsReachTheLastSlot)
{
    const int32_t old = CCalendarViewDayLayout::maxItems();
    CCalendarViewDayLayout::setMaxItems(288);
    {
        DayViewUnderTest t;
        t.key(Qt::Key_Down);
        t.key(Qt::Key_End);
        EXPECT_EQ(t.selection(), std::make_pair(287, 287));
        t.key(Qt::Key_Home);
        EXPECT_EQ(t.selection(), std::make_pair(0, 0));
    }
    CCalendarViewDayLayout::setMaxItems(old);
}

TEST_F(HalfHourSlotsTest, MouseSelectsSlotsEntriesAndRanges)
{
    DayViewUnderTest t({{at(9), at(10)}});
    QSignalSpy selected(&t.view, &CalendarViewDay::selectionChanged);
    QSignalSpy execute(&t.view, &CalendarViewDay::executeRequested);
    QWidget* grid = t.view.grid();

    // A free slot: selected, no entry.
    QTest::mouseClick(grid, Qt::LeftButton, {}, t.slotPoint(20));
    EXPECT_EQ(t.selection(), std::make_pair(20, 20));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), -1);

    // A drag from slot 22 down to 25 and back up to 21 moves only the end on the pointer's side.
    QTest::mousePress(grid, Qt::LeftButton, {}, t.slotPoint(22));
    QMouseEvent down(QEvent::MouseMove, t.slotPoint(25), grid->mapToGlobal(t.slotPoint(25)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid, &down);
    EXPECT_EQ(t.selection(), std::make_pair(22, 25));
    QMouseEvent up(QEvent::MouseMove, t.slotPoint(21), grid->mapToGlobal(t.slotPoint(21)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid, &up);
    EXPECT_EQ(t.selection(), std::make_pair(21, 25));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, t.slotPoint(21));
    int32_t start = 0, stop = 0;
    t.view.getSelectedRange(start, stop);
    EXPECT_EQ(start, dayServer() + 21 * 1800);
    EXPECT_EQ(stop, dayServer() + 26 * 1800);

    // The entry at 09:00: selected with its number.
    selected.clear();
    QTest::mouseClick(grid, Qt::LeftButton, {}, t.slotPoint(18));
    EXPECT_EQ(t.view.currentEntry(), t.day.entries[0].get());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.takeFirst().at(0).toInt(), t.day.entries[0]->getEntryNumber());
    EXPECT_TRUE(t.day.entries[0]->getFlags() & CALENTRY_SELECTED);

    // Double clicks: on the entry it is opened, on a free slot a new one asked for, in the time bar
    // only the slot selected.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, t.slotPoint(18));
    QTest::mouseDClick(grid, Qt::LeftButton, {}, t.slotPoint(30));
    QTest::mouseDClick(grid, Qt::LeftButton, {}, t.slotPoint(33, 5));
    ASSERT_EQ(execute.size(), 2);
    EXPECT_EQ(execute.at(0).at(0).value<CCalendarEntryDay*>(), t.day.entries[0].get());
    EXPECT_EQ(execute.at(1).at(0).value<CCalendarEntryDay*>(), nullptr);
    EXPECT_EQ(t.selection(), std::make_pair(33, 33));

    // A right click on the selected entry keeps a wider selection; on another slot it selects it.
    QSignalSpy menu(&t.view, &CalendarViewDay::contextMenuRequested);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::mouseClick(grid, Qt::RightButton, {}, t.slotPoint(34));
    EXPECT_EQ(t.selection(), std::make_pair(33, 34));
    QTest::mouseClick(grid, Qt::RightButton, {}, t.slotPoint(40));
    EXPECT_EQ(t.selection(), std::make_pair(40, 40));
    ASSERT_EQ(menu.size(), 2);
}

TEST_F(HalfHourSlotsTest, ArrowsFromASelectedEntryStartAtItsEdges)
{
    DayViewUnderTest t({{at(9), at(11)}});
    t.view.onSelectItem(0);
    t.key(Qt::Key_Down);  // from its last slot (21) on
    EXPECT_EQ(t.selection(), std::make_pair(22, 22));
    t.view.onSelectItem(0);
    t.key(Qt::Key_Up);  // from its first slot (18) on
    EXPECT_EQ(t.selection(), std::make_pair(17, 17));
}

}  // namespace
