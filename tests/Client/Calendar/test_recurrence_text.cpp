// The description of a rule in words, and the lead times of the reminder and duration choices.
#include "Client/Calendar/RecurrenceText.h"
#include "Client/Calendar/ReminderLeadTimes.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime kStart(QDate(2026, 3, 13), QTime(10, 0), Qt::LocalTime);

// The pattern works on the record beside it through its address. Members are initialised in order
// of declaration, so rec must stay above pattern.
struct Rule
{
    TSendRec rec;
    CRecurrencePattern pattern{nullptr, nullptr, &rec};
    explicit Rule(const std::function<void(CRecurrencePattern&)>& make) { make(pattern); }
};

// The text starts out filled, so a result shows whether the formatter replaced the old content or
// appended to it.
QString describe(const std::function<void(CRecurrencePattern&)>& make, long flags = 0)
{
    Rule r(make);
    QString text = QStringLiteral("old text ");
    // The clock times in the text come from the four numbers at the end, not from the two dates.
    // The stop date here is 11:00, yet the expected texts say 11:30.
    FormatRecurrenceText(text, flags, kStart, kStart.addSecs(3600), r.pattern, 10, 0, 11, 30);
    return text;
}

}  // namespace

TEST(ReminderLeadTimes, TheSixPointsOfTheChoice)
{
    // Pairs of list position and minutes: 28 is one day, 29 two days and 34, the last, a week.
    const std::pair<long, long> points[] = {{0, 0}, {5, 60}, {6, 120}, {28, 1440}, {29, 2880}, {34, 10080}};
    for (const auto& [index, minutes] : points)
        EXPECT_EQ(GetMinutesFromTable(index), minutes) << index;
    // Every hour from index 6 to 28, and no choice twice.
    for (long i = 6; i <= 28; ++i)
        EXPECT_EQ(GetMinutesFromTable(i), (i - 4) * 60) << i;
    // Strictly rising values rule out duplicates and keep the list in order. Starting at 1 leaves
    // the first entry a predecessor to be compared with.
    for (long i = 1; i < kReminderChoiceCount; ++i)
        EXPECT_LT(GetMinutesFromTable(i - 1), GetMinutesFromTable(i)) << i;
}

// Positions below 0 give the first entry and those past 34 the last one.
TEST(ReminderLeadTimes, AnIndexOutsideTheChoiceIsClamped)
{
    EXPECT_EQ(GetMinutesFromTable(-1), 0);
    EXPECT_EQ(GetMinutesFromTable(35), 10080);
    // The clamp must work on the full long. Cut down to 32 bits, this value would be 0 and give 0
    // minutes instead of a week.
    EXPECT_EQ(GetMinutesFromTable(1L << 40), 10080);
}

// Each row gives a rule, the flags and the whole sentence, compared character by character, down
// to the blank after "5 occurrences." With flags 0 the label "Recurrence: " replaces the old text,
// and the timer flag changes both the label and the time part. NoLabel appends instead.
TEST(RecurrenceText, RuleTimesFlagsGiveTheText)
{
    LocalZoneScope zone("CET");
    using P = CRecurrencePattern;
    // Periods are stored in seconds and shown in whole minutes, rounded down: 90 gives 1 and 3600
    // gives 60. Instances and months count from 0, so instance 1 is "second" and month 2 is March.
    const struct
    {
        const char* name;
        std::function<void(P&)> make;
        long flags;
        const char* text;
    } rows[] = {
        {"every 2 days, no end",
         [](P& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(2); p.setNoEndDate(true); }, 0,
         "Recurrence: every 2 day(s) effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"every workday, 5 times",
         [](P& p) { p.setRecurrenceType(RECUR_DAILY); p.setRecurrenceSubType(1); p.setDayOfWeekMask(62); p.setRepetitions(5); }, 0,
         "Recurrence: every workday effective 13.03.2026 from 10:00 to 11:30 until 5 occurrences. "},
        {"weekly on Monday, Wednesday and Friday until a date",
         [](P& p) {
             // 0x2A is 2 + 8 + 32, bits 1, 3 and 5 with Sunday as bit 0: Monday, Wednesday and
             // Friday. In the next row 0x41 sets bits 0 and 6, Sunday and Saturday.
             p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(1); p.setDayOfWeekMask(0x2A);
             p.setEndDate(QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::LocalTime));
         }, 0,
         "Recurrence: every 1 week(s) on Monday, Wednesday, Friday. effective 13.03.2026 from 10:00 to 11:30 until 01.07.2026."},
        {"weekly, Sunday and Saturday",
         [](P& p) { p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(3); p.setDayOfWeekMask(0x41); }, 0,
         "Recurrence: every 3 week(s) on Sunday, Saturday. effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"weekly without a weekday",
         [](P& p) { p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(1); }, 0,
         "Recurrence: every 1 week(s) on . effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"day 13 of every 2 months",
         [](P& p) { p.setRecurrenceType(RECUR_MONTHLY); p.setDayOfMonth(13); p.setInterval(2); }, 0,
         "Recurrence: on day 13 of every 2 month(s) effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"second Friday of every month",
         [](P& p) { p.setRecurrenceType(RECUR_MONTHLY); p.setRecurrenceSubType(1); p.setInstance(1); p.setDayOfWeek(5); p.setInterval(1); }, 0,
         "Recurrence: on the second Friday of every 1 month(s) effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"last workday of every 3 months",
         [](P& p) { p.setRecurrenceType(RECUR_MONTHLY); p.setRecurrenceSubType(1); p.setInstance(4); p.setDayOfWeek(8); p.setInterval(3); }, 0,
         "Recurrence: on the last workday of every 3 month(s) effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"every 13 March",
         [](P& p) { p.setRecurrenceType(RECUR_YEARLY); p.setDayOfMonth(13); p.setMonthOfYear(2); }, 0,
         "Recurrence: every year on 13 March effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"yearly nth weekday: workday has no word there",
         [](P& p) { p.setRecurrenceType(RECUR_YEARLY); p.setRecurrenceSubType(1); p.setInstance(0); p.setDayOfWeek(8); p.setMonthOfYear(4); }, 0,
         "Recurrence: every year on the first  of May effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"every 90 seconds shows 1 minute, timer wording",
         [](P& p) { p.setRecurrenceType(RECUR_PERIOD); p.setInterval(90); }, RecurrenceTextFlag::AutomationTimer,
         "Timer: every 1 minutes. effective 13.03.2026 at 10:00 with no end date."},
        {"every 3600 seconds shows 60 minutes",
         [](P& p) { p.setRecurrenceType(RECUR_PERIOD); p.setInterval(3600); }, RecurrenceTextFlag::AutomationTimer,
         "Timer: every 60 minutes. effective 13.03.2026 at 10:00 with no end date."},
        {"not recurring: label, effective and end parts only",
         [](P&) {}, 0, "Recurrence: effective 13.03.2026 from 10:00 to 11:30 with no end date."},
        {"without the label the text is appended to",
         [](P& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(1); }, RecurrenceTextFlag::NoLabel,
         "old text every 1 day(s) effective 13.03.2026 from 10:00 to 11:30 with no end date."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(describe(r.make, r.flags), QString::fromUtf8(r.text));
    }
}

