#pragma once
// Calendar records for the calendar tests: a shown day and appointments on it in view time.
#include "QVAPI/remote/SendRec.h"

#include <cstdint>

namespace calendar_records {

// 2010-02-01 00:00, a Monday.
inline constexpr int32_t kDay = 1264982400;
inline constexpr int32_t kHour = 3600;
inline constexpr int32_t kMinute = 60;

inline TSendRec appointment(int64_t start, int64_t stop, uint32_t recno, bool allDay = false, uint32_t rule = 0)
{
    TSendRec r;
    r.setKind(SR_KIND_EMAIL);
    r.setFlags(SR_FLAG_CALENDAR | (allDay ? SR_FLAG_ALL_DAY : 0u));
    r.setSendTime(uint32_t(start));
    r.setStopTime(uint32_t(stop));
    r.setRecno(recno);
    r.setReminderBits(rule);
    return r;
}

// hh:mm of the shown day (minutes may run past 24:00).
inline int64_t at(int hours, int minutes = 0)
{
    return kDay + int64_t(hours) * kHour + int64_t(minutes) * kMinute;
}

}  // namespace calendar_records
