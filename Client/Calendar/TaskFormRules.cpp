/*
 * Computes what a change in one field of a task means for the others: status against percentage,
 * due against start, and typed text against stored numbers. The functions are independent of each
 * other and keep no state beyond compiled patterns. Where an input may change nothing, the answer
 * is an empty optional, so the caller can leave the field alone.
 */
#include "Client/Calendar/TaskFormRules.h"

#include "Client/Dialogs/Base/DialogKit.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace TaskFormRules {

std::optional<int> percentForStatus(int status)
{
    if (status == NotStarted)
        return 0;
    if (status == Completed)
        return 100;
    return std::nullopt;
}

Stepped afterStepper(int value, int status)
{
    // The clamp keeps n within 0 to 4. Integer division then rounds down: 99 gives 3 and shows 75,
    // and 130 gives 4 and shows 100.
    const int v = std::clamp(value, 0, 100) / 25 * 25;
    const int n = v / 25;
    if (n >= 1 && n <= 3) {
        if (status == NotStarted || status == Completed)
            status = InProgress;
    } else if (n == 0) {
        if (status != WaitingOn && status != Deferred)
            status = NotStarted;
    } else {
        status = Completed;
    }
    return {v, status};
}

std::optional<Typed> afterPercentTyped(int p, int status)
{
    // The stepper takes the typed number unrounded, so 30 stays 30. A waiting or deferred task
    // keeps its status here, while 100 below completes it whatever it was.
    if (p > 0 && p < 100)
        return Typed{status == NotStarted || status == Completed ? int(InProgress) : status, p};
    if (p == 100)
        return Typed{Completed, 100};
    if (p == 0)
        return Typed{status == WaitingOn || status == Deferred ? status : int(NotStarted), 0};
    return std::nullopt;
}

int storedPercent(const QString& text)
{
    return std::clamp(DialogKit::integerValue(text), 0, 100);
}

QDate nextWorkingDay(const QDate& today)
{
    switch (today.dayOfWeek()) {
    case Qt::Friday:
        return today.addDays(3);
    case Qt::Saturday:
        return today.addDays(2);
    default:
        return today.addDays(1);
    }
}

std::optional<QDateTime> movedRow(const QDateTime& due, const QDateTime& start, bool dueChanged)
{
    // Equal times are in order and move nothing.
    if (!due.isValid() || !start.isValid() || !(due < start))
        return std::nullopt;
    return dueChanged ? due : start;
}

void parseTime(const QString& text, int& hour, int& minute)
{
    hour = 0;
    minute = 0;
    // Only the front is anchored, so "9:5 x" gives 9 and 5. The ranges are not checked: "99:99"
    // gives 99 and 99.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})\\s*:\\s*(\\d{1,2})"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        hour = m.captured(1).toInt();
        minute = m.captured(2).toInt();
    } else {
        static const QRegularExpression first(QStringLiteral("^\\s*(\\d{1,2})"));
        const QRegularExpressionMatch h = first.match(text);
        if (h.hasMatch())
            hour = h.captured(1).toInt();
    }
}

int32_t workMinutes(const QString& text, const WorkWords& words)
{
    static const QRegularExpression part(QStringLiteral("(\\d+)\\s*([^\\d\\s]*)"));
    int64_t minutes = 0;
    for (QRegularExpressionMatchIterator it = part.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The cap keeps the product with 1440 far inside 64 bits.
        const int64_t n = std::min<int64_t>(m.captured(1).toLongLong(), 1'000'000);
        const QString word = m.captured(2);
        // The whole word must match, ignoring case; an unlisted word counts as hours. With "Tage"
        // among the day words, "2 Tage 3 Stunden" gives 2880 + 180 = 3060.
        if (words.days.contains(word, Qt::CaseInsensitive))
            minutes += n * 1440;
        else if (words.minutes.contains(word, Qt::CaseInsensitive))
            minutes += n;
        else
            minutes += n * 60;
    }
    return int32_t(std::min<int64_t>(minutes, INT32_MAX));
}

}  // namespace TaskFormRules
