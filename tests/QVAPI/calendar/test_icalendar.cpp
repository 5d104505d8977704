// The iCalendar text of an appointment: escaping, folding, reminders and times.
#include "LocalZoneScope.h"
#include "MailSendFixture.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/ICalendarWriter.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

TEST(ICalendar, ValuesAreEscapedAndFolded)
{
    struct Case
    {
        QString value;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("Room 1; floor 2"), QStringLiteral("Room 1\\; floor 2")},
        {QStringLiteral("a,b:c\\d"), QStringLiteral("a\\,b\\:c\\\\d")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\\ntwo")},
        {QString(100, QLatin1Char('x')), QString(70, QLatin1Char('x')) + QStringLiteral("\r\n ") + QString(30, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        QString out;
        WriteUTF8(out, c.value);
        EXPECT_EQ(out, c.written) << c.value.toStdString();
    }
}

TEST(ICalendar, SingleAppointmentLines)
{
    struct Case
    {
        int32_t reminder;
        bool allDay;
        const char* contains;
    };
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
        item->setStopTime(DateCustom::dateWithQorvelTime(1'728'471'600));
        item->setAllDayEvent(c.allDay);
        item->setReminder(c.reminder);
        QString text;
        EXPECT_EQ(VCalendarFromCalendarItem(*item, text, 0, 0), 1);
        EXPECT_TRUE(text.contains(QLatin1String(c.contains))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("METHOD:PUBLISH\r\n")));
        EXPECT_TRUE(text.contains(QLatin1String("LOCATION:Room 1\\; floor 2\r\n")));
        EXPECT_FALSE(text.contains(QLatin1String("BEGIN:VTIMEZONE")));
        EXPECT_TRUE(text.endsWith(QLatin1String("END:VEVENT\r\nEND:VCALENDAR")));
    }
}

namespace {

// Seconds of the server's wall clock.
double serverTime(int y, int mo, int d, int h, int mi)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch());
}

// The event's line that begins with the text (the time-zone block has RRULE lines of its own).
QString lineOf(const QString& text, const QString& start)
{
    const qsizetype at = text.indexOf(QStringLiteral("\r\n") + start, text.indexOf(QStringLiteral("BEGIN:VEVENT")));
    if (at < 0)
        return QString();
    return text.mid(at + 2, text.indexOf(QStringLiteral("\r\n"), at + 2) - at - 2);
}

}  // namespace

TEST(ICalendar, RecurringAppointmentRules)
{
    enum End { None, Count, Until };
    struct Case
    {
        const char* name;
        unsigned kind;
        bool variant;
        unsigned interval, mask, day, month, instance, selector;
        End end;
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
        // 10:00 on the server's winter clock is 09:00 UTC.
        {"weekly until", RECUR_WEEKLY, false, 1, 0x04, 0, 0, 0, 0, Until, "RRULE:FREQ=WEEKLY;UNTIL=20241231T090000Z;INTERVAL=1;BYDAY=TU;WKST=SU"},
        {"period", RECUR_PERIOD, false, 7, 0, 0, 0, 0, 0, None, "RRULE:FREQ="},
    };
    MailSendSession s;
    inZone("Europe/Berlin", [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
            item->setSubject(QStringLiteral("Serie"));
            item->setStartTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 10, 0)));
            item->setStopTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 11, 0)));
            std::unique_ptr<CRecurrencePattern> p = item->copyRecurrencePattern();
            p->setRecurrenceType(c.kind);
            p->setRecurrenceSubType(c.variant ? 1 : 0);
            if (c.interval)
                p->setInterval(c.interval);
            if (c.mask)
                p->setDayOfWeekMask(c.mask);
            if (c.day)
                p->setDayOfMonth(c.day);
            if (c.kind == RECUR_YEARLY)
                p->setMonthOfYear(c.month);
            if (c.variant && c.kind >= RECUR_MONTHLY) {
                p->setInstance(c.instance);
                p->setDayOfWeek(c.selector);
            }
            if (c.end == Count)
                p->setRepetitions(5);
            else if (c.end == Until)
                p->setEndDate(DateCustom::dateWithQorvelTime(serverTime(2024, 12, 31, 10, 0)));
            p.reset();
            ASSERT_TRUE(item->isRecurring());
            QString text;
            EXPECT_EQ(VCalendarFromCalendarItem(*item, text, 0, 0), 1);
            EXPECT_EQ(lineOf(text, QStringLiteral("RRULE:FREQ=")), QLatin1String(c.rule)) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String("\r\nDTSTART;TZID=\"CET\":20241008T100000\r\n"
                                                    "DTEND;TZID=\"CET\":20241008T110000\r\nRRULE:")) ||
                        text.contains(QLatin1String("\r\nDTSTART;TZID=\"CEST\":20241008T100000\r\n"
                                                    "DTEND;TZID=\"CEST\":20241008T110000\r\nRRULE:")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("EXDATE")));
        }
    });
}

