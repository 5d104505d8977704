#pragma once
// The appointment form's rules for its times, free of the widgets: which reminder choice a stored
// reminder selects, the texts of the duration choices, the stop-time list offered for a start, how
// start, stop and duration follow each other while one of them is edited, the typed time of a box and
// the anniversary's year. Days are calendar days and times minutes of the local wall-clock day;
// durations are 32-bit minutes.
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace AppointmentFormRules {

// The reminder choice (0 to 34) a stored reminder of so many minutes selects: up to 29 minutes in
// steps of 5, 30 minutes, whole hours below a day, whole days. A reminder longer than the longest
// choice selects the longest.
int reminderIndexForMinutes(int32_t minutes);

// The texts of the 35 reminder and duration choices, in choice order ("15 minutes", "2 hours", "1 day").
QStringList durationChoiceTexts();

// A duration as the stop-time list writes it: "0 minutes", "30 minutes", "1 hour", "n hours" and
// "n,5 hours" for any other value, between `begin` and `end`.
QString formatEntry(int32_t minutes, const QString& begin = QStringLiteral("("), const QString& end = QStringLiteral(")"));
// A duration as the stop box writes it: "n minutes" below an hour, "1 hour" / "n hours" for whole
// hours, "h:mm" otherwise.
QString formatEntryNew(int32_t minutes, const QString& begin = QStringLiteral("("), const QString& end = QStringLiteral(")"));

// One entry of the stop-time list: a half hour of the day and the duration that stopping then gives.
struct StopTimeEntry
{
    int minuteOfDay;
    int32_t duration;
    QString text;  // "HH:mm  (duration)"
};
// The 48 half hours, by the duration they give from the start: after a later stop day they count on
// that day, otherwise a time before the start counts on the next day.
std::vector<StopTimeEntry> stopTimeEntries(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay);
// The stop box's own text for a start and duration: "HH:mm (duration)".
QString stopBoxText(int startMinuteOfDay, int32_t duration);
// The list entry that stands for that stop, "HH:mm  (duration)", selected when the list has it.
QString stopEntryText(int startMinuteOfDay, int32_t duration);

// The stop day once the start time changed (the duration stays): a stop day not after the start day
// becomes the day the duration ends on; a later stop day goes back to the start day when the
// appointment now ends within the start day.
QDate stopDayAfterStartTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int32_t duration);
// The duration once a stop time of day was chosen: counted on the stop day, or, when that lies
// before the start, on the day after. The stop day then follows with stopDayAfterStopTimeChange.
int32_t durationAfterStopTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay,
                                    int stopMinuteOfDay);
QDate stopDayAfterStopTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int32_t duration);
// The stop day once the start day changed: the duration stays.
QDate stopDayAfterStartDayChange(const QDate& startDay, int startMinuteOfDay, int32_t duration);

struct StopChange
{
    QDate stopDay;
    int32_t duration;
};
// A new stop day: the duration follows it; a stop before the start puts the stop day back where the
// previous duration ends and takes the duration from there.
StopChange afterStopDayChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int stopMinuteOfDay,
                              int32_t previousDuration);

// The time a time box's text begins with, "h:mm" or "hh:mm"; a part that cannot be read is 0, and
// text after the time (the duration) is ignored.
void parseTimeOfDay(const QString& text, long& hour, long& minute);

// The anniversary's year box: the years 1970 to the current year; a typed year counts within 1970 to
// 2036, anything else puts the start day's year back.
QStringList anniversaryYears(int currentYear);
std::optional<int> acceptedAnniversaryYear(const QString& typed);
// The day and month of `date` in another year; 29 February becomes 28 February in a common year.
QDate sameDayInYear(const QDate& date, int year);

}  // namespace AppointmentFormRules
