/*
 * Checks conversions between UTC instants, the server's wall clock and file times, which count
 * 10,000,000 ticks a second from the start of 1601. The server clock runs one hour ahead of UTC in
 * winter and two in summer, and a reading of it is held as seconds since 1970 as if that clock
 * were UTC. Expected values come from ISO text through two small helpers. The parameterized tests
 * repeat under two machine zones to prove the results do not move with the zone, while the later
 * tests set a zone themselves because local time is part of the answer there.
 */
#include "QVAPI/foundation/ServerTime.h"

#include "LocalZoneScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QDateTime utc(const char* iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    // A wall reading such as "2024-01-15T13:00:00" carries no zone suffix, so Qt parses it as
    // local time. Relabelling it keeps the digits 13:00 and makes them UTC; converting instead
    // would shift them by the machine's offset. Text ending in Z is already UTC and stays as it
    // was.
    t.setTimeSpec(Qt::UTC);
    return t;
}

// A wall-clock reading written as ISO text, as seconds since 1970 on that wall clock.
double wallSeconds(const char* iso)
{
    return double(utc(iso).toMSecsSinceEpoch()) / 1000.0;
}

// The 11,644,473,600 seconds from 1601-01-01 to 1970-01-01, times 10,000,000 ticks a second.
constexpr std::uint64_t kFileTime1970 = 116444736000000000ULL;
constexpr std::uint64_t kTicks = 10000000ULL;

// Every conversion to and from server time must not depend on the machine's zone.
class ServerTimeInZone : public ::testing::TestWithParam<const char*>
{
protected:
    // Built with the fixture, so the zone is in place before the test body starts. GetParam() can
    // be used here because gtest sets the parameter before it constructs the fixture.
    LocalZoneScope zone{GetParam()};
};

TEST_P(ServerTimeInZone, FixedPoints)
{
    const QDateTime epoch = utc("1970-01-01T00:00:00Z");
    EXPECT_EQ(DateCustom::fileTime(epoch), kFileTime1970);
    EXPECT_EQ(DateCustom::dateWithFileTime(kFileTime1970), epoch);
    EXPECT_EQ(DateCustom::fileTime(DateCustom::referenceDate()), 0u);
    EXPECT_EQ(DateCustom::dateWithFileTime(0), DateCustom::referenceDate());
    EXPECT_EQ(DateCustom::referenceDate(), utc("1601-01-01T00:00:00Z"));

    // The epoch falls in January, so the winter hour applies even to instant zero.
    EXPECT_EQ(DateCustom::qorvelTime(epoch), 3600.0);
    const QDateTime july = utc("2024-07-15T10:00:00Z");
    // 10:00 UTC in July reads 12:00 on the server clock, hence 7200 seconds on top of the Unix
    // time.
    EXPECT_EQ(DateCustom::qorvelTime(july), double(july.toSecsSinceEpoch()) + 7200);
    EXPECT_EQ(DateCustom::qorvelTimeOffset(july), 7200.0);
    EXPECT_EQ(DateCustom::qorvelTimeOffset(epoch), 3600.0);
}

// The return instant has a column of its own because the wall clock cannot be inverted in the
// repeated autumn hour: two instants share one reading and only one of them can come back.
struct CetRow {
    const char* instant;  // UTC
    const char* wall;     // the "CET" wall clock at that instant
    const char* back;     // the instant that wall clock converts back to
};

// Last Sundays of March and October 2024: the clocks change at 01:00 UTC.
const CetRow kCetRows[] = {
    {"2024-01-15T12:00:00Z", "2024-01-15T13:00:00", "2024-01-15T12:00:00Z"},
    {"2024-03-30T23:30:00Z", "2024-03-31T00:30:00", "2024-03-30T23:30:00Z"},
    // The hour before the spring change: reading the offset at the wall value alone would be an
    // hour off.
    {"2024-03-31T00:30:00Z", "2024-03-31T01:30:00", "2024-03-31T00:30:00Z"},
    {"2024-03-31T00:59:59Z", "2024-03-31T01:59:59", "2024-03-31T00:59:59Z"},
    {"2024-03-31T01:00:00Z", "2024-03-31T03:00:00", "2024-03-31T01:00:00Z"},
    {"2024-03-31T01:30:00Z", "2024-03-31T03:30:00", "2024-03-31T01:30:00Z"},
    // The hour before the autumn change, likewise.
    {"2024-10-26T23:30:00Z", "2024-10-27T01:30:00", "2024-10-26T23:30:00Z"},
    // The repeated hour: both readings of 02:30 give the later instant.
    {"2024-10-27T00:30:00Z", "2024-10-27T02:30:00", "2024-10-27T01:30:00Z"},
    {"2024-10-27T01:30:00Z", "2024-10-27T02:30:00", "2024-10-27T01:30:00Z"},
    {"2024-10-27T02:30:00Z", "2024-10-27T03:30:00", "2024-10-27T02:30:00Z"},
    {"2024-07-01T21:59:59Z", "2024-07-01T23:59:59", "2024-07-01T21:59:59Z"},
};

