// The iCalendar writer.
#include "QVAPI/calendar/ICalendarWriter.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QTimeZone>

namespace {

constexpr int kFoldAfter = 70;

void writeOrganizerLine(QString& text, const QString& name, const QString& address)
{
    text += QStringLiteral("ORGANIZER;CN=\"%1\":MAILTO:%2\r\n").arg(name, address);
}

QString trackingText(uint32_t a, uint32_t b)
{
    return QStringLiteral("%1 %2").arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0')).toUpper();
}

QString alarmTrigger(int32_t minutes)
{
    QString out = QStringLiteral("TRIGGER:-P");
    if (minutes >= 1440)
        out += QStringLiteral("%1D").arg(minutes / 1440);
    const int32_t h = minutes / 60;
    const int32_t r = minutes - h * 60;
    if (h == (h / 24) * 24)
        out += QStringLiteral("T%1M").arg(r);
    else
        out += QStringLiteral("T%1H%2M").arg(h - (h / 24) * 24).arg(r);
    return out;
}

const char* const kWeekdayCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// Sunday 0 … Saturday 6 of a local date.
int weekdayIndex(const QDate& d)
{
    return d.dayOfWeek() % 7;
}

QString offsetText(int seconds)
{
    const int a = seconds < 0 ? -seconds : seconds;
    return QStringLiteral("%1%2").arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 3600 * 100 + a % 3600 / 60, 4, 10, QLatin1Char('0'));
}

QString zoneName()
{
    return QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTimeUtc());
}

QString localStamp(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyyMMdd'T'HHmm'00'"));
}

void writeTimeZone(QString& text)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    WriteUTF8CmdLine(text, QStringLiteral("TZID:%1\r\n").arg(zoneName()));
    // A zone without daylight saving has no transitions: both parts then describe the present.
    const QDateTime next = zone.nextTransition(now).atUtc;
    const QDateTime first = next.isValid() ? next : now;
    const QDateTime after = zone.nextTransition(first).atUtc;
    const QDateTime second = after.isValid() ? after : first;
    const bool daylight = zone.isDaylightTime(now);
    const QDateTime s = daylight ? first : second;
    const QDateTime d = daylight ? second : first;
    const QString offsetS = offsetText(zone.offsetFromUtc(s));
    const QString offsetD = offsetText(zone.offsetFromUtc(d));
    text += QStringLiteral("BEGIN:STANDARD\r\n");
    text += QStringLiteral("DTSTART:%1\r\n").arg(ComputeStandardStart(s));
    text += QStringLiteral("RRULE:%1\r\n").arg(ComputeRule(s));
    text += QStringLiteral("TZOFFSETFROM:%1\r\nTZOFFSETTO:%2\r\n").arg(offsetD, offsetS);
    text += QStringLiteral("TZNAME:Standard Time\r\nEND:STANDARD\r\n");
    text += QStringLiteral("BEGIN:DAYLIGHT\r\n");
    text += QStringLiteral("DTSTART:%1\r\n").arg(ComputeStandardStart(d));
    text += QStringLiteral("RRULE:%1\r\n").arg(ComputeRule(d));
    text += QStringLiteral("TZOFFSETFROM:%1\r\nTZOFFSETTO:%2\r\n").arg(offsetS, offsetD);
    text += QStringLiteral("TZNAME:Daylight Savings Time\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n");
}

// The instance of a monthly or yearly rule: 1-based, or -1 for the last (4).
long setPosition(unsigned instance)
{
    return instance == 4 ? -1 : long(instance) + 1;
}

}  // namespace

QString FormatWeekdays(unsigned mask)
{
    QStringList codes;
    for (int i = 0; i < 7; ++i)
        if (mask & (1u << i))
            codes << QLatin1String(kWeekdayCodes[i]);
    return codes.join(QLatin1Char(','));
}

QString ComputeStandardStart(const QDateTime& date)
{
    const QDateTime l = date.toLocalTime();
    return l.toString(QStringLiteral("yyyyMMdd'T'HH'0000'"));
}

