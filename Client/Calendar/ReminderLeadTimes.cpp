/*
 * Looks up lead times by clamped index: 40 gives 10080 minutes.
 */
#include "Client/Calendar/ReminderLeadTimes.h"

#include <algorithm>

long GetMinutesFromTable(long index)
{
    return reminderTable[size_t(std::clamp(index, 0L, long(kReminderChoiceCount - 1)))];
}
