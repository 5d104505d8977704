#pragma once
// The day view's model: the pane's sorted list of day entries, the columns of one time slot and the
// slots of one day (the timed slots from midnight, then one all-day slot).
#include "Client/Calendar/CalendarEntryDay.h"

#include <memory>
#include <vector>

// The pane's entries in display order. An entry is inserted at its sorted position (a binary search
// over `compare`), so filling the list costs n log n comparisons and equal entries keep their
// insertion order.
class CSortedCalendarEntries
{
public:
    using Entry = std::shared_ptr<CCalendarEntryDay>;

    // The entry's index in the list.
    size_t addObject(Entry entry);
    // Adds many at once: sorted among themselves, then merged, so that a day's thousands of entries
    // cost n log n and no shifting per entry; equal entries keep the order of the list, then of
    // `entries`.
    void addObjects(std::vector<Entry> entries);
    size_t count() const { return m_entries.size(); }
    const Entry& objectAtIndex(size_t i) const { return m_entries.at(i); }
    void removeObjectAtIndex(size_t i) { m_entries.erase(m_entries.begin() + std::ptrdiff_t(i)); }
    void removeAllObjects() { m_entries.clear(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The columns of one slot; a null cell is a free column.
class CCalendarEntries
{
public:
    // Into the first free column, else a new one at the end; the column's index.
    int32_t addNewEntry(CCalendarEntryDay* entry);
    // Free columns from `start` up to the first occupied one or the end.
    int32_t getMaximalFree(int32_t start) const;
    // Writes the entry into at most `count` free columns from `start`, stopping at an occupied one.
    void duplicate(CCalendarEntryDay* entry, int32_t start, int32_t count);
    // Grows to `n` columns; never shrinks.
    void setSize(int32_t n);
    void insertObject(CCalendarEntryDay* entry, int32_t index);
    void insertAtGrow(CCalendarEntryDay* entry, int32_t index);
    void setFlags(uint32_t add, uint32_t remove);
    int32_t count() const { return int32_t(m_cells.size()); }
    CCalendarEntryDay* objectAtIndex(int32_t i) const { return m_cells.at(size_t(i)); }

private:
    std::vector<CCalendarEntryDay*> m_cells;
};

// One day: cells 0 to maxItems - 1 are the timed slots, cell maxItems the all-day slot; a null cell
// is an empty slot. The cells refer to entries that the sorted list owns.
class CCalendarDaySlots
{
public:
    void setSize(int32_t n);
    // The slot's columns, made when the slot was empty.
    CCalendarEntries* addSlot(int32_t i);
    // How many slots from `i` on the longest entry of slot `i` still covers; 0 for an empty slot.
    int32_t getMaximalSlotCount(int32_t i) const;
    void calcAllDayEvent(int32_t i);
    int32_t getAllDayEvents() const { return m_nAllDayEvents; }
    // The smallest start slot among the entries of the last occupied timed slot; -1 when no timed
    // slot is occupied.
    int32_t getFirstLastSlot(int32_t maxItems) const;
    int32_t count() const { return int32_t(m_cells.size()); }
    // Null for an empty slot or an index past the end.
    CCalendarEntries* objectAtIndex(int32_t i) const;

private:
    std::vector<std::unique_ptr<CCalendarEntries>> m_cells;
    int32_t m_nAllDayEvents = 0;
};
