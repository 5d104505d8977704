/*
 * Puts a recurrence rule into words by filling format strings with the rule's numbers.
 * FormatRecurrenceText builds the closing part (first day, times, end) in a string of its own,
 * writes the label and the wording of the rule type into the caller's text, and appends the
 * closing part last. FormatResourceText does the substitution and knows nothing of recurrences.
 * Weekday, month and ordinal words come from tables that the pattern's raw numbers index through a
 * range check.
 */
#include "Client/Calendar/RecurrenceText.h"

#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/StringCategories.h"

#include <array>

namespace {

QString res(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

constexpr std::array<const char*, 5> kInstanceKeys = {"IDS_FIRST", "IDS_SECOND", "IDS_THIRD", "IDS_FOURTH", "IDS_LAST"};
// Entries 0 to 6 follow the bits of the weekly mask, so reordering them would name the wrong days.
// Entries 7 to 9 are reached through getDayOfWeek only.
constexpr std::array<const char*, 10> kWeekdayKeys = {"IDS_SUNDAY",   "IDS_MONDAY", "IDS_TUESDAY",  "IDS_WEDNESDAY",
                                                      "IDS_THURSDAY", "IDS_FRIDAY", "IDS_SATURDAY", "IDS_DAYMAIUSCULA",
                                                      "IDS_WORKDAY",  "IDS_WEEKENDDAY"};
constexpr std::array<const char*, 12> kMonthKeys = {"IDS_JANUARY", "IDS_FEBRUARY", "IDS_MARCH",     "IDS_APRIL",
                                                    "IDS_MAY",     "IDS_JUNE",     "IDS_JULY",      "IDS_AUGUST",
                                                    "IDS_SEPTEMBER", "IDS_OCTOBER", "IDS_NOVEMBER", "IDS_DECEMBER"};

// The word of a table value; empty outside the table.
template <size_t N>
QString word(const std::array<const char*, N>& keys, unsigned value, unsigned limit = N)
{
    // The limit may narrow the table but must not exceed N, since it stands in for the array's own
    // bound.
    return value < limit ? res(keys[value]) : QString();
}

QString dateText(const QDateTime& date) { return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")); }

long long value(int (CRecurrencePattern::*getter)(unsigned*) const, const CRecurrencePattern& pattern)
{
    // Starts at 0, so a getter that writes nothing yields 0. The return widens it to long long,
    // the number type a FormatArgument holds.
    unsigned v = 0;
    (pattern.*getter)(&v);
    return v;
}

}  // namespace

QString FormatResourceText(const QString& format, const std::vector<FormatArgument>& arguments)
{
    QString out;
    out.reserve(format.size() + 16);
    // Counts the arguments taken by unnumbered placeholders; numbered ones leave it alone. With
    // the arguments 5 and "x", the format "%2$@ %d" gives "x 5".
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= n) {
            out += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // An explicit argument number "n$".
        size_t position = 0;
        // Digits are read ahead with k, since they mean a position only if "$" follows. In "%12d"
        // none does, so j stays put and the 12 is read again as the width.
        qsizetype k = j;
        while (k < n && format[k].isDigit() && k - j < 3)
            position = position * 10 + size_t(format[k++].digitValue());
        const bool positional = k > j && k < n && format[k] == u'$' && position > 0;
        if (positional)
            j = k + 1;
        bool zero = false;
        if (j < n && format[j] == u'0') {
            zero = true;
            ++j;
        }
        int width = 0;
        // Stopping once the width reaches 100 keeps it below 1000, so a damaged format cannot ask
        // for endless padding.
        while (j < n && format[j].isDigit() && width < 100)
            width = width * 10 + format[j++].digitValue();
        while (j < n && (format[j] == u'l' || format[j] == u'h'))
            ++j;
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conversion = format[j];
        const bool isText = conversion == u'@';
        const bool isNumber = conversion == u'd' || conversion == u'i' || conversion == u'u';
        // An unknown placeholder is copied before an argument is taken, so the ones after it still
        // get theirs.
        if (!isText && !isNumber) {
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        const size_t index = positional ? position - 1 : next++;
        QString piece;
        // A missing argument leaves the piece empty, but it is still padded: "%02d" without one
        // gives "00".
        if (index < arguments.size()) {
            if (const auto* s = std::get_if<QString>(&arguments[index]))
                piece = *s;
            else
                piece = QString::number(std::get<long long>(arguments[index]));
        }
        if (piece.size() < width) {
            // Zeros go between the sign and the digits: -5 in "%04d" becomes "-005", not "00-5".
            const bool negative = zero && piece.startsWith(u'-');
            const QString fill(width - piece.size(), zero ? u'0' : u' ');
            piece = negative ? QStringLiteral("-") + fill + piece.mid(1) : fill + piece;
        }
        out += piece;
        i = j;
    }
    return out;
}

void FormatRecurrenceText(QString& text, long flags, const QDateTime& start, const QDateTime& /*stop*/,
                          const CRecurrencePattern& pattern, long startHour, long startMinute, long stopHour,
                          long stopMinute)
{
    const unsigned type = pattern.getRecurrenceType();
    const unsigned subType = pattern.getRecurrenceSubType();
    const unsigned endFormat = pattern.getEndFormat();
    const bool timer = flags & RecurrenceTextFlag::AutomationTimer;

    // Kept apart because it follows the rule's wording, which is not written yet.
    QString tail = timer ? FormatResourceText(res("IDS_RECURRENCE_EFFECTIVE2"), {dateText(start), startHour, startMinute})
                         : FormatResourceText(res("IDS_RECURRENCE_EFFECTIVE"),
                                              {dateText(start), startHour, startMinute, stopHour, stopMinute});
    switch (endFormat) {
    case RECUR_END_DATE: {
        QDateTime end;
        pattern.getEndDate(&end);
        tail += FormatResourceText(res("IDS_RECURS_UNTIL"), {dateText(end)});
        break;
    }
    case RECUR_END_COUNT:
        tail += FormatResourceText(QStringLiteral("until %ld occurrences. "),
                                   {value(&CRecurrencePattern::getRepetitions, pattern)});
        break;
    case RECUR_END_NONE: tail += res("IDS_NOENDATE"); break;
    default: break;
    }

    // The assignment drops what the caller's text held; from here on everything is appended.
    if (!(flags & RecurrenceTextFlag::NoLabel))
        text = res(timer ? "IDS_AUTO_RECURRENCE_COLON" : "IDS_RECURRENCE_COLON");

    const long long interval = value(&CRecurrencePattern::getInterval, pattern);
    switch (type) {
    case RECUR_DAILY:
        if (subType == 0)
            text += FormatResourceText(res("IDS_RECURS_EVERYD"), {interval});
        else
            text += res("IDS_RECURS_EVWEEKDAY");
        text += u' ';
        break;
    case RECUR_WEEKLY: {
        text += FormatResourceText(res("IDS_RECURS_EVWEEK_ON"), {interval});
        const auto mask = unsigned(value(&CRecurrencePattern::getDayOfWeekMask, pattern));
        QStringList days;
        // Bit 0 is Sunday: a mask of 42 (bits 1, 3 and 5) lists Monday, Wednesday and Friday.
        for (unsigned day = 0; day < 7; ++day)
            if (mask & (1u << day))
                days << word(kWeekdayKeys, day);
        // A blank after the full stop as after every other rule, so the days do not run into the
        // effective part.
        text += days.join(QStringLiteral(", ")) + QStringLiteral(". ");
        break;
    }
    case RECUR_MONTHLY:
        // Sub-type 0 names a day of the month; other values name an ordinal and a weekday, such as
        // indexes 4 and 1 for the last Monday.
        if (subType == 0)
            text += FormatResourceText(res("IDS_RECURS_DAY_EV_MON"),
                                       {value(&CRecurrencePattern::getDayOfMonth, pattern), interval});
        else
            text += FormatResourceText(
                res("IDS_RECURS_THED_EV_MON"),
                {word(kInstanceKeys, unsigned(value(&CRecurrencePattern::getInstance, pattern))),
                 word(kWeekdayKeys, unsigned(value(&CRecurrencePattern::getDayOfWeek, pattern))), interval});
        text += u' ';
        break;
    case RECUR_YEARLY: {
        const QString month = word(kMonthKeys, unsigned(value(&CRecurrencePattern::getMonthOfYear, pattern)));
        if (subType == 0)
            text += FormatResourceText(res("IDS_RECURS_EVY1"), {value(&CRecurrencePattern::getDayOfMonth, pattern), month});
        else
            // Day, workday and weekend day have no words in the yearly text.
            text += FormatResourceText(
                res("IDS_RECURS_Y2"),
                {word(kInstanceKeys, unsigned(value(&CRecurrencePattern::getInstance, pattern))),
                 word(kWeekdayKeys, unsigned(value(&CRecurrencePattern::getDayOfWeek, pattern)), 7), month});
        text += u' ';
        break;
    }
    case RECUR_PERIOD:
        // The division is in whole numbers: an interval of 5400 shows as 90, and a remainder under
        // 60 is dropped.
        text += FormatResourceText(QStringLiteral("%@ %ld %@. "), {res("IDS_EVERY"), interval / 60, res("IDS_MINUTES")});
        break;
    default: break;
    }
    text += tail;
}