TEST(ICalendar, RecurringAppointmentTimeZoneAndExclusions)
{
    MailSendSession s;
    inZone("Europe/Berlin", [&] {
        struct Case
        {
            int exclusions;
            const char* exdate;
        };
        const Case cases[] = {
            {0, ""},
            {1, ":20241015T000000"},
            {3, ":20241015T000000,20241022T000000,20241029T000000"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.exclusions);
            auto item = std::make_shared<CApiCalendarItem>(nullptr, s.account);
            item->setStartTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 10, 0)));
            item->setStopTime(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 8, 11, 0)));
            std::unique_ptr<CRecurrencePattern> p = item->copyRecurrencePattern();
            p->setRecurrenceType(RECUR_WEEKLY);
            p->setInterval(1);
            p->setDayOfWeekMask(0x04);
            p.reset();
            for (int i = 0; i < c.exclusions; ++i)
                item->getExclusions()->addDate(DateCustom::dateWithQorvelTime(serverTime(2024, 10, 15 + 7 * i, 0, 0)));
            QString text;
            VCalendarFromCalendarItem(*item, text, 1, 0);
            const QString zone = QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTimeUtc());
            ASSERT_TRUE(zone == QLatin1String("CET") || zone == QLatin1String("CEST")) << zone.toStdString();
            const QString block = QStringLiteral(
                "METHOD:REQUEST\r\nBEGIN:VTIMEZONE\r\nTZID:%1\r\nBEGIN:STANDARD\r\nDTSTART:");
            EXPECT_TRUE(text.contains(block.arg(zone))) << text.toStdString();
            // Central European rules: back to winter time on the last Sunday of October at 02:00
            // local winter time, forward on the last Sunday of March at 02:00.
            EXPECT_TRUE(text.contains(QRegularExpression(
                QStringLiteral("BEGIN:STANDARD\r\nDTSTART:20\\d\\d10\\d\\dT020000\r\n"
                               "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=(-1|4)SU;BYMONTH=10\r\n"
                               "TZOFFSETFROM:\\+0200\r\nTZOFFSETTO:\\+0100\r\nTZNAME:Standard Time\r\n"
                               "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20\\d\\d03\\d\\dT0[23]0000\r\n"
                               "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=(-1|4)SU;BYMONTH=3\r\n"
                               "TZOFFSETFROM:\\+0100\r\nTZOFFSETTO:\\+0200\r\nTZNAME:Daylight Savings Time\r\n"
                               "END:DAYLIGHT\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\n"))))
                << text.toStdString();
            if (c.exclusions == 0)
                EXPECT_FALSE(text.contains(QLatin1String("EXDATE")));
            else
                EXPECT_EQ(lineOf(text, QStringLiteral("EXDATE")),
                          QStringLiteral("EXDATE;TZID=\"%1\"").arg(zone) + QLatin1String(c.exdate))
                    << text.toStdString();
        }
    });
}

TEST(ICalendar, WeekdayListsAndZoneHelpers)
{
    EXPECT_EQ(FormatWeekdays(0), QString());
    EXPECT_EQ(FormatWeekdays(0x2A), QStringLiteral("MO,WE,FR"));
    EXPECT_EQ(FormatWeekdays(0x41), QStringLiteral("SU,SA"));
    inZone("Europe/Berlin", [] {
        const QDateTime lastSunday(QDate(2024, 10, 27), QTime(1, 0), Qt::UTC);
        EXPECT_EQ(ComputeStandardStart(lastSunday), QStringLiteral("20241027T020000"));
        EXPECT_EQ(ComputeRule(lastSunday), QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=4SU;BYMONTH=10"));
        const QDateTime fifthSunday(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
        EXPECT_EQ(ComputeRule(fifthSunday), QStringLiteral("FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3"));
    });
}
