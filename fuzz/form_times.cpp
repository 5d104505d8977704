// Text typed into the appointment form's time and year boxes. A time reads as at most two digits
// each; a year counts only within the years the box offers.
#include "Client/Calendar/AppointmentFormRules.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    long hour = -1, minute = -1;
    AppointmentFormRules::parseTimeOfDay(text, hour, minute);
    if (hour < 0 || hour > 99 || minute < 0 || minute > 99)
        std::abort();
    if (const auto year = AppointmentFormRules::acceptedAnniversaryYear(text); year && (*year < 1970 || *year > 2036))
        std::abort();
    // The stop list for the typed start stays a list of 48 different durations.
    const int start = int(hour % 24) * 60 + int(minute % 60);
    const auto list = AppointmentFormRules::stopTimeEntries(QDate(2026, 3, 13), QDate(2026, 3, 13).addDays(hour % 3), start);
    if (list.size() != 48)
        std::abort();
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i - 1].duration >= list[i].duration)
            std::abort();
    return 0;
}