QString ComputeRule(const QDateTime& date)
{
    const QDate d = date.toLocalTime().date();
    int ordinal = (d.day() - 1) / 7 + 1;
    if (ordinal == 5)
        ordinal = -1;
    return QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=%1%2;BYMONTH=%3")
        .arg(ordinal)
        .arg(QLatin1String(kWeekdayCodes[weekdayIndex(d)]))
        .arg(d.month());
}

QString RecurrenceRuleLine(const CRecurrencePattern& pattern)
{
    QString end;
    QDateTime until;
    unsigned count = 0;
    if (pattern.getEndFormat() == RECUR_END_DATE && pattern.getEndDate(&until) == 0 && until.isValid())
        end = until.toUTC().toString(QStringLiteral("'UNTIL='yyyyMMdd'T'HHmm'00Z;'"));
    else if (pattern.getRepetitions(&count) == 0)
        end = QStringLiteral("COUNT=%1;").arg(count);  // the series keeps its number of occurrences
    unsigned interval = 0, mask = 0, day = 0, month = 0, instance = 0, selector = 0;
    pattern.getInterval(&interval);
    const bool variant = pattern.getRecurrenceSubType() == 1;
    QString rule = QStringLiteral("RRULE:FREQ=");
    switch (pattern.getRecurrenceType()) {
    case RECUR_DAILY:
        rule += QStringLiteral("DAILY;") + end;
        rule += variant ? QStringLiteral("BYDAY=MO,TU,WE,TH,FR;WKST=MO") : QStringLiteral("INTERVAL=%1").arg(interval);
        break;
    case RECUR_WEEKLY:
        pattern.getDayOfWeekMask(&mask);
        rule += QStringLiteral("WEEKLY;") + end
            + QStringLiteral("INTERVAL=%1;BYDAY=%2;WKST=SU").arg(interval).arg(FormatWeekdays(mask));
        break;
    case RECUR_MONTHLY:
        rule += QStringLiteral("MONTHLY;") + end + QStringLiteral("INTERVAL=%1;").arg(interval);
        if (variant) {
            pattern.getDayOfWeek(&selector);
            pattern.getInstance(&instance);
            if (selector == 7)
                rule += QStringLiteral("BYDAY=SU,MO,TU,WE,TH,FR,SA;");
            else if (selector == 8)
                rule += QStringLiteral("BYDAY=MO,TU,WE,TH,FR;");
            else if (selector == 9)
                rule += QStringLiteral("BYDAY=SU,SA;");
            else if (selector <= 6)
                rule += QStringLiteral("BYDAY=%1;").arg(QLatin1String(kWeekdayCodes[selector]));
            rule += QStringLiteral("BYSETPOS=%1").arg(setPosition(instance));
        } else {
            pattern.getDayOfMonth(&day);
            rule += QStringLiteral("BYMONTHDAY=%1").arg(day);
        }
        break;
    case RECUR_YEARLY:
        pattern.getMonthOfYear(&month);
        rule += QStringLiteral("YEARLY;") + end;
        if (variant) {
            pattern.getDayOfWeek(&selector);
            pattern.getInstance(&instance);
            const QString code = selector <= 6 ? QLatin1String(kWeekdayCodes[selector]) : QString();
            rule += QStringLiteral("BYSETPOS=%1;BYDAY=%2;BYMONTH=%3;WKST=MO").arg(setPosition(instance)).arg(code).arg(month + 1);
        } else {
            pattern.getDayOfMonth(&day);
            rule += QStringLiteral("BYMONTH=%1;BYMONTHDAY=%2").arg(month + 1).arg(day);
        }
        break;
    default:
        break;
    }
    return rule + QStringLiteral("\r\n");
}

