// The iCalendar text of an appointment: escaping, folding, reminders and times.
#include "ICalendarReaders.h"
#include "LocalZoneScope.h"
#include "MailSendFixture.h"
#include "Platform/WireBytes.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/ICalendarWriter.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

// Checks the calendar text that VCalendarFromCalendarItem and its helpers produce from an
// appointment, first against literal lines and then through independent iCalendar readers. Times
// are built as seconds whose UTC fields are the server's wall clock, so a case means the same
// whatever zone inZone gives the machine. The early tables pin down escaping, reminders, rules,
// exclusions and the time-zone block. The later tests gather the texts of several zones in a map,
// hand them to the readers in one go and compare the JSON report, by key, with what the engine
// lists or what was put into the item.
TEST(ICalendar, ValuesAreEscapedAndFolded)
{
    struct Case
    {
        QString value;
        QString written;
    };
    // A CRLF pair becomes one escaped newline, the control character 0x07 is dropped and the tab
    // stays. A C++ hex escape runs on while hex digits follow, so the letter after \x07 must not
    // be one of a to f.
    const Case cases[] = {
        {QStringLiteral("Room 1; floor 2"), QStringLiteral("Room 1\\; floor 2")},
        // RFC 5545 3.3.11 escapes no colon.
        {QStringLiteral("a,b:c\\d"), QStringLiteral("a\\,b:c\\\\d")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\\ntwo")},
        {QStringLiteral("bell\x07tab\t"), QStringLiteral("belltab\t")},
        // Folding is left to the whole line.
        {QString(100, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        QString out;
        WriteUTF8(out, c.value);
        EXPECT_EQ(out, c.written) << c.value.toStdString();
    }
}

// Each case looks for one fragment of its own, while the other expectations hold for every case. A
// single timed appointment is written in UTC with a Z suffix, so its text needs no time-zone
// block.
TEST(ICalendar, SingleAppointmentLines)
{
    struct Case
    {
        // Minutes before the start; the cases with -1 check the times and not the trigger.
        int32_t reminder;
        bool allDay;
        const char* contains;
    };
    // The trigger splits the minutes into days, hours and minutes: 1530 is 1440 + 90, hence one
    // day, one hour and 30 minutes. The minutes part is written even when it is zero if nothing
    // smaller than a day remains, so 1440 gives P1DT0M and 0 gives PT0M.
    const Case cases[] = {
        {90, false, "TRIGGER:-PT1H30M\r\n"},
        {0, false, "TRIGGER:-PT0M\r\n"},
        {1440, false, "TRIGGER:-P1DT0M\r\n"},
        {1530, false, "TRIGGER:-P1DT1H30M\r\n"},
        {-1, false, "DTSTART:20241009T080000Z\r\nDTEND:20241009T090000Z\r\n"},
        {-1, true, "DTSTART;VALUE=DATE:"},
    };
    MailSendSession s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contains);
        auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
        item->setSubject(QStringLiteral("Treffen"));
        item->setLocation(QStringLiteral("Room 1; floor 2"));
        // 10:00 on the server's clock in summer time.
        item->setStartTime(DateCustom::dateWithQorvelTime(1'728'468'000));
        // One hour after the start: 11:00 as clock fields but 09:00 in the expected UTC line,
        // because the server's summer clock is two hours ahead of UTC.
        item->setStopTime(DateCustom::dateWithQorvelTime(1'728'471'600));
        item->setAllDayEvent(c.allDay);
        item->setReminder(c.reminder);
        QString text;
        // The third argument chooses the method: 0 gives PUBLISH here, while the exclusions test
        // passes 1 and gets REQUEST.
        EXPECT_EQ(VCalendarFromCalendarItem(*item, text, 0, 0), 1);
        EXPECT_TRUE(text.contains(QLatin1String(c.contains))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("METHOD:PUBLISH\r\n")));
        EXPECT_TRUE(text.contains(QLatin1String("LOCATION:Room 1\\; floor 2\r\n")));
        EXPECT_FALSE(text.contains(QLatin1String("BEGIN:VTIMEZONE")));
        EXPECT_TRUE(text.endsWith(QLatin1String("END:VEVENT\r\nEND:VCALENDAR\r\n")));
    }
}

namespace {

// Seconds of the server's wall clock.
double serverTime(int y, int mo, int d, int h, int mi)
{
    // Reading the fields as UTC keeps the machine's zone out of the number: 8 October 2024 10:00
    // is 1728381600 everywhere.
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch());
}

// The event's line that begins with the text (the time-zone block has RRULE lines of its own).
QString lineOf(const QString& text, const QString& start)
{
    // The leading CRLF ties the match to the start of a line, and the search begins at the event
    // to pass over the time-zone block.
    const qsizetype at = text.indexOf(QStringLiteral("\r\n") + start, text.indexOf(QStringLiteral("BEGIN:VEVENT")));
    if (at < 0)
        return QString();
    // Skips the two characters of the CRLF and stops before the next one. Folded lines are not
    // joined, so an expected line must fit in 75 octets: the EXDATE line with three dates has 73,
    // and a fourth date would be cut off.
    return text.mid(at + 2, text.indexOf(QStringLiteral("\r\n"), at + 2) - at - 2);
}

// The rule of a case of the tables below; both tables name its fields alike.
template <class Case>
void setRule(CRecurrencePattern& pattern, const Case& c)
{
    // The kind decides which of the other fields count, and zeros in the tables stand for fields a
    // rule does not use.
    pattern.setRecurrenceType(c.kind);
    pattern.setRecurrenceSubType(c.variant ? 1 : 0);
    pattern.setInterval(c.interval);
    // A mask or day of 0 means that the case has none, so the pattern keeps what it had.
    if (c.mask)
        pattern.setDayOfWeekMask(c.mask);
    if (c.day)
        pattern.setDayOfMonth(c.day);
    // Months count from 0, so 1 is written as BYMONTH=2. Zero is January and therefore cannot mean
    // "not given"; the kind decides instead.
    if (c.kind == RECUR_YEARLY)
        pattern.setMonthOfYear(c.month);
    // Only monthly and yearly variants pick a day by its position; the daily variant, working
    // days, needs neither value. Instances count from 0, with 4 for the last one: 1 gives
    // BYSETPOS=2 and 4 gives BYSETPOS=-1. Selectors 0 to 6 are Sunday to Saturday and 8 is a
    // working day, so 0 is a real value here too and is set without a test.
    if (c.variant && c.kind >= RECUR_MONTHLY) {
        pattern.setInstance(c.instance);
        pattern.setDayOfWeek(c.selector);
    }
}

}  // namespace

// Every case starts from the same Tuesday, 8 October 2024, and differs only in its rule and its
// end. The text must hold the exact rule line, or no event rule and a COMMENT line when the rule
// has no iCalendar form.
TEST(ICalendar, RecurringAppointmentRules)
{
    enum End { None, Count, Until };
    struct Case
    {
        const char* name;
        unsigned kind;
        bool variant;
        // Bit 0 of the mask is Sunday: 0x12 sets bits 1 and 4, Monday and Thursday, and 0x2A sets
        // bits 1, 3 and 5. The value 0x80 lies above Saturday's bit and so names no weekday at
        // all.
        unsigned interval, mask, day, month, instance, selector;
        End end;
        // The whole expected line without its line break; empty when no rule line may appear.
        const char* rule;
    };
    const Case cases[] = {
        {"daily", RECUR_DAILY, false, 3, 0, 0, 0, 0, 0, None, "RRULE:FREQ=DAILY;INTERVAL=3"},
        {"working days", RECUR_DAILY, true, 0, 0, 0, 0, 0, 0, None, "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;WKST=MO"},
        {"weekly two days", RECUR_WEEKLY, false, 1, 0x12, 0, 0, 0, 0, None, "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=MO,TH;WKST=SU"},
        {"weekly three days", RECUR_WEEKLY, false, 2, 0x2A, 0, 0, 0, 0, None, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR;WKST=SU"},
        {"monthly by day", RECUR_MONTHLY, false, 1, 0, 15, 0, 0, 0, None, "RRULE:FREQ=MONTHLY;INTERVAL=1;BYMONTHDAY=15"},
        {"second Tuesday", RECUR_MONTHLY, true, 1, 0, 0, 0, 1, 2, None, "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=TU;BYSETPOS=2"},
        {"last Friday", RECUR_MONTHLY, true, 2, 0, 0, 0, 4, 5, None, "RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=FR;BYSETPOS=-1"},
        {"first working day", RECUR_MONTHLY, true, 1, 0, 0, 0, 0, 8, None, "RRULE:FREQ=MONTHLY;INTERVAL=1;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1"},
        {"yearly by day", RECUR_YEARLY, false, 0, 0, 14, 1, 0, 0, None, "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=14"},
        {"fourth Thursday of November", RECUR_YEARLY, true, 0, 0, 0, 10, 3, 4, None, "RRULE:FREQ=YEARLY;BYSETPOS=4;BYDAY=TH;BYMONTH=11;WKST=MO"},
        {"last Sunday of March", RECUR_YEARLY, true, 0, 0, 0, 2, 4, 0, None, "RRULE:FREQ=YEARLY;BYSETPOS=-1;BYDAY=SU;BYMONTH=3;WKST=MO"},
        {"daily with count", RECUR_DAILY, false, 1, 0, 0, 0, 0, 0, Count, "RRULE:FREQ=DAILY;COUNT=5;INTERVAL=1"},
        // The end day is 31 December: its last second on the server's winter clock, in UTC.
        {"weekly until", RECUR_WEEKLY, false, 1, 0x04, 0, 0, 0, 0, Until, "RRULE:FREQ=WEEKLY;UNTIL=20241231T225959Z;INTERVAL=1;BYDAY=TU;WKST=SU"},
        {"interval 0 counts as 1", RECUR_DAILY, false, 0, 0, 0, 0, 0, 0, None, "RRULE:FREQ=DAILY;INTERVAL=1"},
        // No iCalendar form: no rule line at all.
        {"period", RECUR_PERIOD, false, 7, 0, 0, 0, 0, 0, None, ""},
        {"weekly without a day", RECUR_WEEKLY, false, 1, 0x80, 0, 0, 0, 0, None, ""},
        {"yearly first working day", RECUR_YEARLY, true, 0, 0, 0, 2, 0, 8, None, ""},
    };
    MailSendSession s;
    inZone("Europe/Berlin", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
            item->setSubject(QStringLiteral("Serie"));
            item->setStartTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 10, 0)));
            item->setStopTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 11, 0)));
            // The pattern is a separate object, yet what is set on it has to reach the item it
            // came from.
            std::unique_ptr<CRecurrencePattern> p = item->copyRecurrencePattern();
            setRule(*p, c);
            if (c.end == Count)
                p->setRepetitions(5);
            else if (c.end == Until)
                p->setEndDate(DateCustom::dateWithQorvelTime(serverTime(2024, 12, 31, 10, 0)));
            // The pattern is gone before the item is read, so the check that follows shows that
            // the item itself holds the rule.
            p.reset();
            ASSERT_TRUE(item->isRecurring());
            QString text;
            EXPECT_EQ(VCalendarFromCalendarItem(*item, text, 0, 0), 1);
            // For a case without a rule lineOf returns a null string, which compares equal to the
            // empty text of the table.
            EXPECT_EQ(lineOf(text, QStringLiteral("RRULE:FREQ=")), QLatin1String(c.rule)) << text.toStdString();
            // From the first occurrence, at 10:00 on the server's clock.
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
                "\r\nDTSTART;TZID=Europe/Berlin:20\\d{6}T100000\r\nDTEND;TZID=Europe/Berlin:20\\d{6}T110000\r\n"))))
                << text.toStdString();
            // This and the next check catch a rule that was begun but left without a frequency or
            // without weekdays.
            EXPECT_FALSE(text.contains(QLatin1String("RRULE:FREQ=\r\n")));
            EXPECT_FALSE(text.contains(QLatin1String("BYDAY=;")));
            // The COMMENT line appears exactly when the rule could not be written, so it must be
            // missing wherever a rule is expected.
            EXPECT_EQ(text.contains(QLatin1String("COMMENT:")), QByteArray(c.rule).isEmpty());
            EXPECT_FALSE(text.contains(QLatin1String("EXDATE")));
        }
    });
}

