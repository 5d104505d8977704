// The recurrence rule of an appointment's send record as it comes from the server (the rule bytes,
// its end value and its start), expanded over a window the input chooses, as the calendar asks.
#include "FuzzSession.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/remote/SendRec.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < TSendRec::kSize + 8)
        return 0;
    TSendRec rec;
    std::memcpy(rec.bytes(), data, TSendRec::kSize);
    CRecurrencePattern pattern(nullptr, nullptr, &rec);
    unsigned value = 0;
    pattern.getRecurrenceType();
    pattern.getRecurrenceSubType();
    pattern.getInterval(&value);
    pattern.getDayOfMonth(&value);
    pattern.getDayOfWeekMask(&value);
    pattern.getMonthOfYear(&value);
    pattern.getInstance(&value);
    pattern.getDayOfWeek(&value);
    pattern.getEndFormat();
    QDateTime date;
    pattern.getEndDate(&date);
    pattern.getRepetitions(&value);
    pattern.getNoEndDate();
    pattern.isExclusion();
    uint32_t seconds = 0;
    pattern.calculateMaximumDuration(&seconds);

    tag_CHECKRECURREC request;
    request.rule = pattern.rule();
    request.start = rec.SendTime();
    request.duration = rec.StopTime() - rec.SendTime();
    request.endValue = rec.ArchiveProtocolPrinter();
    // A window of up to about a year and a half, as a calendar view asks.
    std::memcpy(&request.from, data + TSendRec::kSize, 4);
    uint32_t span = 0;
    std::memcpy(&span, data + TSendRec::kSize + 4, 4);
    request.to = request.from + span % (550u * kRecurDay);
    if (QVCheckRecurrence(request) && request.count && !request.list)
        std::abort();
    QVFreeRecurrence(request);
    GetRealReminderStartTime(rec);
    return 0;
}
