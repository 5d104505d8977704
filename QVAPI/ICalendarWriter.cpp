// The iCalendar writer.
#include "QVAPI/ICalendarWriter.h"

#include "QVAPI/ApiAccount.h"
#include "QVAPI/ApiArchive.h"
#include "QVAPI/ApiAttendee.h"
#include "QVAPI/ApiCalendarItem.h"
#include "QVAPI/ApiUser.h"
#include "QVAPI/ItemBody.h"
#include "QVAPI/SendOptions.h"
#include "QVAPI/ServerStrings.h"
#include "QVAPI/ServerTime.h"
#include "QVAPI/StringCategories.h"

namespace {

// Number of characters after which a line continues on the next one, behind a line break and a
// space that iCalendar readers take out again.
constexpr int kFoldAfter = 70;

// Both values go in through a single arg() call, so a "%2" inside the name stays text and is not
// replaced by the address.
void writeOrganizerLine(QString& text, const QString& name, const QString& address)
{
    text += QStringLiteral("ORGANIZER;CN=\"%1\":MAILTO:%2\r\n").arg(name, address);
}

// Writes each number as eight upper-case hex digits with leading zeros: 0x1A and 0x2B give
// "0000001A 0000002B". The event's UID and the attendees' X-QVTCKID share this form.
QString trackingText(uint32_t a, uint32_t b)
{
    return QStringLiteral("%1 %2").arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0')).toUpper();
}

// Writes the reminder as a negative duration, that is, a time before the start. 1500 minutes make
// one day, h = 25 and r = 0, hence "TRIGGER:-P1DT1H0M"; 15 minutes give "TRIGGER:-PT15M".
QString alarmTrigger(int32_t minutes)
{
    QString out = QStringLiteral("TRIGGER:-P");
    if (minutes >= 1440)
        out += QStringLiteral("%1D").arg(minutes / 1440);
    const int32_t h = minutes / 60;
    const int32_t r = minutes - h * 60;
    // True when no hours remain beyond whole days, h = 0 included. The hour part is then left out:
    // 2880 minutes give "-P2DT0M".
    if (h == (h / 24) * 24)
        out += QStringLiteral("T%1M").arg(r);
    else
        out += QStringLiteral("T%1H%2M").arg(h - (h / 24) * 24).arg(r);
    return out;
}

}  // namespace

// Appends a finished property line and folds it where it grows too long. The line brings its own
// CR LF, which never triggers a fold: a line of exactly 70 characters stays whole, and the 71st
// character starts the continuation.
void WriteUTF8CmdLine(QString& text, const QString& line)
{
    int count = 0;
    for (const QChar c : line) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && count >= kFoldAfter) {
            text += QStringLiteral("\r\n ");
            count = 0;
        }
        text += c;
        ++count;
    }
}

// Appends a text value in escaped form. CR is dropped and LF becomes a backslash and "n", so
// "\r\n" counts as one break and no raw line break can end the property early. The caller writes
// the property name and the closing CR LF; the name is not part of the count.
void WriteUTF8(QString& text, const QString& value)
{
    int count = 0;
    for (const QChar c : value) {
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n')) {
            text += QStringLiteral("\\n");
            count += 2;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('\\')) {
            text += QLatin1Char('\\');
            text += c;
            count += 2;
        } else {
            // Folds only in front of an unescaped character, so a backslash is never parted from
            // the character it escapes. In a run of escapes the count may therefore pass the
            // limit.
            if (count >= kFoldAfter) {
                text += QStringLiteral("\r\n ");
                count = 0;
            }
            text += c;
            ++count;
        }
    }
}

