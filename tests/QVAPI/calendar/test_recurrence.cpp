// Recurrence rules, their exclusion and link lists, and the expansion into occurrence times.
#include "LocalZoneScope.h"
#include "AccountFixture.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A server time from its wall-clock text "yyyy-MM-dd hh:mm".
uint32_t st(const char* text)
{
    // fromString yields a local time, so just its date and clock digits are used and read again as
    // UTC. The number is therefore the same in whatever zone the machine runs. A malformed text
    // fails the test but does not stop it.
    const QDateTime d = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
    EXPECT_TRUE(d.isValid()) << text;
    return uint32_t(QDateTime(d.date(), d.time(), Qt::UTC).toSecsSinceEpoch());
}

// The inverse of st, down to the minute: seconds are dropped, and 0, the engine's "no answer",
// shows as 1970-01-01 00:00.
std::string text(uint32_t t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm")).toStdString();
}

std::vector<std::string> texts(const std::vector<uint32_t>& times)
{
    std::vector<std::string> out;
    for (uint32_t t : times)
        out.push_back(text(t));
    return out;
}

// Packs a rule as the record holds it at offset 403: three value bytes, then a top byte of end
// kind (1 a count, 2 a date), 8 for the variant, 0x10 for recurring and the kind from bit 5 up.
// The last Friday of every 2nd month, rule(3, true, 4, 5, 2), has the top byte 0x60 + 0x10 + 8 =
// 0x78 and the value 0x78020504.
constexpr uint32_t rule(unsigned kind, bool variant, unsigned b0, unsigned b1 = 0, unsigned b2 = 0, unsigned end = 0)
{
    return b0 | (b1 << 8) | (b2 << 16) | ((end | (variant ? 8u : 0u) | 0x10u | (kind << 5)) << 24);
}

// One row of the expansion table: a rule with its first start and length in seconds, the window
// asked for, and the start times that must come back, in order. The times are wall-clock texts, so
// a failure prints readable dates.
struct OccurrenceCase {
    const char* name;
    uint32_t rule;
    const char* start;
    uint32_t duration;
    uint32_t end;  // end value as in the record (a date or a count)
    const char* from;
    const char* to;
    std::vector<std::string> expected;
};

// Weekday masks count from Sunday as bit 0, so Monday is 2 and Thursday 16. The working days
// Monday to Friday are bits 1 to 5, 0x3E.
const uint32_t kMon = 1u << 1, kWed = 1u << 3, kThu = 1u << 4;

