#pragma once
// The day view's layout: the process-wide granularity, the working time in slots, the slot and
// column layout of a day, the height of the all-day area and the tests behind the time grid's
// scroll marks.
#include "Client/Calendar/CalendarDaySlots.h"

#include <utility>
#include <vector>

class CCalendarViewDayLayout
{
public:
    // Slots per day (48 until set).
    static int32_t maxItems();
    static void setMaxItems(int32_t n);
    // Slots per day of a granularity index 0 to 5 (5, 6, 10, 15, 30, 60 minutes); others count as 4.
    static int32_t maxItemsForGranularity(int32_t index);
    static int32_t slotsPerHour() { return maxItems() / 24; }
    static int32_t minutesPerSlot() { return 60 / slotsPerHour(); }
    static int32_t secondsPerSlot() { return 3600 / slotsPerHour(); }

    // The working time's first slot and the slot after it, from half hours after midnight; a start
    // that is not before the end falls back to 08:00 to 18:00.
    static std::pair<int32_t, int32_t> workingSlots(int32_t fromHalfHours, int32_t toHalfHours);

    // Lays the sorted entries out into an empty day that starts at `day` (view time).
    static void initSlots(const CSortedCalendarEntries& entries, CCalendarDaySlots& slots, int32_t day);
    // Height of the all-day area for a view `height` high with rows `rowHeight` high.
    static int32_t calcTopArea(double height, int32_t rowHeight, const std::vector<const CCalendarDaySlots*>& days);
    // Whether a day has an entry in a slot above `row` / whose last occupied slot starts at or below it.
    static bool itemsBeforeFirstVisible(const std::vector<const CCalendarDaySlots*>& days, int32_t row);
    static bool itemsBeyondLastVisible(const std::vector<const CCalendarDaySlots*>& days, int32_t row);
};
