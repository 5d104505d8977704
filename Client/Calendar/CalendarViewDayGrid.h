#pragma once
// The arithmetic of the day view's time grid, in widget coordinates (y grows downwards, slot row 0
// at the top): where each timed entry's box goes, which slot and entry a point hits, and how each
// slot line is drawn. Drawing and hit testing use the same column boundaries, so a click lands on
// the entry drawn under it.
#include "Client/Calendar/CalendarDaySlots.h"

#include <QPoint>
#include <QMetaType>
#include <QRect>

#include <vector>

struct CalendarDayGridMetrics {
    int32_t rowHeight = 18;    // one slot row
    int32_t timeBarWidth = 0;  // the time bar at the left
    int32_t width = 0;         // the whole grid, time bar included
    int32_t dayColumns = 1;    // day columns side by side right of the time bar
};

struct CalendarDayGridBox {
    CCalendarEntryDay* entry = nullptr;
    int32_t slot = 0;
    QRect frame;
};

// The boxes of the entries of one day's slots, each once in its start slot and as tall as its
// slots: columns floor((width - 3) / n + 0.5) wide, an entry not in column 0 three pixels in from its
// column's edge, no box reaching closer than three pixels to the right edge.
std::vector<CalendarDayGridBox> CalendarDayGridBoxes(const CCalendarDaySlots& day, const CalendarDayGridMetrics& metrics);

struct CalendarDayGridHit {
    int32_t row = -1;       // the slot row, -1 outside the rows or the day columns
    bool timeBar = false;   // the point lies in the time bar
    int32_t dayColumn = -1;
    int32_t column = -1;    // the column within the slot, -1 when the point lies in no column
    CCalendarEntryDay* entry = nullptr;  // null for a free column or slot
};

Q_DECLARE_METATYPE(CalendarDayGridHit)

// What a point hits, for the days shown (one slot list per day column).
CalendarDayGridHit CalendarDayGridHitTest(const std::vector<const CCalendarDaySlots*>& days,
                                          const CalendarDayGridMetrics& metrics, QPoint point);

// How the line at the upper edge of slot `v` (v = maxItems is the day's bottom edge) is drawn: on
// a full hour or between, inside or outside the working time (half hours `workFrom` to `workTo`).
struct CalendarDayGridLine {
    bool hour = false;
    bool work = false;
};
CalendarDayGridLine CalendarDayGridLineAt(int32_t v, int32_t workFrom, int32_t workTo);
