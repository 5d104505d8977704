/*
 * Converts between instants, server time numbers, file times and calendar fields. Server numbers
 * count a wall clock in the CET zone, not UTC: reading one goes through wallToInstantMs to find
 * the instant, and writing one adds the offset in force at that instant. File times count from
 * 1601 and are moved to the 1970 epoch in milliseconds. Calendar fields are taken in the machine's
 * local time, except in onlyDateUTC. The state that changes between calls is a per-thread cache of
 * the last server offset.
 */
#include "QVAPI/foundation/ServerTime.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds from 1601-01-01 to 1970-01-01 (UTC).
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;
constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kFileTicksPerMs = 10000;
constexpr std::uint64_t kFileTicksPerSecond = 10000000ULL;
// Server times beyond this many seconds from 1970 are no dates.
constexpr double kMaxServerSeconds = 9.0e12;

const QTimeZone& serverZone()
{
    static const QTimeZone zone(QByteArrayLiteral("CET"));
    return zone;
}

qint64 serverOffsetAt(qint64 utcMs)
{
    // Asking the zone searches its rules each time, which made the conversion dearer than reading a
    // list's rows. The offset holds from one transition to the next, so each thread keeps the span
    // of the offset it last asked for.
    struct Span
    {
        qint64 from = 1;
        qint64 to = 0;  // empty at first
        qint64 offset = 0;
    };
    thread_local Span last;
    if (utcMs >= last.from && utcMs < last.to)
        return last.offset;
    const QTimeZone& zone = serverZone();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    last.offset = zone.offsetFromUtc(at);
    // Starts with a span of one millisecond, which is right for this instant, and widens it only
    // when both neighbouring transitions are known and agree with the offset.
    last.from = utcMs;
    last.to = utcMs + 1;
    if (zone.hasTransitions()) {
        // previousTransition looks strictly before its argument; the added millisecond lets a
        // change that falls exactly on this instant count as the start of its span.
        const QTimeZone::OffsetData before = zone.previousTransition(at.addMSecs(1));
        const QTimeZone::OffsetData after = zone.nextTransition(at);
        if (before.atUtc.isValid() && after.atUtc.isValid() && before.offsetFromUtc == last.offset) {
            last.from = before.atUtc.toMSecsSinceEpoch();
            last.to = after.atUtc.toMSecsSinceEpoch();
        }
    }
    return last.offset;
}

qint64 localOffsetAt(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

// The instant whose wall clock under `offsetAt` reads `wallMs`. First try the offset at the wall
// value read as UTC; when that offset is not the one in force at the result (the hours next to a
// daylight-saving change), take the offset in force there instead. A repeated hour keeps the
// first candidate that fits; a skipped hour is read with the offset before the change.
template <typename OffsetAt>
qint64 wallToInstantMs(qint64 wallMs, OffsetAt offsetAt)
{
    // Example in CET on the day clocks jump from 02:00 to 03:00: wall time 02:30 first gets +2 h,
    // giving 00:30 UTC, where +1 h holds. Retried with +1 h it gives 01:30 UTC, where +2 h holds.
    // Neither fits, so the smaller offset decides: 01:30 UTC, which the clock shows as 03:30.
    const qint64 first = offsetAt(wallMs);
    const qint64 t1 = wallMs - first * kMsPerSecond;
    const qint64 second = offsetAt(t1);
    if (second == first)
        return t1;
    const qint64 t2 = wallMs - second * kMsPerSecond;
    if (offsetAt(t2) == second)
        return t2;
    return wallMs - std::min(first, second) * kMsPerSecond;
}

bool toWallMs(double seconds, qint64& wallMs)
{
    // Refuses NaN and infinities as well. At the limit the product is 9.0e15, inside qint64 and
    // below 2^53, so a double still holds whole milliseconds exactly.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxServerSeconds)
        return false;
    wallMs = std::llround(seconds * 1000.0);
    return true;
}

QDateTime local(const QDateTime& date)
{
    return date.toLocalTime();
}

// Whole seconds since the reference date, cut toward zero.
qint64 secondsSinceReference(const QDateTime& date)
{
    return (date.toMSecsSinceEpoch() + kFileTimeEpochMs) / kMsPerSecond;
}

// Times before the reference date have no file time; they give 0 rather than a wrapped value.
std::uint64_t toFileTicks(qint64 seconds)
{
    return seconds > 0 ? std::uint64_t(seconds) * kFileTicksPerSecond : 0;
}

}  // namespace

