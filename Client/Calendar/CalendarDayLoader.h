#pragma once
// Reading a day's appointments: the calendars shown (the folder and the shared calendars that its
// shortcuts lead to), the records of a time range of each, read on the session's worker, and their
// occurrences on the shown day as laid-out day entries.
#include "Client/Calendar/CalendarDaySlots.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CAccount;

struct CalendarSource {
    QString path;
    QString showName;
    int32_t symbolColor = 0;
    bool mayChange = true;  // the user may change its entries (hide, label)
};

struct CalendarDayRecord {
    int32_t calendar = 0;  // index into the calendars read
    TSendRec record;       // in view time, `recno` set
    std::vector<uint32_t> exclusions;
};

struct CalendarDayRecords {
    std::vector<CalendarDayRecord> records;
    int32_t read = 0;  // records read, the limit counts these
};

namespace CalendarDayLoader {

inline constexpr uint32_t kRangeQuery = 0x20000000;
inline constexpr uint32_t kNoLimit = 0x7FFFFFFF;

// The shortcuts (record type 35) of the folder that lead to shared calendars: option bit 0x1 set, and
// neither status bit 0x820 (hidden) unless `ignoreInhibit`.
std::vector<CalendarSource> readSharedCalendars(CAccount& account, const QString& folder, bool ignoreInhibit);
// Whether the calendar grants the change right to the user (blocking).
bool mayChange(CAccount& account, const QString& path);

// The records of [from, to] (server times) of every calendar in turn: record numbers in batches of
// 40 with the range and the filter applied by the server, then each record. Stops once `limit`
// records were read. Numbers of records that cannot be read are skipped.
CalendarDayRecords readRecords(CAccount& account, const std::vector<CalendarSource>& calendars, uint32_t from, uint32_t to,
                               uint32_t filter, uint32_t limit);

// Reads one record of a calendar into view time; false when it cannot be read or was deleted for
// good.
bool readRecord(CAccount& account, const QString& path, uint32_t recno, CalendarDayRecord& out);
bool readRecord(CAccount& account, const QString& path, uint32_t recno, CalendarDayRecord& out, ViewTimes& times);

// The occurrences of a record on the day that starts at `day` (view time), laid out in slots of
// `slotMinutes`: an overnight part cut at the day's edges, an excluded occurrence left out.
std::vector<std::shared_ptr<CCalendarEntryDay>> expandForDay(const CalendarDayRecord& record, const CalendarSource& source,
                                                             int32_t day, int32_t slotMinutes);

// Whether the record (view time) has an occurrence that starts or ends within [from, to].
bool isEntryInRange(const TSendRec& record, int32_t from, int32_t to);

}  // namespace CalendarDayLoader
