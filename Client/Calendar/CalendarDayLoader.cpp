#include "Client/Calendar/CalendarDayLoader.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/Calendar/CalendarEntry.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace CalendarDayLoader {

namespace {

constexpr uint32_t kItemType = 34;
constexpr uint16_t kDeletedStatus = 0x0C00;  // both deletion bits: deleted for good
constexpr uint32_t kShortcutType = 35;
constexpr uint16_t kHiddenShortcut = 0x820;
constexpr int32_t kDay = 86400;
constexpr int32_t kMinimumLength = 1800;
constexpr size_t kRecurrenceEndOffset = 386;
constexpr uint32_t kMostReserved = 20000;

uint32_t recurrenceEnd(const TSendRec& r)
{
    return uint32_t(r.bytes()[kRecurrenceEndOffset]) | uint32_t(r.bytes()[kRecurrenceEndOffset + 1]) << 8 |
           uint32_t(r.bytes()[kRecurrenceEndOffset + 2]) << 16 | uint32_t(r.bytes()[kRecurrenceEndOffset + 3]) << 24;
}

bool recurring(const TSendRec& r)
{
    const uint32_t rule = r.ReminderBits();
    return rule >= 0x20000000u && (rule & 0x10000000u);
}

// Occurrence starts in [from, to]; the record's own start when it does not recur or the expansion fails.
std::vector<uint32_t> occurrences(const TSendRec& r, uint32_t from, uint32_t to)
{
    if (recurring(r)) {
        tag_CHECKRECURREC request;
        request.rule = r.ReminderBits();
        request.start = r.SendTime();
        request.duration = r.StopTime() - r.SendTime();
        request.endValue = recurrenceEnd(r);
        request.from = from;
        request.to = to;
        if (QVCheckRecurrence(request)) {
            std::vector<uint32_t> times(request.list, request.list + request.count);
            QVFreeRecurrence(request);
            return times;
        }
    }
    return {r.SendTime()};
}

QString tagText(TSendRec& r, uint8_t tag)
{
    // Terminate the text area first: a record from the server need not be.
    r.Text()[TSendRec::kTextSize - 1] = 0;
    r.Text()[TSendRec::kTextSize - 2] = 0;
    const char* text = _getstrbyid(r.Text(), TSendRec::kTextSize, tag);
    return text ? CreateStringFromDOSLatin(text).value_or(QString()) : QString();
}

// Exclusions are kept in server time, the base of the stored record; a view time goes back to it.
uint32_t serverTimeOfViewTime(int32_t viewTime)
{
    return uint32_t(int64_t(std::trunc(DateCustom::convertFromLocal(double(viewTime)))));
}

}  // namespace

std::vector<CalendarSource> readSharedCalendars(CAccount& account, const QString& folder, bool ignoreInhibit)
{
    std::vector<CalendarSource> found;
    CUIntArray numbers;
    account.records().getArchiveRecNos(folder, numbers, kShortcutType);
    for (uint32_t i = 0; i < numbers.count(); ++i) {
        const uint32_t n = numbers.objectAtIndex(i);
        TSendRec r;
        if (n == 0xFFFFFFFF || !account.records().getNewSysRecAbsolute(folder, kShortcutType, int32_t(n), r.bytes(), TSendRec::kSize))
            continue;
        if (!(r.Options() & 0x1) || ((r.Status() & kHiddenShortcut) && !ignoreInhibit))
            continue;
        CalendarSource source;
        source.path = tagText(r, 3);
        source.showName = tagText(r, 4);
        source.symbolColor = r.bytes()[425];
        if (!source.path.isEmpty())
            found.push_back(std::move(source));
    }
    return found;
}

bool mayChange(CAccount& account, const QString& path)
{
    // The change right of the user's rights on the calendar; the server refuses what it does not grant.
    return account.files().getEffectiveRights(path, 0x2000000) & 0x80;
}

bool readRecord(CAccount& account, const QString& path, uint32_t recno, CalendarDayRecord& out)
{
    ViewTimes times;
    return readRecord(account, path, recno, out, times);
}