DateComponents DateComponents::fromDate(unsigned mask, const QDateTime& date)
{
    DateComponents c;
    const QDateTime l = local(date);
    const QDate d = l.date();
    const QTime t = l.time();
    const int y = d.year();  // Qt counts 1 BC as -1
    if (mask & EraCalendarUnit)
        c.era = y > 0 ? 1 : 0;
    // The year is stored without a sign and the era carries it: Qt's -44 becomes year 44, era 0.
    if (mask & YearCalendarUnit)
        c.year = y > 0 ? y : -y;
    if (mask & MonthCalendarUnit)
        c.month = d.month();
    if (mask & DayCalendarUnit)
        c.day = d.day();
    if (mask & HourCalendarUnit)
        c.hour = t.hour();
    if (mask & MinuteCalendarUnit)
        c.minute = t.minute();
    if (mask & SecondCalendarUnit)
        c.second = t.second();
    // ISO week number, which need not belong to the year field: 1 January 2021 gives week 53,
    // counted in 2020.
    if (mask & WeekCalendarUnit)
        c.week = d.weekNumber();
    // Qt counts Monday as 1 and Sunday as 7; this turns them into Sunday 1, Monday 2, up to
    // Saturday 7.
    if (mask & WeekdayCalendarUnit)
        c.weekday = d.dayOfWeek() % 7 + 1;
    // Which occurrence of its weekday the day is within the month: days 1 to 7 give 1, day 8 gives
    // 2, day 31 gives 5.
    if (mask & WeekdayOrdinalCalendarUnit)
        c.weekdayOrdinal = (d.day() - 1) / 7 + 1;
    return c;
}

namespace DateComponentsKVAdditions {

bool components(const DateComponents& self, unsigned mask, const DateComponents& other)
{
    if (&self == &other)
        return true;
    const struct {
        unsigned bit;
        int DateComponents::*field;
    } order[] = {
        {YearCalendarUnit, &DateComponents::year},
        {SecondCalendarUnit, &DateComponents::second},
        {MinuteCalendarUnit, &DateComponents::minute},
        {HourCalendarUnit, &DateComponents::hour},
        {WeekCalendarUnit, &DateComponents::week},
        {DayCalendarUnit, &DateComponents::day},
        {MonthCalendarUnit, &DateComponents::month},
        {WeekdayCalendarUnit, &DateComponents::weekday},
        {WeekdayOrdinalCalendarUnit, &DateComponents::weekdayOrdinal},
        {EraCalendarUnit, &DateComponents::era},
    };
    for (const auto& unit : order) {
        if ((mask & unit.bit) && self.*unit.field != other.*unit.field)
            return false;
    }
    return true;
}

}  // namespace DateComponentsKVAdditions

