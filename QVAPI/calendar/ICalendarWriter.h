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
// A series is written on the server's clock (zone Europe/Berlin, the rules of the server's "CET")
// whatever the machine's zone, from its first occurrence, with each excluded occurrence by its start.
int32_t VCalendarFromCalendarItem(CApiCalendarItem& item, QString& text, uint32_t method, int32_t time);
void WriteOrganizer(QString& text, const std::shared_ptr<CApiAccount>& account);
void WriteOrganizerReply(QString& text, CApiCalendarItem& item);
void WriteTime(QString& text, const QString& name, const QDateTime& date, int32_t form);
// Appends one content line ended by CRLF, folded (CRLF and a blank) so that no line holds more than
// 75 octets of UTF-8 and no character is split; line ends inside the text are left out.
void WriteUTF8CmdLine(QString& text, const QString& line);
// Appends the value escaped as a text value (RFC 5545 3.3.11); the caller folds the whole line.
void WriteUTF8(QString& text, const QString& value);
// "%4d%02d%02dT%02d0000" of the date in the local calendar.
QString ComputeStandardStart(const QDateTime& date);
// The yearly rule of a time-zone transition on the date (a day in the month's last week is the last).
QString ComputeRule(const QDateTime& date);
// The weekday codes of the mask (bit 0 Sunday … bit 6 Saturday), comma-separated.
QString FormatWeekdays(unsigned mask);
// The RRULE line of the pattern, with its line end; empty for a rule that has no RRULE that lists
// the occurrences the engine lists (the writer then gives them as explicit dates).
QString RecurrenceRuleLine(const CRecurrencePattern& pattern);
// Reading iCalendar text into an item is not done: true without reading.
bool QVCalendarItemFromVCalendar(const QString& path, const std::shared_ptr<CApiCalendarItem>& item);
