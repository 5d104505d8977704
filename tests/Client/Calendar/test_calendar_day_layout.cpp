/*
 * Checks how calendar entries get their time slots, their order and their columns in the day view,
 * and how they are drawn. An entry first gets its slot and slot count from calcLayout, then goes
 * into a sorted list, and initSlots spreads that list over the cells of the day. The number of
 * slots per day is static state of CCalendarViewDayLayout, so it has to be set before entries are
 * laid out and stay the same until the slots are read.
 */
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayLayout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace calendar_records;

namespace {

// Pins the granularity for one test and puts it back.
struct Granularity {
    // The number of slots is shared by the whole process, so the old value is read before the new
    // one is set.
    explicit Granularity(int32_t slots) : m_old(CCalendarViewDayLayout::maxItems())
    {
        CCalendarViewDayLayout::setMaxItems(slots);
    }
    // Runs as well when a failed ASSERT leaves the test early, so the tests after it don't inherit
    // the changed value.
    ~Granularity() { CCalendarViewDayLayout::setMaxItems(m_old); }
    int32_t m_old;
};

std::shared_ptr<CCalendarEntryDay> entry(int64_t start, int64_t stop, uint32_t recno, bool allDay = false)
{
    // The entry has no slot yet; calcLayout has to run on it before its slot is read.
    return std::make_shared<CCalendarEntryDay>(appointment(start, stop, recno, allDay), 0);
}

TEST(CalendarEntryDay, SlotTable)
{
    struct Case {
        const char* name;
        int64_t start, stop;
        bool allDay;
        int32_t minutes, slot, count;
    };
    // The slot is the start rounded down: 09:10 is minute 550, and 550 / 30 gives 18. Time outside
    // the day is cut off, so 22:00 to 01:00 keeps the two slots after midnight. An entry never has
    // fewer than one slot, even with zero length, and an all-day entry counts as slot 0 with one
    // slot.
    const Case cases[] = {
        {"09:00-10:00", at(9), at(10), false, 30, 18, 2},
        {"09:10-09:20 takes one slot", at(9, 10), at(9, 20), false, 30, 18, 1},
        {"from 22:00 of the day before", at(-2), at(1), false, 30, 0, 2},
        {"23:00 to 02:00 of the next day", at(23), at(26), false, 30, 46, 2},
        {"ending at the next midnight", at(20), at(24), false, 30, 40, 8},
        {"all-day", at(10), at(34), true, 30, 0, 1},
        {"zero length", at(9), at(9), false, 30, 18, 1},
        {"08:00-18:00 in hours", at(8), at(18), false, 60, 8, 10},
        {"08:00-18:00 in 5 minutes", at(8), at(18), false, 5, 96, 120},
    };
    for (const Case& c : cases) {
        CCalendarEntryDay e(appointment(c.start, c.stop, 1, c.allDay), 0);
        e.calcLayout(int32_t(c.start), int32_t(c.stop), kDay, c.minutes);
        EXPECT_EQ(e.getSlot(), c.slot) << c.name;
        EXPECT_EQ(e.getSlotCount(), c.count) << c.name;
        // The true start is kept even where the slot was cut to the day, as for the entry that
        // begins the evening before.
        EXPECT_EQ(e.sendTime(), int32_t(c.start)) << c.name;

        // A fresh entry, so that the slots found by calcLayout above can't hide a fault in the
        // variant that takes dates.
        CCalendarEntryDay d(appointment(c.start, c.stop, 1, c.allDay), 0);
        d.calcLayoutDate(QDateTime::fromSecsSinceEpoch(c.start, Qt::UTC), QDateTime::fromSecsSinceEpoch(c.stop, Qt::UTC),
                         QDateTime::fromSecsSinceEpoch(kDay, Qt::UTC), c.minutes);
        EXPECT_EQ(d.getSlot(), c.slot) << c.name << " (dates)";
        EXPECT_EQ(d.getSlotCount(), c.count) << c.name << " (dates)";
    }
}

TEST(CalendarEntryDay, OrderBySlotThenAscendingRecord)
{
    auto laid = [](int64_t start, int64_t stop, uint32_t recno) {
        auto e = entry(start, stop, recno);
        e->calcLayout(int32_t(start), int32_t(stop), kDay, 30);
        return e;
    };
    // Both are in slot 18, so the record number decides and the different lengths don't count.
    EXPECT_LT(laid(at(9), at(10), 3)->compare(*laid(at(9), at(9, 30), 7)), 0);
    // 09:10 falls into slot 18 like 09:00, so the earlier start does not win: record 7 comes after
    // record 3.
    EXPECT_GT(laid(at(9), at(10), 7)->compare(*laid(at(9, 10), at(9, 20), 3)), 0);
    // 08:50 is in slot 17, and an earlier slot beats the lower record number.
    EXPECT_LT(laid(at(8, 50), at(10), 9)->compare(*laid(at(9), at(9, 20), 3)), 0);
    // Without a layout the time of day decides; an overnight entry counts as midnight.
    EXPECT_LT(entry(at(23), at(25), 9)->compare(*entry(at(1), at(2), 3)), 0);
    // With no layout 09:10 stays later than 09:00, although its record number is lower.
    EXPECT_GT(entry(at(9, 10), at(10), 1)->compare(*entry(at(9), at(10), 2)), 0);
}

TEST(CalendarEntryDay, LeftBarColour)
{
    // Any index other than 3 gives a different colour, so a lookup with the wrong index is
    // noticed.
    const auto lookup = [](int32_t index) { return index == 3 ? 0x00FF00u : 0x123456u; };
    CCalendarEntryDay own(appointment(at(9), at(10), 1), 0, 3);
    CCalendarEntryDay ownAllDay(appointment(at(9), at(10), 1, true), 0, 3);
    CCalendarEntryDay shared(appointment(at(9), at(10), 1), 2, 3);
    CCalendarEntryDay sharedNoColour(appointment(at(9), at(10), 1), 2, 0);
    EXPECT_EQ(own.getLeftColor(lookup), kTimedBarColour);
    EXPECT_EQ(ownAllDay.getLeftColor(lookup), kAllDayBarColour);
    EXPECT_EQ(shared.getLeftColor(lookup), 0x00FF00u);
    // Colour index 0 on a shared entry falls back to the fixed colour for timed entries; the
    // lookup's answer for 0 is not used.
    EXPECT_EQ(sharedNoColour.getLeftColor(lookup), kTimedBarColour);

    // Drawn: the bar left of the box has the colour, inside a black outline.
    struct Case {
        CCalendarEntryDay* entry;
        QColor bar;
    };
    for (const Case& c : {Case{&own, QColor(0xFB, 0x68, 0x69)}, Case{&ownAllDay, QColor(0x40, 0x40, 0xDF)},
                          Case{&shared, QColor(0, 0xFF, 0)}}) {
        QImage image(120, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            c.entry->drawItem(painter, QRectF(10, 5, 100, 30), {{}, lookup, false});
        }
        // The box starts at x = 10, so the samples cross its left edge: outline at 10, bar at 12,
        // grey at 14, and at 5 the untouched background.
        EXPECT_EQ(image.pixelColor(10, 20), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(12, 20), c.bar);
        EXPECT_EQ(image.pixelColor(14, 20), QColor(128, 128, 128));
        EXPECT_EQ(image.pixelColor(5, 20), QColor(Qt::white));
    }
    // A selected entry fills with the selection colour.
    own.setFlag(CALENTRY_SELECTED);
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        own.drawItem(painter, QRectF(10, 5, 100, 30), {{}, lookup, false});
    }
    // This point is far to the right of the bar, so it shows the fill and not the bar's colour.
    EXPECT_EQ(image.pixelColor(100, 30), QColor(215, 220, 234));
}

