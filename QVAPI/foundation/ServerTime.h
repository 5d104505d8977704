#pragma once
// Server time and calendar helpers.
//
// The server counts time on the wall clock of the zone "CET" (daylight saving included):
// - server time: seconds (double, fractions kept) since 1970-01-01 00:00 on that wall clock;
// - server file time: 100-ns steps since 1601-01-01 00:00 on that wall clock;
// - file time: 100-ns steps since 1601-01-01 00:00 UTC.
// Dates are QDateTime instants (millisecond precision). Calendar values are those of the local
// time zone and the Gregorian calendar.
#include <QDateTime>

#include <cstdint>
#include <limits>

// Calendar-unit mask bits.
enum CalendarUnit : unsigned {
    EraCalendarUnit = 2,
    YearCalendarUnit = 4,
    MonthCalendarUnit = 8,
    DayCalendarUnit = 16,
    HourCalendarUnit = 32,
    MinuteCalendarUnit = 64,
    SecondCalendarUnit = 128,
    WeekCalendarUnit = 256,
    WeekdayCalendarUnit = 512,
    WeekdayOrdinalCalendarUnit = 1024,
};

// Components of a date in a calendar; a component not asked for stays `undefined`.
struct DateComponents {
    static constexpr int undefined = std::numeric_limits<int>::max();
    int era = undefined;
    int year = undefined;
    int month = undefined;
    int day = undefined;
    int hour = undefined;
    int minute = undefined;
    int second = undefined;
    int week = undefined;            // ISO week of the year
    int weekday = undefined;         // 1 Sunday … 7 Saturday
    int weekdayOrdinal = undefined;  // which occurrence of that weekday in the month (1…5)

    // The components named by the mask of the date in the local calendar (Gregorian, local zone).
    static DateComponents fromDate(unsigned mask, const QDateTime& date);
};

namespace DateComponentsKVAdditions {

// components:match: — true when `other` is `self`, else when every component named by the mask is
// equal in both (bits outside the ten units are ignored; a mask of 0 matches).
bool components(const DateComponents& self, unsigned mask, const DateComponents& other);

}  // namespace DateComponentsKVAdditions

namespace DateCustom {

// The instant 1601-01-01 00:00:00 UTC that file times count from.
const QDateTime& referenceDate();

// Conversions. The dateWith… functions also stand for the init… forms.
QDateTime dateWithQorvelTime(double serverTime);
double qorvelTime(const QDateTime& date);
QDateTime dateWithFileTime(std::uint64_t fileTime);
std::uint64_t fileTime(const QDateTime& date);
QDateTime dateWithQorvelFileTime(std::uint64_t serverFileTime);
std::uint64_t qorvelFileTime(const QDateTime& date);

// The "CET" offset from UTC in seconds at the date's instant.
double qorvelTimeOffset(const QDateTime& date);
// The "CET" offset from UTC in seconds now.
double qorvelTimeOffsetWithoutDaylight();
// A date whose seconds since 1970 are the current server time: it carries the server wall clock
// (as a Qt::UTC date-time, so date() and time() show that wall clock) and is no true instant.
QDateTime localQorvelTime();

// Server time to local wall-clock seconds since 1970 and back, each with both zones' rules at the
// instant converted; on a machine in the "CET" zone both are the identity.
double convertToLocal(double serverTime);
double convertFromLocal(double localTime);

// Calendar helpers (local calendar).
int hour(const QDateTime& date);
int minute(const QDateTime& date);
int second(const QDateTime& date);
int day(const QDateTime& date);
int month(const QDateTime& date);
int year(const QDateTime& date);
int week(const QDateTime& date);
int weekday(const QDateTime& date);  // 1 Sunday … 7 Saturday
void getDay(const QDateTime& date, int& day, int& month, int& year);
// components:matchDate: — the components named by the mask are equal for both dates.
bool components(const QDateTime& date, unsigned mask, const QDateTime& other);
QDateTime dateByAddingDays(const QDateTime& date, int days);
QDateTime dateByAddingMonths(const QDateTime& date, int months);
// The start of the date's local day.
QDateTime onlyDate(const QDateTime& date);
// 00:00 UTC of the date's UTC day.
QDateTime onlyDateUTC(const QDateTime& date);

}  // namespace DateCustom

// The current server time in whole seconds (cut toward zero), also stored through `out` when given.
std::int32_t fltime(std::int32_t* out = nullptr);
