/*
 * Keeps the exclusion list of a recurring appointment and tests new appointments against existing
 * calendar records. Deleting an occurrence runs through WriteExclusions: the stored pairs are
 * loaded, the new pair is inserted and merged, and the whole list is written back to the item's
 * property file. The collision search takes a window, normally from MakeCollisionWindow, fetches
 * record numbers in batches and stops at the first record that overlaps. The remaining functions
 * open an appointment to run a command or inspect its attendees, or do plain date arithmetic.
 */
#include "QVAPI/calendar/CalendarRanges.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/foundation/ServerTime.h"

#include <algorithm>
#include <array>

// An appointment from 23:00 to 01:00 the next day touches two days and gives 172800. The
// comparison keeps the unsigned subtraction from wrapping when the stop lies on an earlier day.
uint32_t ExclusionSpan(const TSendRec& record)
{
    if (IsAllDayEvent(record))
        return kCalendarDay;
    const uint32_t first = CalendarDayOf(record.SendTime());
    const uint32_t last = CalendarDayOf(record.StopTime());
    return last >= first ? last - first + kCalendarDay : kCalendarDay;
}

// The list must hold whole pairs, since appending after a stray value would shift the pairing.
// Only exact contact extends a pair; overlapping or repeated pairs stay side by side. Adding
// 200-300 to 100-200, 300-400 gives 100-300, 300-400, and MergeExclusions then closes the seam.
void SetExclusion(std::vector<uint32_t>& list, uint32_t lo, uint32_t hi)
{
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        const uint32_t from = list[i], to = list[i + 1];
        if (lo == to) {
            if (hi > to)
                list[i + 1] = hi;
            return;
        }
        if (lo < from) {
            list.insert(list.begin() + std::ptrdiff_t(i), {lo, hi});
            return;
        }
    }
    list.push_back(lo);
    list.push_back(hi);
}

void MergeExclusions(std::vector<uint32_t>& list)
{
    list.resize(list.size() / 2 * 2);
    // Working from the back lets a whole chain collapse in one pass, and erasing does not move the
    // pairs still to be visited. With 1-2, 2-3, 3-4 the last two become 2-4 first, then all become
    // 1-4.
    for (size_t pair = list.size() / 2; pair-- > 1;) {
        const size_t at = pair * 2;
        if (list[at] == list[at - 1]) {
            list[at - 1] = std::max(list[at - 1], list[at + 1]);
            list.erase(list.begin() + std::ptrdiff_t(at), list.begin() + std::ptrdiff_t(at + 2));
        }
    }
}

void AddExclusion(std::vector<uint32_t>& list, const TSendRec& record, uint32_t from, uint32_t to)
{
    if (to == from || to == 0)
        to = from + ExclusionSpan(record);
    SetExclusion(list, from, to);
    MergeExclusions(list);
}

static QString itemPath(const std::shared_ptr<CApiAccount>& account, const TSendRec& record)
{
    // The lookup gets a copy, so the caller's record stays untouched. An empty path is how the
    // callers recognise failure.
    TSendRec copy = record;
    QString path;
    if (!GetItemFilePath(account.get(), &copy, path))
        path.clear();
    return path;
}

void FillExclusions(const std::shared_ptr<CApiAccount>& account, const TSendRec& record, std::vector<uint32_t>& list)
{
    // Cleared before any early return, so the caller never keeps pairs of a previous record.
    list.clear();
    if (!(record.FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS))
        return;
    const QString path = itemPath(account, record);
    CDateArray stored(account);
    if (path.isEmpty() || !stored.readExclusions(path))
        return;
    const CUIntArray& values = stored.dateArray();
    for (uint32_t i = 0; i + 1 < values.count(); i += 2) {
        list.push_back(values.objectAtIndex(i));
        list.push_back(values.objectAtIndex(i + 1));
    }
}

// Loading depends on the record's exclusion bit. If the caller passes a record without it after an
// earlier exclusion was stored, the list starts empty and the new one is written without the older
// pairs.
bool WriteExclusions(const std::shared_ptr<CApiAccount>& account, const TSendRec& record, uint32_t from, uint32_t to)
{
    std::vector<uint32_t> list;
    FillExclusions(account, record, list);
    AddExclusion(list, record, from, to);
    const QString path = itemPath(account, record);
    if (path.isEmpty())
        return false;
    CDateArray stored(account);
    for (uint32_t v : list)
        stored.dateArray().addObject(v);
    return stored.writeExclusions(path);
}

bool ExclusionsHold(const std::vector<uint32_t>& list, uint32_t serverTime)
{
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        // The end is exclusive: the pair 100-200 holds 100 but not 200. Every pair is checked, so
        // the answer does not depend on their order.
        if (serverTime >= list[i] && serverTime < list[i + 1])
            return true;
    }
    return false;
}

CollisionWindow MakeCollisionWindow(uint32_t start, uint32_t stop)
{
    if (stop == 0)
        stop = start;
    if (stop <= start)
        stop = start + 59;
    return {start, stop};
}