// The machine's zone changes from loop to loop, but the expected text does not: the block and the
// times name Europe/Berlin throughout.
TEST(ICalendar, RecurringAppointmentTimeZoneAndExclusions)
{
    MailSendSession s;
    struct Case
    {
        int exclusions;
        // The whole expected line, or empty if no EXDATE line may appear.
        const char* exdate;
    };
    // Exclusions are stored as whole days; EXDATE names each excluded occurrence's own start.
    const Case cases[] = {
        {0, ""},
        {1, "EXDATE;TZID=Europe/Berlin:20241015T100000"},
        {3, "EXDATE;TZID=Europe/Berlin:20241015T100000,20241022T100000,20241029T100000"},
    };
    for (const char* zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        inZone(zone, [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(zone);
                SCOPED_TRACE(c.exclusions);
                auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
                item->setStartTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 10, 0)));
                item->setStopTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 11, 0)));
                std::unique_ptr<CRecurrencePattern> p = item->copyRecurrencePattern();
                p->setRecurrenceType(RECUR_WEEKLY);
                p->setInterval(1);
                // Bit 2 is Tuesday, the weekday of the start on 8 October 2024.
                p->setDayOfWeekMask(0x04);
                p.reset();
                // Midnights of the following Tuesdays: 15, 22 and 29 October. Summer time ends on
                // the 27th, between the last two, and the excluded starts must still all read
                // 10:00. A fourth pass would ask for 36 October, which is no valid QDate, so a
                // larger count needs other dates.
                for (int i = 0; i < c.exclusions; ++i)
                    item->getExclusions()->addDate(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 15 + 7 * i, 0, 0)));
                QString text;
                VCalendarFromCalendarItem(*item, text, 1, 0);
                // The server's zone from the change in force at the start on: the last Sunday of
                // October and of March, each given by the local time before the change.
                EXPECT_TRUE(text.contains(QLatin1String(
                    "METHOD:REQUEST\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
                    "BEGIN:STANDARD\r\nDTSTART:20231029T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\n"
                    "BEGIN:DAYLIGHT\r\nDTSTART:20240331T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                    "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\n"
                    "END:VTIMEZONE\r\nBEGIN:VEVENT\r\n")))
                    << text.toStdString();
                EXPECT_TRUE(text.contains(QLatin1String("DTSTART;TZID=Europe/Berlin:20241008T100000\r\n")));
                EXPECT_EQ(lineOf(text, QStringLiteral("EXDATE")), QLatin1String(c.exdate)) << text.toStdString();
            }
        });
    }
}