// A box as the day view gives it (one slot, an all-day row, three slots, slivers) shows its title
// inside its border only: nothing drawn leaves the box, and a box wide enough shows text.
TEST(CalendarEntryDay, TitleStaysInsideItsBox)
{
    // Row height and font come from the view itself, so the boxes have the size they get there.
    const CalendarViewDay view;
    const int cy = view.rowHeight();
    struct Case {
        const char* name;
        bool allDay;
        QRect frame;
        bool text;
    };
    const Case cases[] = {
        {"one slot", false, QRect(10, 10, 300, cy), true},
        {"all-day row", true, QRect(10, 10, 300, cy - 2), true},
        {"three slots, wrapped", false, QRect(10, 10, 120, 3 * cy), true},
        {"sliver", false, QRect(10, 10, 14, cy), false},
        // A day of many entries at once gives boxes narrower than the bar: it stays inside them too.
        {"narrower than the bar", false, QRect(10, 10, 4, 2 * cy), false},
        {"as wide as the bar", false, QRect(10, 10, 5, 2 * cy), false},
    };
    for (const Case& c : cases) {
        TSendRec r = appointment(at(9), at(10), 1, c.allDay);
        SetSRSubjectUnicode(&r, QStringLiteral("Call with the printer supplier about the toner for the third floor"));
        CCalendarEntryDay e(r, 0);
        // The image reaches about 20 pixels past the box to the right and below, so anything drawn
        // too far lands on it and is counted.
        QImage image(c.frame.right() + 20, c.frame.bottom() + 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(view.font());
            e.drawItem(painter, c.frame, {});
        }
        int outside = 0, inked = 0, lowest = 0;
        // The part of the box where only the title puts dark pixels, without outline and bar. For
        // a box 4 or 5 pixels wide the width turns negative; the rectangle is then invalid and no
        // pixel counts as text.
        const QRect text(c.frame.x() + 7, c.frame.y() + 1, c.frame.width() - 9, c.frame.height() - 2);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (!c.frame.contains(x, y))
                    outside += p != QColor(Qt::white);
                else if (text.isValid() && text.contains(x, y) && p.lightness() < 128) {
                    ++inked;
                    lowest = std::max(lowest, y);
                }
            }
        EXPECT_EQ(outside, 0) << c.name;
        EXPECT_EQ(inked > 0, c.text) << c.name;
        // Only the box of three slots is higher than two rows. Dark pixels more than one row below
        // its top prove a second line of text.
        if (c.frame.height() > 2 * cy) {
            EXPECT_GT(lowest, c.frame.y() + cy) << c.name << ": the title wraps onto further lines";
        }
    }
}