TEST_P(ServerTimeInZone, ServerTimeAcrossDaylightSavingChanges)
{
    for (const CetRow& row : kCetRows) {
        SCOPED_TRACE(row.instant);
        const QDateTime instant = utc(row.instant);
        const double wall = wallSeconds(row.wall);
        EXPECT_EQ(DateCustom::qorvelTime(instant), wall);
        // Compared with row.back, not with the starting instant. 00:30 UTC and 01:30 UTC on 27
        // October both read 02:30, and both are expected to return as 01:30 UTC.
        EXPECT_EQ(DateCustom::dateWithQorvelTime(wall), utc(row.back));

        // Rebuilds the wall reading as a file time: the added constant is the seconds between 1601
        // and 1970, then seconds become ticks. The cast loses nothing, since the table holds whole
        // seconds.
        const std::uint64_t fileWall = (std::uint64_t(wall) + 11644473600ULL) * kTicks;
        EXPECT_EQ(DateCustom::qorvelFileTime(instant), fileWall);
        EXPECT_EQ(DateCustom::dateWithQorvelFileTime(fileWall), utc(row.back));
    }
}

// A skipped reading does not survive the round trip: 02:30 less the one-hour winter offset is
// 01:30 UTC, and the server clock shows 03:30 at that instant.
TEST_P(ServerTimeInZone, SkippedWallClockHourMovesForward)
{
    // 02:30 does not exist on the spring day; it is read with the winter offset (03:30 summer time).
    EXPECT_EQ(DateCustom::dateWithQorvelTime(wallSeconds("2024-03-31T02:30:00")), utc("2024-03-31T01:30:00Z"));
    // The file-time route has to resolve the gap the same way as the route through seconds.
    const std::uint64_t file = (std::uint64_t(wallSeconds("2024-03-31T02:30:00")) + 11644473600ULL) * kTicks;
    EXPECT_EQ(DateCustom::dateWithQorvelFileTime(file), utc("2024-03-31T01:30:00Z"));
}

TEST_P(ServerTimeInZone, FractionsOfASecond)
{
    const QDateTime t = utc("1970-01-01T00:00:00.250Z");
    // A quarter of a second is exact in binary, so comparing doubles for equality is sound here.
    // The .5 and .125 used in other checks are exact too.
    EXPECT_EQ(DateCustom::qorvelTime(t), 3600.25);
    EXPECT_EQ(DateCustom::dateWithQorvelTime(3600.25), t);
    // 1720000000 falls in July 2024, so the expected instant lies 7,200,000 ms earlier, with the
    // half second kept.
    EXPECT_EQ(DateCustom::dateWithQorvelTime(1720000000.5), QDateTime::fromMSecsSinceEpoch(1720000000500LL - 7200000, Qt::UTC));

    // File times keep fractions on the way in and drop them on the way out.
    EXPECT_EQ(DateCustom::dateWithFileTime(kFileTime1970 + 5000000), utc("1970-01-01T00:00:00.500Z"));
    // Keeping the fraction would add 9,990,000 ticks; the result has to be the whole second, cut
    // and not rounded up.
    EXPECT_EQ(DateCustom::fileTime(utc("1970-01-01T00:00:00.999Z")), kFileTime1970);
    // The server file time drops the fraction before adding the offset.
    EXPECT_EQ(DateCustom::qorvelFileTime(utc("1970-01-01T00:00:00.999Z")), kFileTime1970 + 3600 * kTicks);
    // The same rule under the summer offset: the expected value starts from the whole second and
    // adds two hours of ticks.
    EXPECT_EQ(DateCustom::qorvelFileTime(utc("2024-07-01T00:00:00.999Z")),
              DateCustom::fileTime(utc("2024-07-01T00:00:00Z")) + 7200 * kTicks);
}