QString ExclusionLine(const CDateArray& exclusions)
{
    const uint32_t n = exclusions.getCount();
    const QDateTime first = n >= 1 ? exclusions.itemAtIndex(0) : QDateTime();
    if (!first.isValid())
        return QString();
    QString line = QStringLiteral("EXDATE;TZID=\"%1\":%2")
                       .arg(zoneName(), localStamp(first));
    for (uint32_t i = 1; i < n; ++i)
        line += QLatin1Char(',') + localStamp(exclusions.itemAtIndex(i));
    return line;
}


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
            if (count >= kFoldAfter) {
                text += QStringLiteral("\r\n ");
                count = 0;
            }
            text += c;
            ++count;
        }
    }
}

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
        // The zone's name as the time-zone block gives it, not the date's summer or winter name.
        WriteUTF8CmdLine(text, QStringLiteral("%1;TZID=\"%2\":%3\r\n").arg(name, zoneName(), localStamp(date)));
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

    if (item.isRecurring()) {
        text += QStringLiteral("BEGIN:VTIMEZONE\r\n");
        writeTimeZone(text);
    }

    text += QStringLiteral("BEGIN:VEVENT\r\n");
    if (method & VCAL_REPLY)
        WriteOrganizerReply(text, item);
    else
        WriteOrganizer(text, item.account());

    if (item.isRecurring()) {
        WriteTime(text, QStringLiteral("DTSTART"), item.getStartTime(), VCAL_TIME_LOCAL_ZONE);
        WriteTime(text, QStringLiteral("DTEND"), item.getStopTime(), VCAL_TIME_LOCAL_ZONE);
        text += RecurrenceRuleLine(*item.copyRecurrencePattern());
        if (const std::shared_ptr<CDateArray> exclusions = item.getExclusions()) {
            const QString line = ExclusionLine(*exclusions);
            if (!line.isEmpty()) {
                WriteUTF8CmdLine(text, line);
                text += QStringLiteral("\r\n");
            }
        }
    } else if (item.getAllDayEvent()) {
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

    TSendRec* r = item.sendRec();
    if (method & (VCAL_REQUEST | VCAL_CANCEL)) {
        text += QStringLiteral("UID:%1\r\n").arg(item.strUniqueID());
    } else if (!item.strUniqueID().isEmpty()) {
        WriteUTF8CmdLine(text, QStringLiteral("UID:%1\r\n").arg(item.strUniqueID()));
    } else if (r && (r->TrackingID(0) != 0 || r->TrackingID(1) != 0) && r->Invite().InvOriginal()) {
        WriteUTF8CmdLine(text, QStringLiteral("UID:%1\r\n").arg(trackingText(r->TrackingID(0), r->TrackingID(1))));
    } else if (const std::shared_ptr<CApiArchive> archive = item.parentAs<CApiArchive>()) {
        text += QStringLiteral("UID:");
        const QString path = archive->archivePath();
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
    const QDateTime now = DateCustom::dateWithQorvelTime(fltime());
    WriteTime(text, QStringLiteral("CREATED"), now, VCAL_TIME_UTC);
    WriteTime(text, QStringLiteral("LAST-MODIFIED"), now, VCAL_TIME_UTC);
    if ((method & VCAL_CANCEL) && time != 0)
        WriteTime(text, QStringLiteral("RECURRENCE-ID"), DateCustom::dateWithQorvelTime(time),
                  VCAL_TIME_LOCAL_ZONE);
    if (const std::shared_ptr<CApiMessageOptions> options = item.options()) {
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
        const QByteArray recipient = r ? QByteArray(GetSRToEx(r)) : QByteArray();
        const std::array<int32_t, 2> own = item.trackingID();
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            const std::shared_ptr<CApiAddress> address = list->copyItemAtIndex(i).address;
            if (!address)
                continue;
            QString line = QStringLiteral("ATTENDEE;RSVP=TRUE");
            if (auto attendee = std::dynamic_pointer_cast<CApiAttendee>(address)) {
                const uint32_t f = attendee->flags();
                if (f & ATTENDEE_ROLE_REQUIRED)
                    line += QStringLiteral(";ROLE=REQ-PARTICIPANT");
                else if (f & ATTENDEE_ROLE_OPTIONAL)
                    line += QStringLiteral(";ROLE=OPT-PARTICIPANT");
                else if (f & ATTENDEE_ROLE_NONPARTICIPANT)
                    line += QStringLiteral(";ROLE=NON-PARTICIPANT");
                if (!(method & VCAL_NO_PARTSTAT)) {
                    if (f & ATTENDEE_ACCEPTED)
                        line += QStringLiteral(";PARTSTAT=ACCEPTED");
                    else if (f & ATTENDEE_DECLINED)
                        line += QStringLiteral(";PARTSTAT=DECLINED");
                    else if (f & ATTENDEE_TENTATIVE)
                        line += QStringLiteral(";PARTSTAT=TENTATIVE");
                }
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