// The column of every slot an entry covers, in list order of the entries.
struct Laid {
    // The list sorts its entries, so byName keeps them in the order they were added and the tests
    // can refer to them by that position.
    CSortedCalendarEntries list;
    CCalendarDaySlots slots;
    std::vector<std::shared_ptr<CCalendarEntryDay>> byName;

    void add(int64_t start, int64_t stop, uint32_t recno, bool allDay = false)
    {
        auto e = entry(start, stop, recno, allDay);
        // The slot length is read here, so a test has to create its Granularity before the first
        // add.
        e->calcLayout(int32_t(start), int32_t(stop), kDay, CCalendarViewDayLayout::minutesPerSlot());
        byName.push_back(e);
        list.addObject(e);
    }
    // Call it after the last add; the slots show only what the list held at that moment.
    void lay() { CCalendarViewDayLayout::initSlots(list, slots, kDay); }
    int32_t columns(int32_t slot) const
    {
        // A slot without entries may have no cell at all, which counts as zero columns.
        const CCalendarEntries* cell = slots.objectAtIndex(slot);
        return cell ? cell->count() : 0;
    }
    // Needs a slot that has a cell, since the cell is not checked for null. The result is null
    // where the column is free.
    const CCalendarEntryDay* at(int32_t slot, int32_t column) const { return slots.objectAtIndex(slot)->objectAtIndex(column); }
};

TEST(CalendarDayLayout, HalfWidthBothRows)
{
    Granularity g(48);
    Laid d;
    d.add(at(9), at(10), 1);
    d.add(at(9, 30), at(10), 2);
    d.lay();
    EXPECT_EQ(d.byName[0]->getIndex(), 0);
    EXPECT_EQ(d.byName[1]->getIndex(), 1);
    EXPECT_EQ(d.columns(18), 2);  // widened backwards
    EXPECT_EQ(d.columns(19), 2);
    EXPECT_EQ(d.at(18, 0), d.byName[0].get());
    EXPECT_EQ(d.at(19, 0), d.byName[0].get());
    // The second column exists in slot 18 but stays free, because the other entry starts only at
    // 09:30.
    EXPECT_EQ(d.at(18, 1), nullptr);
    EXPECT_EQ(d.at(19, 1), d.byName[1].get());
    // A span counts the columns beyond the entry's own, so 0 is the normal width.
    EXPECT_EQ(d.byName[1]->getRowSpan(), 0);
}

