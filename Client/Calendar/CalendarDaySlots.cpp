/*
 * Keeps a day's entries in sorted order and records which entry occupies which column of each time
 * slot. A slot's row holds plain pointers, where null marks a free column, and this code never
 * frees the entries. Rows are created on first use and only grow, so a layout pass can place an
 * entry, measure the free columns beside it and widen it into them.
 */
#include "Client/Calendar/CalendarDaySlots.h"

#include <algorithm>
#include <iterator>

// Entries that compare equal go behind those already present; the result is the new entry's index.
size_t CSortedCalendarEntries::addObject(Entry entry)
{
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry,
                                     [](const Entry& a, const Entry& b) { return a->compare(*b) < 0; });
    return size_t(m_entries.insert(at, std::move(entry)) - m_entries.begin());
}

void CSortedCalendarEntries::addObjects(std::vector<Entry> entries)
{
    // Sorting the batch stably and merging once gives the same order as adding its entries singly:
    // on a tie, existing ones come first.
    const auto before = [](const Entry& a, const Entry& b) { return a->compare(*b) < 0; };
    std::stable_sort(entries.begin(), entries.end(), before);
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + entries.size());
    std::merge(std::make_move_iterator(m_entries.begin()), std::make_move_iterator(m_entries.end()),
               std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()), std::back_inserter(merged), before);
    m_entries = std::move(merged);
}

int32_t CCalendarEntries::addNewEntry(CCalendarEntryDay* entry)
{
    // The leftmost gap is reused before the row grows: with A, null, B the entry gets column 1.
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (!m_cells[i]) {
            m_cells[i] = entry;
            return int32_t(i);
        }
    }
    m_cells.push_back(entry);
    return int32_t(m_cells.size() - 1);
}

int32_t CCalendarEntries::getMaximalFree(int32_t start) const
{
    // Counting ends at the row's end, so a start beyond it gives 0.
    int32_t n = 0;
    for (size_t i = size_t(std::max(start, 0)); i < m_cells.size() && !m_cells[i]; ++i)
        ++n;
    return n;
}

void CCalendarEntries::duplicate(CCalendarEntryDay* entry, int32_t start, int32_t count)
{
    // Stops at the first occupied column, so start must lie past the entry's own cell.
    for (size_t i = size_t(std::max(start, 0)); i < m_cells.size() && count > 0 && !m_cells[i]; ++i, --count)
        m_cells[i] = entry;
}

void CCalendarEntries::setSize(int32_t n)
{
    if (n > int32_t(m_cells.size()))
        m_cells.resize(size_t(n), nullptr);
}

void CCalendarEntries::insertObject(CCalendarEntryDay* entry, int32_t index)
{
    if (index >= 0 && index < int32_t(m_cells.size()))
        m_cells[size_t(index)] = entry;
}

void CCalendarEntries::insertAtGrow(CCalendarEntryDay* entry, int32_t index)
{
    // A negative index changes nothing in either call.
    setSize(index + 1);
    insertObject(entry, index);
}

void CCalendarEntries::setFlags(uint32_t add, uint32_t remove)
{
    for (CCalendarEntryDay* entry : m_cells) {
        if (entry)
            entry->setFlag(add, remove);
    }
}

void CCalendarDaySlots::setSize(int32_t n)
{
    if (n > int32_t(m_cells.size()))
        m_cells.resize(size_t(n));
}

CCalendarEntries* CCalendarDaySlots::addSlot(int32_t i)
{
    // The index must not be negative, as only the upper end is grown here.
    setSize(i + 1);
    auto& cell = m_cells[size_t(i)];
    if (!cell)
        cell = std::make_unique<CCalendarEntries>();
    return cell.get();
}

CCalendarEntries* CCalendarDaySlots::objectAtIndex(int32_t i) const
{
    return i >= 0 && i < int32_t(m_cells.size()) ? m_cells[size_t(i)].get() : nullptr;
}

int32_t CCalendarDaySlots::getMaximalSlotCount(int32_t i) const
{
    const CCalendarEntries* cell = objectAtIndex(i);
    int32_t most = 0;
    for (int32_t c = 0; cell && c < cell->count(); ++c) {
        // An entry at slot 4 spanning 6 slots, seen from slot 7, still covers 4 + 6 - 7 = 3.
        if (const CCalendarEntryDay* entry = cell->objectAtIndex(c))
            most = std::max(most, entry->getSlot() + entry->getSlotCount() - i);
    }
    return most;
}

void CCalendarDaySlots::calcAllDayEvent(int32_t i)
{
    const CCalendarEntries* cell = objectAtIndex(i);
    // Free columns inside the row count too.
    m_nAllDayEvents = cell ? cell->count() : 0;
}

int32_t CCalendarDaySlots::getFirstLastSlot(int32_t maxItems) const
{
    for (int32_t i = std::min(maxItems, count()) - 1; i >= 0; --i) {
        const CCalendarEntries* cell = objectAtIndex(i);
        if (!cell)
            continue;
        int32_t first = i;
        // The last row in use may hold entries that began earlier: with starts 9 and 12 in row 12,
        // the result is 9.
        for (int32_t c = 0; c < cell->count(); ++c) {
            if (const CCalendarEntryDay* entry = cell->objectAtIndex(c))
                first = std::min(first, entry->getSlot());
        }
        return first;
    }
    return -1;
}