// Both dates are chosen so that their UTC day differs from the local one, and printing the UTC day
// would fail for either.
TEST(RecurrenceText, TheDatesAreTheLocalDaysOfTheServerTimes)
{
    // Server time is CET: a start late on 31 December in UTC is already 1 January there.
    LocalZoneScope zone("CET");
    Rule r([](CRecurrencePattern& p) {
        p.setRecurrenceType(RECUR_DAILY);
        p.setInterval(1);
        // Half past midnight on 1 August is 22:30 UTC on 31 July, as summer time is two hours
        // ahead of UTC.
        p.setEndDate(QDateTime(QDate(2026, 8, 1), QTime(0, 30), Qt::LocalTime));
    });
    QString text;
    // 23:30 UTC is 00:30 on 1 January in CET, one hour ahead in winter.
    const QDateTime start(QDate(2025, 12, 31), QTime(23, 30), Qt::UTC);
    // NoLabel appends to the empty text, so only the sentence itself is left to compare. The start
    // also serves as the stop, and the times shown come from 0, 30, 1 and 0.
    FormatRecurrenceText(text, RecurrenceTextFlag::NoLabel, start, start, r.pattern, 0, 30, 1, 0);
    EXPECT_EQ(text, QStringLiteral("every 1 day(s) effective 01.01.2026 from 00:30 to 01:00 until 01.08.2026."));
}

// Plain placeholders take the next argument in turn, while "%2$@" names its argument, counted from
// 1. What happens at the edges is fixed here too: a missing argument gives nothing, and an unknown
// placeholder or a lone percent sign stays as written.
TEST(ResourceFormat, PlaceholdersTakeTheirArgumentsInOrder)
{
    // The argument's own type decides how it is printed, so "%ld" accepts a string and "%@" a
    // number. Width is a minimum that includes the sign: -4 in "%03d" gives "-04", and 123 in
    // "%02d" isn't cut. "%0$@" stays as it is because there is no argument 0, while "%9$@" points
    // past the list and vanishes.
    const struct
    {
        const char* format;
        std::vector<FormatArgument> args;
        const char* text;
    } rows[] = {
        {"%@ at %02ld:%02d", {QStringLiteral("today"), 9LL, 5LL}, "today at 09:05"},
        {"%2$@ before %1$@", {QStringLiteral("a"), QStringLiteral("b")}, "b before a"},
        {"100%% of %ld", {7LL}, "100% of 7"},
        {"%@ and %@", {QStringLiteral("one")}, "one and "},
        {"%ld%@", {QStringLiteral("x"), 3LL}, "x3"},
        {"%03d|%5d|%02d", {-4LL, 42LL, 123LL}, "-04|   42|123"},
        {"%f %s stays, %", {1LL}, "%f %s stays, %"},
        {"%0$@ %9$@", {QStringLiteral("a")}, "%0$@ "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(FormatResourceText(QString::fromUtf8(r.format), r.args), QString::fromUtf8(r.text));
    }
}
