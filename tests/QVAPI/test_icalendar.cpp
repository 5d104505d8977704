// The iCalendar text of an appointment: escaping, folding, reminders and times.
#include "MailSendFixture.h"
#include "QVAPI/ApiCalendarItem.h"
#include "QVAPI/ICalendarWriter.h"
#include "QVAPI/ServerTime.h"

#include <gtest/gtest.h>

// Runs WriteUTF8 on one value per rule and compares the whole output. Semicolon, comma, colon and
// backslash get a backslash in front, and a CR LF pair becomes one \n escape, not two. The 100
// letters break after 70; the other 30 follow a CR LF and one space, which marks a continued line
// in iCalendar.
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
        // Minutes before the start. 1530 is one day (1440) plus 90 minutes, hence -P1DT1H30M. The
        // rows with -1 look at the dates instead of a trigger.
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
        // 11:00 on the server's clock, expected as 09:00 UTC because summer time is two hours
        // ahead.
        item->setStopTime(DateCustom::dateWithQorvelTime(1'728'471'600));
        item->setAllDayEvent(c.allDay);
        item->setReminder(c.reminder);
        QString text;
        EXPECT_EQ(VCalendarFromCalendarItem(*item, text, 0, 0), 1);
        EXPECT_TRUE(text.contains(QLatin1String(c.contains))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("METHOD:PUBLISH\r\n")));
        EXPECT_TRUE(text.contains(QLatin1String("LOCATION:Room 1\\; floor 2\r\n")));
        // The timed rows are written in UTC with a closing Z, so they refer to no time zone block.
        EXPECT_FALSE(text.contains(QLatin1String("BEGIN:VTIMEZONE")));
        // The last line carries no CR LF.
        EXPECT_TRUE(text.endsWith(QLatin1String("END:VEVENT\r\nEND:VCALENDAR")));
    }
}
