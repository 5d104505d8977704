/*
 * Turns start and stop days, minutes of the day and 32-bit durations into each other, and into the
 * texts shown for them. The functions share no state: the caller passes in what stands in the form
 * and takes back the new stop day or duration. After a chosen stop time the duration is worked out
 * first, and the stop day is then derived from it. Sums of minutes run in 64 bits and are clamped
 * on the way back, so extreme durations do not overflow.
 */
#include "Client/Calendar/AppointmentFormRules.h"

#include "Client/Calendar/ReminderLeadTimes.h"
#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>

namespace AppointmentFormRules {

namespace {

// Each day counts 1440 minutes, even one on which the clocks change, because times are wall-clock
// minutes.
constexpr int kDay = 1440;

QString res(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

QString hhmm(int minuteOfDay)
{
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -30 becomes 1410, shown as 23:30.
    const int m = ((minuteOfDay % kDay) + kDay) % kDay;
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// Whole days from the start to the stop day, 0 for a missing day.
int64_t daysBetween(const QDate& from, const QDate& to)
{
    return from.isValid() && to.isValid() ? from.daysTo(to) : 0;
}

int32_t clampMinutes(int64_t minutes) { return int32_t(std::clamp<int64_t>(minutes, INT32_MIN, INT32_MAX)); }

// Rounds towards the earlier day, where plain division would round towards zero: 1439 gives 0,
// 1440 gives 1, -1 and -1440 give -1, -1441 gives -2.
int floorDays(int64_t minutes) { return int(minutes >= 0 ? minutes / kDay : -((-minutes + kDay - 1) / kDay)); }

}  // namespace

// The branches join without a gap in the upper range: 60 minutes give 5, 1439 give 27, 1440 give
// 28 and seven days give 34.
int reminderIndexForMinutes(int32_t minutes)
{
    int index;
    if (minutes <= 29)
        index = minutes / 5;
    else if (minutes == 30)
        index = 4;
    else if (minutes <= 1439)
        index = minutes / 60 + 4;
    else
        index = minutes / 1440 + 27;
    // Negative minutes end at the first choice, and eight days, which would give 35, at the last.
    return std::clamp(index, 0, kReminderChoiceCount - 1);
}

QStringList durationChoiceTexts()
{
    const QString minutes = res("IDS_MINUTES"), hour = res("IDS_HOUR"), hours = res("IDS_HOURS");
    const QString day = res("IDS_DAY"), days = res("IDS_DAYS");
    QStringList texts;
    for (int i = 0; i < kReminderChoiceCount; ++i) {
        // The text's position is the table index, so the list lines up with the indexes of
        // reminderIndexForMinutes.
        const long m = GetMinutesFromTable(i);
        if (m < 60)
            texts << QStringLiteral("%1 %2").arg(m).arg(minutes);
        else if (m < 1440)
            texts << QStringLiteral("%1 %2").arg(m / 60).arg(m == 60 ? hour : hours);
        else
            texts << QStringLiteral("%1 %2").arg(m / 1440).arg(m == 1440 ? day : days);
    }
    return texts;
}

QString formatEntry(int32_t minutes, const QString& begin, const QString& end)
{
    QString body;
    if (minutes == 0 || minutes == 30)
        body = QStringLiteral("%1 %2").arg(minutes).arg(res("IDS_MINUTES"));
    else if (minutes == 60)
        body = QStringLiteral("1 ") + res("IDS_HOUR");
    else if (minutes % 60 == 0)
        body = QStringLiteral("%1 %2").arg(minutes / 60).arg(res("IDS_HOURS"));
    else
        body = QStringLiteral("%1,5 %2").arg(minutes / 60).arg(res("IDS_HOURS"));
    return begin + body + end;
}

QString formatEntryNew(int32_t minutes, const QString& begin, const QString& end)
{
    QString body;
    // Negative durations also take this branch and keep their sign.
    if (minutes < 60)
        body = QStringLiteral("%1 %2").arg(minutes).arg(res("IDS_MINUTES"));
    else if (minutes % 60 == 0)
        body = QStringLiteral("%1 %2").arg(minutes / 60).arg(minutes < 120 ? res("IDS_HOUR") : res("IDS_HOURS"));
    else
        body = QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return begin + body + end;
}

std::vector<StopTimeEntry> stopTimeEntries(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay)
{
    const int64_t days = daysBetween(startDay, stopDay);
    std::vector<StopTimeEntry> entries;
    entries.reserve(48);
    for (int k = 0; k < 48; ++k) {
        const int t = 30 * k;
        // With a start at 10:00 on the same day, 10:00 gives 0 and comes first, while 09:30 gives
        // -30, becomes 1410 and comes last. With the stop on the next day, 09:30 also gives 1410,
        // but 10:00 gives 1440.
        int64_t d = t - startMinuteOfDay;
        if (days > 0)
            d += days * kDay;
        else if (t < startMinuteOfDay)
            d += kDay;
        entries.push_back({t, clampMinutes(d), QString()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const StopTimeEntry& a, const StopTimeEntry& b) { return a.duration < b.duration; });
    for (StopTimeEntry& e : entries)
        e.text = hhmm(e.minuteOfDay) + QStringLiteral("  ") + formatEntry(e.duration);
    return entries;
}

QString stopBoxText(int startMinuteOfDay, int32_t duration)
{
    // The end may fall past midnight: 23:30 and 90 minutes make 1500, which leaves 60 and reads
    // "01:00 (1:30)".
    return hhmm(int((int64_t(startMinuteOfDay) + duration) % kDay)) + u' ' + formatEntryNew(duration);
}

QString stopEntryText(int startMinuteOfDay, int32_t duration)
{
    // Must be put together exactly as in stopTimeEntries, two blanks and formatEntry included, or
    // the text finds no entry in the list.
    return hhmm(int((int64_t(startMinuteOfDay) + duration) % kDay)) + QStringLiteral("  ") + formatEntry(duration);
}

QDate stopDayAfterStopTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int32_t duration)
{
    if (daysBetween(startDay, stopDay) > 0)
        return stopDay;
    // 23:00 and 120 minutes make 1500, so the stop falls on the next day; an end at exactly
    // midnight also counts as the next day.
    return startDay.addDays(floorDays(int64_t(startMinuteOfDay) + duration));
}

QDate stopDayAfterStartTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int32_t duration)
{
    const QDate stop = stopDayAfterStopTimeChange(startDay, stopDay, startMinuteOfDay, duration);
    // Only a later stop day that was kept can meet this condition, since a computed one needs at
    // least 1440. Moving a start from 23:00 to 20:00 with 120 minutes gives 1320, so the stop
    // returns to the start day.
    if (daysBetween(startDay, stop) > 0 && int64_t(startMinuteOfDay) + duration < kDay)
        return startDay;
    return stop;
}

int32_t durationAfterStopTimeChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay,
                                    int stopMinuteOfDay)
{
    int64_t stop = stopMinuteOfDay + daysBetween(startDay, stopDay) * kDay;
    // A start at 22:00 and a stop at 01:00 on the same day give 60, then 1500, and so 180 minutes.
    // Equal times stay at 0 and do not become a whole day.
    if (stop < startMinuteOfDay)
        stop += kDay;
    return clampMinutes(stop - startMinuteOfDay);
}

QDate stopDayAfterStartDayChange(const QDate& startDay, int startMinuteOfDay, int32_t duration)
{
    return startDay.addDays(floorDays(int64_t(startMinuteOfDay) + duration));
}

StopChange afterStopDayChange(const QDate& startDay, const QDate& stopDay, int startMinuteOfDay, int stopMinuteOfDay,
                              int32_t previousDuration)
{
    const int64_t duration = daysBetween(startDay, stopDay) * kDay + stopMinuteOfDay - startMinuteOfDay;
    if (duration >= 0)
        return {stopDay, clampMinutes(duration)};
    // With a start at 10:00, a stop at 09:00 and 1380 minutes before, choosing the start day gives
    // -60. The previous duration ends on the next day, which is put back, and the 1380 minutes
    // come out again.
    const QDate back = stopDayAfterStartDayChange(startDay, startMinuteOfDay, previousDuration);
    return {back, clampMinutes(daysBetween(startDay, back) * kDay + stopMinuteOfDay - startMinuteOfDay)};
}

// "9:30 (1 hour)" gives 9 and 30. The values are not checked against the clock, so "99" gives hour
// 99.
void parseTimeOfDay(const QString& text, long& hour, long& minute)
{
    hour = 0;
    minute = 0;
    qsizetype i = 0;
    // Up to two digits after blanks, as a scanf field of width 2 reads them.
    auto field = [&](long& out) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        long value = 0;
        int digits = 0;
        while (i < text.size() && digits < 2 && text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + (text[i].unicode() - u'0');
            ++i;
            ++digits;
        }
        // Without a digit the output keeps the 0 set at the top.
        if (digits > 0)
            out = value;
        return digits > 0;
    };
    if (!field(hour))
        return;
    // The colon must follow the hour's digits directly: "123:45" stops at the 3 and gives 12 and
    // 0.
    if (i < text.size() && text[i] == u':') {
        ++i;
        field(minute);
    }
}

QStringList anniversaryYears(int currentYear)
{
    QStringList years;
    for (int y = 1970; y <= currentYear; ++y)
        years << QString::number(y);
    return years;
}

std::optional<int> acceptedAnniversaryYear(const QString& typed)
{
    bool ok = false;
    const int year = typed.trimmed().toInt(&ok);
    if (!ok || year < 1970 || year > 2036)
        return std::nullopt;
    return year;
}

QDate sameDayInYear(const QDate& date, int year)
{
    // The first of the month exists in every year, so the month's length can be read from it
    // before the day is capped.
    const QDate first(year, date.month(), 1);
    return QDate(year, date.month(), std::min(date.day(), first.daysInMonth()));
}

}  // namespace AppointmentFormRules