TEST(CalendarDayLayout, FreedColumnIsTakenAgain)
{
    Granularity g(48);
    Laid d;
    d.add(at(9), at(9, 30), 1);
    d.add(at(9), at(10), 2);
    d.add(at(9, 30), at(10), 3);
    d.lay();
    EXPECT_EQ(d.byName[0]->getIndex(), 0);
    EXPECT_EQ(d.byName[1]->getIndex(), 1);
    // The first entry ends at 09:30 and frees column 0 in slot 19. The third takes that column and
    // not a new one, so two columns are enough.
    EXPECT_EQ(d.byName[2]->getIndex(), 0);
    EXPECT_EQ(d.at(19, 0), d.byName[2].get());
    EXPECT_EQ(d.at(19, 1), d.byName[1].get());
}

TEST(CalendarDayLayout, WideningToThreeColumns)
{
    Granularity g(48);
    Laid d;
    d.add(at(9), at(10), 1);
    d.add(at(9), at(9, 30), 2);
    d.add(at(9), at(9, 30), 3);
    d.add(at(9, 30), at(10), 4);
    d.lay();
    EXPECT_EQ(d.columns(18), 3);
    // The first entry covers both slots, which ties their widths together: slot 19 gets three
    // columns though only two entries are in it.
    EXPECT_EQ(d.columns(19), 3);
    EXPECT_EQ(d.byName[3]->getIndex(), 1);
    // Column 2 is free in slot 19, so the entry in column 1 reaches one column further. Both cells
    // then hold the same entry, as the next check shows.
    EXPECT_EQ(d.byName[3]->getRowSpan(), 1);
    EXPECT_EQ(d.at(19, 2), d.byName[3].get());
    // Column 0 is never widened; full neighbours leave the others alone.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.byName[size_t(i)]->getRowSpan(), 0) << i;
}

TEST(CalendarDayLayout, OvernightEntryIsCutAtMidnight)
{
    Granularity g(48);
    Laid d;
    d.add(at(22), at(26), 1);
    d.lay();
    for (int32_t slot = 0; slot < 48; ++slot)
        EXPECT_EQ(d.columns(slot), slot >= 44 ? 1 : 0) << slot;
    // 48 slots for the time of day plus one, index 48, which holds the all-day entries.
    EXPECT_EQ(d.slots.count(), 49);
    EXPECT_EQ(d.slots.getFirstLastSlot(48), 44);
}

TEST(CalendarDayLayout, AllDayEntriesAndTheirArea)
{
    Granularity g(48);
    const int32_t cy = 18;
    Laid none;
    none.lay();
    // One row is kept even without all-day entries: 18 / 3 + 18 + 2 = 26 pixels.
    EXPECT_EQ(CCalendarViewDayLayout::calcTopArea(600, cy, {&none.slots}), cy / 3 + cy + 2);

    Laid three;
    three.add(at(0), at(24), 5, true);
    three.add(at(0), at(48), 6, true);
    three.add(at(0), at(24), 7, true);
    three.add(at(9), at(10), 8);
    three.lay();
    EXPECT_EQ(three.slots.getAllDayEvents(), 3);
    EXPECT_EQ(three.columns(48), 3);
    // All-day entries report slot 0 from calcLayout but go into the extra cell, so the midnight
    // slot stays empty.
    EXPECT_EQ(three.columns(0), 0);
    EXPECT_EQ(three.columns(18), 1);
    // The day with the most all-day entries sets the height for the days shown together: 6 + 3 *
    // 18 + 2 = 62.
    EXPECT_EQ(CCalendarViewDayLayout::calcTopArea(600, cy, {&none.slots, &three.slots}), cy / 3 + 3 * cy + 2);
    // A low view: never more than the height less two rows.
    EXPECT_EQ(CCalendarViewDayLayout::calcTopArea(80.7, cy, {&three.slots}), int32_t(80.7 - 2 * cy));
    EXPECT_EQ(CCalendarViewDayLayout::calcTopArea(600, cy, {}), cy / 3 + cy + 2);
}