// What the value bytes mean depends on the kind. Daily has an interval or, as variant, a weekday
// mask; weekly an interval and a mask; monthly a day and an interval. The monthly and yearly
// variants start with the instance, 0 for the first and 4 for the last, then a weekday where 7 is
// any day, 8 a working day and 9 a weekend day. Months count from 0, so 4 is May.
std::vector<OccurrenceCase> occurrenceCases()
{
    // Two rows traced. Every 2nd week from Tuesday 5 March counts that week as the first: Monday
    // the 4th lies before the start, Thursday the 7th is listed, and the 18th and 21st follow. A
    // two-hour event at 23:00 on 11 March ends at 01:00 on the 12th, so it belongs to a window
    // that opens at midnight, while the window's own end is exclusive.
    return {
        {"daily every 2nd day over the spring change", rule(1, false, 2), "2024-03-29 10:00", 3600, 0,
         "2024-03-28 00:00", "2024-04-05 00:00",
         {"2024-03-29 10:00", "2024-03-31 10:00", "2024-04-02 10:00", "2024-04-04 10:00"}},
        {"daily interval 0 counts as 1", rule(1, false, 0), "2024-03-30 10:00", 3600, 0, "2024-03-29 00:00",
         "2024-04-02 00:00", {"2024-03-30 10:00", "2024-03-31 10:00", "2024-04-01 10:00"}},
        {"every working day over the autumn change", rule(1, true, 0x3E), "2024-10-24 09:00", 1800, 0,
         "2024-10-24 00:00", "2024-10-31 00:00",
         {"2024-10-24 09:00", "2024-10-25 09:00", "2024-10-28 09:00", "2024-10-29 09:00", "2024-10-30 09:00"}},
        {"every 2nd week on Monday and Thursday, starting on a Tuesday", rule(2, false, 2, kMon | kThu),
         "2024-03-05 08:00", 3600, 0, "2024-03-01 00:00", "2024-04-01 00:00",
         {"2024-03-07 08:00", "2024-03-18 08:00", "2024-03-21 08:00"}},
        {"monthly on the 31st lists only months that have one", rule(3, false, 31, 1), "2024-01-31 12:00", 3600, 0,
         "2024-01-01 00:00", "2024-08-01 00:00",
         {"2024-01-31 12:00", "2024-03-31 12:00", "2024-05-31 12:00", "2024-07-31 12:00"}},
        {"every 2nd month on the 15th", rule(3, false, 15, 2), "2024-01-15 07:30", 3600, 0, "2024-01-01 00:00",
         "2024-08-01 00:00", {"2024-01-15 07:30", "2024-03-15 07:30", "2024-05-15 07:30", "2024-07-15 07:30"}},
        {"last Friday of every 2nd month", rule(3, true, 4, 5, 2), "2024-01-26 18:00", 3600, 0, "2024-01-01 00:00",
         "2024-07-01 00:00", {"2024-01-26 18:00", "2024-03-29 18:00", "2024-05-31 18:00"}},
        {"last working day", rule(3, true, 4, 8, 1), "2024-03-01 09:00", 3600, 0, "2024-03-01 00:00",
         "2024-07-01 00:00", {"2024-03-29 09:00", "2024-04-30 09:00", "2024-05-31 09:00", "2024-06-28 09:00"}},
        {"last weekend day", rule(3, true, 4, 9, 1), "2024-03-01 09:00", 3600, 0, "2024-03-01 00:00",
         "2024-07-01 00:00", {"2024-03-31 09:00", "2024-04-28 09:00", "2024-05-26 09:00", "2024-06-30 09:00"}},
        {"last day of the month", rule(3, true, 4, 7, 1), "2024-03-01 09:00", 3600, 0, "2024-03-01 00:00",
         "2024-07-01 00:00", {"2024-03-31 09:00", "2024-04-30 09:00", "2024-05-31 09:00", "2024-06-30 09:00"}},
        {"first working day", rule(3, true, 0, 8, 1), "2024-06-01 09:00", 3600, 0, "2024-06-01 00:00",
         "2024-09-03 00:00", {"2024-06-03 09:00", "2024-07-01 09:00", "2024-08-01 09:00", "2024-09-02 09:00"}},
        {"second weekend day", rule(3, true, 1, 9, 1), "2024-06-01 09:00", 3600, 0, "2024-06-01 00:00",
         "2024-09-01 00:00", {"2024-06-02 09:00", "2024-07-07 09:00", "2024-08-04 09:00"}},
        {"yearly on the 14th of February", rule(4, false, 1, 14), "2024-02-14 09:00", 3600, 0, "2024-01-01 00:00",
         "2027-01-01 00:00", {"2024-02-14 09:00", "2025-02-14 09:00", "2026-02-14 09:00"}},
        {"yearly on the 29th of February", rule(4, false, 1, 29), "2024-02-29 09:00", 3600, 0, "2024-01-01 00:00",
         "2029-01-01 00:00", {"2024-02-29 09:00", "2028-02-29 09:00"}},
        {"yearly on the second Sunday of May", rule(4, true, 1, 0, 4), "2024-05-12 10:00", 3600, 0,
         "2024-01-01 00:00", "2027-01-01 00:00", {"2024-05-12 10:00", "2025-05-11 10:00", "2026-05-10 10:00"}},
        {"an end date lists its own day and none after", rule(1, false, 1, 0, 0, 2), "2024-10-25 10:00", 3600,
         st("2024-10-28 00:00"), "2024-10-20 00:00", "2024-11-05 00:00",
         {"2024-10-25 10:00", "2024-10-26 10:00", "2024-10-27 10:00", "2024-10-28 10:00"}},
        {"an end value of 0xFFFFFFFF is no end", rule(1, false, 7, 0, 0, 2), "2024-10-01 10:00", 3600, 0xFFFFFFFFu,
         "2024-10-01 00:00", "2024-10-20 00:00", {"2024-10-01 10:00", "2024-10-08 10:00", "2024-10-15 10:00"}},
        {"daily ending after 3 occurrences", rule(1, false, 1, 0, 0, 1), "2024-10-26 10:00", 3600, 3,
         "2024-10-20 00:00", "2024-11-05 00:00", {"2024-10-26 10:00", "2024-10-27 10:00", "2024-10-28 10:00"}},
        {"weekly ending after 4 occurrences", rule(2, false, 1, kMon | kWed, 0, 1), "2024-03-25 08:00", 3600, 4,
         "2024-03-01 00:00", "2024-05-01 00:00",
         {"2024-03-25 08:00", "2024-03-27 08:00", "2024-04-01 08:00", "2024-04-03 08:00"}},
        {"monthly ending after 2 occurrences", rule(3, false, 10, 1, 0, 1), "2024-01-10 08:00", 3600, 2,
         "2024-01-01 00:00", "2024-12-01 00:00", {"2024-01-10 08:00", "2024-02-10 08:00"}},
        {"an occurrence over midnight reaches into the window", rule(1, false, 1), "2024-03-10 23:00", 7200, 0,
         "2024-03-12 00:00", "2024-03-13 00:00", {"2024-03-11 23:00", "2024-03-12 23:00"}},
        {"no day before the start lists", rule(1, false, 1), "2024-03-10 10:00", 3600, 0, "2024-03-01 00:00",
         "2024-03-11 00:00", {"2024-03-10 10:00"}},
        {"kind 0 lists nothing", rule(0, false, 1), "2024-03-10 10:00", 3600, 0, "2024-03-01 00:00",
         "2024-03-20 00:00", {}},
    };
}

// Runs one row through the request structure, the way a caller of QVCheckRecurrence would. The
// marker keeps its default value, which the engine accepts.
std::vector<std::string> expand(const OccurrenceCase& c)
{
    tag_CHECKRECURREC request;
    request.rule = c.rule;
    request.start = st(c.start);
    request.duration = c.duration;
    request.endValue = c.end;
    request.from = st(c.from);
    request.to = st(c.to);
    EXPECT_TRUE(QVCheckRecurrence(request)) << c.name;
    // The result list belongs to the request until QVFreeRecurrence, so it is copied out before
    // that call. A count of 0 gives an empty vector.
    std::vector<uint32_t> times(request.list, request.list + request.count);
    QVFreeRecurrence(request);
    return texts(times);
}

// Builds a bare record with no server behind it. The start goes into both the send time and the
// status time; tests that need to tell the two apart overwrite the status time. The rule and its
// end value are written straight to offsets 403 and 386.
TSendRec appointment(uint32_t rule, const char* start, uint32_t duration, uint32_t end = 0)
{
    TSendRec rec;
    rec.setSendTime(st(start));
    rec.setStatusTime(st(start));
    rec.setStopTime(st(start) + duration);
    wire::put32(rec.bytes(), 403, rule);
    wire::put32(rec.bytes(), 386, end);
    return rec;
}

}  // namespace

