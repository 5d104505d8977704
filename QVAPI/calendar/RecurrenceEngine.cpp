/*
 * Turns a packed 32-bit recurrence rule into occurrence times by testing one day after another.
 * qvIsRecurrenceTime decides whether a day fits the rule; qvCheckRecurrence walks a window with it
 * and puts the series' time of day on the days that fit. Reminder, overlap and next-occurrence
 * queries on recurring records go through that walk, while a fixed period is computed directly. A
 * count-type end value must pass through recurrenceEndDate first, because the day test understands
 * end dates only. Nothing is remembered between calls.
 */
#include "QVAPI/calendar/RecurrenceEngine.h"

#include "Platform/WireBytes.h"

#include <algorithm>

namespace {

// Indexed by recurWeekday, so entry 0 is Sunday.
constexpr bool kWorkingDay[7] = {false, true, true, true, true, true, false};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Bounds on the searches: a rule that never fits (the 31st of a 30-day month only, a day byte of 40)
// ends the search instead of looping.
constexpr int kMaxPasses = 4000;
// This is 400 years of single-month steps, while 32-bit times span about 136, so the cap does not
// cut off a reachable date.
constexpr int kMaxMonthSteps = 12 * 400;
// The next-occurrence search looks this far ahead (the 29th of February comes within 8 years).
constexpr int kMaxSearchYears = 30;

uint32_t ruleOf(const TSendRec& rec) { return wire::u32(rec.bytes(), 403); }
uint32_t endValueOf(const TSendRec& rec) { return wire::u32(rec.bytes(), 386); }
bool isNoEnd(uint32_t end) { return end == 0 || end == 0xFFFFFFFFu; }
unsigned atLeastOne(unsigned v) { return v ? v : 1; }
// Saturates instead of wrapping: a time before 1970 becomes 0 and one past the 32-bit range
// becomes 0xFFFFFFFF, so neither turns into a plausible date.
uint32_t clampTime(int64_t t) { return uint32_t(std::clamp<int64_t>(t, 0, 0xFFFFFFFFLL)); }

}  // namespace

// The offset 259200 is three days: 1970 began on a Thursday, so day 0 of this count is Sunday, 4
// January. Division rounds down for earlier times, e.g. t = 0 gives day -3, and (-3 % 7) + 7 = 4,
// Thursday.
int recurWeekday(int64_t t)
{
    int64_t days = t - 259200;
    days = days >= 0 ? days / kRecurDay : -((-days + kRecurDay - 1) / kRecurDay);
    return int(((days % 7) + 7) % 7);
}

std::tm recurFields(uint32_t t)
{
    const std::time_t tt = std::time_t(t);
    std::tm f{};
    gmtime_r(&tt, &f);
    return f;
}

// timegm carries excess fields over, so 31 April comes back as 1 May in f itself. Callers that
// need the original fields afterwards must pass a copy.
uint32_t tm2time(std::tm& f)
{
    f.tm_isdst = 0;
    return clampTime(int64_t(timegm(&f)));
}

// Carries upwards only, so n must not take tm_mon below 0. December (11) plus 2 gives 13, which
// becomes month 1 of the next year. The day is left alone and may not exist in the new month.
void inctmmon(std::tm& f, int n)
{
    f.tm_mon += n;
    if (f.tm_mon > 11) {
        f.tm_year += f.tm_mon / 12;
        f.tm_mon %= 12;
    }
}