namespace DateCustom {

const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

QDateTime dateWithQorvelTime(double serverTime)
{
    qint64 wallMs = 0;
    if (!toWallMs(serverTime, wallMs))
        return {};
    return QDateTime::fromMSecsSinceEpoch(wallToInstantMs(wallMs, serverOffsetAt), Qt::LocalTime);
}

double qorvelTime(const QDateTime& date)
{
    // The 0 for an invalid date is also a real server time, midnight of 1 January 1970, so callers
    // that must tell them apart test the date first.
    if (!date.isValid())
        return 0;
    const qint64 ms = date.toMSecsSinceEpoch();
    return double(ms + serverOffsetAt(ms) * kMsPerSecond) / 1000.0;
}

QDateTime dateWithFileTime(std::uint64_t fileTime)
{
    // 116444736000000000 ticks are 11644473600000 ms, which leaves 0: 1 January 1970 UTC. Dividing
    // first brings even the largest tick count into the range of qint64; ticks below a millisecond
    // are dropped.
    const qint64 ms = qint64(fileTime / kFileTicksPerMs) - kFileTimeEpochMs;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

std::uint64_t fileTime(const QDateTime& date)
{
    return date.isValid() ? toFileTicks(secondsSinceReference(date)) : 0;
}

QDateTime dateWithQorvelFileTime(std::uint64_t serverFileTime)
{
    const qint64 wallMs = qint64(serverFileTime / kFileTicksPerMs) - kFileTimeEpochMs;
    return QDateTime::fromMSecsSinceEpoch(wallToInstantMs(wallMs, serverOffsetAt), Qt::LocalTime);
}

std::uint64_t qorvelFileTime(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 offset = serverOffsetAt(date.toMSecsSinceEpoch());
    return toFileTicks(secondsSinceReference(date) + offset);
}

double qorvelTimeOffset(const QDateTime& date)
{
    return date.isValid() ? double(serverOffsetAt(date.toMSecsSinceEpoch())) : 0.0;
}

double qorvelTimeOffsetWithoutDaylight()
{
    return double(serverOffsetAt(QDateTime::currentMSecsSinceEpoch()));
}

QDateTime localQorvelTime()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Labelled UTC, but its clock shows server time. Read the fields as they stand; converting the
    // value to another zone would shift them again.
    return QDateTime::fromMSecsSinceEpoch(now + serverOffsetAt(now) * kMsPerSecond, Qt::UTC);
}

double convertToLocal(double serverTime)
{
    qint64 wallMs = 0;
    if (!toWallMs(serverTime, wallMs))
        return serverTime;
    // For 12:00 server time in January on a machine set to UTC, the instant is 11:00 UTC and the
    // local offset 0, so the shift is -3600 seconds.
    const qint64 instant = wallToInstantMs(wallMs, serverOffsetAt);
    // Added as a whole-millisecond shift so that fractions of the value survive unchanged.
    return serverTime + double(instant + localOffsetAt(instant) * kMsPerSecond - wallMs) / 1000.0;
}

double convertFromLocal(double localTime)
{
    qint64 wallMs = 0;
    if (!toWallMs(localTime, wallMs))
        return localTime;
    // Here the number is read as the local clock first. Wall times in a repeated or skipped hour
    // are settled by wallToInstantMs, so going to local and back need not restore such a value.
    const qint64 instant = wallToInstantMs(wallMs, localOffsetAt);
    return localTime + double(instant + serverOffsetAt(instant) * kMsPerSecond - wallMs) / 1000.0;
}

int hour(const QDateTime& date)
{
    return local(date).time().hour();
}

int minute(const QDateTime& date)
{
    return local(date).time().minute();
}

int second(const QDateTime& date)
{
    return local(date).time().second();
}

int day(const QDateTime& date)
{
    return local(date).date().day();
}

int month(const QDateTime& date)
{
    return local(date).date().month();
}

int year(const QDateTime& date)
{
    return local(date).date().year();
}

int week(const QDateTime& date)
{
    return local(date).date().weekNumber();
}

int weekday(const QDateTime& date)
{
    return local(date).date().dayOfWeek() % 7 + 1;
}

void getDay(const QDateTime& date, int& d, int& m, int& y)
{
    local(date).date().getDate(&y, &m, &d);
}

bool components(const QDateTime& date, unsigned mask, const QDateTime& other)
{
    return DateComponentsKVAdditions::components(DateComponents::fromDate(mask, date), mask,
                                                 DateComponents::fromDate(mask, other));
}

QDateTime dateByAddingDays(const QDateTime& date, int days)
{
    // Counts calendar days in local time: the clock reading is kept across a daylight-saving
    // change, although 23 or 25 hours then pass.
    return local(date).addDays(days);
}

QDateTime dateByAddingMonths(const QDateTime& date, int months)
{
    // A day the target month lacks is pulled back to its last one: 31 January plus one month gives
    // 28 or 29 February.
    return local(date).addMonths(months);
}

QDateTime onlyDate(const QDateTime& date)
{
    // startOfDay instead of a fixed 00:00, because some zones skip midnight when their clocks go
    // forward.
    return local(date).date().startOfDay(Qt::LocalTime);
}

QDateTime onlyDateUTC(const QDateTime& date)
{
    return date.toUTC().date().startOfDay(Qt::UTC);
}

}  // namespace DateCustom

std::int32_t fltime(std::int32_t* out)
{
    const double now = std::trunc(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // The int32_t range ends in January 2038. From then on the result stays at 2147483647, where
    // converting the larger double directly would be undefined.
    const std::int32_t value = std::int32_t(std::clamp(now, lo, hi));
    if (out)
        *out = value;
    return value;
}