TEST(RecurrenceEngine, OccurrenceTables)
{
    for (const OccurrenceCase& c : occurrenceCases())
        EXPECT_EQ(expand(c), c.expected) << c.name;
}

TEST(RecurrenceEngine, OccurrenceTablesDoNotDependOnTheMachineZone)
{
    for (const char* zone : {"America/New_York", "Asia/Kolkata", "Europe/Berlin"}) {
        // Both the expected times and the expansion are computed inside the zone, so a conversion
        // through local time on either side would show up as a shifted hour.
        inZone(zone, [&] {
            for (const OccurrenceCase& c : occurrenceCases())
                EXPECT_EQ(expand(c), c.expected) << c.name << " in " << zone;
        });
    }
}

TEST(RecurrenceEngine, WallClockTimeIsKeptAcrossDaylightSavingChanges)
{
    // 10:00 on the server's clock is 09:00 UTC in winter and 08:00 UTC in summer.
    const struct {
        const char* occurrence;
        // The clocks change on 31 March and 27 October 2024, so the rows lie around the two
        // changes: 8 applies from 31 March to 26 October.
        int utcHour;
    } cases[] = {{"2024-03-29 10:00", 9}, {"2024-03-31 10:00", 8}, {"2024-10-26 10:00", 8}, {"2024-10-28 10:00", 9}};
    for (const auto& c : cases) {
        const QDateTime instant = DateCustom::dateWithQorvelTime(st(c.occurrence)).toUTC();
        EXPECT_EQ(instant.time().hour(), c.utcHour) << c.occurrence;
        EXPECT_EQ(instant.time().minute(), 0) << c.occurrence;
    }
}

TEST(RecurrenceEngine, RequestsRefused)
{
    const struct {
        const char* name;
        uint8_t marker;
        // Backwards is refused from a full day on: 2 March 00:00 to 1 March 00:01 is 86340 seconds
        // back, less than 86400, and passes. A window bound with the top bit set is refused at
        // either end.
        uint32_t from, to;
        bool accepted;
    } cases[] = {
        {"a wrong marker", 'x', st("2024-03-01 00:00"), st("2024-03-02 00:00"), false},
        {"a window running backwards a day", '%', st("2024-03-02 00:00"), st("2024-03-01 00:00"), false},
        {"a window running backwards less than a day", '%', st("2024-03-02 00:00"), st("2024-03-01 00:01"), true},
        {"a window from 0x80000000", '%', 0x80000000u, 0x80000000u + 86400, false},
        {"a window to 0x80000000", '%', 0x7FFF0000u, 0x80000000u, false},
        {"an ordinary window", '%', st("2024-03-01 00:00"), st("2024-03-02 00:00"), true},
    };
    for (const auto& c : cases) {
        tag_CHECKRECURREC request;
        request.marker = c.marker;
        request.rule = rule(1, false, 1);
        request.start = st("2024-02-01 10:00");
        request.from = c.from;
        request.to = c.to;
        // A value the engine would not produce here, to show whether the count is written at all.
        // With a wrong marker the structure must stay untouched; a refused window sets the count
        // to 0.
        request.count = 77;
        EXPECT_EQ(QVCheckRecurrence(request), c.accepted) << c.name;
        if (c.marker != '%') {
            EXPECT_EQ(request.count, 77u) << c.name;
        } else if (!c.accepted) {
            EXPECT_EQ(request.count, 0u) << c.name;
        }
        // Called after refusals as well, so freeing has to cope with a request that holds no
        // result, even one whose count still reads 77.
        QVFreeRecurrence(request);
    }
}

TEST(RecurrenceEngine, SmallDateFunctions)
{
    // 259200 is three days after 1 January 1970, a Thursday, and so falls on a Sunday, weekday 0.
    // Five days later is Friday, 5.
    EXPECT_EQ(recurWeekday(259200), 0);
    EXPECT_EQ(recurWeekday(259200 + 5 * 86400), 5);
    EXPECT_EQ(recurWeekday(st("2024-03-31 23:59")), 0);
    EXPECT_EQ(LastDayOfMonth(2000, 1), 29);
    // Years below the usual range count from 1900: 0 is 1900, no leap year, and 124 is 2024. The
    // month counts from 0, so 1 is February and 3 is April.
    EXPECT_EQ(LastDayOfMonth(0, 1), 28);
    EXPECT_EQ(LastDayOfMonth(2024, 1), 29);
    EXPECT_EQ(LastDayOfMonth(124, 1), 29);
    EXPECT_EQ(LastDayOfMonth(2023, 1), 28);
    EXPECT_EQ(LastDayOfMonth(2023, 3), 30);
    EXPECT_TRUE(isweekendday(st("2024-03-30 12:00")));
    EXPECT_FALSE(isweekendday(st("2024-03-29 12:00")));
}