TEST(ICalendar, WeekdayListsAndZoneHelpers)
{
    // An empty mask gives an empty list, and the days run from Sunday on whatever the week start:
    // 0x41 holds bits 0 and 6 and gives SU,SA.
    EXPECT_EQ(FormatWeekdays(0), QString());
    EXPECT_EQ(FormatWeekdays(0x2A), QStringLiteral("MO,WE,FR"));
    EXPECT_EQ(FormatWeekdays(0x41), QStringLiteral("SU,SA"));
    // The helpers take a UTC instant and the expected start is local time, so the machine's zone
    // has to be fixed.
    inZone("Europe/Berlin", [] {
        const QDateTime lastSunday(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC);
        // 01:00 UTC on this day is when Central European summer time ends; with the standard
        // offset of one hour it reads 02:00.
        EXPECT_EQ(ComputeStandardStart(lastSunday), QStringLiteral("20241027T020000"));
        // The 4th Sunday of October 2024 is its last; in 2027 the last is the 5th.
        EXPECT_EQ(ComputeRule(lastSunday), QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10"));
        // The 10th is the second Sunday, and the 17th still lies in March, so the rule counts from
        // the start of the month.
        const QDateTime secondSunday(QDate(2024, 3, 10), QTime(1, 0), Qt::UTC);
        EXPECT_EQ(ComputeRule(secondSunday), QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3"));
        // A week after the 31st is outside the month, so the expected rule is "last Sunday" and
        // not a fifth one, which many months lack.
        const QDateTime fifthSunday(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
        EXPECT_EQ(ComputeRule(fifthSunday), QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3"));
    });
}

namespace {

// A wall-clock text "yyyy-MM-dd hh:mm" as a server time.
uint32_t wall(const char* text)
{
    // Read as UTC fields: a time in a skipped hour is a server time all the same.
    const QString t = QString::fromLatin1(text);
    // The first ten characters are the date; the time begins at index 11, after the space. For
    // "2024-03-31 02:30", an hour the spring change skips in Berlin, this still gives 02:30.
    const QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(t.mid(11), QStringLiteral("hh:mm"));
    // Reports a mistyped table entry with its text but does not stop the function, so the value
    // returned after such a failure means nothing.
    EXPECT_TRUE(date.isValid() && time.isValid()) << text;
    return uint32_t(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch());
}

// One recurring series for the comparison with the readers. It holds only the input, since the
// expected occurrences come from the engine; a new case therefore needs no list of dates.
struct SeriesCase
{
    const char* name;
    unsigned kind;
    bool variant;
    // Same conventions as in the rule table above: Sunday is bit 0, and months and instances count
    // from 0. Selectors 7 and 9 are used as well, for any day and for a weekend day.
    unsigned interval, mask, day, month, instance, selector;
    // Also sets the time of day of every occurrence. It need not match the rule: 5 March 2024 is a
    // Tuesday in a series of Mondays and Thursdays.
    const char* start;
    unsigned endFormat;  // RECUR_END_NONE, RECUR_END_COUNT or RECUR_END_DATE
    // Read only when endFormat is RECUR_END_COUNT.
    unsigned count;
    // Read only when endFormat is RECUR_END_DATE, and null otherwise. The day itself still counts:
    // a series at 23:30 that ends on 10 April at 00:00 is meant to keep its occurrence of that
    // evening.
    const char* until;  // the end day
    // Given at 00:00, as the item keeps days and not starts.
    std::vector<const char*> exclusions;  // excluded days
    // Needed for a series without an end, which would otherwise give no finite list. The engine
    // and the readers must get the same limit.
    const char* window;  // the comparison ends here
    bool allDay = false;
};

// Bits of the weekday mask; kMo | kTh is 18, the 0x12 of the earlier table.
const unsigned kSu = 1, kMo = 2, kTu = 4, kTh = 16;

// The dates are picked to meet awkward spots: both clock changes, starts off the rule, and months
// that lack the day. Every second month from 31 January, for example, reaches September and
// November, which have no 31st. The 29 February series has a window up to 2040, which leaves room
// for three leap years: 2024, 2028 and 2032.
std::vector<SeriesCase> seriesCases()
{
    return {
        {"daily-count-spring", RECUR_DAILY, false, 1, 0, 0, 0, 0, 0, "2024-03-29 10:00", RECUR_END_COUNT, 5, nullptr,
         {}, "2024-06-01 00:00"},
        {"daily-2-until-last-day", RECUR_DAILY, false, 2, 0, 0, 0, 0, 0, "2024-03-29 23:30", RECUR_END_DATE, 0,
         "2024-04-10 00:00", {"2024-04-02 00:00"}, "2024-06-01 00:00"},
        {"working-days-autumn", RECUR_DAILY, true, 0, 0, 0, 0, 0, 0, "2024-10-24 09:00", RECUR_END_DATE, 0,
         "2024-11-05 00:00", {"2024-10-28 00:00"}, "2024-12-01 00:00"},
        {"weekly-unsynchronised-start", RECUR_WEEKLY, false, 2, kMo | kTh, 0, 0, 0, 0, "2024-03-05 08:00",
         RECUR_END_COUNT, 4, nullptr, {}, "2024-06-01 00:00"},
        {"weekly-sunday-in-the-skipped-hour", RECUR_WEEKLY, false, 1, kSu, 0, 0, 0, 0, "2024-03-17 02:30",
         RECUR_END_COUNT, 4, nullptr, {}, "2024-06-01 00:00"},
        {"weekly-sunday-in-the-repeated-hour", RECUR_WEEKLY, false, 1, kSu, 0, 0, 0, 0, "2024-10-20 02:30",
         RECUR_END_DATE, 0, "2024-11-10 00:00", {"2024-11-03 00:00"}, "2024-12-01 00:00"},
        // Summer time ended in September until 1995 and ends in October since 1996.
        {"weekly-across-a-change-of-zone-rules", RECUR_WEEKLY, false, 1, kSu, 0, 0, 0, 0, "1995-09-10 02:30",
         RECUR_END_DATE, 0, "1996-11-10 00:00", {"1995-09-24 00:00"}, "1997-01-01 00:00"},
        {"weekly-no-end", RECUR_WEEKLY, false, 1, kTu | kTh, 0, 0, 0, 0, "2024-10-01 18:00", RECUR_END_NONE, 0,
         nullptr, {"2024-10-29 00:00", "2025-03-27 00:00"}, "2025-05-01 00:00"},
        {"monthly-31st-every-2", RECUR_MONTHLY, false, 2, 0, 31, 0, 0, 0, "2024-01-31 12:00", RECUR_END_DATE, 0,
         "2025-01-31 00:00", {}, "2025-06-01 00:00"},
        {"monthly-15th-count", RECUR_MONTHLY, false, 1, 0, 15, 0, 0, 0, "2024-01-15 07:30", RECUR_END_COUNT, 6,
         nullptr, {"2024-03-15 00:00"}, "2025-01-01 00:00"},
        {"monthly-second-tuesday", RECUR_MONTHLY, true, 1, 0, 0, 0, 1, 2, "2024-01-09 10:00", RECUR_END_NONE, 0,
         nullptr, {}, "2025-01-01 00:00"},
        {"monthly-last-friday-every-2", RECUR_MONTHLY, true, 2, 0, 0, 0, 4, 5, "2024-01-26 18:00", RECUR_END_COUNT,
         4, nullptr, {}, "2025-01-01 00:00"},
        {"monthly-first-working-day", RECUR_MONTHLY, true, 1, 0, 0, 0, 0, 8, "2024-06-01 09:00", RECUR_END_DATE, 0,
         "2024-12-02 00:00", {}, "2025-01-01 00:00"},
        {"monthly-last-weekend-day", RECUR_MONTHLY, true, 1, 0, 0, 0, 4, 9, "2024-03-01 09:00", RECUR_END_NONE, 0,
         nullptr, {}, "2024-12-01 00:00"},
        {"monthly-last-day", RECUR_MONTHLY, true, 1, 0, 0, 0, 4, 7, "2024-01-01 09:00", RECUR_END_COUNT, 8, nullptr,
         {}, "2025-01-01 00:00"},
        {"yearly-29-february", RECUR_YEARLY, false, 0, 0, 29, 1, 0, 0, "2024-02-29 09:00", RECUR_END_COUNT, 3,
         nullptr, {}, "2040-01-01 00:00"},
        {"yearly-14-february-until", RECUR_YEARLY, false, 0, 0, 14, 1, 0, 0, "2024-02-14 09:00", RECUR_END_DATE, 0,
         "2027-02-14 00:00", {"2025-02-14 00:00"}, "2030-01-01 00:00"},
        {"yearly-second-sunday-may", RECUR_YEARLY, true, 0, 0, 0, 4, 1, 0, "2024-05-12 10:00", RECUR_END_NONE, 0,
         nullptr, {}, "2030-01-01 00:00"},
        {"yearly-last-sunday-march", RECUR_YEARLY, true, 0, 0, 0, 2, 4, 0, "2024-03-31 02:30", RECUR_END_NONE, 0,
         nullptr, {}, "2030-01-01 00:00"},
        // Rules without an iCalendar form are given as explicit dates.
        {"monthly-sixth-day-by-instance", RECUR_MONTHLY, true, 1, 0, 0, 0, 5, 7, "2024-01-01 09:00", RECUR_END_DATE,
         0, "2024-06-30 00:00", {"2024-03-06 00:00"}, "2025-01-01 00:00"},
        {"all-day-daily", RECUR_DAILY, false, 1, 0, 0, 0, 0, 0, "2024-10-26 00:00", RECUR_END_COUNT, 4, nullptr,
         {"2024-10-27 00:00"}, "2025-01-01 00:00", true},
        {"all-day-yearly-until", RECUR_YEARLY, false, 0, 0, 24, 11, 0, 0, "2024-12-24 00:00", RECUR_END_DATE, 0,
         "2026-12-24 00:00", {}, "2030-01-01 00:00", true},
    };
}

// Turns a table row into an item through the same setters as the tests above. A series with
// RECUR_END_NONE gets no end call at all.
std::shared_ptr<CApiCalendarItem> seriesItem(const std::shared_ptr<CApiAccount>& account, const SeriesCase& c)
{
    auto item = std::make_shared<CApiCalendarItem>(nullptr, account);
    item->setSubject(QString::fromLatin1(c.name));
    item->setAllDayEvent(c.allDay);
    item->setStartTime(DateCustom::dateWithQorvelTime(wall(c.start)));
    // 86340 seconds are 23 hours and 59 minutes, so an all-day item runs from 00:00 to 23:59 of
    // one day; the others last an hour.
    item->setStopTime(DateCustom::dateWithQorvelTime(wall(c.start) + (c.allDay ? 86340 : 3600)));
    std::unique_ptr<CRecurrencePattern> p = item->copyRecurrencePattern();
    setRule(*p, c);
    if (c.endFormat == RECUR_END_COUNT)
        p->setRepetitions(c.count);
    else if (c.endFormat == RECUR_END_DATE)
        p->setEndDate(DateCustom::dateWithQorvelTime(wall(c.until)));
    p.reset();
    for (const char* day : c.exclusions)
        item->getExclusions()->addDate(DateCustom::dateWithQorvelTime(wall(day)));
    return item;
}

// What our engine lists, in the readers' form: wall-clock times, or days for all-day series.
QStringList engineOccurrences(CApiCalendarItem& item, const SeriesCase& c)
{
    // The engine is fed from the item's binary record and not from the pattern object, so the
    // comparison also covers what the setters stored. The byte offsets below must follow the
    // layout of that record.
    const TSendRec& r = *item.sendRec();
    std::vector<uint32_t> times;
    qvCheckRecurrence(wire::u32(r.bytes(), 403), r.SendTime(), 0, wire::u32(r.bytes(), 386), recurDayOf(r.SendTime()),
                      wall(c.window), 0, &times);
    QStringList out;
    // The engine call is not given the exclusions, so they are taken out of its list afterwards.
    // Formatting in UTC undoes what wall did: 27 October 02:30 comes out as 20241027T023000 in
    // every zone.
    for (const uint32_t t : RemoveExcludedOccurrences(times, *item.getExclusions()))
        out << QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
                   .toString(c.allDay ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMMdd'T'HHmmss"));
    return out;
}

QStringList strings(const QJsonValue& v)
{
    // A missing or wrongly typed value gives an empty list, since toArray then returns an empty
    // array.
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

}  // namespace

// Readers that know iCalendar list exactly the occurrences our engine lists, whatever the machine's
// zone: the rule, its end, its exclusions and the server zone's daylight-saving changes all agree.
TEST(ICalendar, ReadersListTheOccurrencesOurEngineLists)
{
    MailSendSession s;
    std::map<QString, ICalendarText> texts;
    std::map<QString, QStringList> expected;
    for (const char* zone : {"Europe/Berlin", "UTC", "America/New_York"}) {
        // A failed ASSERT in this lambda leaves only the lambda: the rest of the zone's cases are
        // skipped and the next zone still runs.
        inZone(zone, [&] {
            for (const SeriesCase& c : seriesCases()) {
                auto item = seriesItem(s.account, c);
                ASSERT_TRUE(item->isRecurring()) << c.name;
                QString text;
                VCalendarFromCalendarItem(*item, text, VCAL_REQUEST, 0);
                // Zone and case name together keep the entries apart, as in
                // America_New_York-monthly-31st-every-2; the checks at the end of the test look
                // texts up by this form.
                const QString key = QStringLiteral("%1-%2").arg(QString::fromLatin1(zone).replace(QLatin1Char('/'), QLatin1Char('_')),
                                                               QString::fromLatin1(c.name));
                // The text travels with its window in the form of the occurrences, so the readers
                // stop where the engine stops.
                texts[key] = {text.toUtf8(),
                              QDateTime::fromSecsSinceEpoch(wall(c.window), Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss"))};
                expected[key] = engineOccurrences(*item, c);
            }
        });
    }
    // A cancelled occurrence is named by its start, here in the hour the autumn change repeats and in
    // the hour the spring change skips.
    const std::pair<const char*, const char*> cancelled[] = {
        {"weekly-sunday-in-the-repeated-hour", "2024-10-27 02:30"},
        {"weekly-sunday-in-the-skipped-hour", "2024-03-31 02:30"},
    };
    std::map<QString, QString> cancelledIds;
    inZone("America/New_York", [&] {
        // A name here has to equal one in the series table, because an unmatched name adds no text
        // and thus no check. QByteArray makes the test compare characters and not pointers.
        for (const auto& [name, occurrence] : cancelled)
            for (const SeriesCase& c : seriesCases())
                if (QByteArray(c.name) == name) {
                    QString text;
                    // The last argument is the start of the cancelled occurrence in server time,
                    // where the other calls pass 0.
                    VCalendarFromCalendarItem(*seriesItem(s.account, c), text, VCAL_CANCEL, int32_t(wall(occurrence)));
                    const QString key = QStringLiteral("cancel-") + QLatin1String(name);
                    texts[key] = {text.toUtf8(), {}};
                    cancelledIds[key] = QDateTime::fromSecsSinceEpoch(wall(occurrence), Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
                }
    });
    const QJsonObject report = readWithICalendarReaders(texts);
    // The cancellations are checked first and then erased, because they have no entry in the
    // expected lists and would fail in the loop over the series. The failure message reads the
    // text, so the erase has to come last.
    for (const auto& [key, id] : cancelledIds) {
        const QJsonObject values = report.value(key).toObject().value(QStringLiteral("values")).toObject();
        EXPECT_EQ(values.value(QStringLiteral("recurrence-id")).toString(), id) << texts[key].text.constData();
        EXPECT_EQ(values.value(QStringLiteral("method")).toString(), QStringLiteral("CANCEL"));
        texts.erase(key);
    }
    for (const auto& [key, t] : texts) {
        SCOPED_TRACE(key.toStdString());
        const QJsonObject r = report.value(key).toObject();
        EXPECT_TRUE(r.value(QStringLiteral("errors")).toArray().isEmpty())
            << QJsonDocument(r).toJson().constData() << t.text.constData();
        // A key missing from the report yields no errors and no occurrences. Demanding a non-empty
        // expected list keeps such a gap from counting as agreement.
        EXPECT_FALSE(expected[key].isEmpty());
        // Joined into one string each, so a failure prints both lists in full.
        EXPECT_EQ(strings(r.value(QStringLiteral("occurrences"))).join(QLatin1Char(' ')).toStdString(),
                  expected[key].join(QLatin1Char(' ')).toStdString())
            << t.text.constData();
    }
    // Every zone writes the same text but for its stamps and its sequence, which follows the clock.
    auto withoutStamps = [](QByteArray t) {
        // These lines differ from run to run even for equal items, so they are cut out with their
        // line breaks before the comparison.
        return QString::fromUtf8(t).remove(QRegularExpression(QStringLiteral("(DTSTAMP|CREATED|LAST-MODIFIED|UID|SEQUENCE):[0-9A-F\\-TZ]+\r\n")));
    };
    EXPECT_EQ(withoutStamps(texts[QStringLiteral("UTC-monthly-31st-every-2")].text),
              withoutStamps(texts[QStringLiteral("America_New_York-monthly-31st-every-2")].text));
}

// Single appointments, all-day ones and awkward values are read back as written.
TEST(ICalendar, ReadersKeepTheValuesAndLines)
{
    MailSendSession s;
    // Mixes characters of one to four UTF-8 octets with a comma and a semicolon. The 40 letters at
    // the end alone take 80 octets, so the line has to be folded among two-octet characters.
    const QString subject = QStringLiteral("Grüße aus Köln, Zürich; und ☃ 𝄞 ") + QString(40, QChar(0x00E4));
    // A colon, quotes, a backslash and a line break: some need escaping and some must stay as they
    // are.
    const QString location = QStringLiteral("Raum 1: Stock 2; \"Nord\"\\West\nHaus B");
    // 30 characters of three octets, a line break and 200 letters, enough for several folds in one
    // value.
    const QString description = QString(30, QChar(0x20AC)) + QStringLiteral("\n") + QString(200, QLatin1Char('x'));
    std::map<QString, ICalendarText> texts;
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        inZone(zone, [&] {
            for (const bool allDay : {false, true}) {
                auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
                item->setSubject(subject);
                item->setLocation(location);
                item->setAllDayEvent(allDay);
                // 00:00 … 23:59 on the server's clock on 9 October 2024.
                item->setStartTime(DateCustom::dateWithQorvelTime(wall("2024-10-09 00:00")));
                item->setStopTime(DateCustom::dateWithQorvelTime(wall("2024-10-09 23:59")));
                item->copyBodyText()->setPlainText(description);
                // The name holds the characters that are awkward in a parameter: comma, quotes,
                // semicolon, caret and colon.
                item->copyAttendees()->addByObject(QStringLiteral("bernd@qorvel.test"),
                                                   QStringLiteral("Kurz, \"Bernd\"; ^Team:A"), -1);
                QString text;
                VCalendarFromCalendarItem(*item, text, VCAL_REQUEST, 0);
                texts[QStringLiteral("%1-%2").arg(QString::fromLatin1(zone).replace(QLatin1Char('/'), QLatin1Char('_')))
                          .arg(allDay ? QStringLiteral("allday") : QStringLiteral("timed"))] = {text.toUtf8(), {}};
            }
        });
    }
    const QJsonObject report = readWithICalendarReaders(texts);
    for (const auto& [key, t] : texts) {
        SCOPED_TRACE(key.toStdString());
        const QJsonObject r = report.value(key).toObject();
        EXPECT_TRUE(r.value(QStringLiteral("errors")).toArray().isEmpty()) << QJsonDocument(r).toJson().constData();
        const QJsonObject v = r.value(QStringLiteral("values")).toObject();
        EXPECT_EQ(v.value(QStringLiteral("summary")).toString(), subject);
        EXPECT_EQ(v.value(QStringLiteral("location")).toString(), location);
        EXPECT_EQ(v.value(QStringLiteral("description")).toString(), description);
        const QJsonArray attendees = v.value(QStringLiteral("attendees")).toArray();
        // Stops the test if the count is wrong, since the lines below index the first attendee.
        ASSERT_EQ(attendees.size(), 1);
        EXPECT_EQ(attendees[0].toObject().value(QStringLiteral("address")).toString(), QStringLiteral("MAILTO:bernd@qorvel.test"));
        // RFC 6868 carries the quotes of the name.
        EXPECT_EQ(attendees[0].toObject().value(QStringLiteral("cn")).toString(), QStringLiteral("Kurz, ^'Bernd^'; ^^Team:A"));
        // 00:00 on 9 October at two hours ahead of UTC is 22:00 on 8 October in UTC, which
        // explains the earlier day of the timed event.
        const QStringList occurrences = strings(r.value(QStringLiteral("occurrences")));
        // An all-day event keeps its day on every machine; a timed one is the instant in UTC.
        EXPECT_EQ(occurrences, QStringList{key.endsWith(QLatin1String("allday")) ? QStringLiteral("20241009")
                                                                                 : QStringLiteral("20241008T220000Z")});
    }
}

TEST(ICalendar, LinesAreFoldedByOctetsAndKeepTheirCharacters)
{
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    // With the eight octets of "SUMMARY:", a plain cut after 75 octets would split a character in
    // each multi-octet case. For the two-octet one, 67 octets remain, which is 33 characters and
    // one octet over. The four-octet cases also need their surrogate pairs kept whole.
    const QString cases[] = {
        QString(100, QLatin1Char('x')),
        QString(80, QChar(0x00E4)),           // two octets each
        QString(60, QChar(0x20AC)),           // three octets each
        QString(30, QLatin1Char('y')) + clef.repeated(30),  // four octets, two UTF-16 units each
        QStringLiteral("x") + clef.repeated(40),
    };
    for (const QString& value : cases) {
        QString text;
        WriteUTF8CmdLine(text, QStringLiteral("SUMMARY:") + value);
        const QByteArray bytes = text.toUtf8();
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        // The final CRLF is removed first so that no empty last line appears; the inner lines keep
        // a CR, which the loop strips as it is not part of the 75 octets. The space that opens a
        // continuation line does count.
        const QList<QByteArray> lines = bytes.chopped(2).split('\n');
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            EXPECT_LE(line.size(), 75) << bytes.constData();
            // A cut character decodes to a replacement character, which encodes to other octets,
            // so the round trip no longer gives the same line.
            EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character is split: " << bytes.constData();
        }
        // Removing each CRLF and the one space after it is how a reader unfolds, and it must
        // restore the value exactly. The copy is needed because remove changes the string in
        // place.
        EXPECT_EQ(QString(text).remove(QStringLiteral("\r\n ")), QStringLiteral("SUMMARY:") + value + QStringLiteral("\r\n"));
    }
}
