#include "DevServer/RecordFilter.h"

#include "Platform/WireBytes.h"
#include "QVAPI/calendar/RecurrenceEngine.h"

#include <algorithm>

namespace {

// Selection bits: pairs of "show these" bits (read/unread selects nothing when neither is set, the
// attachment pair does not select then), the hidden entries, and "leave these out" bits of the
// priorities. Not applied: the kind bits (the client's own "all entries" masks set every one of
// them) and the correct/failed pair (the out-box count's mask leaves out "correct" and still
// counts the unread items that were sent).
constexpr uint32_t kHidden = 0x8, kRead = 0x20, kUnread = 0x40;
constexpr uint32_t kWithAttachment = 0x10000, kWithoutAttachment = 0x20000;
constexpr uint32_t kNoHigh = 0x40000, kNoNormal = 0x80000, kNoLow = 0x100000;

constexpr uint16_t kViewed = 0x0100, kHiddenStatus = 0x0800, kHasAttachments = 0x0100, kDeletedStatus = 0x0C00;

bool pair(uint32_t bits, uint32_t a, uint32_t b)
{
    return (bits & (a | b)) == (a | b);
}

// Whether a pair of "show" bits lets a record with (or without) the property through.
bool shows(uint32_t bits, bool has, uint32_t withBit, uint32_t withoutBit)
{
    if (!(bits & (withBit | withoutBit)))
        return true;
    return bits & (has ? withBit : withoutBit);
}

}  // namespace

bool DevRecordMarkedDeleted(const char* record, size_t size)
{
    return size >= 2 && (wire::u16(reinterpret_cast<const uint8_t*>(record), 0) & kDeletedStatus) == kDeletedStatus;
}

DevRecordFilter DevRecordFilter::fromQuery(const uint8_t* f)
{
    return DevRecordFilter(wire::u32(f, 12), wire::u32(f, 16), wire::u32(f, 20));
}

bool DevRecordFilter::selectsEverything() const
{
    if (m_bits == 0)
        return true;
    auto showsBoth = [this](uint32_t a, uint32_t b) { return shows(m_bits, true, a, b) && shows(m_bits, false, a, b); };
    return fullRange() && pair(m_bits, kRead, kUnread) &&
           showsBoth(kWithAttachment, kWithoutAttachment) && (m_bits & kHidden) && !(m_bits & (kNoHigh | kNoNormal | kNoLow));
}

bool DevRecordFilter::inRange(const QByteArray& record) const
{
    if (fullRange())
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(record.constData());
    const uint32_t to = m_to == 0 ? 0xFFFFFFFF : m_to;
    const uint32_t start = wire::u32(p, 26);
    const uint32_t stop = std::max(wire::u32(p, 416), start);
    const uint32_t rule = wire::u32(p, 403);
    if (recurRecurring(rule)) {
        // A series passes while it runs: begun before the range ends and not ended before it
        // starts. The client places its occurrences itself.
        const uint32_t end = recurrenceEndDate(rule, start, wire::u32(p, 386));
        return start <= to && (end == 0 || end + (stop - start) >= m_from);
    }
    return start <= to && (stop > m_from || start >= m_from);
}

bool DevRecordFilter::passes(const QByteArray& record) const
{
    if (m_bits == 0)
        return true;
    if (record.size() < 430)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(record.constData());
    const uint16_t status = wire::u16(p, 0), options = wire::u16(p, 2);

    // A record marked deleted is gone for every query that selects.
    if (DevRecordMarkedDeleted(record.constData(), size_t(record.size())))
        return false;
    if (!(m_bits & ((status & kViewed) ? kRead : kUnread)))
        return false;
    if (!shows(m_bits, options & kHasAttachments, kWithAttachment, kWithoutAttachment))
        return false;
    if ((status & kHiddenStatus) && !(m_bits & kHidden))
        return false;
    const unsigned priority = (options >> 2) & 3;
    const uint32_t priorityOut = priority == 1 ? kNoLow : priority == 2 ? kNoHigh : kNoNormal;
    if (m_bits & priorityOut)
        return false;
    return inRange(record);
}