// Asks for the first occurrence strictly later than a given time. That time need not be an
// occurrence itself: from Saturday 26 October, the working-day rule goes on to Monday the 28th.
TEST(RecurrenceEngine, NextOccurrence)
{
    const struct {
        const char* name;
        uint32_t rule;
        const char* start;
        const char* after;
        const char* expected;
    } cases[] = {
        {"working day from a Friday", rule(1, true, 0x3E), "2024-10-21 09:00", "2024-10-25 09:00",
         "2024-10-28 09:00"},
        {"working day from a Saturday", rule(1, true, 0x3E), "2024-10-21 09:00", "2024-10-26 09:00",
         "2024-10-28 09:00"},
        {"daily every 3rd day", rule(1, false, 3), "2024-10-21 09:00", "2024-10-21 09:00", "2024-10-24 09:00"},
        {"weekly to the next day of the mask", rule(2, false, 1, kMon | kThu), "2024-03-04 08:00", "2024-03-04 08:00",
         "2024-03-07 08:00"},
        {"weekly to the next week", rule(2, false, 2, kMon | kThu), "2024-03-04 08:00", "2024-03-07 08:00",
         "2024-03-18 08:00"},
        {"monthly on the 31st skips February", rule(3, false, 31, 1), "2024-01-31 12:00", "2024-01-31 12:00",
         "2024-03-31 12:00"},
        {"last Friday of the month", rule(3, true, 4, 5, 1), "2024-01-26 18:00", "2024-01-26 18:00",
         "2024-02-23 18:00"},
        {"yearly on the 29th of February", rule(4, false, 1, 29), "2024-02-29 09:00", "2024-02-29 09:00",
         "2028-02-29 09:00"},
        {"yearly on the second Sunday of May", rule(4, true, 1, 0, 4), "2024-05-12 10:00", "2024-05-12 10:00",
         "2025-05-11 10:00"},
    };
    for (const auto& c : cases) {
        const TSendRec rec = appointment(c.rule, c.start, 3600);
        // The third argument is the previous occurrence and the result lies after it. The lower
        // bound in the fourth stays 0 here and is used in the next test.
        EXPECT_EQ(text(qvGetNextRecurrenceTime(c.rule, rec, st(c.after), 0, 0)), c.expected) << c.name;
    }
}