TEST(CalendarDayLayout, ScrollMarks)
{
    Granularity g(48);
    Laid d;
    d.add(at(7), at(9), 1);
    d.add(at(19), at(21), 2);
    d.lay();
    const std::vector<const CCalendarDaySlots*> days{&d.slots};
    // The start slot decides. 07:00 is slot 14, so a view that begins at 15 gets a mark, even
    // though the entry runs on to 09:00 and is still partly in view.
    EXPECT_FALSE(CCalendarViewDayLayout::itemsBeforeFirstVisible(days, 14));
    EXPECT_TRUE(CCalendarViewDayLayout::itemsBeforeFirstVisible(days, 15));
    // 19:00 is slot 38. An entry that starts exactly at the given slot counts as beyond the view;
    // with 39 it no longer does.
    EXPECT_TRUE(CCalendarViewDayLayout::itemsBeyondLastVisible(days, 38));
    EXPECT_FALSE(CCalendarViewDayLayout::itemsBeyondLastVisible(days, 39));
    Laid empty;
    empty.lay();
    // The widest possible limits, so an empty day gives no mark at either end.
    EXPECT_FALSE(CCalendarViewDayLayout::itemsBeyondLastVisible({&empty.slots}, 0));
    EXPECT_FALSE(CCalendarViewDayLayout::itemsBeforeFirstVisible({&empty.slots}, 48));
}

TEST(CalendarDayLayout, GranularityAndWorkingTime)
{
    struct Case {
        int32_t index, maxItems, workFrom, workTo;
    };
    // 08:00-18:00 (half hours 16 and 36) in slots; the end is the first slot after it.
    for (const Case& c : {Case{0, 288, 96, 216}, Case{1, 240, 80, 180}, Case{2, 144, 48, 108}, Case{3, 96, 32, 72},
                          Case{4, 48, 16, 36}, Case{5, 24, 8, 18}, Case{-1, 48, 16, 36}, Case{6, 48, 16, 36}}) {
        // An index outside 0 to 5 falls back to 48 slots, as -1 and 6 show.
        const int32_t n = CCalendarViewDayLayout::maxItemsForGranularity(c.index);
        EXPECT_EQ(n, c.maxItems) << c.index;
        Granularity g(n);
        // Half hours are scaled to the slots in use: with 288 slots, 16 * 288 / 48 = 96 and 36 *
        // 288 / 48 = 216.
        EXPECT_EQ(CCalendarViewDayLayout::workingSlots(16, 36), std::make_pair(c.workFrom, c.workTo)) << c.index;
        // The two limits may come in either order; the result is sorted.
        EXPECT_EQ(CCalendarViewDayLayout::workingSlots(36, 16), std::make_pair(c.workFrom, c.workTo)) << c.index;
    }
    Granularity g(48);
    EXPECT_EQ(CCalendarViewDayLayout::workingSlots(15, 35), std::make_pair(15, 35));
    EXPECT_EQ(CCalendarViewDayLayout::minutesPerSlot(), 30);
    EXPECT_EQ(CCalendarViewDayLayout::secondsPerSlot(), 1800);
}

TEST(CalendarDayLayout, SortedInsertionMatchesAFullSort)
{
    // A fixed seed gives the same entries on each run, so a failure can be repeated.
    std::mt19937 random(40);
    std::vector<std::shared_ptr<CCalendarEntryDay>> all;
    CSortedCalendarEntries list;
    for (uint32_t i = 0; i < 400; ++i) {
        const int64_t start = at(0) + int64_t(random() % 48) * 1800;
        // Few start times and record numbers for 400 entries, so two can compare as equal.
        auto e = entry(start, start + 3600, random() % 50);
        e->calcLayout(int32_t(start), int32_t(start + 3600), kDay, 30);
        all.push_back(e);
        list.addObject(e);
    }
    // The same entries one by one, then in two batches merged in.
    CSortedCalendarEntries batched;
    for (size_t i = 0; i < 100; ++i)
        batched.addObject(all[i]);
    // A batch has to be merged into what the list already holds, so its entries can land anywhere
    // between the first hundred.
    batched.addObjects({all.begin() + 100, all.begin() + 250});
    batched.addObjects({all.begin() + 250, all.end()});
    // A stable sort keeps equal entries in the order they were added, so both lists must insert an
    // entry after its equals.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    ASSERT_EQ(list.count(), all.size());
    ASSERT_EQ(batched.count(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        // The pointers are compared, so two equal entries that have changed places fail here too.
        EXPECT_EQ(list.objectAtIndex(i), all[i]) << i;
        EXPECT_EQ(batched.objectAtIndex(i), all[i]) << i;
    }
}

}  // namespace
