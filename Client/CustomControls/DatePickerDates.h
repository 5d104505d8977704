#pragma once
// The date rules of the date field, its calendar and the date dialogs: the empty date, the field's
// text, month and year jumps, calendar weeks and the day counter. Calendar values are those of the
// local time zone; weeks are ISO 8601 weeks (Monday first, week 1 holds the year's first Thursday).
#include <QDateTime>
#include <QString>

#include <optional>

namespace DatePickerDates {

inline constexpr int kFirstYear = 1910;
inline constexpr int kLastYear = 2036;
inline constexpr int kMonthCount = 12;
// The pattern of the field's text and of typed dates.
inline constexpr const char* kDatePattern = "dd.MM.yyyy";
// The field's text for no date (from the string table).
QString emptyDateText();
// The month names' resource keys, January first.
extern const char* const kMonthKeys[kMonthCount];

// The moment that stands for no date: 1970-01-01 00:00 UTC.
QDateTime emptyDate();
// No date: invalid, the 1970 moment, or server time 0.
bool isEmptyDate(const QDateTime& date);
// The date as "dd.MM.yyyy", or emptyDateText().
QString fieldText(const QDateTime& date);
// Midnight (local) of a typed "dd.MM.yyyy" date (single-digit day and month are taken too); none
// when the text is no date.
std::optional<QDateTime> parseFieldText(const QString& text);

// Month index 0 to 11 chosen in the month menu: that month of the same year and time of day, on the
// same day when it is the 28th or earlier, else on the 1st.
QDateTime withMonth(const QDateTime& date, int monthIndex);
// Year index chosen in the year menu (0 is kFirstYear): that year, the same month, day and time of
// day; a day the month lacks there runs on into the next month (29 February becomes 1 March).
QDateTime withYear(const QDateTime& date, int yearIndex);

// The date's week and the year that week belongs to.
int weekNumber(const QDateTime& date, int* weekYear = nullptr);
// 52 or 53.
int weeksInYear(int weekYear);
// The same weekday and time of day in the given week of the date's week year.
QDateTime withWeek(const QDateTime& date, int week);
// "<day of the year>/<days left in the year, this one included>".
QString dayCounter(const QDateTime& date);

}  // namespace DatePickerDates
