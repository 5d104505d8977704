/*
 * Answers when a rule next takes place by moving the given instant to server wall-clock time,
 * searching from there with the recurrence engine and converting the hit back to an instant.
 */
#include "DevServer/RecurrenceAnswers.h"

#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>

#include <cmath>

uint32_t recurrenceTimeAnswer(uint32_t rule, uint32_t secondsSince1970)
{
    if (!recurRecurring(rule))
        return 0;
    // Occurrences are computed on the server's wall clock and answered as instants again.
    const double serverTime = DateCustom::qorvelTime(QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC));
    if (serverTime < 0 || serverTime >= 0x7FFFFFFF)
        return 0;
    const uint32_t start = uint32_t(serverTime);
    const uint32_t from = recurDayOf(start);
    // The window's end is capped at 0x7FFFFFFF below, so a late start searches less than nine
    // years.
    const uint64_t to = uint64_t(from) + 9ull * 366 * kRecurDay;
    const uint32_t first
        = qvCheckRecurrence(rule & ~0x03000000u, start, 0, 0, from, uint32_t(std::min<uint64_t>(to, 0x7FFFFFFF)), 0);
    if (first == 0)
        return 0;
    const qint64 answer = DateCustom::dateWithQorvelTime(first).toSecsSinceEpoch();
    return answer > 0 && answer <= 0x7FFFFFFF ? uint32_t(answer) : 0;
}
