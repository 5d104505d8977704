// The iCalendar writer.
#include "QVAPI/calendar/ICalendarWriter.h"

#include "Platform/WireBytes.h"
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
#include <QUuid>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// RFC 5545 3.1: a physical line holds at most 75 octets.
constexpr int kMaxLineOctets = 75;
// More explicit dates than this are not listed for a rule that has no iCalendar form.
constexpr size_t kMaxExplicitDates = 1000;

// Series times are server times: the server's clock keeps the zone "CET", whose rules are those of
// Berlin since 1980. Readers know that name as a zone with daylight saving; an abbreviation such as
// "EST" or "CEST" is read by some as a fixed offset.
const char* const kZoneId = "Europe/Berlin";

const QTimeZone& serverZone()
{
    static const QTimeZone zone(QByteArrayLiteral("CET"));
    return zone;
}

// A server time's wall clock as a UTC date-time whose fields show it.
QDateTime wallClock(int64_t serverTime)
{
    return QDateTime::fromSecsSinceEpoch(serverTime, Qt::UTC);
}

int64_t serverTimeOf(const QDateTime& date)
{
    return int64_t(DateCustom::qorvelTime(date));
}

QString wallStamp(int64_t serverTime)
{
    return wallClock(serverTime).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

QString wallDate(int64_t serverTime)
{
    return wallClock(serverTime).toString(QStringLiteral("yyyyMMdd"));
}

QString utcStamp(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// RFC 6868: a parameter value is quoted, and a quote, caret or line end inside it is written as ^',
// ^^ or ^n so that readers keep the line; other control characters are left out.
QString parameterValue(const QString& value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out += QStringLiteral("^'");
        else if (c == QLatin1Char('^'))
            out += QStringLiteral("^^");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("^n");
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    }
    return out + QLatin1Char('"');
}

// A value that is no text (an address): control characters only are left out.
QString plainValue(const QString& value)
{
    QString out;
    for (const QChar c : value)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out += c;
    return out;
}

QString escapedText(const QString& value)
{
    QString out;
    WriteUTF8(out, value);
    return out;
}

void writeOrganizerLine(QString& text, const QString& name, const QString& address)
{
    WriteUTF8CmdLine(text, QStringLiteral("ORGANIZER;CN=%1:MAILTO:%2").arg(parameterValue(name), plainValue(address)));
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

// The weekday's place in its month: 1 … 4, or -1 when it lies in the month's last seven days (the
// last Sunday of October is the 4th in some years and the 5th in others).
int weekdayOrdinal(const QDate& d)
{
    return d.day() + 7 > d.daysInMonth() ? -1 : (d.day() - 1) / 7 + 1;
}

QString offsetText(int seconds)
{
    const int a = seconds < 0 ? -seconds : seconds;
    return QStringLiteral("%1%2").arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 3600 * 100 + a % 3600 / 60, 4, 10, QLatin1Char('0'));
}

// One change of the zone's offset, seen on the wall clock before it.
struct Onset
{
    QDateTime atUtc;
    QDateTime wallBefore;  // fields show the local time before the change
    int from = 0;
    int to = 0;
    bool daylight = false;
    QString name;
};

// Changes that recur on the same weekday rule and with the same offsets make one observance.
bool sameRule(const Onset& a, const Onset& b)
{
    const QDate da = a.wallBefore.date(), db = b.wallBefore.date();
    return a.daylight == b.daylight && a.from == b.from && a.to == b.to && a.name == b.name
           && da.month() == db.month() && da.dayOfWeek() == db.dayOfWeek()
           && weekdayOrdinal(da) == weekdayOrdinal(db) && a.wallBefore.time() == b.wallBefore.time()
           && db.year() == da.year() + 1;
}

// A rule still in force repeats by RRULE; a past one lists its changes (RDATE), which readers take
// more readily than an RRULE that ends.
void writeObservance(QString& text, const std::vector<Onset>& group, bool open)
{
    const Onset& first = group.front();
    const char* kind = first.daylight ? "DAYLIGHT" : "STANDARD";
    auto local = [](const Onset& o) { return o.wallBefore.toString(QStringLiteral("yyyyMMdd'T'HHmmss")); };
    text += QStringLiteral("BEGIN:%1\r\n").arg(QLatin1String(kind));
    text += QStringLiteral("DTSTART:%1\r\n").arg(local(first));
    if (open) {
        const QDate d = first.wallBefore.date();
        text += QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=%1;BYDAY=%2%3\r\n")
                    .arg(d.month())
                    .arg(weekdayOrdinal(d))
                    .arg(QLatin1String(kWeekdayCodes[d.dayOfWeek() % 7]));
    } else if (group.size() > 1) {
        QStringList dates;
        for (size_t i = 1; i < group.size(); ++i)
            dates << local(group[i]);
        WriteUTF8CmdLine(text, QStringLiteral("RDATE:") + dates.join(QLatin1Char(',')));
    }
    text += QStringLiteral("TZOFFSETFROM:%1\r\nTZOFFSETTO:%2\r\n").arg(offsetText(first.from), offsetText(first.to));
    WriteUTF8CmdLine(text, QStringLiteral("TZNAME:") + escapedText(first.name));
    text += QStringLiteral("END:%1\r\n").arg(QLatin1String(kind));
}

// The server zone from the change in force at `earliest` on; the changes that follow the last one
// looked at (a few years past the present or the earliest time) repeat by the last rules.
void writeTimeZone(QString& text, const QDateTime& earliest)
{
    const QTimeZone& zone = serverZone();
    text += QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:%1\r\n").arg(QLatin1String(kZoneId));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both kinds of change in force at the earliest time: begin a year before it.
    const QDateTime from = earliest.addYears(-1);
    const QDateTime to = QDateTime(QDate(std::max(now.date().year(), earliest.date().year()) + 3, 12, 31), QTime(), Qt::UTC);
    std::vector<Onset> onsets;
    int before = zone.offsetFromUtc(from);
    for (const QTimeZone::OffsetData& t : zone.transitions(from, to)) {
        if (t.offsetFromUtc == before && !onsets.empty() && onsets.back().daylight == (t.daylightTimeOffset != 0))
            continue;
        Onset o;
        o.atUtc = t.atUtc;
        o.wallBefore = QDateTime::fromSecsSinceEpoch(t.atUtc.toSecsSinceEpoch() + before, Qt::UTC);
        o.from = before;
        o.to = t.offsetFromUtc;
        o.daylight = t.daylightTimeOffset != 0;
        o.name = t.abbreviation;
        onsets.push_back(o);
        before = t.offsetFromUtc;
    }
    if (onsets.empty() || onsets.front().atUtc > earliest) {
        // No change before the earliest time: the offset then holds from the first time looked at.
        Onset o;
        o.atUtc = from;
        o.from = o.to = zone.offsetFromUtc(from);
        o.wallBefore = QDateTime::fromSecsSinceEpoch(from.toSecsSinceEpoch() + o.from, Qt::UTC);
        o.daylight = zone.isDaylightTime(from);
        o.name = zone.abbreviation(from);
        onsets.insert(onsets.begin(), o);
    }
    // Each kind's changes in groups of consecutive years with one rule; a kind's last group stays open.
    for (const bool daylight : {false, true}) {
        std::vector<Onset> kind;
        for (const Onset& o : onsets)
            if (o.daylight == daylight)
                kind.push_back(o);
        std::vector<Onset> group;
        for (size_t i = 0; i < kind.size(); ++i) {
            if (!group.empty() && !sameRule(group.back(), kind[i])) {
                writeObservance(text, group, false);
                group.clear();
            }
            group.push_back(kind[i]);
        }
        // Only a rule still in force at the end of the years looked at repeats on.
        if (!group.empty())
            writeObservance(text, group, group.size() > 1 && group.back().atUtc.date().year() >= to.date().year() - 1);
    }
    text += QStringLiteral("END:VTIMEZONE\r\n");
}

// A server time as the wall clock of the series' zone; a time in the hour skipped in spring stays
// as it is (readers then place it as the server does).
void writeWallTime(QString& text, const char* name, int64_t serverTime)
{
    text += QStringLiteral("%1;TZID=%2:%3\r\n").arg(QLatin1String(name), QLatin1String(kZoneId), wallStamp(serverTime));
}

// The series as the engine stores it.
struct Series
{
    uint32_t rule = 0;
    uint32_t start = 0;
    uint32_t duration = 0;
    uint32_t endValue = 0;
};

Series seriesOf(const TSendRec& r)
{
    Series s;
    s.rule = wire::u32(r.bytes(), 403);
    s.start = r.SendTime();
    s.duration = r.StopTime() >= r.SendTime() ? r.StopTime() - r.SendTime() : 0;
    s.endValue = wire::u32(r.bytes(), 386);
    return s;
}

// The occurrences that start in [from, to).
std::vector<uint32_t> occurrencesIn(const Series& s, uint32_t from, uint32_t to)
{
    std::vector<uint32_t> list;
    qvCheckRecurrence(s.rule, s.start, s.duration, s.endValue, from, to, 0, &list);
    std::vector<uint32_t> out;
    for (const uint32_t t : list)
        if (t >= from && t < to)
            out.push_back(t);
    return out;
}

// The first occurrence on or after the start's day; the start itself when there is none.
uint32_t firstOccurrence(const Series& s)
{
    const uint32_t day = recurDayOf(s.start);
    const uint32_t first = qvCheckRecurrence(s.rule, s.start, 0, s.endValue, day, 0xFFFFFFFFu, 0);
    return first ? first : s.start;
}

// The day after the series' last day (0: no end).
uint64_t seriesEnd(const Series& s)
{
    const uint32_t end = recurrenceEndDate(s.rule, s.start, s.endValue);
    if (end == 0 || end == 0xFFFFFFFFu)
        return 0;
    return uint64_t(recurDayOf(end)) + kRecurDay;
}

// Whether the rule can be written as an RRULE that lists what the engine lists.
bool hasRuleForm(const CRecurrencePattern& pattern)
{
    unsigned mask = 0, day = 0, month = 0, instance = 0, selector = 0;
    const bool variant = pattern.getRecurrenceSubType() == 1;
    switch (pattern.getRecurrenceType()) {
    case RECUR_DAILY:
        return true;
    case RECUR_WEEKLY:
        pattern.getDayOfWeekMask(&mask);
        return (mask & 0x7F) != 0;
    case RECUR_MONTHLY:
        if (!variant) {
            pattern.getDayOfMonth(&day);
            return day >= 1 && day <= 31;
        }
        pattern.getDayOfWeek(&selector);
        pattern.getInstance(&instance);
        return selector <= 6 || (selector <= 9 && instance <= 4);
    case RECUR_YEARLY:
        pattern.getMonthOfYear(&month);
        if (month > 11)
            return false;
        if (!variant) {
            pattern.getDayOfMonth(&day);
            return day >= 1 && day <= 31;
        }
        pattern.getDayOfWeek(&selector);
        return selector <= 6;
    default:
        return false;
    }
}

// The BYSETPOS of an instance: the engine takes an instance past the 4th of a weekday as the last.
long setPosition(unsigned instance, unsigned selector)
{
    if (instance == 4 || (selector <= 6 && instance > 4))
        return -1;
    return long(instance) + 1;
}

QString untilPart(const CRecurrencePattern& pattern, bool allDay)
{
    const TSendRec* r = pattern.sendRec();
    // The engine reads the end value as a date whenever it is no count.
    if (!r || pattern.getEndFormat() == RECUR_END_COUNT)
        return QString();
    const uint32_t endValue = wire::u32(r->bytes(), 386);
    if (endValue == 0 || endValue == 0xFFFFFFFFu)
        return QString();  // no end
    const int64_t endDay = recurDayOf(endValue);
    if (allDay)
        return QStringLiteral("UNTIL=%1;").arg(wallDate(endDay));
    // The last second of the end day: every occurrence of that day stays in the series.
    return QStringLiteral("UNTIL=%1;").arg(utcStamp(DateCustom::dateWithQorvelTime(double(endDay + kRecurDay - 1))));
}

// The SEQUENCE of the next request or cancellation of the meeting: the seconds since 2024 on the
// server's clock, so that it rises over the runs of the program, and above the last one this run
// sent for the UID, so that two within one second still rise.
int32_t nextSequence(const QString& uid)
{
    static std::mutex lock;
    static std::map<QString, int32_t> sent;
    constexpr int64_t k2024 = 1704067200;
    const int32_t byClock = int32_t(std::clamp<int64_t>(int64_t(fltime()) - k2024, 1, 0x3FFFFFFF));
    std::lock_guard guard(lock);
    int32_t& last = sent[uid];
    last = std::max(byClock, last + 1);
    return last;
}

// The item's UID: the one it was given, else its meeting's tracking id (the UID of its requests),
// else its place in its archive.
QString uidOf(CApiCalendarItem& item)
{
    if (!item.strUniqueID().isEmpty())
        return item.strUniqueID();
    const TSendRec* r = item.sendRec();
    if (r && (r->TrackingID(0) != 0 || r->TrackingID(1) != 0))
        return trackingText(r->TrackingID(0), r->TrackingID(1));
    if (const std::shared_ptr<CApiArchive> archive = item.parentAs<CApiArchive>()) {
        QString uid;
        const QString path = archive->archivePath();
        for (qsizetype i = 0; i < path.size(); ++i)
            uid += QStringLiteral("%1").arg(int(path.at(i).unicode()), 2);
        return uid + QStringLiteral("-%1").arg(qulonglong(uint32_t(item.recordNo())), 4, 10, QLatin1Char('0'));
    }
    // An item that is stored nowhere has nothing stable to name it; every object needs a UID.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString ruleLine(const CRecurrencePattern& pattern, bool allDay);

// The times, rule, exclusions and explicit dates of a recurring item.
void writeSeries(QString& text, CApiCalendarItem& item, const TSendRec& r)
{
    const bool allDay = item.getAllDayEvent();
    const std::unique_ptr<CRecurrencePattern> pattern = item.copyRecurrencePattern();
    const Series series = seriesOf(r);
    // RFC 5545 counts the start as the first occurrence: it is the engine's first one.
    const uint32_t first = firstOccurrence(series);
    if (allDay) {
        text += QStringLiteral("DTSTART;VALUE=DATE:%1\r\n").arg(wallDate(first));
        text += QStringLiteral("DTEND;VALUE=DATE:%1\r\n").arg(wallDate(int64_t(first) + series.duration + kRecurDay));
    } else {
        writeWallTime(text, "DTSTART", first);
        writeWallTime(text, "DTEND", int64_t(first) + series.duration);
    }
    const bool ruleForm = hasRuleForm(*pattern);
    if (ruleForm)
        WriteUTF8CmdLine(text, ruleLine(*pattern, allDay));

    auto dateList = [&](const char* name, const std::vector<uint32_t>& times) {
        if (times.empty())
            return;
        QStringList values;
        for (const uint32_t t : times)
            values << (allDay ? wallDate(t) : wallStamp(t));
        const QString head = allDay ? QStringLiteral("%1;VALUE=DATE:").arg(QLatin1String(name))
                                    : QStringLiteral("%1;TZID=%2:").arg(QLatin1String(name), QLatin1String(kZoneId));
        WriteUTF8CmdLine(text, head + values.join(QLatin1Char(',')));
    };

    if (!ruleForm) {
        const uint64_t end = seriesEnd(series);
        std::vector<uint32_t> dates;
        if (end != 0)
            dates = occurrencesIn(series, recurDayOf(first), uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu)));
        if (!dates.empty() && dates.size() <= kMaxExplicitDates) {
            dates.erase(dates.begin());  // the start is the first
            dateList("RDATE", dates);
        } else {
            WriteUTF8CmdLine(text, QStringLiteral("COMMENT:") + escapedText(QStringLiteral(
                "The series repeats by a rule that iCalendar cannot express; only its start is given.")));
        }
    }

    // Each excluded occurrence by its own start.
    if (const std::shared_ptr<CDateArray> exclusions = item.getExclusions()) {
        std::vector<uint32_t> excluded;
        const CUIntArray& pairs = exclusions->dateArray();
        for (uint32_t i = 0; i + 1 < pairs.count(); i += 2) {
            const uint32_t from = pairs.objectAtIndex(i), to = pairs.objectAtIndex(i + 1);
            if (to > from && to - from <= 366 * kRecurDay)
                for (const uint32_t t : occurrencesIn(series, from, to))
                    excluded.push_back(t);
        }
        std::sort(excluded.begin(), excluded.end());
        excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());
        dateList("EXDATE", excluded);
    }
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
    return QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=%1%2;BYMONTH=%3")
        .arg(weekdayOrdinal(d))
        .arg(QLatin1String(kWeekdayCodes[d.dayOfWeek() % 7]))
        .arg(d.month());
}