// Counts calendar months and ignores the days: November 2023 to February 2024 is 12 + 1 - 10 = 3.
int MonthDif(const std::tm& a, const std::tm& b) { return (b.tm_year - a.tm_year) * 12 + b.tm_mon - a.tm_mon; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int LastDayOfMonth(int year, int month)
{
    if (month != 1)
        return kMonthDays[((month % 12) + 12) % 12];
    // Accepts both a full year and a tm_year counted from 1900; values up to 1900 are taken as the
    // latter, so 124 means 2024.
    const int y = year > 1900 ? year : year + 1900;
    return IsLeapYear(y) ? 29 : 28;
}

bool isweekendday(uint32_t t)
{
    const int w = recurWeekday(t);
    return w == 0 || w == 6;
}

// The fields keep the seconds but the result is cut to the minute: for 10:20:45 tm_sec is 45 and
// 37200 is returned. The date fields of f stay untouched.
uint32_t SetTMTimeFromDate(std::tm& f, uint32_t t)
{
    const uint32_t tod = t % kRecurDay;
    f.tm_hour = int(tod / 3600);
    f.tm_min = int(tod / 60 % 60);
    f.tm_sec = int(tod % 60);
    return tod - tod % 60;
}

// Finds the n-th matching day of a month, with n counted from 0 and 4 meaning the last one.
// Selectors 0 to 6 are weekdays from Sunday, 7 is any day, 8 a working day and 9 a weekend day. f
// is a copy, and its time of day carries into the result, so compare results by day.
uint32_t WeekDayInMonth(std::tm f, int n, int selector, int month)
{
    f.tm_mon = month;
    if (n == 4) {
        f.tm_mday = LastDayOfMonth(f.tm_year, month);
        int64_t w = tm2time(f);
        if (selector == 7)
            return clampTime(w);
        if (selector == 9) {
            while (!isweekendday(clampTime(w)))
                w -= kRecurDay;
        } else if (selector == 8) {
            while (isweekendday(clampTime(w)))
                w -= kRecurDay;
        } else {
            // Steps back from the month's last day to the weekday: if that day is a Wednesday (3)
            // and Friday (5) is wanted, (3 + 7 - 5) % 7 = 5 days back.
            w -= int64_t((recurWeekday(w) + 7 - selector) % 7) * kRecurDay;
        }
        return clampTime(w);
    }
    f.tm_mday = 1;
    int64_t w = tm2time(f);
    if (selector == 8 || selector == 9) {
        // n is at most 255: a year's days cover every instance.
        for (int i = 0; i < 400; ++i, w += kRecurDay) {
            // One comparison serves both selectors: 9 needs a weekend day, 8 needs the opposite.
            if (isweekendday(clampTime(w)) == (selector == 9)) {
                if (n <= 0)
                    return clampTime(w);
                --n;
            }
        }
        return clampTime(w);
    }
    if (selector == 7)
        return clampTime(w + int64_t(n) * kRecurDay);
    // The remainder leads from the 1st to the first matching weekday, then n whole weeks follow.
    // For the second Tuesday (n = 1, selector 2) of a month starting on Thursday (4), that is 5 +
    // 7 days after the 1st, the 13th.
    return clampTime(w + int64_t(n) * 604800 + int64_t((selector + 7 - recurWeekday(w)) % 7) * kRecurDay);
}

// f must hold the fields of t. Plain weekdays are settled from the day number alone; selectors
// above 6 need the target day composed and compared.
bool CheckDayInMonth(uint32_t t, const std::tm& f, int instance, int selector)
{
    if (selector > 6)
        return recurDayOf(t) == recurDayOf(WeekDayInMonth(f, instance, selector, f.tm_mon));
    if (recurWeekday(t) != selector)
        return false;
    // Days 1-7 give 0, 8-14 give 1 and so on, so the 15th can only be the third of its weekday.
    if (instance <= 3)
        return instance == (f.tm_mday - 1) / 7;
    // The last such weekday lies in the final seven days: in a 31-day month the 25th qualifies (31
    // - 25 = 6), the 24th does not.
    return LastDayOfMonth(f.tm_year, f.tm_mon) - f.tm_mday < 7;
}

bool qvIsRecurrenceTime(uint32_t rule, uint32_t start, uint32_t /*spare*/, uint32_t end, uint32_t t)
{
    const uint32_t sd = recurDayOf(start);
    const uint32_t td = recurDayOf(t);
    if (td < sd)
        return false;
    // The end day itself still counts, so the exclusive limit is the following midnight. Without
    // an end the limit is the last midnight a 32-bit time can hold, which leaves out the
    // incomplete day after it.
    const uint32_t endLimit = isNoEnd(end) ? 0xFFFFA500u : recurDayOf(recurDayOf(end) + kRecurDay);
    if (td >= endLimit)
        return false;
    const unsigned b0 = recurByte(rule, 0), b1 = recurByte(rule, 1), b2 = recurByte(rule, 2);
    const bool variant = recurVariant(rule);
    switch (recurKind(rule)) {
    case RECUR_DAILY:
        if (variant)
            return kWorkingDay[recurWeekday(t)];
        return ((td - sd) / kRecurDay) % atLeastOne(b0) == 0;
    case RECUR_WEEKLY: {
        // Weeks are counted from the Sunday of the start's week. The value is signed because that
        // Sunday can lie before 1970.
        const int64_t ws = int64_t(start) - int64_t(recurWeekday(start)) * kRecurDay;
        const uint32_t p = atLeastOne(b0) * 7;
        // k is the day's position in a cycle of b0 weeks, and only the cycle's first week can
        // match. With b0 = 2 the cycle has 14 days: the Monday after the start week has k = 8 and
        // fails, the one a week later has 15 % 14 = 1 and tests bit 1 of b1.
        const uint32_t k = uint32_t((int64_t(td) - (ws - ((ws % kRecurDay) + kRecurDay) % kRecurDay)) / kRecurDay) % p;
        return k <= 6 && (b1 >> k) & 1;
    }
    case RECUR_MONTHLY: {
        const std::tm f = recurFields(t);
        if (!variant) {
            if (unsigned(f.tm_mday) != b0)
                return false;
            const unsigned interval = atLeastOne(b1);
            if (interval == 1)
                return true;
            std::tm g = recurFields(start);
            g.tm_mday = f.tm_mday;
            uint32_t m = sd;
            // Each step composes a copy, so a day that a short month pushes on does not drift.
            for (int i = 0; m < td && i < kMaxMonthSteps; ++i) {
                inctmmon(g, int(interval));
                std::tm c = g;
                m = recurDayOf(tm2time(c));
            }
            return m == td;
        }
        // A cheap weekday test that spares the month arithmetic; selectors 7 to 9 are not single
        // weekdays and must pass on.
        if (b1 <= 6 && unsigned(recurWeekday(t)) != b1)
            return false;
        const unsigned interval = atLeastOne(b2);
        // Months count from the start's month, so an interval of 3 and a January start allow
        // January, April, July and October.
        if (interval != 1 && unsigned(MonthDif(recurFields(start), f)) % interval != 0)
            return false;
        return CheckDayInMonth(t, f, int(b0), int(b1));
    }
    case RECUR_YEARLY: {
        const std::tm f = recurFields(t);
        // Months are 0-based here. A rule for 29 February matches in leap years only, as no other
        // day stands in for it.
        if (!variant)
            return unsigned(f.tm_mon) == b0 && unsigned(f.tm_mday) == b1;
        if (unsigned(f.tm_mon) != b2 || unsigned(f.tm_wday) != b1)
            return false;
        return CheckDayInMonth(t, f, int(b0), f.tm_wday);
    }
    default:
        return false;
    }
}

// Converts a count into the midnight of its last occurrence by testing day after day without an
// end. Every second day with a count of 3 hits days 0, 2 and 4 and returns day 4. The walk runs
// again on each call, so distant ends cost time.
uint32_t recurrenceEndDate(uint32_t rule, uint32_t start, uint32_t endValue)
{
    if (recurEndFormat(rule) != RECUR_END_COUNT)
        return endValue;
    if (endValue == 0)
        return 0;
    uint32_t found = 0;
    // The bound stops one day short of the 32-bit limit, so adding a day cannot wrap d back to
    // 1970 and loop forever.
    for (uint32_t d = recurDayOf(start); d < 0xFFFFFFFFu - kRecurDay; d += kRecurDay) {
        if (qvIsRecurrenceTime(rule, start, 0, 0, d) && ++found == endValue)
            return d;
    }
    return 0;
}

uint32_t qvCheckRecurrence(uint32_t rule, uint32_t start, uint32_t duration, uint32_t endValue, uint32_t from,
                           uint32_t to, uint32_t spare, std::vector<uint32_t>* out)
{
    if (out)
        out->clear();
    const uint32_t end = recurrenceEndDate(rule, start, endValue);
    const uint64_t endLimit = isNoEnd(end) ? 0xFFFFFFFFull : uint64_t(recurDayOf(end)) + kRecurDay;
    const uint64_t limit = std::min<uint64_t>(to, endLimit);
    // Every occurrence takes its time of day from the start; the rule only chooses days.
    const uint32_t tod = start % kRecurDay;
    const uint64_t s = uint64_t(duration) + tod;
    int64_t d = from;
    if (s > kRecurDay) {
        // An occurrence can reach over midnight: begin as many days earlier as it can last.
        d = int64_t(from) - int64_t(s - s % kRecurDay);
        if (d < int64_t(recurDayOf(start)))
            d = start;
    }
    for (; d >= 0 && uint64_t(d) < limit; d += kRecurDay) {
        if (!qvIsRecurrenceTime(rule, start, spare, end, uint32_t(d)))
            continue;
        // On the window's first day an occurrence is listed even if its time lies before `from`;
        // the check below drops those of earlier days only.
        const uint32_t v = recurDayOf(uint32_t(d)) + tod;
        // An earlier day's occurrence counts only when it still runs at the window's start.
        if (recurDayOf(v) < recurDayOf(from) && uint64_t(v) + duration <= from)
            continue;
        if (!out)
            return v;
        out->push_back(v);
    }
    // Also the result when a list was filled, so callers that pass `out` must look at the list.
    return 0;
}

bool QVCheckRecurrence(tag_CHECKRECURREC& request)
{
    if (request.marker != '%')
        return false;
    // Outputs are reset before the range check, so a refused window leaves an empty list, not the
    // previous one.
    request.count = 0;
    request.list = nullptr;
    request.block.clear();
    // Refuses times with the top bit set and a `to` that lies a day or more before `from`. A
    // smaller reversal passes and yields an empty list.
    if (int32_t(request.to - request.from) < -86399 || (request.from & 0x80000000u) || (request.to & 0x80000000u))
        return false;
    qvCheckRecurrence(request.rule, request.start, request.duration, request.endValue, request.from, request.to,
                      request.spare, &request.block);
    request.count = uint32_t(request.block.size());
    // Points into block, so changing block invalidates it, and a copied request would still refer
    // to the original's storage.
    request.list = request.block.data();
    return true;
}

void QVFreeRecurrence(tag_CHECKRECURREC& request)
{
    if (request.marker != '%' || !request.list)
        return;
    request.block.clear();
    request.block.shrink_to_fit();
    request.list = nullptr;
    request.count = 0;
}

namespace {

uint32_t firstOccurrenceIn(const TSendRec& rec, uint32_t from)
{
    tag_CHECKRECURREC request;
    request.rule = ruleOf(rec);
    request.start = rec.SendTime();
    request.duration = rec.StopTime() - rec.SendTime();
    request.endValue = endValueOf(rec);
    request.from = from;
    request.to = from + kRecurDay;
    if (!QVCheckRecurrence(request))
        return 0;
    // Days are walked in ascending order, so entry 0 is the earliest. It must be read before the
    // list is freed.
    const uint32_t first = request.count ? request.list[0] : 0;
    QVFreeRecurrence(request);
    return first;
}

}  // namespace

namespace {

// The first occurrence the list gives after `after` (-1: none within kMaxSearchYears).
int64_t nextListedOccurrence(uint32_t rule, uint32_t start, uint32_t endValue, int64_t after)
{
    const int64_t first = std::max<int64_t>(after, 0);
    // Starting at midnight keeps later occurrences on the day of `after` in view; the comparison
    // below drops those not past it. Windows span whole days, so they join without gaps.
    int64_t from = recurDayOf(clampTime(first));
    // A short first window: most series have their next occurrence within two months.
    int64_t span = 62 * int64_t(kRecurDay);
    const int64_t last = first + int64_t(kMaxSearchYears) * 366 * kRecurDay;
    std::vector<uint32_t> list;
    while (from < last && from < 0xFFFFFFFFLL) {
        const int64_t to = std::min<int64_t>(from + span, 0xFFFFFFFFLL);
        qvCheckRecurrence(rule, start, 0, endValue, uint32_t(from), uint32_t(to), 0, &list);
        for (const uint32_t v : list)
            if (int64_t(v) > after)
                return v;
        from = to;
        span = 366 * int64_t(kRecurDay);
    }
    return -1;
}

}  // namespace

uint32_t GetRealReminderStartTime(const TSendRec& rec)
{
    // The offset is in minutes: a StatusTime of 09:45 and an offset of 15 open the one-day window
    // at 10:00.
    return firstOccurrenceIn(rec, rec.StatusTime() + rec.ScheduleReminderOffset().Time() * 60);
}

uint32_t GetRealRecurrenceStartTime(const TSendRec& rec, uint32_t day) { return firstOccurrenceIn(rec, day); }

uint32_t qvGetNextRecurrenceTime(uint32_t rule, const TSendRec& rec, uint32_t after, uint32_t lower, uint32_t flags)
{
    const unsigned kind = recurKind(rule);
    // A fixed period of 0 and the unused kinds do not recur.
    if ((rule >> 24) < 0x20 || kind > RECUR_PERIOD || (kind == RECUR_PERIOD && (rule & 0xFFFF) == 0))
        return rec.StatusTime();
    const int64_t start = rec.SendTime();
    const auto reminder = rec.ScheduleReminderOffset();
    int64_t rem = reminder.Active() ? int64_t(reminder.Time()) * 60 : 0;
    int64_t low = lower;
    if (flags & 1) {
        const int64_t lo = int64_t(recurDayOf(lower)) > start ? start : int64_t(lower);
        const uint32_t end = recurrenceEndDate(rule, uint32_t(start), endValueOf(rec));
        const uint32_t endDay = isNoEnd(end) ? 0xFFFFFFFFu : recurDayOf(end);
        // With flag bit 0, a start whose own day fits the rule is returned as it is, without
        // taking off the reminder offset.
        if (qvIsRecurrenceTime(rule, uint32_t(start), 0, endDay, uint32_t(lo)))
            return uint32_t(start);
        low = lo;
    }
    int64_t cur;
    // Without a previous occurrence: the first one at or after the lower bound (an occurrence at
    // the bound itself included).
    if (after == 0 && low > start)
        cur = low - 1;
    else if (int64_t(after) + rem >= start)
        cur = int64_t(after) + rem;
    else
        cur = (flags & 1) ? start : start - kRecurDay - (rem - rem % kRecurDay);

    if (kind != RECUR_PERIOD) {
        // The occurrences are the ones the list gives: same days, same end, same time of day.
        const uint32_t endValue = endValueOf(rec);
        for (int pass = 1; pass <= kMaxPasses; ++pass) {
            const int64_t h = nextListedOccurrence(rule, uint32_t(start), endValue, cur);
            if (h < 0)
                return 0;
            const int64_t result = h - rem;
            // With a 15-minute reminder and a bound of 09:50, a 10:00 occurrence gives 09:45 and
            // is passed over for the next one. Daily rules with offsets of a day or more skip this
            // test.
            if (result >= low || (kind == RECUR_DAILY && rem > 86399))
                return clampTime(result);
            cur = h;
        }
        return 0;
    }
    // A fixed period: the first step at or after the lower bound.
    const int64_t p = rule & 0xFFFF;
    const int64_t d = std::max<int64_t>(low, start) - start;
    // Rounds d up to a multiple of p: with p = 600 and d = 1500, 2099 - 299 = 1800, while d = 1200
    // stays 1200.
    return clampTime(start + (p + d - 1) - ((p + d - 1) % p));
}

// The low byte of flags is a minimum length in minutes. It is applied before the whole-day
// rounding, which needs record flag bit 10 as well as 0x100 or 0x200. The latter ends at 23:59:59
// instead of the next midnight.
void qvGetSRStartStopTime(const TSendRec& rec, uint32_t* outStart, uint32_t* outStop, uint32_t* outDuration,
                          uint32_t flags)
{
    uint32_t start = rec.SendTime() ? rec.SendTime() : rec.StatusTime();
    uint32_t stop = rec.StopTime() ? rec.StopTime() : start;
    const uint32_t minimum = (flags & 0xFF) * 60;
    if (minimum && uint64_t(start) + minimum > stop)
        stop = start + minimum;
    if ((flags & 0x300) && (rec.Flags() & (1u << 10))) {
        start = recurDayOf(start);
        stop = recurDayOf(stop) + ((flags & 0x200) ? 86399 : kRecurDay);
    }
    if (outStart)
        *outStart = start;
    if (outStop)
        *outStop = stop;
    if (outDuration)
        *outDuration = stop - start;
}

bool qvIsValidSRTime(const TSendRec& rec, uint32_t from, uint32_t to, uint32_t /*spare*/)
{
    uint32_t start = 0, stop = 0, duration = 0;
    qvGetSRStartStopTime(rec, &start, &stop, &duration, 0);
    const uint32_t rule = ruleOf(rec);
    // A record that does not recur needs a real overlap: one that ends exactly at `from` or starts
    // exactly at `to` does not count.
    if ((rule >> 24) < 0x20 || !(rule & 0x10000000u))
        return from < stop && start < to;
    // For a one-day window touching the first occurrence, the search goes back to the series'
    // first day. The 64-bit sum keeps a late `from` from wrapping.
    if (uint64_t(to) == uint64_t(from) + kRecurDay && from < stop && start < to) {
        start = rec.SendTime();
        from = recurDayOf(rec.SendTime());
    }
    return qvCheckRecurrence(rule, start, duration, endValueOf(rec), from, to, 0) != 0;
}

int qvCheckForDeletedRecurrence(const TSendRec&, uint32_t, uint32_t) { return 1; }
