#pragma once
// The iCalendar text (VERSION 2.0) of an appointment, as every saved appointment keeps it in its
// property file and every invitation, update, cancellation and answer job carries it.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiCalendarItem;
class CDateArray;
class CRecurrencePattern;

// Method flags.
enum : uint32_t {
    VCAL_REQUEST = 0x1,
    VCAL_REPLY = 0x2,
    VCAL_CANCEL = 0x4,
    VCAL_NO_PARTSTAT = 0x8,
};

// Time forms of WriteTime.
enum : int32_t {
    VCAL_TIME_UTC = 1,
    VCAL_TIME_DATE = 2,
    VCAL_TIME_LOCAL_ZONE = 3,
};

// Appends the item's text; `time` names a cancelled occurrence (0: none). Always 1.
int32_t VCalendarFromCalendarItem(CApiCalendarItem& item, QString& text, uint32_t method, int32_t time);
void WriteOrganizer(QString& text, const std::shared_ptr<CApiAccount>& account);
void WriteOrganizerReply(QString& text, CApiCalendarItem& item);
void WriteTime(QString& text, const QString& name, const QDateTime& date, int32_t form);
// The text with a fold (CR, LF, blank) after every 70 units.
void WriteUTF8CmdLine(QString& text, const QString& line);
// The text escaped as iCalendar values need it, and folded.
void WriteUTF8(QString& text, const QString& value);
// "%4d%02d%02dT%02d0000" of the date in the local calendar.
QString ComputeStandardStart(const QDateTime& date);
// The yearly rule of a time-zone transition on the date.
QString ComputeRule(const QDateTime& date);
// The weekday codes of the mask (bit 0 Sunday … bit 6 Saturday), comma-separated.
QString FormatWeekdays(unsigned mask);
// The RRULE line of the pattern, with its line end.
QString RecurrenceRuleLine(const CRecurrencePattern& pattern);
// The EXDATE line of the exclusions without line end; empty when there is no first exclusion.
QString ExclusionLine(const CDateArray& exclusions);
// Reading iCalendar text into an item is not done: true without reading.
bool QVCalendarItemFromVCalendar(const QString& path, const std::shared_ptr<CApiCalendarItem>& item);
