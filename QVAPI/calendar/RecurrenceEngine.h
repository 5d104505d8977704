#pragma once
// Expansion of a recurrence rule into occurrence times.
//
// All times are server times: unsigned seconds since 1970 on the server's wall clock. Calendar
// arithmetic is done on that wall clock as it stands (fields read and composed as UTC), so the
// results never depend on the machine's time zone: a series at 10:00 stays at 10:00 across the
// daylight-saving changes.
//
// A rule that ends after a number of occurrences (end format 1) is honoured: its end value is a count,
// turned into the day of the last occurrence before the expansion. Otherwise the end value is a date
// (0 and 0xFFFFFFFF: no end).
#include "QVAPI/remote/SendRec.h"

#include <cstdint>
#include <ctime>
#include <vector>

inline constexpr uint32_t kRecurDay = 86400;

// Rule fields (the four bytes at record offsets 403-406, read as one little-endian value).
enum RecurrenceKind : unsigned {
    RECUR_NONE = 0,
    RECUR_DAILY = 1,
    RECUR_WEEKLY = 2,
    RECUR_MONTHLY = 3,
    RECUR_YEARLY = 4,
    RECUR_PERIOD = 5,
};
enum RecurrenceEndFormat : unsigned {
    RECUR_END_NONE = 0,
    RECUR_END_COUNT = 1,
    RECUR_END_DATE = 2,
};
inline constexpr unsigned recurKind(uint32_t rule) { return rule >> 29; }
inline constexpr bool recurVariant(uint32_t rule) { return (rule >> 27) & 1; }
inline constexpr bool recurRecurring(uint32_t rule) { return (rule & 0x10000000u) && recurKind(rule) != 0; }
inline constexpr unsigned recurEndFormat(uint32_t rule) { return (rule >> 24) & 3; }
inline constexpr unsigned recurByte(uint32_t rule, unsigned n) { return (rule >> (8 * n)) & 0xFF; }

// day(t): the midnight that starts t's day; weekday(t): 0 Sunday … 6 Saturday.
inline constexpr uint32_t recurDayOf(uint32_t t) { return t - t % kRecurDay; }
int recurWeekday(int64_t t);

// The end date the expansion uses for the rule's end value (see above); 0 means no end. A count of 0
// means no end; a count that the rule never reaches within the server's time range means no end too.
uint32_t recurrenceEndDate(uint32_t rule, uint32_t start, uint32_t endValue);

// Recurrence request. The list is owned by the request and valid until QVFreeRecurrence.
struct tag_CHECKRECURREC {
    uint8_t marker = '%';
    uint32_t rule = 0;
    uint32_t start = 0;
    uint32_t duration = 0;
    uint32_t endValue = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t spare = 0;
    const uint32_t* list = nullptr;
    uint32_t count = 0;
    std::vector<uint32_t> block;
};

// Lists the occurrences that start in (or, running over midnight, reach into) [from, to).
bool QVCheckRecurrence(tag_CHECKRECURREC& request);
void QVFreeRecurrence(tag_CHECKRECURREC& request);

// The start of the occurrence whose reminder is the record's StatusTime, or 0.
uint32_t GetRealReminderStartTime(const TSendRec& rec);
// The start of the occurrence on the day that begins at `day`, or 0.
uint32_t GetRealRecurrenceStartTime(const TSendRec& rec, uint32_t day);

// The first occurrence in the window (0 when none); with an output list every occurrence is appended
// and the result is 0. The list grows with what it holds: its size is bounded by the window's days.
uint32_t qvCheckRecurrence(uint32_t rule, uint32_t start, uint32_t duration, uint32_t endValue, uint32_t from,
                           uint32_t to, uint32_t spare, std::vector<uint32_t>* out = nullptr);
// Whether an occurrence starts on the day of `t`; `end` is an end date (0 / 0xFFFFFFFF: no end).
bool qvIsRecurrenceTime(uint32_t rule, uint32_t start, uint32_t spare, uint32_t end, uint32_t t);
// The next occurrence time after `after` and not before `lower`; StatusTime for a record that does not
// recur; 0 when none is found within a bounded number of steps.
uint32_t qvGetNextRecurrenceTime(uint32_t rule, const TSendRec& rec, uint32_t after, uint32_t lower, uint32_t flags);
void qvGetSRStartStopTime(const TSendRec& rec, uint32_t* start, uint32_t* stop, uint32_t* duration, uint32_t flags);
bool qvIsValidSRTime(const TSendRec& rec, uint32_t from, uint32_t to, uint32_t spare);
int qvCheckForDeletedRecurrence(const TSendRec& rec, uint32_t a, uint32_t b);

// Small date functions (fields are struct tm, read as UTC).
uint32_t WeekDayInMonth(std::tm f, int instance, int selector, int month);
bool CheckDayInMonth(uint32_t t, const std::tm& f, int instance, int selector);
int LastDayOfMonth(int year, int month);
bool IsLeapYear(int year);
bool isweekendday(uint32_t t);
uint32_t SetTMTimeFromDate(std::tm& f, uint32_t t);
// compose(f): the wall-clock seconds of the fields, normalising them in place.
uint32_t tm2time(std::tm& f);
void inctmmon(std::tm& f, int n);
int MonthDif(const std::tm& a, const std::tm& b);
// fields(t)
std::tm recurFields(uint32_t t);
