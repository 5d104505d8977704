/*
 * Turns one day's slot lists into rectangles for drawing, and a point back into a row, a column
 * and an entry. Both directions read the same cells and share one rounding rule for column widths,
 * so they have to be changed together. The functions keep no state: callers pass in slots and
 * metrics.
 */
#include "Client/Calendar/CalendarViewDayGrid.h"

#include "Client/Calendar/CalendarViewDayLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kGap = 3;

// The width of one day column of the grid part.
int32_t dayColumnWidth(const CalendarDayGridMetrics& m)
{
    // At least 1 even when the grid is narrower than its time bar, because the hit test divides by
    // it.
    const int32_t k = (m.width - m.timeBarWidth) / std::max(m.dayColumns, 1);
    return k < 0 ? 1 : std::max(k, 1);
}

// The width of one of `n` entry columns in a day column `width` wide, as drawn.
int32_t entryColumnWidth(int32_t width, int32_t n)
{
    return int32_t(std::floor(double(width - kGap) / std::max(n, 1) + 0.5));
}

}  // namespace

std::vector<CalendarDayGridBox> CalendarDayGridBoxes(const CCalendarDaySlots& day, const CalendarDayGridMetrics& m)
{
    std::vector<CalendarDayGridBox> boxes;
    const int32_t rows = CCalendarViewDayLayout::maxItems();
    const int32_t gridWidth = m.width - m.timeBarWidth;
    const int32_t right = m.timeBarWidth + gridWidth - kGap;
    for (int32_t s = 0; s < rows; ++s) {
        const CCalendarEntries* cell = day.objectAtIndex(s);
        if (!cell || cell->count() == 0)
            continue;
        const int32_t c = entryColumnWidth(gridWidth, cell->count());
        int32_t x = m.timeBarWidth;
        for (int32_t column = 0; column < cell->count();) {
            CCalendarEntryDay* entry = cell->objectAtIndex(column);
            // The box is made in the slot where the entry starts; in its other cells, as in a free
            // one, just the column is passed over.
            if (!entry || entry->getSlot() != s) {
                x += c;
                ++column;
                continue;
            }
            const int32_t span = 1 + std::max(entry->getRowSpan(), 0);
            const int32_t b = c * span;
            QRect frame = column == 0 ? QRect(x, s * m.rowHeight, b, entry->getSlotCount() * m.rowHeight)
                                      : QRect(x + kGap, s * m.rowHeight, b - kGap, entry->getSlotCount() * m.rowHeight);
            // Rounded widths can add up to too much: with a time bar of 44 and a width of 300, the
            // second of two boxes runs from 174 to 298 and is cut at 297.
            if (frame.x() + frame.width() > right)
                frame.setWidth(std::max(right - frame.x(), 0));
            boxes.push_back({entry, s, frame});
            x += b;
            column += span;
        }
    }
    return boxes;
}

CalendarDayGridHit CalendarDayGridHitTest(const std::vector<const CCalendarDaySlots*>& days,
                                          const CalendarDayGridMetrics& m, QPoint p)
{
    CalendarDayGridHit hit;
    const int32_t rows = CCalendarViewDayLayout::maxItems();
    // A y of -5 would divide to row 0, so negatives are ruled out first; the height test prevents
    // a division by zero.
    if (p.y() < 0 || m.rowHeight <= 0 || p.y() / m.rowHeight >= rows)
        return hit;
    const int32_t row = p.y() / m.rowHeight;
    // The time bar ends where the first column's boxes begin.
    if (p.x() < m.timeBarWidth) {
        hit.row = row;
        hit.timeBar = true;
        return hit;
    }
    const int32_t k = dayColumnWidth(m);
    const int32_t dayColumn = (p.x() - m.timeBarWidth) / k;
    if (dayColumn < 0 || dayColumn >= int32_t(days.size()) || !days[size_t(dayColumn)])
        return hit;
    hit.row = row;
    hit.dayColumn = dayColumn;
    const CCalendarEntries* cell = days[size_t(dayColumn)]->objectAtIndex(row);
    if (!cell || cell->count() == 0)
        return hit;
    // The same boundaries as drawing: equal columns from the day column's left edge, the last one
    // reaching to its right edge.
    const int32_t n = cell->count();
    const int32_t c = std::max(entryColumnWidth(m.dayColumns > 1 ? k : m.width - m.timeBarWidth, n), 1);
    const int32_t offset = p.x() - m.timeBarWidth - k * dayColumn;
    // Rounding down leaves pixels past the last column: three entries in 256 are 84 wide each, so
    // offset 253 gives 3 and is held to 2.
    hit.column = std::min(offset / c, n - 1);
    hit.entry = cell->objectAtIndex(hit.column);
    return hit;
}

CalendarDayGridLine CalendarDayGridLineAt(int32_t v, int32_t workFrom, int32_t workTo)
{
    const int32_t n = CCalendarViewDayLayout::maxItems();
    const auto [from, to] = CCalendarViewDayLayout::workingSlots(workFrom, workTo);
    const int32_t perHour = std::max(n / 24, 1);
    return {v % perHour == 0, from < v && v <= to};
}