// The rows go in both directions and sit where arithmetic tends to slip: tick zero, one day after
// it, 2^31 seconds after 1970 (one more than a signed 32-bit count can hold), and 1 March 2100,
// which is 59 days into its year because 2100 is not a leap year.
TEST_P(ServerTimeInZone, FileTimeEpochArithmetic)
{
    struct Row {
        const char* instant;
        std::uint64_t fileTime;
    } rows[] = {
        {"1601-01-01T00:00:00Z", 0},
        {"1601-01-02T00:00:00Z", 86400ULL * kTicks},
        {"1970-01-01T00:00:00Z", kFileTime1970},
        {"2000-01-01T00:00:00Z", 125911584000000000ULL},
        {"2038-01-19T03:14:08Z", kFileTime1970 + 2147483648ULL * kTicks},
        {"2100-03-01T00:00:00Z", kFileTime1970 + 4107542400ULL * kTicks},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.instant);
        EXPECT_EQ(DateCustom::fileTime(utc(row.instant)), row.fileTime);
        EXPECT_EQ(DateCustom::dateWithFileTime(row.fileTime), utc(row.instant));
    }
    // Before the reference date there is no file time; it gives 0 rather than a wrapped value.
    EXPECT_EQ(DateCustom::fileTime(utc("1600-12-31T23:59:59Z")), 0u);
    // The server offset of an hour or two cannot lift a date this early past 1601, so the result
    // is clamped to 0 as well.
    EXPECT_EQ(DateCustom::qorvelFileTime(utc("1500-01-01T00:00:00Z")), 0u);
}