// A monthly rule names a day of the month: a month without that day has no occurrence (31 January
// every month: 31 March next, never 2 or 3 March), and the series keeps its day ever after, as
// BYMONTHDAY does in iCalendar. The next-occurrence search and the list agree from every point in time.
TEST(RecurrenceEngine, NextOccurrenceIsTheNextListedOne)
{
    const struct {
        const char* name;
        uint32_t rule;
        const char* start;
    } cases[] = {
        {"31st every month", rule(3, false, 31, 1), "2024-01-31 12:00"},
        {"31st every 2 months", rule(3, false, 31, 2), "2024-01-31 12:00"},
        {"30th every 3 months from November", rule(3, false, 30, 3), "2023-11-30 08:00"},
        {"29th every month", rule(3, false, 29, 1), "2023-01-29 08:00"},
        {"15th every 2 months", rule(3, false, 15, 2), "2024-01-15 07:30"},
        {"31st every 2 months from a start that is no occurrence", rule(3, false, 31, 2), "2024-02-10 09:00"},
        {"last Friday every 2 months", rule(3, true, 4, 5, 2), "2024-01-26 18:00"},
        {"second weekend day", rule(3, true, 1, 9, 1), "2024-06-01 09:00"},
        {"29th of February", rule(4, false, 1, 29), "2024-02-29 09:00"},
        {"second Sunday of May", rule(4, true, 1, 0, 4), "2024-05-12 10:00"},
        {"every 2nd week Monday and Thursday", rule(2, false, 2, kMon | kThu), "2024-03-05 08:00"},
        {"every 3rd day", rule(1, false, 3), "2024-03-29 10:00"},
        {"working days", rule(1, true, 0x3E), "2024-10-24 09:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TSendRec rec = appointment(c.rule, c.start, 3600);
        std::vector<uint32_t> listed;
        // Lists the series from the start of its first day to 2033 in one call and serves as the
        // reference for the search. The window has to be this long for 29 February, which comes in
        // 2024, 2028 and 2032: just the three occurrences required below.
        qvCheckRecurrence(c.rule, rec.SendTime(), 3600, 0, recurDayOf(rec.SendTime()), st("2033-01-01 00:00"), 0, &listed);
        ASSERT_GE(listed.size(), 3u);
        // From every day of the first years (at noon and at the occurrence times themselves).
        std::vector<uint32_t> points = listed;
        // Server times are wall-clock numbers without daylight saving, so steps of 86400 seconds
        // stay at noon on every day.
        for (uint32_t t = recurDayOf(rec.SendTime()); t < st("2027-01-01 00:00"); t += 86400)
            points.push_back(t + 12 * 3600);
        for (const uint32_t after : points) {
            // upper_bound finds the first listed time strictly after the point. Points at the end
            // of the list have no successor to compare with and are skipped.
            const auto next = std::upper_bound(listed.begin(), listed.end(), after);
            if (next == listed.end())
                continue;
            ASSERT_EQ(text(qvGetNextRecurrenceTime(c.rule, rec, after, 0, 0)), text(*next)) << "after " << text(after);
            // Without a previous occurrence, from a lower bound on: the first one at or after it.
            const auto atOrAfter = std::lower_bound(listed.begin(), listed.end(), after);
            // Bounds up to the series' start are left out of this second comparison. atOrAfter can
            // be read without an end check, because a later occurrence was already found above.
            if (after > rec.SendTime()) {
                ASSERT_EQ(text(qvGetNextRecurrenceTime(c.rule, rec, 0, after, 0)), text(*atOrAfter)) << "from " << text(after);
            }
        }
    }
}

TEST(RecurrenceEngine, NextOccurrenceOfFixedPeriodsAndRulesThatNeverFit)
{
    // Kind 5 repeats after a fixed number of seconds held in the low bits. From 5000 seconds after
    // the start, a period of 3600 gives the next whole multiple, 2 * 3600 = 7200.
    const uint32_t period = (5u << 29 | 0x10000000u) | 3600;
    TSendRec rec = appointment(period, "2024-03-10 10:00", 600);
    EXPECT_EQ(qvGetNextRecurrenceTime(period, rec, 0, st("2024-03-10 10:00") + 5000, 0),
              st("2024-03-10 10:00") + 7200);

    // A period of 0 does not recur: the record's own time, no division by zero.
    const uint32_t zeroPeriod = 5u << 29 | 0x10000000u;
    // Given another time than the start, 9 March instead of 10 March, so the result shows that the
    // status time is what comes back.
    rec.setStatusTime(st("2024-03-09 08:00"));
    EXPECT_EQ(qvGetNextRecurrenceTime(zeroPeriod, rec, 0, 0, 0), st("2024-03-09 08:00"));

    // The 40th of a month never comes: the search ends without an answer.
    const uint32_t never = rule(3, false, 40, 1);
    // A result of 0 means that no occurrence exists, so callers must test for it before using the
    // value as a time.
    EXPECT_EQ(qvGetNextRecurrenceTime(never, appointment(never, "2024-03-10 10:00", 600), st("2024-03-10 10:00"), 0, 0),
              0u);
}

TEST(RecurrenceEngine, RecordHelpers)
{
    // Daily at 23:00 for two hours.
    TSendRec rec = appointment(rule(1, false, 1), "2024-03-10 23:00", 7200);
    // Midnight falls inside the occurrence that runs from 23:00 to 01:00, so its start on the
    // evening before is returned. A time before the series gives 0.
    EXPECT_EQ(GetRealRecurrenceStartTime(rec, st("2024-03-12 00:00")), st("2024-03-11 23:00"));
    EXPECT_EQ(GetRealRecurrenceStartTime(rec, st("2024-03-01 00:00")), 0u);

    EXPECT_TRUE(qvIsValidSRTime(rec, st("2024-03-15 00:00"), st("2024-03-16 00:00"), 0));
    EXPECT_FALSE(qvIsValidSRTime(rec, st("2024-03-01 00:00"), st("2024-03-02 00:00"), 0));

    TSendRec single = appointment(0, "2024-03-10 10:00", 3600);
    // The appointment runs from 10:00 to 11:00. A window opening at 10:30 overlaps it; one opening
    // at 11:00 does not, as the end itself is no longer part of the appointment.
    EXPECT_TRUE(qvIsValidSRTime(single, st("2024-03-10 10:30"), st("2024-03-10 12:00"), 0));
    EXPECT_FALSE(qvIsValidSRTime(single, st("2024-03-10 11:00"), st("2024-03-10 12:00"), 0));

    // The reminder 30 minutes before the occurrence of 12 March.
    TScheduleReminderOffset reminder{};
    reminder.setTime(30);
    reminder.setActive(1);
    rec.setScheduleReminderOffset(reminder);
    // For this call the status time holds the time of the reminder. Adding the offset of 30
    // minutes to 22:30 gives the occurrence at 23:00.
    rec.setStatusTime(st("2024-03-12 22:30"));
    EXPECT_EQ(GetRealReminderStartTime(rec), st("2024-03-12 23:00"));

    // An all-day record covers whole days.
    TSendRec allDay = appointment(0, "2024-03-10 10:00", 3600);
    // Bit 10 of the flag word at offset 4 marks the record as all-day; the 10:00 to 11:00 it was
    // built with is then widened to the day.
    wire::put32(allDay.bytes(), 4, 1u << 10);
    uint32_t start = 0, stop = 0, duration = 0;
    // The last argument combines option bits with a number of minutes. With 0x100 an all-day stop
    // is the following midnight; with 0x200 it is the day's last second, 86399 after the start,
    // even with 120 added.
    qvGetSRStartStopTime(allDay, &start, &stop, &duration, 0x100);
    EXPECT_EQ(start, st("2024-03-10 00:00"));
    EXPECT_EQ(stop, st("2024-03-11 00:00"));
    qvGetSRStartStopTime(allDay, &start, &stop, &duration, 0x200 | 120);
    EXPECT_EQ(stop, st("2024-03-10 00:00") + 86399);
    qvGetSRStartStopTime(single, &start, &stop, &duration, 120);
    // The record itself lasts 3600 seconds; the 120 passed as minutes makes it 120 * 60 = 7200.
    EXPECT_EQ(duration, 7200u);
}

// ---------------------------------------------------------------------------------------------
// The pattern on a record

TEST(RecurrencePattern, RuleBytes)
{
    TSendRec rec;
    // The pattern keeps no rule of its own: its setters write into rec, which the byte checks read
    // directly. No account is needed for that.
    CRecurrencePattern p(nullptr, nullptr, &rec);

    // Both fields are filled with old values first, so the checks show that setting the type
    // clears the value bytes, the variant, the end kind and the end value. What remains is 3 << 5
    // plus 0x10, 0x70.
    wire::put32(rec.bytes(), 403, 0xFFFFFFFF);
    wire::put32(rec.bytes(), 386, 1234);
    p.setRecurrenceType(3);
    EXPECT_EQ(rec.bytes()[406], 0x70);
    EXPECT_EQ(wire::u32(rec.bytes(), 403) & 0xFFFFFF, 0u);
    EXPECT_EQ(wire::u32(rec.bytes(), 386), 0u);
    EXPECT_EQ(p.getRecurrenceType(), 3u);
    p.setRecurrenceType(0);
    EXPECT_EQ(rec.bytes()[406], 0);
    EXPECT_EQ(p.getRecurrenceType(), 0u);

    // The last Friday of every second month, ending on a date.
    p.setRecurrenceType(3);
    // Comes after the type, which would clear it again. It sets the variant bit 8, and with it the
    // value bytes take an instance, a weekday and an interval.
    p.setRecurrenceSubType(1);
    EXPECT_EQ(p.setInstance(4), 0);
    EXPECT_EQ(p.setDayOfWeek(5), 0);
    EXPECT_EQ(p.setInterval(2), 0);
    p.setEndDate(DateCustom::dateWithQorvelTime(st("2024-12-31 00:00")));
    EXPECT_EQ(rec.bytes()[403], 4);
    EXPECT_EQ(rec.bytes()[404], 5);
    EXPECT_EQ(rec.bytes()[405], 2);
    // 0x60 for monthly, 0x10 for recurring, 8 for the variant and 2 for an end date. The date
    // itself is in the separate value at offset 386.
    EXPECT_EQ(rec.bytes()[406], 0x78 + 2);
    EXPECT_EQ(wire::u32(rec.bytes(), 386), st("2024-12-31 00:00"));
    // Setters return 0 on success and 1 on refusal. Weekday values end at 9, the weekend day, so
    // 10 is refused and the following 9 replaces the stored 5.
    EXPECT_EQ(p.setDayOfWeek(10), 1);
    EXPECT_EQ(p.setDayOfWeek(9), 0);
    EXPECT_EQ(rec.bytes()[404], 9);
    unsigned v = 77;
    EXPECT_EQ(p.getInterval(&v), 0);
    EXPECT_EQ(v, 2u);
    // Getters answer 1 when the current rule has no such value: a rule by weekday has no day of
    // the month, and below, one ending on a date has no number of repetitions.
    EXPECT_EQ(p.getDayOfMonth(&v), 1);
    QDateTime end;
    EXPECT_EQ(p.getEndDate(&end), 0);
    EXPECT_EQ(uint32_t(DateCustom::qorvelTime(end)), st("2024-12-31 00:00"));
    EXPECT_EQ(p.getRepetitions(&v), 1);

    // The 14th of February every year, ending after 5 times.
    p.setRecurrenceType(4);
    // For a yearly rule the month goes into the first byte, counted from 0, and the day into the
    // second: 14 February is stored as 1 and 14.
    EXPECT_EQ(p.setMonthOfYear(1), 0);
    EXPECT_EQ(p.setDayOfMonth(14), 0);
    p.setRepetitions(5);
    EXPECT_EQ(rec.bytes()[403], 1);
    EXPECT_EQ(rec.bytes()[404], 14);
    EXPECT_EQ(rec.bytes()[406], 0x90 + 1);
    v = 77;
    EXPECT_EQ(p.getInterval(&v), 1);
    // A getter that answers 1 leaves the caller's variable alone, so the 77 is still there.
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(p.getRepetitions(&v), 0);
    EXPECT_EQ(v, 5u);
    EXPECT_FALSE(p.getNoEndDate());
    p.setNoEndDate(true);
    EXPECT_TRUE(p.getNoEndDate());
    EXPECT_EQ(wire::u32(rec.bytes(), 386), 0u);

    // Every working day.
    p.setRecurrenceType(1);
    p.setRecurrenceSubType(1);
    EXPECT_EQ(p.getInterval(&v), 1);
    // A mask without a single day would describe a series with no occurrences and is refused.
    EXPECT_EQ(p.setDayOfWeekMask(0), 1);
    EXPECT_EQ(p.setDayOfWeekMask(0x3E), 0);
    EXPECT_EQ(p.getDayOfWeekMask(&v), 0);
    EXPECT_EQ(v, 0x3Eu);

    // The copy gives q a record of its own, so changing it leaves p as it was. A difference in the
    // end value alone already makes the patterns unequal.
    TSendRec other = rec;
    CRecurrencePattern q(nullptr, nullptr, &other);
    EXPECT_TRUE(p.isEqual(q));
    wire::put32(other.bytes(), 386, 1);
    EXPECT_FALSE(p.isEqual(q));
}

// The result is the shortest distance between two occurrences, so that one cannot run into the
// next. Monday to Thursday is 3 days and Thursday to Monday 4, which gives 3 * 86400. Months count
// as 28 days (2419200 seconds) and years as 365. Where 31 days hold a single occurrence, the
// result is 0x7FFFFFFF.
TEST(RecurrencePattern, MaximumDuration)
{
    const struct {
        const char* name;
        uint32_t rule;
        uint32_t expected;
    } cases[] = {
        {"weekly Monday and Thursday", rule(2, false, 1, kMon | kThu), 3 * 86400},
        {"daily every 2nd day", rule(1, false, 2), 2 * 86400},
        {"monthly, interval 3", rule(3, false, 5, 3), 3 * 2419200},
        {"monthly, interval 0 counts as 1", rule(3, false, 5, 0), 2419200},
        {"yearly", rule(4, false, 1, 14), 31536000},
        {"every 40 days: one occurrence in 31 days", rule(1, false, 40), 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        TSendRec rec = appointment(c.rule, "2024-03-04 10:00", 3600);
        CRecurrencePattern p(nullptr, nullptr, &rec);
        uint32_t seconds = 0;
        EXPECT_EQ(p.calculateMaximumDuration(&seconds), 0) << c.name;
        EXPECT_EQ(seconds, c.expected) << c.name;
    }
}

TEST(DateArray, PairsOfTimes)
{
    CDateArray list(nullptr);
    // Adding one date stores two values, the time and the following midnight. count() counts such
    // pairs, while dateArray() counts the single values; entry i is at 2i and 2i + 1.
    list.addDate(DateCustom::dateWithQorvelTime(st("2024-03-31 10:30")));
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.dateArray().objectAtIndex(0), st("2024-03-31 10:30"));
    EXPECT_EQ(list.dateArray().objectAtIndex(1), st("2024-04-01 00:00"));
    // From 10:30 to midnight is 13.5 hours, 48600 seconds.
    EXPECT_EQ(list.getDurationAtIndex(0), 13u * 3600 + 30 * 60);
    EXPECT_EQ(list.getDurationAtIndex(1), 0u);
    // At 8 bytes a pair, this index gives an offset that wraps to 0 in 32 bits. It must count as
    // out of range and not return the first entry.
    EXPECT_EQ(list.getDurationAtIndex(0x40000000u), 0u);
    EXPECT_EQ(uint32_t(DateCustom::qorvelTime(list.itemAtIndex(0))), st("2024-03-31 10:30"));
    EXPECT_FALSE(list.itemAtIndex(1).isValid());
    // Removing beyond the end changes nothing; removing a real entry takes both of its values
    // away.
    list.removeAtIndex(1);
    EXPECT_EQ(list.count(), 1u);
    list.removeAtIndex(0);
    EXPECT_EQ(list.dateArray().count(), 0u);
}

TEST(DateArray, ExclusionsRemoveOccurrences)
{
    std::vector<uint32_t> times;
    qvCheckRecurrence(rule(1, false, 1), st("2024-03-29 10:00"), 3600, 0, st("2024-03-29 00:00"),
                      st("2024-04-03 00:00"), 0, &times);
    ASSERT_EQ(times.size(), 5u);
    CDateArray exclusions(nullptr);
    // An exclusion covers the time from its date up to the next midnight, with its first moment
    // included. The third one starts a minute after the 10:00 occurrence of 1 April and therefore
    // does not touch it.
    exclusions.addDate(DateCustom::dateWithQorvelTime(st("2024-03-31 00:00")));  // the day of the change
    exclusions.addDate(DateCustom::dateWithQorvelTime(st("2024-04-02 10:00")));  // from the occurrence on
    exclusions.addDate(DateCustom::dateWithQorvelTime(st("2024-04-01 10:01")));  // after it: keeps it
    EXPECT_EQ(texts(RemoveExcludedOccurrences(times, exclusions)),
              (std::vector<std::string>{"2024-03-29 10:00", "2024-03-30 10:00", "2024-04-01 10:00"}));
}

// ---------------------------------------------------------------------------------------------
// End to end against the development server

namespace {

// Gives the tests one property file, APPT.0tx, from two sides: propertyFile() is the path the
// client code is given, while storeRaw and stored work on the server's own file. That way one side
// can be checked without trusting the other.
struct RecurrenceFiles : InboxSession
{
    QString propertyFile() { return path(QStringLiteral("APPT.0tx")); }
    // Saves a map with this one property, so anything else the file held before is gone.
    void storeRaw(uint32_t number, const QByteArray& bytes)
    {
        DevPropertyMap map;
        map[number] = {PROPTYPE_BINARY, bytes};
        ASSERT_TRUE(DevPropertyFile::save(onServer(QStringLiteral("APPT.0tx")), map));
    }
    // The two bracketed texts keep a missing file and a missing property apart from a property
    // that exists but is empty.
    QByteArray stored(uint32_t number)
    {
        const std::optional<DevPropertyMap> map = DevPropertyFile::load(onServer(QStringLiteral("APPT.0tx")));
        if (!map)
            return "<no property file>";
        const auto it = map->find(number);
        return it == map->end() ? QByteArray("<no property>") : it->second.bytes;
    }
};

// Lays the values out as the list properties hold them, four bytes each with the lowest first: 1
// becomes 01 00 00 00.
QByteArray values(std::initializer_list<uint32_t> list)
{
    QByteArray out;
    for (uint32_t v : list) {
        uint8_t b[4];
        wire::put32(b, 0, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    }
    return out;
}

}  // namespace

TEST(DateArray, ExclusionsAndLinksThroughTheServer)
{
    RecurrenceFiles s;
    CDateArray list(s.account);
    list.addDate(DateCustom::dateWithQorvelTime(st("2024-03-31 10:00")));
    list.addDate(DateCustom::dateWithQorvelTime(st("2024-04-02 10:00")));
    ASSERT_TRUE(list.writeExclusions(s.propertyFile()));
    EXPECT_EQ(s.stored(PROP_EXCLUSION_DATES), values({st("2024-03-31 10:00"), st("2024-04-01 00:00"),
                                                      st("2024-04-02 10:00"), st("2024-04-03 00:00")}));

    // A new object, so its contents can come from nowhere but the file. Value 2 is the start of
    // the second pair.
    CDateArray back(s.account);
    ASSERT_TRUE(back.readExclusions(s.propertyFile()));
    EXPECT_EQ(back.count(), 2u);
    EXPECT_EQ(back.dateArray().objectAtIndex(2), st("2024-04-02 10:00"));

    CDateArray links(s.account);
    // Links are single numbers without an end, so they are added to the array directly; addDate
    // would append a midnight. For the same reason the check below counts dateArray() and not
    // pairs.
    links.dateArray().addObject(4711);
    ASSERT_TRUE(links.writeLinks(s.propertyFile()));
    CDateArray linksBack(s.account);
    ASSERT_TRUE(linksBack.readLinks(s.propertyFile()));
    EXPECT_EQ(linksBack.dateArray().count(), 1u);
    EXPECT_EQ(linksBack.dateArray().objectAtIndex(0), 4711u);
    ASSERT_TRUE(links.deleteLinks(s.propertyFile()));
    // The answer is a missing property and not a missing file: deleting the links leaves the file
    // in place.
    EXPECT_EQ(s.stored(PROP_EXCEPTION_LINKS), "<no property>");

    EXPECT_FALSE(list.readExclusions(QString()));
}

TEST(DateArray, DamagedExclusionPropertiesAreRefused)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool accepted;
        // Counts single values, not pairs, which is why an odd number such as 3 can be expected.
        // The too-long case adds 4 bytes to the limit, so its length is still a whole number of
        // values and the size alone decides.
        uint32_t values;
    } cases[] = {
        {"three values: one pair and a spare value", values({1, 2, 3}), true, 3},
        {"an empty property", QByteArray(), true, 0},
        {"a length that is no whole number of values", QByteArray(10, '\1'), false, 0},
        {"longer than any list", QByteArray(int(kMaxRecurrenceListBytes) + 4, '\1'), false, 0},
    };
    for (const auto& c : cases) {
        RecurrenceFiles s;
        s.storeRaw(PROP_EXCLUSION_DATES, c.bytes);
        CDateArray list(s.account);
        // Two values are there beforehand to show what a read does to them: an accepted one
        // replaces them, even with nothing, and a refused one leaves both in place.
        list.dateArray().addObject(99);
        list.dateArray().addObject(100);
        EXPECT_EQ(list.readExclusions(s.propertyFile()), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(list.dateArray().count(), c.values) << c.name;
        } else {
            ASSERT_EQ(list.dateArray().count(), 2u) << c.name;
            EXPECT_EQ(list.dateArray().objectAtIndex(0), 99u) << c.name;
        }
    }
}

