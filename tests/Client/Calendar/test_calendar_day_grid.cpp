/*
 * Checks how a laid-out day turns into pixel rectangles and how a point turns back into a row, a
 * column and an entry, without a widget. The slots of a LaidOutCalendarDay and one set of metrics
 * go into both the box function and the hit test, and the two must agree on each pixel tried. The
 * last test covers the kind of each grid line, which depends on the number of slots set beforehand
 * on CCalendarViewDayLayout.
 */
#include "Calendar/CalendarDayFixture.h"
#include "Client/Calendar/CalendarViewDayGrid.h"
#include "Client/Calendar/CalendarViewDayLayout.h"

#include <gtest/gtest.h>

using namespace calendar_records;

namespace {

TEST_F(HalfHourSlotsTest, ThreeColumnsIn303Pixels)
{
    LaidOutCalendarDay day({{at(9), at(10)}, {at(9), at(9, 30)}, {at(9), at(9, 30)}, {at(9, 30), at(10)}});
    // Of 343 pixels the time bar takes 40 and 3 stay free at the right, which leaves 300, or 100 a
    // column. Columns after the first give up 3 pixels at their left: the second starts at 140 + 3
    // and is 97 wide.
    const CalendarDayGridMetrics m{20, 40, 40 + 303, 1};
    const auto boxes = CalendarDayGridBoxes(day.slots, m);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].frame, QRect(40, 18 * 20, 100, 40));  // column 0: no gap, both rows
    EXPECT_EQ(boxes[1].frame, QRect(143, 18 * 20, 97, 20));
    EXPECT_EQ(boxes[2].frame, QRect(243, 18 * 20, 97, 20));
    EXPECT_EQ(boxes[3].frame, QRect(143, 19 * 20, 197, 20));  // widened over two columns
    EXPECT_EQ(boxes[3].entry, day.entries[3].get());
    EXPECT_EQ(boxes[3].slot, 19);

    // Rounded up, the last column would reach past the margin: it is cut three pixels short.
    const auto wider = CalendarDayGridBoxes(day.slots, CalendarDayGridMetrics{20, 40, 40 + 305, 1});
    // Here 302 pixels are shared out. The third column starts at two thirds, 201.33, taken as 202,
    // and with a width of 97 it ends at 342.
    EXPECT_EQ(wider[2].frame, QRect(40 + 202 + 3, 18 * 20, 97, 20));
    EXPECT_EQ(wider[2].frame.x() + wider[2].frame.width(), 40 + 305 - 3);
}

TEST_F(HalfHourSlotsTest, ClicksLandOnTheEntryDrawnThere)
{
    LaidOutCalendarDay day({{at(9), at(10)}, {at(9), at(9, 30)}, {at(9), at(9, 30)}, {at(9, 30), at(10)}, {at(14), at(15)}});
    // With three columns 345 and 500 leave a fraction of a pixel per column, where drawing and hit
    // test could round differently.
    for (int32_t width : {343, 345, 346, 500}) {
        const CalendarDayGridMetrics m{20, 40, width, 1};
        const auto boxes = CalendarDayGridBoxes(day.slots, m);
        int checked = 0;
        for (const CalendarDayGridBox& box : boxes) {
            for (int y = box.frame.top(); y <= box.frame.bottom(); y += 3) {
                // Each x is tried, because the column edges are where a mismatch would show; down
                // the box every third pixel is enough.
                for (int x = box.frame.left(); x <= box.frame.right(); ++x) {
                    const CalendarDayGridHit hit = CalendarDayGridHitTest({&day.slots}, m, QPoint(x, y));
                    ASSERT_EQ(hit.entry, box.entry) << "width " << width << " at " << x << "," << y;
                    ASSERT_EQ(hit.row, y / 20);
                    ++checked;
                }
            }
        }
        // Guards against a pass in which there were no boxes to check.
        EXPECT_GT(checked, 1000);
    }
}

TEST_F(HalfHourSlotsTest, TimeBarFreeColumnsAndOutside)
{
    // The second entry shares slot 19 with the first, which gives slot 18 a second column with
    // nothing in it.
    LaidOutCalendarDay day({{at(9), at(10)}, {at(9, 30), at(10)}});
    const CalendarDayGridMetrics m{20, 40, 340, 1};
    CalendarDayGridHit hit = CalendarDayGridHitTest({&day.slots}, m, QPoint(10, 18 * 20 + 5));
    EXPECT_TRUE(hit.timeBar);
    EXPECT_EQ(hit.row, 18);
    EXPECT_EQ(hit.entry, nullptr);
    // Slot 18 has two columns; the right one is free there.
    hit = CalendarDayGridHitTest({&day.slots}, m, QPoint(300, 18 * 20 + 5));
    EXPECT_EQ(hit.row, 18);
    EXPECT_EQ(hit.column, 1);
    EXPECT_EQ(hit.entry, nullptr);
    hit = CalendarDayGridHitTest({&day.slots}, m, QPoint(60, 18 * 20 + 5));
    EXPECT_EQ(hit.entry, day.entries[0].get());
    // A slot without entries.
    hit = CalendarDayGridHitTest({&day.slots}, m, QPoint(200, 5 * 20));
    EXPECT_EQ(hit.row, 5);
    // A column of -1 tells a slot without entries from a free column beside an entry, where the
    // entry is null too.
    EXPECT_EQ(hit.column, -1);
    EXPECT_EQ(hit.entry, nullptr);
    // Below the last row, or before the first day is shown.
    EXPECT_EQ(CalendarDayGridHitTest({&day.slots}, m, QPoint(200, 48 * 20)).row, -1);
    // With no day passed in there is no row to hit, though the point lies within the grid's area.
    EXPECT_EQ(CalendarDayGridHitTest({}, m, QPoint(200, 100)).row, -1);
}

TEST_F(HalfHourSlotsTest, SlotLines)
{
    struct Case {
        int32_t maxItems, v;
        bool hour, work;
    };
    // 08:00-18:00: at 30 minutes slots 16 to 35 are working time.
    for (const Case& c : {Case{48, 16, true, false}, Case{48, 17, false, true}, Case{48, 36, true, true},
                          Case{48, 37, false, false}, Case{48, 0, true, false}, Case{48, 48, true, false},
                          Case{24, 8, true, false}, Case{24, 9, true, true}, Case{24, 13, true, true},
                          Case{288, 97, false, true}, Case{288, 96, true, false}, Case{288, 216, true, true}}) {
        CCalendarViewDayLayout::setMaxItems(c.maxItems);
        const CalendarDayGridLine line = CalendarDayGridLineAt(c.v, 16, 36);
        EXPECT_EQ(line.hour, c.hour) << c.maxItems << "/" << c.v;
        EXPECT_EQ(line.work, c.work) << c.maxItems << "/" << c.v;
    }
}

}  // namespace
