/*
 * Places a day's sorted entries in a grid of slots and columns and derives the figures for drawing
 * and scrolling from it. initSlots works in three passes: it places the timed entries, evens out
 * the column counts of overlapping ones, then widens entries into free columns and collects
 * all-day events in an extra slot behind the last one. The slot count is process-wide and read
 * afresh by each function, so a day laid out before it changed has to be laid out again.
 */
#include "Client/Calendar/CalendarViewDayLayout.h"

#include "QVAPI/calendar/CalendarRanges.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int32_t> g_maxItems{48};

}  // namespace

int32_t CCalendarViewDayLayout::maxItems()
{
    // Relaxed order is enough, as the number stands alone and announces no other data.
    return g_maxItems.load(std::memory_order_relaxed);
}

void CCalendarViewDayLayout::setMaxItems(int32_t n)
{
    g_maxItems.store(n, std::memory_order_relaxed);
}

int32_t CCalendarViewDayLayout::maxItemsForGranularity(int32_t index)
{
    static constexpr int32_t kMinutes[6] = {5, 6, 10, 15, 30, 60};
    if (index < 0 || index > 5)
        index = 4;
    // Index 2 stands for 10 minutes and gives 60 / 10 * 24 = 144 slots; an index of 9 becomes 4
    // and gives 48.
    return 60 / kMinutes[index] * 24;
}

std::pair<int32_t, int32_t> CCalendarViewDayLayout::workingSlots(int32_t from, int32_t to)
{
    if (from >= to) {
        from = 16;
        to = 36;
    }
    const int32_t n = maxItems();
    // Multiplying before dividing keeps the precision: half hour 17 is slot 51 of 144, while with
    // 24 slots it rounds down to slot 8.
    return {from * n / 48, to * n / 48};
}

void CCalendarViewDayLayout::initSlots(const CSortedCalendarEntries& entries, CCalendarDaySlots& slots, int32_t day)
{
    const int32_t n = maxItems();
    // Minutes per slot, 15 for 96 slots. The slot count must be at least 24, or this divides by
    // zero.
    const int32_t m = 60 / (n / 24);
    slots.setSize(n + 1);

    for (const auto& shared : entries.entries()) {
        CCalendarEntryDay* entry = shared.get();
        if (entry->isAllDayEvent())
            continue;
        // A slot count of zero marks an entry not laid out yet. The stop - 1 lets an entry that
        // ends exactly on the day boundary still count as lying within one day.
        if (entry->getSlotCount() == 0) {
            const TSendRec& r = entry->getSendRec();
            const int64_t start = int32_t(r.SendTime()), stop = int32_t(r.StopTime());
            if (!entry->isRecurrence() && start / kCalendarDay == (stop - 1) / kCalendarDay)
                entry->calcLayout(int32_t(start), int32_t(stop), day, m);
            else
                entry->calcLayout(entry->sendTime(), entry->stopTime(), day, m);
        }
        const int32_t s = entry->getSlot();
        if (s < 0 || s >= n)
            continue;
        // The column found in the first slot is kept in all following ones, so an entry never
        // changes column on its way down.
        const int32_t c = slots.addSlot(s)->addNewEntry(entry);
        entry->setIndex(c);
        for (int32_t j = s + 1; j < s + entry->getSlotCount() && j < n; ++j)
            slots.addSlot(j)->insertAtGrow(entry, c);
    }

    // Every slot of a group of overlapping entries gets the columns of its busiest slot, so that an
    // entry keeps one width over all its rows.
    for (int32_t i = 0; i < n; ++i) {
        CCalendarEntries* cell = slots.objectAtIndex(i);
        const int32_t span = slots.getMaximalSlotCount(i);
        if (!cell || span == 0)
            continue;
        const int32_t columns = cell->count();
        for (int32_t j = 1; j < span && i + j < n; ++j) {
            if (CCalendarEntries* later = slots.objectAtIndex(i + j); later && later->count() < columns)
                later->setSize(columns);
        }
        // The slots before this one need widening only if the entry in the last column starts
        // here. If A covers slots 0 to 3 and B starts in slot 2, slot 2 has two columns and slots
        // 1 and 0 grow from one to two.
        const CCalendarEntryDay* last = cell->objectAtIndex(columns - 1);
        if (!last || last->getSlot() != i)
            continue;
        int32_t first = i;
        for (int32_t c = 0; c < columns; ++c) {
            if (const CCalendarEntryDay* e = cell->objectAtIndex(c))
                first = std::min(first, e->getSlot());
        }
        for (int32_t k = i - 1; k >= std::max(first, 0); --k) {
            if (CCalendarEntries* earlier = slots.objectAtIndex(k); earlier && earlier->count() >= 1 &&
                                                                      earlier->count() < columns)
                earlier->setSize(columns);
        }
    }

    for (const auto& shared : entries.entries()) {
        CCalendarEntryDay* entry = shared.get();
        if (entry->isAllDayEvent()) {
            entry->setIndex(slots.addSlot(n)->addNewEntry(entry));
            continue;
        }
        const int32_t s = entry->getSlot();
        const CCalendarEntries* start = s >= 0 && s < n ? slots.objectAtIndex(s) : nullptr;
        if (!start || start->count() < 2 || entry->getIndex() <= 0)
            continue;
        const int32_t end = std::min(s + entry->getSlotCount(), n);
        // Stays at 100000 when the entry covers no slot, which the range test below sorts out.
        // Otherwise the fullest row decides: rows with 2 and 1 free columns give 1.
        int32_t free = 100000;
        for (int32_t j = s; j < end && free > 0; ++j) {
            const CCalendarEntries* cell = slots.objectAtIndex(j);
            free = std::min(free, cell ? cell->getMaximalFree(entry->getIndex() + 1) : 0);
        }
        if (free < 1 || free > 99999)
            continue;
        entry->setRowSpan(free);
        for (int32_t j = s; j < end; ++j) {
            if (CCalendarEntries* cell = slots.objectAtIndex(j))
                cell->duplicate(entry, entry->getIndex() + 1, free);
        }
    }
    slots.calcAllDayEvent(n);
}

int32_t CCalendarViewDayLayout::calcTopArea(double height, int32_t rowHeight, const std::vector<const CCalendarDaySlots*>& days)
{
    int32_t most = 0;
    for (const CCalendarDaySlots* day : days)
        most = std::max(most, day ? day->getAllDayEvents() : 0);
    const int32_t cy = rowHeight;
    // No all-day event reserves as much as one. With rows of 20, three events want 6 + 62 = 68; a
    // view 100 high allows 100 - 40 = 60, so 60 is returned.
    const int32_t wanted = cy / 3 + (most <= 0 ? cy + 2 : cy * most + 2);
    const int32_t limit = int32_t(height - 2.0 * cy);
    return std::min(wanted, limit);
}

bool CCalendarViewDayLayout::itemsBeforeFirstVisible(const std::vector<const CCalendarDaySlots*>& days, int32_t row)
{
    for (const CCalendarDaySlots* day : days) {
        // The loop condition also skips null days, and the second bound covers a row beyond the
        // last slot.
        for (int32_t i = 0; day && i < row && i < maxItems(); ++i) {
            if (day->objectAtIndex(i))
                return true;
        }
    }
    return false;
}

bool CCalendarViewDayLayout::itemsBeyondLastVisible(const std::vector<const CCalendarDaySlots*>& days, int32_t row)
{
    for (const CCalendarDaySlots* day : days) {
        if (day && day->getFirstLastSlot(maxItems()) >= row)
            return true;
    }
    return false;
}