TEST(RecurrencePattern, HasExclusionsReadsTheLinkList)
{
    RecurrenceFiles s;
    TSendRec rec = appointment(rule(1, false, 1), "2024-03-10 10:00", 3600);
    const QByteArray name = QStringLiteral("%1").arg(s.propertyFile()).toLatin1();
    // The pattern finds its property file through the name stored in the record's text, so this
    // has to be there before hasExclusions is asked.
    _addstrbyid(rec.Text(), TSendRec::kTextSize, name.constData(), 250, SR_TAG_FILE_NAME);
    CRecurrencePattern p(s.account, nullptr, &rec);

    s.storeRaw(PROP_EXCEPTION_LINKS, values({4711}));
    EXPECT_FALSE(p.hasExclusions());  // FlagsEx bit 15 clear
    rec.setFlagsEx(SR_FLAGSEX_HAS_EXCLUSIONS);
    EXPECT_TRUE(p.hasExclusions());
    // With the flag set, the stored list decides: an empty one means no exclusions, and so does
    // one of 6 bytes, which is no whole number of values.
    s.storeRaw(PROP_EXCEPTION_LINKS, QByteArray());
    EXPECT_FALSE(p.hasExclusions());
    s.storeRaw(PROP_EXCEPTION_LINKS, QByteArray(6, '\1'));
    EXPECT_FALSE(p.hasExclusions());

    EXPECT_FALSE(p.isExclusion());
    // Nothing but the record's flag has changed before the answer turns true; the damaged list
    // still in the file plays no part.
    rec.setFlagsEx(SR_FLAGSEX_EXCEPTION_ITEM);
    EXPECT_TRUE(p.isExclusion());
}