// Appends one date property in the given form. An invalid date, or a form that no branch handles,
// adds nothing, so callers can pass an item's times on without checking them.
void WriteTime(QString& text, const QString& name, const QDateTime& date, int32_t form)
{
    if (!date.isValid())
        return;
    if (form == VCAL_TIME_UTC) {
        const QDateTime u = date.toUTC();
        text += QStringLiteral("%1:%2Z\r\n").arg(name, u.toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
    } else if (form == VCAL_TIME_DATE) {
        text += QStringLiteral("%1;VALUE=DATE:%2\r\n").arg(name, date.toLocalTime().toString(QStringLiteral("yyyyMMdd")));
    } else if (form == VCAL_TIME_LOCAL_ZONE) {
        // The seconds are written as a fixed 00, whatever the time holds.
        const QDateTime l = date.toLocalTime();
        WriteUTF8CmdLine(text, QStringLiteral("%1;TZID=\"%2\":%3\r\n")
                                   .arg(name, l.timeZoneAbbreviation(), l.toString(QStringLiteral("yyyyMMdd'T'HHmm'00'"))));
    }
}

void WriteOrganizer(QString& text, const std::shared_ptr<CApiAccount>& account)
{
    const std::shared_ptr<CApiUser> user = account ? account->user() : nullptr;
    if (!user)
        return;
    QString name, mail;
    user->getUserName(name);
    user->getMailAddress(mail);
    writeOrganizerLine(text, name, mail);
}

// A reply goes back to whoever sent the invitation, so the organizer comes from the item's from
// address and not from the account's user. Without that address there is no ORGANIZER line.
void WriteOrganizerReply(QString& text, CApiCalendarItem& item)
{
    const std::shared_ptr<CApiAddress> from = item.copyFrom();
    if (!from)
        return;
    QString name, mail;
    from->getDisplayName(name);
    from->getEMail(mail);
    writeOrganizerLine(text, name, mail);
}

// Appends one calendar with one event to the text, which is not cleared first. `method` is a set
// of bits: where several are set, request wins over reply and reply over cancel, and none of them
// means publish. `time` matters only to a cancel, where it names the occurrence. Properties whose
// source is missing are mostly left out, and the result is 1 in every case. No line break follows
// the last line.
int32_t VCalendarFromCalendarItem(CApiCalendarItem& item, QString& text, uint32_t method, int32_t time)
{
    text += QStringLiteral("BEGIN:VCALENDAR\r\n");
    text += QStringLiteral("PRODID:-//Pelquin Software//%1//EN\r\n").arg(QStringLiteral("QvISE API "));
    text += QStringLiteral("VERSION:2.0\r\n");
    if (method & VCAL_REQUEST)
        text += QStringLiteral("METHOD:REQUEST\r\n");
    else if (method & VCAL_REPLY)
        text += QStringLiteral("METHOD:REPLY\r\n");
    else if (method & VCAL_CANCEL)
        text += QStringLiteral("METHOD:CANCEL\r\n");
    else
        text += QStringLiteral("METHOD:PUBLISH\r\n");

    text += QStringLiteral("BEGIN:VEVENT\r\n");
    if (method & VCAL_REPLY)
        WriteOrganizerReply(text, item);
    else
        WriteOrganizer(text, item.account());

    // Tested before the all-day case, so a recurring all-day event is written with local times and
    // not as plain dates.
    if (item.isRecurring()) {
        WriteTime(text, QStringLiteral("DTSTART"), item.getStartTime(), VCAL_TIME_LOCAL_ZONE);
        WriteTime(text, QStringLiteral("DTEND"), item.getStopTime(), VCAL_TIME_LOCAL_ZONE);
    } else if (item.getAllDayEvent()) {
        // For plain dates iCalendar's DTEND is the first day after the event: one whose last day
        // is the 10th gets the 11th. Without the added day readers would show it a day short.
        WriteTime(text, QStringLiteral("DTSTART"), item.getStartTime(), VCAL_TIME_DATE);
        // An all-day event ends on the next day.
        WriteTime(text, QStringLiteral("DTEND"), item.getStopTime().addDays(1), VCAL_TIME_DATE);
    } else {
        WriteTime(text, QStringLiteral("DTSTART"), item.getStartTime(), VCAL_TIME_UTC);
        WriteTime(text, QStringLiteral("DTEND"), item.getStopTime(), VCAL_TIME_UTC);
    }

    QString location;
    item.getLocation(location);
    if (!location.isEmpty()) {
        text += QStringLiteral("LOCATION:");
        WriteUTF8(text, location);
        text += QStringLiteral("\r\n");
    }
    if (!item.subject().isEmpty()) {
        text += QStringLiteral("SUMMARY:");
        WriteUTF8(text, item.subject());
        text += QStringLiteral("\r\n");
    }
    if (method & VCAL_REPLY)
        text += QStringLiteral("STATUS:TENTATIVE\r\n");
    text += QStringLiteral("TRANSP:OPAQUE\r\n");
    text += QStringLiteral("SEQUENCE:0\r\n");

    // Null when the item has no send record, so each use below checks it first.
    TSendRec* r = item.sendRec();
    // The UID ties later messages to the same event. Requests and cancels take the item's unique
    // ID as it is; the others fall back from that ID to the tracking numbers of an original
    // invitation, and then to a text made from the archive's path and the record number.
    if (method & (VCAL_REQUEST | VCAL_CANCEL)) {
        text += QStringLiteral("UID:%1\r\n").arg(item.strUniqueID());
    } else if (!item.strUniqueID().isEmpty()) {
        WriteUTF8CmdLine(text, QStringLiteral("UID:%1\r\n").arg(item.strUniqueID()));
    } else if (r && (r->TrackingID(0) != 0 || r->TrackingID(1) != 0) && r->Invite().InvOriginal()) {
        WriteUTF8CmdLine(text, QStringLiteral("UID:%1\r\n").arg(trackingText(r->TrackingID(0), r->TrackingID(1))));
    } else if (const std::shared_ptr<CApiArchive> archive = item.parentAs<CApiArchive>()) {
        text += QStringLiteral("UID:");
        const QString path = archive->archivePath();
        // Each character of the path becomes its decimal code, which keeps separators and
        // non-ASCII letters out of the UID. "/a" with record 12 gives "4797", then a folded
        // "-0012", which a reader joins to "4797-0012".
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (i == kFoldAfter)
                text += QStringLiteral("\r\n ");
            text += QStringLiteral("%1").arg(int(path.at(i).unicode()), 2);
        }
        text += QStringLiteral("\r\n -%1\r\n").arg(qulonglong(uint32_t(item.recordNo())), 4, 10, QLatin1Char('0'));
    }

    // Server times are wall-clock times of the server's zone, not seconds of UTC.
    if (r && r->StatusTime() != 0)
        WriteTime(text, QStringLiteral("DTSTAMP"), DateCustom::dateWithQorvelTime(r->StatusTime()),
                  VCAL_TIME_UTC);
    // Taken once, so that CREATED and LAST-MODIFIED carry the same time.
    const QDateTime now = DateCustom::dateWithQorvelTime(fltime());
    WriteTime(text, QStringLiteral("CREATED"), now, VCAL_TIME_UTC);
    WriteTime(text, QStringLiteral("LAST-MODIFIED"), now, VCAL_TIME_UTC);
    // With a RECURRENCE-ID the cancel concerns that one occurrence; without it, the event as a
    // whole.
    if ((method & VCAL_CANCEL) && time != 0)
        WriteTime(text, QStringLiteral("RECURRENCE-ID"), DateCustom::dateWithQorvelTime(time),
                  VCAL_TIME_LOCAL_ZONE);
    if (const std::shared_ptr<CApiMessageOptions> options = item.options()) {
        // iCalendar counts from 1, the highest, to 9, the lowest, with 0 for undefined: 0 becomes
        // the middle value 5, 1 becomes 9, and any other priority is written as undefined.
        const int32_t p = options->priority();
        text += QStringLiteral("PRIORITY:%1\r\n").arg(p == 0 ? 5 : p == 1 ? 9 : 0);
    }
    text += QStringLiteral("CLASS:PUBLIC\r\n");

    if (const std::shared_ptr<CApiFormattedText> body = item.formattedText()) {
        QString plain, html;
        body->getPlainText(plain);
        body->getHtmlText(html);
        if (!plain.isEmpty()) {
            text += QStringLiteral("DESCRIPTION:");
            WriteUTF8(text, plain);
            text += QStringLiteral("\r\n");
        }
        if (!html.isEmpty()) {
            text += QStringLiteral("X-ALT-DESC;FMTTYPE=text/html:");
            WriteUTF8(text, html);
            text += QStringLiteral("\r\n");
        }
    }

    if (const std::shared_ptr<CApiAttendees> list = item.loadedAttendees()) {
        // Needed further down to recognise, among the attendees of a reply, the one the item was
        // sent to.
        const QByteArray recipient = r ? QByteArray(GetSRToEx(r)) : QByteArray();
        const std::array<int32_t, 2> own = item.trackingID();
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            const std::shared_ptr<CApiAddress> address = list->copyItemAtIndex(i).address;
            if (!address)
                continue;
            QString line = QStringLiteral("ATTENDEE;RSVP=TRUE");
            // Role, status and tracking number exist only for attendee objects; a plain address
            // gets just RSVP, name and mail address.
            if (auto attendee = std::dynamic_pointer_cast<CApiAttendee>(address)) {
                const uint32_t f = attendee->flags();
                if (f & ATTENDEE_ROLE_REQUIRED)
                    line += QStringLiteral(";ROLE=REQ-PARTICIPANT");
                else if (f & ATTENDEE_ROLE_OPTIONAL)
                    line += QStringLiteral(";ROLE=OPT-PARTICIPANT");
                else if (f & ATTENDEE_ROLE_NONPARTICIPANT)
                    line += QStringLiteral(";ROLE=NON-PARTICIPANT");
                // Someone with none of the three flags gets no PARTSTAT, which iCalendar reads as
                // not yet answered.
                if (!(method & VCAL_NO_PARTSTAT)) {
                    if (f & ATTENDEE_ACCEPTED)
                        line += QStringLiteral(";PARTSTAT=ACCEPTED");
                    else if (f & ATTENDEE_DECLINED)
                        line += QStringLiteral(";PARTSTAT=DECLINED");
                    else if (f & ATTENDEE_TENTATIVE)
                        line += QStringLiteral(";PARTSTAT=TENTATIVE");
                }
                // The attendee's own tracking number comes first. In a reply, an attendee without
                // one gets the item's number if the address equals the send record's recipient;
                // both are compared as DOS Latin bytes.
                const std::array<uint32_t, 2> id = attendee->trackingID();
                if (id[0] != 0 || id[1] != 0)
                    line += QStringLiteral(";X-QVTCKID=") + trackingText(id[0], id[1]);
                else if ((method & VCAL_REPLY) && (own[0] != 0 || own[1] != 0)
                         && StringCustom::cStringUsingDOSLatinEncoding(attendee->emailAddress()) == recipient)
                    line += QStringLiteral(";X-QVTCKID=") + trackingText(uint32_t(own[0]), uint32_t(own[1]));
            }
            QString name, mail;
            address->getDisplayName(name);
            address->getPreferredAddress(mail);
            line += QStringLiteral(";CN=\"%1\":MAILTO:%2\r\n").arg(name, mail);
            WriteUTF8CmdLine(text, line);
        }
    }

    const int32_t reminder = item.getReminder();
    // -1 stands for no reminder; 0 is a real one and gives an alarm at the start, "TRIGGER:-PT0M".
    if (reminder != -1) {
        text += QStringLiteral("BEGIN:VALARM\r\n");
        text += alarmTrigger(reminder) + QStringLiteral("\r\n");
        text += QStringLiteral("ACTION:DISPLAY\r\nDESCRIPTION:REMINDER\r\nEND:VALARM\r\n");
    }
    text += QStringLiteral("END:VEVENT\r\n");
    text += QStringLiteral("END:VCALENDAR");
    return 1;
}

bool QVCalendarItemFromVCalendar(const QString&, const std::shared_ptr<CApiCalendarItem>&)
{
    return true;
}
