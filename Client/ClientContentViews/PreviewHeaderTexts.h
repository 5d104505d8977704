#pragma once
// The texts of the reading pane's header views, made from plain values so that each rule can be
// checked on its own: the appointment line of the compact header, the sender lines, which attendee
// goes into which list, and whether the copy row shows.
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class CApiAddresses;
class CApiMailItem;

namespace PreviewHeaderText {

// "hh:mm" of a duration in seconds; the hours are not reduced to a day (25:30). A stop before the
// start counts as no duration.
QString duration(qint64 seconds);

// "dd.MM.yyyy <at> HH:mm", followed by " (<allDayText>)" for an all-day appointment.
QString appointmentStart(const QDateTime& start, const QString& at, bool allDay, const QString& allDayText);

// The subject of another user's private appointment: "<privateText> (<owner>)".
QString privateSubject(const QString& privateText, const QString& owner);

// The start (server time) the compact header shows for an appointment whose own start is
// `itemStart`. A recurring appointment shows the occurrence of its reminder when the record's
// `Options` bit 15 is set, otherwise, while the calendar shows a range, the occurrence on the day the
// range begins with. An occurrence that cannot be found keeps the appointment's own start.
uint32_t appointmentStartTime(const TSendRec& record, uint32_t itemStart, std::optional<uint32_t> calendarRangeStart);

// The extended header's time of a server time: "HH:mm dd.MM.yyyy"; unless dates are absolute, a
// time of today or yesterday reads "HH:mm" and the word for the day.
QString statusTime(uint32_t serverTime, bool absoluteDates);

// "<name> <<address>>", or the address alone when there is no name.
QString nameAndAddress(const QString& name, const QString& address);
// The name, or the address when the name is empty.
QString nameOrAddress(const QString& name, const QString& address);

// The recipients the extended header names: the mail's To list, or, when that is empty, the one
// recipient of its record (a received mail's record names its receiver only there). Null when the
// mail answers none. Reads the mail's content file: on a worker.
std::shared_ptr<CApiAddresses> shownRecipients(CApiMailItem& mail);
// The entries of the list, each its name or its address, separated by "; "; entries with neither
// are left out.
QString namesLine(const CApiAddresses* list);

// One attendee as the invitation and notification headers see it.
struct Attendee
{
    QString name;
    uint32_t flags = 0;
};

// The attendee lists, names in list order separated by "; ".
struct AttendeeLists
{
    QString required;   // flag 0x100
    QString optional;   // otherwise flag 0x200
    QString accepted;   // flag 0x1000
    QString declined;   // otherwise flag 0x2000
    QString tentative;  // otherwise flag 0x4000
};
AttendeeLists routeAttendees(std::span<const Attendee> attendees);

}  // namespace PreviewHeaderText