namespace {

QString ruleLine(const CRecurrencePattern& pattern, bool allDay)
{
    if (!hasRuleForm(pattern))
        return QString();
    QString end = untilPart(pattern, allDay);
    unsigned count = 0;
    if (end.isEmpty() && pattern.getEndFormat() == RECUR_END_COUNT && pattern.getRepetitions(&count) == 0 && count > 0)
        end = QStringLiteral("COUNT=%1;").arg(count);  // the series keeps its number of occurrences
    unsigned interval = 0, mask = 0, day = 0, month = 0, instance = 0, selector = 0;
    pattern.getInterval(&interval);
    interval = interval ? interval : 1;  // as the engine counts it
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
            + QStringLiteral("INTERVAL=%1;BYDAY=%2;WKST=SU").arg(interval).arg(FormatWeekdays(mask & 0x7F));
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
            else
                rule += QStringLiteral("BYDAY=%1;").arg(QLatin1String(kWeekdayCodes[selector]));
            rule += QStringLiteral("BYSETPOS=%1").arg(setPosition(instance, selector));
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
            rule += QStringLiteral("BYSETPOS=%1;BYDAY=%2;BYMONTH=%3;WKST=MO")
                        .arg(setPosition(instance, selector))
                        .arg(QLatin1String(kWeekdayCodes[selector]))
                        .arg(month + 1);
        } else {
            pattern.getDayOfMonth(&day);
            rule += QStringLiteral("BYMONTH=%1;BYMONTHDAY=%2").arg(month + 1).arg(day);
        }
        break;
    default:
        return QString();
    }
    return rule + QStringLiteral("\r\n");
}

}  // namespace