TEST(RecurrencePattern, StartAndEndTimesFromTheServer)
{
    RecurrenceFiles s;
    // Weekly on Mondays, asked from a Tuesday: the next Monday at the same wall-clock time, across
    // the spring change (09:00 UTC on Tuesday 26 March is 10:00 CET; 1 April 10:00 CEST is 08:00 UTC).
    const QDateTime tuesday(QDate(2024, 3, 26), QTime(9, 0), Qt::UTC);
    const struct {
        const char* name;
        uint32_t rule;
        // Both results are 0 for success and 1 for failure. The end time succeeds just for the
        // weekly rule that ends on a date; without an end there is nothing to calculate, and a
        // rule that never fits fails in spite of its end date.
        int startResult;
        QDateTime start;
        int endResult;
    } cases[] = {
        {"weekly on Mondays, no end", rule(2, false, 1, kMon), 0, QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC),
         1},
        {"weekly on Mondays, ending on a date", rule(2, false, 1, kMon, 0, 2), 0,
         QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC), 0},
        {"daily, the day itself", rule(1, false, 1), 0, tuesday, 1},
        {"not recurring", 0x0000000, 1, QDateTime(), 1},
        {"recurring bit without a kind", 0x10000000, 1, QDateTime(), 1},
        {"the 40th of every month", rule(3, false, 40, 1, 0, 2), 1, QDateTime(), 1},
    };
    for (const auto& c : cases) {
        TSendRec rec;
        wire::put32(rec.bytes(), 403, c.rule);
        CRecurrencePattern p(s.account, nullptr, &rec);
        QDateTime out;
        EXPECT_EQ(p.calculateStartTime(tuesday, &out), c.startResult) << c.name;
        // On failure the output is not looked at; the rows for failures hold an empty date.
        if (c.startResult == 0) {
            EXPECT_EQ(out.toSecsSinceEpoch(), c.start.toSecsSinceEpoch()) << c.name;
        }
        QDateTime endOut;
        EXPECT_EQ(p.calculateEndTime(tuesday, &endOut), c.endResult) << c.name;
        if (c.endResult == 0) {
            // The end is asked from the same Tuesday, and for the weekly rule it lands on the same
            // Monday as the start, so one expected value serves both.
            EXPECT_EQ(endOut.toSecsSinceEpoch(), c.start.toSecsSinceEpoch()) << c.name;
        }
    }

    // Without a session every question fails.
    TSendRec rec;
    // The same daily rule succeeds in the table above, so the failure here comes from the missing
    // account and not from the rule.
    wire::put32(rec.bytes(), 403, rule(1, false, 1));
    CRecurrencePattern offline(nullptr, nullptr, &rec);
    QDateTime out;
    EXPECT_EQ(offline.calculateStartTime(tuesday, &out), 1);
}