bool RecordCollides(const TSendRec& record, const CollisionWindow& window)
{
    if (IsAllDayEvent(record))
        return false;
    const uint32_t rule = record.ReminderBits();
    // A record of no length, or whose end precedes its start, still collides when its start lies
    // in the window. One that ends exactly at the window's start does not, so back-to-back
    // appointments are allowed.
    const uint32_t s = window.start, e = window.stop;
    // Plain overlap of [b, f) and [s, e): the three cases "starts inside, ends inside, surrounds"
    // would miss a record that starts before the window and ends exactly where it ends.
    auto overlaps = [s, e](uint32_t b, uint32_t f) { return b < e && (f > s || (f <= b && b >= s)); };
    // Only a value of at least 0x20000000 that also has bit 0x10000000 set is handled as
    // recurring; everything else is compared at its own times.
    if (rule < 0x20000000u || !(rule & 0x10000000u))
        return overlaps(record.SendTime(), record.StopTime());
    if (CalendarDayOf(record.SendTime()) != CalendarDayOf(record.StopTime()))
        return false;
    // Only the time of day is taken from the series. A 09:30 to 10:30 record tested against a
    // window starting at 10:00 is moved to that window's day and collides there.
    const uint32_t b = CalendarDayOf(s) + record.SendTime() % kCalendarDay;
    const uint32_t f = CalendarDayOf(b) + record.StopTime() % kCalendarDay;
    return overlaps(b, f);
}

bool CalendarsHoldCollision(const std::shared_ptr<CApiAccount>& account, const std::vector<QString>& calendars,
                            const CollisionWindow& window, uint32_t displayFilter)
{
    if (!account)
        return false;
    constexpr uint32_t kBatch = 40, kItemType = 34, kTimeRange = 0x20000000;
    for (const QString& path : calendars) {
        TExtGetRecNos query;
        query.setWord(12, window.start);
        query.setWord(16, window.stop);
        query.setWord(20, displayFilter | kTimeRange);
        std::array<uint32_t, kBatch> numbers{};
        uint32_t received = 0;
        do {
            // The count is capped at the batch size so the loop below cannot run past the array.
            // An empty batch has to end the search, because otherwise the received count might
            // never reach the total.
            const uint16_t n = std::min<uint16_t>(
                SLGetRecNosEx(account->getApiHandle().get(), path, kItemType, numbers.data(), &query, kBatch), kBatch);
            if (n == 0)
                break;
            received += n;
            for (uint16_t i = 0; i < n; ++i) {
                if (int32_t(numbers[i]) == -1)
                    continue;
                TSendRec record;
                if (account->getNewSysRecAbsolute(path, kItemType, int32_t(numbers[i]), record.bytes(), TSendRec::kSize) &&
                    RecordCollides(record, window))
                    return true;
            }
        } while (received < query.total());
    }
    return false;
}

// Null covers a missing account, an archive that cannot be opened and an item that is not a
// calendar item, so callers need only one check.
static std::shared_ptr<CApiCalendarItem> openAppointment(const std::shared_ptr<CApiAccount>& account,
                                                         const QString& archivePath, int32_t recno)
{
    if (!account)
        return nullptr;
    const std::shared_ptr<CApiArchive> archive = account->copyArchiveFromID(archivePath);
    if (!archive)
        return nullptr;
    return std::dynamic_pointer_cast<CApiCalendarItem>(archive->newItemFromID(QVariant(recno), 34));
}

void RegenerateEntry(const std::shared_ptr<CApiAccount>& account, const QString& archivePath, int32_t recno,
                     bool flag, uint32_t time)
{
    if (const std::shared_ptr<CApiCalendarItem> item = openAppointment(account, archivePath, recno))
        item->execCommand(8, QVariant(flag), QVariant(qlonglong(time)), nullptr);
}

bool CheckAllAttendeesDeclined(const std::shared_ptr<CApiAccount>& account, const QString& archivePath, int32_t recno)
{
    const std::shared_ptr<CApiCalendarItem> item = openAppointment(account, archivePath, recno);
    if (!item)
        return false;
    const std::shared_ptr<CApiAttendees> attendees = item->copyAttendees();
    for (uint32_t i = 0; attendees && i < attendees->getCount(); ++i) {
        // An entry that is not an attendee object counts as not declined and settles the answer at
        // once.
        const auto attendee = std::dynamic_pointer_cast<CApiAttendee>(attendees->copyItemAtIndex(i).address);
        if (!attendee || !(attendee->flags() & ATTENDEE_DECLINED))
            return false;
    }
    return true;
}

int GetMonthDays(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked before the table is indexed with month - 1. The leap rule below gives February 29
    // days in 2000 and 2024 but 28 in 1900.
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

bool DateInRange(uint32_t start, uint32_t stop, uint32_t from, uint32_t to)
{
    // The cases are start inside, stop inside and range surrounding. Against 100-200, the range
    // 150-300 meets the first, 50-150 the second and 50-300 the third.
    return (from <= start && start < to) || (from < stop && stop < to) || (start < from && stop > to);
}