QString RecurrenceRuleLine(const CRecurrencePattern& pattern)
{
    return ruleLine(pattern, false);
}

void WriteUTF8CmdLine(QString& text, const QString& line)
{
    int octets = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;  // a line end inside a value would end the line early
        // A character and its UTF-8 octets stay on one line.
        int width = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < n && line.at(i + 1).isLowSurrogate()) {
            width = 4;
            units = 2;
        }
        if (octets + width > kMaxLineOctets) {
            text += QStringLiteral("\r\n ");
            octets = 1;
        }
        text += line.mid(i, units);
        octets += width;
        i += units - 1;
    }
    text += QStringLiteral("\r\n");
}

void WriteUTF8(QString& text, const QString& value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\\'))
            text += QLatin1Char('\\') + QString(c);
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            text += c;
        else if (c == QLatin1Char('\t'))
            text += c;
        // other control characters (CR among them) have no place in a text value
    }
}

void WriteTime(QString& text, const QString& name, const QDateTime& date, int32_t form)
{
    if (!date.isValid())
        return;
    if (form == VCAL_TIME_UTC) {
        text += QStringLiteral("%1:%2\r\n").arg(name, utcStamp(date));
    } else if (form == VCAL_TIME_DATE) {
        text += QStringLiteral("%1;VALUE=DATE:%2\r\n").arg(name, wallDate(serverTimeOf(date)));
    } else if (form == VCAL_TIME_LOCAL_ZONE) {
        // On the server's clock, whatever the machine's zone: the series repeats there.
        WriteUTF8CmdLine(text, QStringLiteral("%1;TZID=%2:%3").arg(name, QLatin1String(kZoneId), wallStamp(serverTimeOf(date))));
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

    TSendRec* r = item.sendRec();
    const bool recurring = r && item.isRecurring();
    const bool cancelsOccurrence = (method & VCAL_CANCEL) && time != 0;
    if (recurring) {
        // From the earliest time the object names: the start, or an occurrence cancelled before it.
        int64_t earliest = seriesOf(*r).start;
        if (cancelsOccurrence)
            earliest = std::min<int64_t>(earliest, uint32_t(time));
        writeTimeZone(text, DateCustom::dateWithQorvelTime(double(earliest)));
    }

    text += QStringLiteral("BEGIN:VEVENT\r\n");
    if (method & VCAL_REPLY)
        WriteOrganizerReply(text, item);
    else
        WriteOrganizer(text, item.account());

    if (recurring) {
        writeSeries(text, item, *r);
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
    if (!location.isEmpty())
        WriteUTF8CmdLine(text, QStringLiteral("LOCATION:") + escapedText(location));
    if (!item.subject().isEmpty())
        WriteUTF8CmdLine(text, QStringLiteral("SUMMARY:") + escapedText(item.subject()));
    if (method & VCAL_REPLY)
        text += QStringLiteral("STATUS:TENTATIVE\r\n");
    text += QStringLiteral("TRANSP:OPAQUE\r\n");
    const QString uid = uidOf(item);
    // Every request or cancellation supersedes what went out before for the meeting (RFC 5546
    // 2.1.4), an update after a cancellation too; an answer names the request as it was.
    const bool organiserSends = (method & (VCAL_REQUEST | VCAL_CANCEL)) && !(method & VCAL_REPLY);
    text += QStringLiteral("SEQUENCE:%1\r\n").arg(organiserSends ? nextSequence(uid) : 0);

    WriteUTF8CmdLine(text, QStringLiteral("UID:") + uid);

    // Server times are wall-clock times of the server's zone, not seconds of UTC.
    const QDateTime now = DateCustom::dateWithQorvelTime(fltime());
    WriteTime(text, QStringLiteral("DTSTAMP"),
              r && r->StatusTime() != 0 ? DateCustom::dateWithQorvelTime(r->StatusTime()) : now, VCAL_TIME_UTC);
    WriteTime(text, QStringLiteral("CREATED"), now, VCAL_TIME_UTC);
    WriteTime(text, QStringLiteral("LAST-MODIFIED"), now, VCAL_TIME_UTC);
    if (cancelsOccurrence) {
        // The occurrence's own start as the series gives it.
        if (!recurring)
            WriteTime(text, QStringLiteral("RECURRENCE-ID"), DateCustom::dateWithQorvelTime(uint32_t(time)), VCAL_TIME_UTC);
        else if (item.getAllDayEvent())
            text += QStringLiteral("RECURRENCE-ID;VALUE=DATE:%1\r\n").arg(wallDate(uint32_t(time)));
        else
            writeWallTime(text, "RECURRENCE-ID", uint32_t(time));
    }
    if (const std::shared_ptr<CApiMessageOptions> options = item.options()) {
        const int32_t p = options->priority();
        text += QStringLiteral("PRIORITY:%1\r\n").arg(p == 0 ? 5 : p == 1 ? 9 : 0);
    }
    text += item.getPrivate() ? QStringLiteral("CLASS:PRIVATE\r\n") : QStringLiteral("CLASS:PUBLIC\r\n");

    if (const std::shared_ptr<CApiFormattedText> body = item.formattedText()) {
        QString plain, html;
        body->getPlainText(plain);
        body->getHtmlText(html);
        if (!plain.isEmpty())
            WriteUTF8CmdLine(text, QStringLiteral("DESCRIPTION:") + escapedText(plain));
        if (!html.isEmpty())
            WriteUTF8CmdLine(text, QStringLiteral("X-ALT-DESC;FMTTYPE=text/html:") + escapedText(html));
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
            line += QStringLiteral(";CN=%1:MAILTO:%2").arg(parameterValue(name), plainValue(mail));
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
    text += QStringLiteral("END:VCALENDAR\r\n");
    return 1;
}

bool QVCalendarItemFromVCalendar(const QString&, const std::shared_ptr<CApiCalendarItem>&)
{
    return true;
}
