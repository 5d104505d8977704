#include "QVAPI/calendar/CalendarRanges.h"

#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/foundation/ServerTime.h"

#include <cmath>

uint32_t ExclusionSpan(const TSendRec& record)
{
    if (IsAllDayEvent(record))
        return kCalendarDay;
    const uint32_t first = CalendarDayOf(record.SendTime());
    const uint32_t last = CalendarDayOf(record.StopTime());
    return last >= first ? last - first + kCalendarDay : kCalendarDay;
}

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
    for (size_t pair = list.size() / 2; pair-- > 1;) {
        const size_t at = pair * 2;
        if (list[at] == list[at - 1]) {
            list[at - 1] = std::max(list[at - 1], list[at + 1]);
            list.erase(list.begin() + std::ptrdiff_t(at), list.begin() + std::ptrdiff_t(at + 2));
        }
    }
}

static uint32_t utcSecondsOf(uint32_t serverTime)
{
    const qint64 ms = DateCustom::dateWithQorvelTime(double(serverTime)).toMSecsSinceEpoch();
    return uint32_t(std::floor(double(ms) / 1000.0));
}

void AddExclusion(std::vector<uint32_t>& list, const TSendRec& record, uint32_t from, uint32_t to)
{
    if (to == from || to == 0)
        to = from + ExclusionSpan(record);
    SetExclusion(list, utcSecondsOf(from), utcSecondsOf(to));
    MergeExclusions(list);
}

static QString itemPath(const std::shared_ptr<CApiAccount>& account, const TSendRec& record)
{
    TSendRec copy = record;
    QString path;
    if (!GetItemFilePath(account.get(), &copy, path))
        path.clear();
    return path;
}

void FillExclusions(const std::shared_ptr<CApiAccount>& account, const TSendRec& record, std::vector<uint32_t>& list)
{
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

bool ExclusionsHold(const std::vector<uint32_t>& list, uint32_t utcSeconds)
{
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        if (utcSeconds >= list[i] && utcSeconds < list[i + 1])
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
    const uint32_t s = window.start, e = window.stop;
    if (rule < 0x20000000u || !(rule & 0x10000000u))
        return DateInRange(record.SendTime(), record.StopTime(), s, e);
    if (CalendarDayOf(record.SendTime()) != CalendarDayOf(record.StopTime()))
        return false;
    const uint32_t b = CalendarDayOf(s) + record.SendTime() % kCalendarDay;
    const uint32_t f = CalendarDayOf(b) + record.StopTime() % kCalendarDay;
    return (s <= b && b < e) || (s < f && f < e) || (b < s && f > e);
}

int GetMonthDays(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

bool DateInRange(uint32_t start, uint32_t stop, uint32_t from, uint32_t to)
{
    return (from <= start && start < to) || (from < stop && stop < to) || (start < from && stop > to);
}