bool readRecord(CAccount& account, const QString& path, uint32_t recno, CalendarDayRecord& out, ViewTimes& times)
{
    TSendRec& r = out.record;
    if (recno == 0xFFFFFFFF || !account.records().getNewSysRecAbsolute(path, kItemType, int32_t(recno), r.bytes(), TSendRec::kSize))
        return false;
    // A record deleted for good stays readable by its number, but the server lists it no more: the
    // pane lets it go as a reload would.
    if ((r.Status() & kDeletedStatus) == kDeletedStatus)
        return false;
    r.setRecno(recno);
    out.exclusions.clear();
    if (recurring(r))
        FillExclusions(account.getApiAccount(), r, out.exclusions);
    ToViewTime(r, times);
    if (r.AktLine() != 0) {
        r.setDisplayAs(r.AktLine());
        r.setAktLine(0);
    }
    return true;
}

CalendarDayRecords readRecords(CAccount& account, const std::vector<CalendarSource>& calendars, uint32_t from, uint32_t to,
                               uint32_t filter, uint32_t limit)
{
    CalendarDayRecords result;
    ViewTimes times;
    for (size_t c = 0; c < calendars.size(); ++c) {
        TExtGetRecNos query;
        query.setWord(12, from);
        query.setWord(16, to);
        query.setWord(20, filter | kRangeQuery);
        uint32_t received = 0;
        for (;;) {
            std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
            const uint16_t n = account.records().getRecNosEx(calendars[c].path, query, kItemType, numbers);
            if (n == 0)
                break;
            // Records are large: room for the calendar's whole answer at once, not by doubling; the
            // server's total is capped, it is not to be trusted with the memory.
            if (received == 0)
                result.records.reserve(result.records.size() +
                                       std::min({query.total(), limit - uint32_t(result.read), uint32_t(kMostReserved)}));
            for (uint16_t i = 0; i < n; ++i) {
                CalendarDayRecord record;
                record.calendar = int32_t(c);
                if (!readRecord(account, calendars[c].path, numbers[i], record, times))
                    continue;
                result.records.push_back(std::move(record));
                if (uint32_t(++result.read) >= limit)
                    return result;
            }
            received += n;
            if (received >= query.total())
                break;
        }
    }
    return result;
}

std::vector<std::shared_ptr<CCalendarEntryDay>> expandForDay(const CalendarDayRecord& record, const CalendarSource& source,
                                                             int32_t day, int32_t slotMinutes)
{
    TSendRec r = record.record;
    int32_t start = int32_t(r.SendTime()), stop = int32_t(r.StopTime());
    if (stop < start) {
        stop = start + kMinimumLength;
        r.setStopTime(uint32_t(stop));
    }
    std::vector<std::shared_ptr<CCalendarEntryDay>> entries;
    for (const uint32_t t : occurrences(r, uint32_t(day), uint32_t(day + kDay))) {
        int32_t begin = int32_t(t);
        int32_t end = begin + (stop - start);
        if (CalendarDayOf(uint32_t(begin)) < uint32_t(day))
            begin = day;
        if (CalendarDayOf(uint32_t(end)) > uint32_t(day))
            end = day + kDay;
        auto entry = std::make_shared<CCalendarEntryDay>(r, record.calendar, record.calendar > 0 ? source.symbolColor : 0);
        entry->setExclusions(record.exclusions);
        entry->setOccurrence(t, t + uint32_t(stop - start));
        entry->setArchivePath(source.path);
        // The occurrence's own start decides, also for one that began the day before. Only a record
        // with exclusions pays for the zone conversion.
        if ((!record.exclusions.empty() && entry->checkExclusion(serverTimeOfViewTime(int32_t(t)))) ||
            (end == begin && start != stop))
            continue;
        entry->calcLayout(begin, end, day, slotMinutes);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isEntryInRange(const TSendRec& record, int32_t from, int32_t to)
{
    if (!(record.Flags() & SR_FLAG_CALENDAR))
        return false;
    int64_t start = int32_t(record.SendTime());
    const int64_t length = int64_t(int32_t(record.StopTime())) - start;
    if (recurring(record)) {
        const uint32_t first = qvCheckRecurrence(record.ReminderBits(), record.SendTime(), uint32_t(std::max<int64_t>(length, 0)),
                                                 recurrenceEnd(record), uint32_t(from), uint32_t(to), 0);
        if (first == 0)
            return false;
        start = first;
    }
    const int64_t stop = start + length;
    return (start >= from && start <= to) || (stop >= from && stop <= to);
}

}  // namespace CalendarDayLoader
