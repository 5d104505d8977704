#pragma once
// Day and range arithmetic of the calendar: the exclusion list of a recurring appointment (pairs of
// server times, the base of the record's `SendTime`, each a half-open interval [from, to)), the collision test of a new appointment
// against the records of a calendar, the days of a month and the overlap of two time ranges.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;

inline constexpr uint32_t kCalendarDay = 86400;

// The midnight that starts the day of `t` (server or view time).
inline constexpr uint32_t CalendarDayOf(uint32_t t) { return t / kCalendarDay * kCalendarDay; }

// How long an exclusion given without an end lasts: one day for an all-day record, else every
// calendar day that the appointment touches.
uint32_t ExclusionSpan(const TSendRec& record);

// Inserts [lo, hi) (server times, stored as given). A pair that ends where the new one begins is extended; otherwise
// the new pair goes in front of the first pair that starts after it, so the list stays in ascending
// order of starts.
void SetExclusion(std::vector<uint32_t>& list, uint32_t lo, uint32_t hi);
// Joins neighbouring pairs where one ends exactly where the next begins; a pair that touches both of
// its neighbours ends up as one pair with them.
void MergeExclusions(std::vector<uint32_t>& list);
// The whole change of deleting one occurrence: `from` and `to` are server times (`to` 0 or equal to
// `from` means one span from `from`), inserted and merged.
void AddExclusion(std::vector<uint32_t>& list, const TSendRec& record, uint32_t from, uint32_t to);
// The stored exclusions of the record's item (property 303 of its property file), read only when
// the record says it has some (`FlagsEx` bit 15); whole pairs only. Empty when nothing is stored
// or the file cannot be read.
void FillExclusions(const std::shared_ptr<CApiAccount>& account, const TSendRec& record, std::vector<uint32_t>& list);
// Adds the exclusion of one occurrence (as `AddExclusion`) to the stored list and stores it. False
// when the list could not be stored. The caller sets `FlagsEx` bit 15 in the record it writes.
bool WriteExclusions(const std::shared_ptr<CApiAccount>& account, const TSendRec& record, uint32_t from, uint32_t to);
// Whether the server time lies in one of the list's whole pairs; a trailing odd value is ignored.
// The one test of an exclusion: the calendar pane, the item's occurrence lists and the iCalendar
// writer all ask it.
bool ExclusionsHold(const std::vector<uint32_t>& list, uint32_t serverTime);

// The window a new appointment is tested in: [start, stop), or 59 seconds from the start when the
// stop is missing, 0 or not after the start.
struct CollisionWindow {
    uint32_t start = 0;
    uint32_t stop = 0;
};
CollisionWindow MakeCollisionWindow(uint32_t start, uint32_t stop);
// Whether an existing calendar record collides with the window. All-day records never collide;
// a recurring record is placed on the window's day (whether or not the series has an occurrence
// there) and only when it starts and stops on one day.
bool RecordCollides(const TSendRec& record, const CollisionWindow& window);

// Whether one of the calendars (archive paths) holds a record that collides with the window: their
// record numbers of the window are asked for 40 at a time (the display filter with the time-range
// bit 0x20000000), each record read and tested with `RecordCollides`. A batch that answers nothing
// ends a calendar's search.
bool CalendarsHoldCollision(const std::shared_ptr<CApiAccount>& account, const std::vector<QString>& calendars,
                            const CollisionWindow& window, uint32_t displayFilter);

// Has the server send the appointment's invitation update to its attendees (item command 8 with
// the flag and the excluded occurrence's time). Nothing when the archive or the appointment cannot
// be opened.
void RegenerateEntry(const std::shared_ptr<CApiAccount>& account, const QString& archivePath, int32_t recno,
                     bool flag, uint32_t time);
// Whether every attendee of the appointment declined (also when it has none); false when the
// archive or the appointment cannot be opened.
bool CheckAllAttendeesDeclined(const std::shared_ptr<CApiAccount>& account, const QString& archivePath, int32_t recno);

// Days of the month (1 to 12) of the Gregorian year; 0 for a month outside 1 to 12.
int GetMonthDays(int year, int month);
// Whether [start, stop] meets [from, to).
bool DateInRange(uint32_t start, uint32_t stop, uint32_t from, uint32_t to);
