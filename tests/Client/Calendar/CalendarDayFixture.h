#pragma once
// A day of timed appointments laid out at 30-minute slots, and a scope that holds the day view's
// granularity at 48 slots while a test runs.
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarViewDayLayout.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

struct LaidOutCalendarDay {
    std::vector<std::shared_ptr<CCalendarEntryDay>> entries;
    CSortedCalendarEntries list;
    CCalendarDaySlots slots;

    // Record numbers count from 1 in the order given.
    LaidOutCalendarDay(std::initializer_list<std::pair<int64_t, int64_t>> times)
    {
        uint32_t recno = 1;
        for (const auto& [start, stop] : times) {
            auto e = std::make_shared<CCalendarEntryDay>(calendar_records::appointment(start, stop, recno++), 0);
            e->calcLayout(int32_t(start), int32_t(stop), calendar_records::kDay, 30);
            entries.push_back(e);
            list.addObject(e);
        }
        CCalendarViewDayLayout::initSlots(list, slots, calendar_records::kDay);
    }
};

struct HalfHourSlotsTest : ::testing::Test
{
    int32_t oldMaxItems = CCalendarViewDayLayout::maxItems();
    HalfHourSlotsTest() { CCalendarViewDayLayout::setMaxItems(48); }
    ~HalfHourSlotsTest() override { CCalendarViewDayLayout::setMaxItems(oldMaxItems); }
};