// The clock moves during the test, so the readings are bracketed: both fltime calls happen between
// before and after. The bounds are truncated because fltime returns whole seconds.
TEST_P(ServerTimeInZone, CurrentServerTime)
{
    const double before = DateCustom::qorvelTime(QDateTime::currentDateTimeUtc());
    // Starts at a value the present time cannot have, so the later equality proves that fltime
    // wrote through the pointer.
    std::int32_t stored = -1;
    const std::int32_t value = fltime(&stored);
    const std::int32_t onlyReturned = fltime();
    const double after = DateCustom::qorvelTime(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(stored, value);
    EXPECT_GE(value, std::int32_t(std::trunc(before)));
    EXPECT_LE(onlyReturned, std::int32_t(std::trunc(after)));

    const QDateTime wall = DateCustom::localQorvelTime();
    // The server reading travels in a QDateTime labelled UTC. Its milliseconds since the epoch are
    // therefore wall-clock seconds times 1000, not the true instant, which is why they can be
    // compared with after.
    EXPECT_EQ(wall.timeSpec(), Qt::UTC);
    EXPECT_NEAR(double(wall.toMSecsSinceEpoch()) / 1000.0, after, 2.0);
    // Whatever the name suggests, the expected value is the full offset in force now, so 7200
    // during summer time.
    EXPECT_EQ(DateCustom::qorvelTimeOffsetWithoutDaylight(),
              DateCustom::qorvelTimeOffset(QDateTime::currentDateTimeUtc()));
}

// New York lies west of UTC and changes its clocks on other dates than the server, so a conversion
// that leaned on the local zone would differ between the two runs.
INSTANTIATE_TEST_SUITE_P(Zones, ServerTimeInZone, ::testing::Values("UTC", "America/New_York"));

// Both readings describe one instant on two clocks. On 20 March the server's 13:00 is 12:00 UTC,
// and New York, already on summer time, shows 08:00.
struct ConvertRow {
    const char* zone;
    const char* serverWall;
    const char* localWall;
};

const ConvertRow kConvertRows[] = {
    {"UTC", "2024-01-15T13:00:00", "2024-01-15T12:00:00"},
    {"UTC", "2024-07-15T13:00:00", "2024-07-15T11:00:00"},
    {"UTC", "2024-03-31T01:30:00", "2024-03-31T00:30:00"},
    {"UTC", "2024-10-27T01:30:00", "2024-10-26T23:30:00"},
    {"America/New_York", "2024-01-15T13:00:00", "2024-01-15T07:00:00"},
    {"America/New_York", "2024-07-15T13:00:00", "2024-07-15T07:00:00"},
    // Between the American and the European change only five hours lie between the clocks.
    {"America/New_York", "2024-03-20T13:00:00", "2024-03-20T08:00:00"},
    {"America/New_York", "2024-11-01T13:00:00", "2024-11-01T08:00:00"},
    // The New York clock's skipped hour: the server's 08:30 falls just after it.
    {"America/New_York", "2024-03-10T08:30:00", "2024-03-10T03:30:00"},
    {"CET", "2024-01-15T13:00:00", "2024-01-15T13:00:00"},
    {"CET", "2024-03-31T01:30:00", "2024-03-31T01:30:00"},
    {"CET", "2024-03-31T03:00:00", "2024-03-31T03:00:00"},
    {"CET", "2024-10-27T01:30:00", "2024-10-27T01:30:00"},
    {"CET", "2024-10-27T02:30:00", "2024-10-27T02:30:00"},
    {"Europe/Berlin", "2024-07-15T13:00:00", "2024-07-15T13:00:00"},
};

TEST(ServerTimeConvert, ToAndFromLocalWallClock)
{
    for (const ConvertRow& row : kConvertRows) {
        SCOPED_TRACE(std::string(row.zone) + " " + row.serverWall);
        // Made anew inside the loop so that each row is converted under its own zone and the scope
        // ends with the row.
        LocalZoneScope zone(row.zone);
        const double server = wallSeconds(row.serverWall);
        const double local = wallSeconds(row.localWall);
        EXPECT_EQ(DateCustom::convertToLocal(server), local);
        EXPECT_EQ(DateCustom::convertFromLocal(local), server);
        // Fractions pass unchanged.
        EXPECT_EQ(DateCustom::convertToLocal(server + 0.125), local + 0.125);
        EXPECT_EQ(DateCustom::convertFromLocal(local + 0.125), server + 0.125);
    }
}

TEST(ServerTimeCalendar, ComponentsInTheLocalZone)
{
    // 06:30 UTC on the day New York starts daylight saving (07:00 UTC); a Sunday.
    const QDateTime t = utc("2024-03-10T06:30:15Z");
    // The dates are UTC instants of local results. For New York, midnight on the 10th is 05:00 UTC
    // under the winter offset, while 01:30:15 on the 11th is 05:30:15 UTC, just 23 hours after the
    // start.
    struct Row {
        const char* zone;
        int hour, day, weekday;
        const char* onlyDate;
        const char* nextDay;
        const char* prevMonth;
    } rows[] = {
        {"UTC", 6, 10, 1, "2024-03-10T00:00:00Z", "2024-03-11T06:30:15Z", "2024-02-10T06:30:15Z"},
        // The next day keeps the local wall clock (01:30), now in summer time.
        {"America/New_York", 1, 10, 1, "2024-03-10T05:00:00Z", "2024-03-11T05:30:15Z", "2024-02-10T06:30:15Z"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        LocalZoneScope zone(row.zone);
        EXPECT_EQ(DateCustom::hour(t), row.hour);
        EXPECT_EQ(DateCustom::minute(t), 30);
        EXPECT_EQ(DateCustom::second(t), 15);
        EXPECT_EQ(DateCustom::day(t), row.day);
        EXPECT_EQ(DateCustom::month(t), 3);
        EXPECT_EQ(DateCustom::year(t), 2024);
        // Two week conventions meet here: weekday counts from Sunday as 1, but the week number
        // follows ISO, where weeks start on Monday. This Sunday therefore closes week 10 rather
        // than opening week 11.
        EXPECT_EQ(DateCustom::week(t), 10);
        EXPECT_EQ(DateCustom::weekday(t), row.weekday);
        int d = 0, m = 0, y = 0;
        DateCustom::getDay(t, d, m, y);
        EXPECT_EQ(d, row.day);
        EXPECT_EQ(m, 3);
        EXPECT_EQ(y, 2024);
        EXPECT_EQ(DateCustom::onlyDate(t), utc(row.onlyDate));
        EXPECT_EQ(DateCustom::dateByAddingDays(t, 1), utc(row.nextDay));
        EXPECT_EQ(DateCustom::dateByAddingDays(DateCustom::dateByAddingDays(t, 1), -1), t);
        EXPECT_EQ(DateCustom::dateByAddingMonths(t, -1), utc(row.prevMonth));
        EXPECT_EQ(DateCustom::onlyDateUTC(t), utc("2024-03-10T00:00:00Z"));
    }
}

TEST(ServerTimeCalendar, UtcDayAndMonthEnds)
{
    LocalZoneScope zone("America/New_York");
    // 22:00 in New York is already the next day in UTC.
    EXPECT_EQ(DateCustom::onlyDateUTC(utc("2024-03-11T02:00:00Z")), utc("2024-03-11T00:00:00Z"));
    EXPECT_EQ(DateCustom::day(utc("2024-03-11T02:00:00Z")), 10);
    // February has no 31st, so the day is clamped to the 29th of the leap year. Noon in New York
    // is kept.
    EXPECT_EQ(DateCustom::dateByAddingMonths(utc("2024-01-31T17:00:00Z"), 1), utc("2024-02-29T17:00:00Z"));
    EXPECT_EQ(DateCustom::weekday(utc("2024-03-16T12:00:00Z")), 7);  // Saturday
    EXPECT_EQ(DateCustom::week(utc("2024-12-30T12:00:00Z")), 1);     // ISO week of 2025
}

// The mask selects which fields are compared. The two values differ in the hour alone, so a mask
// matches unless it includes the hour unit; an empty mask compares nothing and matches.
TEST(ServerTimeCalendar, ComponentsMatch)
{
    DateComponents a;
    a.year = 2024;
    a.month = 3;
    a.day = 10;
    a.hour = 8;
    DateComponents b = a;
    b.hour = 9;

    struct Row {
        unsigned mask;
        bool match;
    } rows[] = {
        {0, true},
        {YearCalendarUnit | MonthCalendarUnit | DayCalendarUnit, true},
        {HourCalendarUnit, false},
        {YearCalendarUnit | HourCalendarUnit, false},
        {1u | 2048u | 0x8000u, true},  // bits outside the ten units
        {EraCalendarUnit | WeekCalendarUnit | WeekdayCalendarUnit | WeekdayOrdinalCalendarUnit, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(DateComponentsKVAdditions::components(a, row.mask, b), row.match);
    }
    EXPECT_TRUE(DateComponentsKVAdditions::components(a, 0xFFFFFFFFu, a));
    // An unset field is not the same as zero: era is 0 in c and left at its default in a, so
    // selecting era makes them differ.
    DateComponents c = a;
    c.era = 0;
    EXPECT_FALSE(DateComponentsKVAdditions::components(a, EraCalendarUnit, c));
}

TEST(ServerTimeCalendar, ComponentsMatchDate)
{
    LocalZoneScope zone("America/New_York");
    const QDateTime morning = utc("2024-03-10T13:00:00Z");
    const QDateTime evening = utc("2024-03-11T03:59:00Z");  // 23:59 the same local day
    const unsigned ymd = YearCalendarUnit | MonthCalendarUnit | DayCalendarUnit;
    EXPECT_TRUE(DateCustom::components(morning, ymd, evening));
    EXPECT_FALSE(DateCustom::components(morning, ymd | HourCalendarUnit, evening));
    // 04:00 UTC is local midnight, one minute after evening, and already belongs to the 11th.
    EXPECT_FALSE(DateCustom::components(morning, ymd, utc("2024-03-11T04:00:00Z")));
    EXPECT_TRUE(DateCustom::components(morning, WeekdayCalendarUnit | WeekCalendarUnit, evening));

    // Units outside the mask stay undefined instead of being filled from the date.
    const DateComponents c = DateComponents::fromDate(ymd, morning);
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.hour, DateComponents::undefined);
    // The 10th is the second Sunday of March: days 1 to 7 hold the first of any weekday, 8 to 14
    // the second.
    EXPECT_EQ(DateComponents::fromDate(WeekdayOrdinalCalendarUnit, morning).weekdayOrdinal, 2);
}

}  // namespace
