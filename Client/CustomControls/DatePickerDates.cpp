/*
 * Calculates the dates behind a date field and its calendar, without keeping state between calls.
 * The jumps to a month, year or week convert to local time, work on the calendar day and put the
 * time of day back at the end. They do not check their index or week, so callers keep those in
 * range.
 */
#include "Client/CustomControls/DatePickerDates.h"
#include "QVAPI/foundation/StringCategories.h"

#include "QVAPI/foundation/ServerTime.h"

namespace DatePickerDates {

QString emptyDateText()
{
    return StringCustom::newWithResourceKey(QStringLiteral("IDS_DATE_NONE"));
}

const char* const kMonthKeys[kMonthCount] = {
    "IDS_JANUARY", "IDS_FEBRUARY", "IDS_MARCH",     "IDS_APRIL",   "IDS_MAI",      "IDS_JUNE",
    "IDS_JULY",    "IDS_AUGUST",   "IDS_SEPTEMBER", "IDS_OCTOBER", "IDS_NOVEMBER", "IDS_DECEMBER",
};

namespace {

QDateTime localDateTime(const QDate& day, const QTime& time)
{
    return QDateTime(day, time, Qt::LocalTime);
}

}  // namespace

QDateTime emptyDate()
{
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

bool isEmptyDate(const QDateTime& date)
{
    return !date.isValid() || date.toSecsSinceEpoch() == 0 || DateCustom::qorvelTime(date) == 0;
}

QString fieldText(const QDateTime& date)
{
    return isEmptyDate(date) ? emptyDateText() : date.toLocalTime().toString(QString::fromLatin1(kDatePattern));
}

std::optional<QDateTime> parseFieldText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "05.03.2020" matches the first pattern; "5.3.2020" needs the second. Both give 5 March.
    for (const char* pattern : {kDatePattern, "d.M.yyyy"}) {
        const QDate day = QDate::fromString(trimmed, QString::fromLatin1(pattern));
        if (day.isValid())
            return localDateTime(day, QTime(0, 0));
    }
    return std::nullopt;
}

QDateTime withMonth(const QDateTime& date, int monthIndex)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    // Each month has a 28th. From the 31st the result is the 1st, even in a month with 31 days.
    const int newDay = day.day() <= 28 ? day.day() : 1;
    return localDateTime(QDate(day.year(), monthIndex + 1, newDay), local.time());
}

QDateTime withYear(const QDateTime& date, int yearIndex)
{
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    // Counting on from the 1st avoids an invalid date: 29 February 2020 moved to 2021 is 1
    // February plus 28 days, 1 March.
    return localDateTime(QDate(kFirstYear + yearIndex, day.month(), 1).addDays(day.day() - 1), local.time());
}

int weekNumber(const QDateTime& date, int* weekYear)
{
    return date.toLocalTime().date().weekNumber(weekYear);
}

int weeksInYear(int weekYear)
{
    // 28 December always lies in the last week of its year.
    return QDate(weekYear, 12, 28).weekNumber();
}

QDateTime withWeek(const QDateTime& date, int week)
{
    const QDateTime local = date.toLocalTime();
    int weekYear = 0;
    local.date().weekNumber(&weekYear);
    // 4 January always lies in week 1. For Wednesday 6 January 2021 and week 10, the first Monday
    // is 4 January, and 63 + 2 days later is Wednesday 10 March.
    const QDate fourth(weekYear, 1, 4);
    const QDate firstMonday = fourth.addDays(1 - fourth.dayOfWeek());
    const QDate day = firstMonday.addDays(qint64(week - 1) * 7 + local.date().dayOfWeek() - 1);
    return localDateTime(day, local.time());
}

QString dayCounter(const QDateTime& date)
{
    const QDate day = date.toLocalTime().date();
    const int dayOfYear = day.dayOfYear();
    // In a year of 365 days, 1 January gives "1/365" and 31 December "365/1".
    return QStringLiteral("%1/%2").arg(dayOfYear).arg(day.daysInYear() - dayOfYear + 1);
}

}  // namespace DatePickerDates
