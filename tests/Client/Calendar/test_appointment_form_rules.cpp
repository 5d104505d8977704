// The appointment form's time rules and the attendee table's rules, without widgets.
#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/AttendeeList.h"
#include "Client/Calendar/ReminderLeadTimes.h"
#include "QVAPI/calendar/ApiAttendee.h"

#include <gtest/gtest.h>

using namespace AppointmentFormRules;

namespace {
// A date in mid-month, so the day offsets used below, from two days back to six days on, stay
// within March.
const QDate kDay(2026, 3, 13);
// Minutes since midnight, the unit the rules take for a time of day: at(11, 30) is 690. Durations
// are in minutes too, so the two can be added.
int at(int h, int m) { return h * 60 + m; }
}  // namespace

TEST(AppointmentForm, AStoredReminderSelectsItsChoice)
{
    // From half an hour up, a value between two choices takes the lower one: 45 gives 30, 1439
    // gives 1380 (23 hours) and 1500 gives 1440 (one day).
    const std::pair<int32_t, long> rows[] = {
        {0, 0},    {5, 5},      {15, 15},    {20, 30},   {29, 60},      {30, 30},      {45, 30},
        {60, 60},  {90, 60},    {1439, 1380}, {1440, 1440}, {1500, 1440}, {4320, 4320}, {10080, 10080},
        // A stored reminder beyond a week (the record keeps 20 bits of minutes) takes the longest choice.
        {20160, 10080}, {(1 << 20) - 1, 10080},
    };
    // The index is turned back into minutes before the comparison, so the test pins the lead time
    // that gets selected and not its position in the table.
    for (const auto& [minutes, chosen] : rows)
        EXPECT_EQ(GetMinutesFromTable(reminderIndexForMinutes(minutes)), chosen) << minutes;
}

TEST(AppointmentForm, TheDurationChoicesNameTheirLeadTimes)
{
    // The position decides the unit. From 5 to 27 the text counts hours, position less 4, and from
    // 28 to 34 days, position less 27, so inserting a choice shifts the texts after it.
    const QStringList texts = durationChoiceTexts();
    // A wrong size ends the test here, before the fixed positions below are read.
    ASSERT_EQ(texts.size(), kReminderChoiceCount);
    EXPECT_EQ(texts[0], QStringLiteral("0 minutes"));
    EXPECT_EQ(texts[4], QStringLiteral("30 minutes"));
    EXPECT_EQ(texts[5], QStringLiteral("1 hour"));
    EXPECT_EQ(texts[6], QStringLiteral("2 hours"));
    EXPECT_EQ(texts[27], QStringLiteral("23 hours"));
    EXPECT_EQ(texts[28], QStringLiteral("1 day"));
    EXPECT_EQ(texts[34], QStringLiteral("7 days"));
}

TEST(AppointmentForm, DurationTexts)
{
    // The two formats differ once a duration is no whole number of hours. The entry format counts
    // in half hours with a decimal comma, so 45 minutes shows as 0,5 hours; the new one keeps the
    // minutes, as 45 minutes or 1:30.
    const struct
    {
        int32_t minutes;
        const char *entry, *entryNew;
    } rows[] = {
        {0, "(0 minutes)", "(0 minutes)"},     {30, "(30 minutes)", "(30 minutes)"}, {45, "(0,5 hours)", "(45 minutes)"},
        {60, "(1 hour)", "(1 hour)"},          {90, "(1,5 hours)", "(1:30)"},       {120, "(2 hours)", "(2 hours)"},
        {1410, "(23,5 hours)", "(23:30)"},     {2880, "(48 hours)", "(48 hours)"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(formatEntry(r.minutes), QString::fromUtf8(r.entry)) << r.minutes;
        EXPECT_EQ(formatEntryNew(r.minutes), QString::fromUtf8(r.entryNew)) << r.minutes;
    }
    // The last two arguments stand in for the brackets: with null strings the bare 1:15 is left.
    EXPECT_EQ(formatEntryNew(75, QString(), QString()), QStringLiteral("1:15"));
}

TEST(AppointmentForm, TheStopListForATenOClockStart)
{
    // An entry's position times 30 is its duration. Position 28 is 840 minutes, and 10:00 plus 14
    // hours is midnight; position 47 is 1410 minutes, which ends at 09:30 the next day.
    const std::vector<StopTimeEntry> list = stopTimeEntries(kDay, kDay, at(10, 0));
    ASSERT_EQ(list.size(), 48u);
    EXPECT_EQ(list[0].text, QStringLiteral("10:00  (0 minutes)"));
    EXPECT_EQ(list[1].text, QStringLiteral("10:30  (30 minutes)"));
    EXPECT_EQ(list[2].text, QStringLiteral("11:00  (1 hour)"));
    // The times before the start come last, counted on the next day.
    EXPECT_EQ(list[28].text, QStringLiteral("00:00  (14 hours)"));
    EXPECT_EQ(list[47].text, QStringLiteral("09:30  (23,5 hours)"));
    // Strictly ascending durations also rule out a time that is listed twice.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].duration, list[i].duration);
    // The entry the stop box selects for a one-hour appointment is in the list.
    EXPECT_EQ(stopEntryText(at(10, 0), 60), list[2].text);
    // The text of the box has one space before the bracket, the list entry two, so the two strings
    // can't be compared with each other directly.
    EXPECT_EQ(stopBoxText(at(10, 0), 60), QStringLiteral("11:00 (1 hour)"));
}

TEST(AppointmentForm, ALaterStopDayCountsFromThatDay)
{
    // With the stop a day later no time lies before the start, so the list runs from midnight to
    // 23:30 without turning over. From 22:00 the first entry is 2 hours away and the last 2 + 23,5
    // hours.
    const std::vector<StopTimeEntry> list = stopTimeEntries(kDay, kDay.addDays(1), at(22, 0));
    EXPECT_EQ(list.front().text, QStringLiteral("00:00  (2 hours)"));
    EXPECT_EQ(list.back().text, QStringLiteral("23:30  (25,5 hours)"));
}

TEST(AppointmentForm, AStopTimeBeforeTheStartWrapsPastMidnight)
{
    // 09:00 less 10:00 is -60 minutes; a day is added, which gives 1380. The wrap is in the
    // duration only, so the stop day has to be worked out from it in a second call: 600 + 1380 =
    // 1980 minutes, which is past 1440 and so on the next day.
    const int32_t d = durationAfterStopTimeChange(kDay, kDay, at(10, 0), at(9, 0));
    EXPECT_EQ(d, 1380);
    EXPECT_EQ(stopDayAfterStopTimeChange(kDay, kDay, at(10, 0), d), kDay.addDays(1));
    // A later stop time on the same day just sets the duration.
    EXPECT_EQ(durationAfterStopTimeChange(kDay, kDay, at(10, 0), at(12, 0)), 120);
    // On a later stop day the time counts on that day.
    EXPECT_EQ(durationAfterStopTimeChange(kDay, kDay.addDays(2), at(10, 0), at(9, 0)), 2 * 1440 - 60);
}

TEST(AppointmentForm, TheStopDayFollowsTheStartTime)
{
    // 23:00 for two hours ends the next day; moving the start to 20:00 brings it back.
    const QDate next = stopDayAfterStartTimeChange(kDay, kDay, at(23, 0), 120);
    // 1380 + 120 = 1500 minutes, which is beyond the 1440 of the start day.
    EXPECT_EQ(next, kDay.addDays(1));
    // The call gets the next day as the current stop day and has to take it back: 1200 + 120 =
    // 1320 minutes still fits into the start day.
    EXPECT_EQ(stopDayAfterStartTimeChange(kDay, next, at(20, 0), 120), kDay);
    // A stay of several days keeps its stop day.
    EXPECT_EQ(stopDayAfterStartTimeChange(kDay, kDay.addDays(3), at(9, 0), 3 * 1440), kDay.addDays(3));
    // A new start day carries the stop with it.
    EXPECT_EQ(stopDayAfterStartDayChange(kDay.addDays(5), at(23, 0), 120), kDay.addDays(6));
}

TEST(AppointmentForm, MovingTheStopDayBeforeTheStartRestoresTheDuration)
{
    // A stop two days before the start would give a negative duration. The stop day goes back to
    // the start day and the 90 minutes passed in last are kept.
    StopChange c = afterStopDayChange(kDay, kDay.addDays(-2), at(10, 0), at(11, 30), 90);
    EXPECT_EQ(c.stopDay, kDay);
    EXPECT_EQ(c.duration, 90);
    // A valid stop day is taken as it is, and the duration is counted anew: one day plus the 90
    // minutes from 10:00 to 11:30.
    c = afterStopDayChange(kDay, kDay.addDays(1), at(10, 0), at(11, 30), 90);
    EXPECT_EQ(c.stopDay, kDay.addDays(1));
    EXPECT_EQ(c.duration, 1440 + 90);
}

TEST(AppointmentForm, TypedTimesOfDay)
{
    // Parsing always yields a time. Parts that can't be read become 0, and text after the minutes
    // is ignored, so a stop list entry such as "14:00  (2 hours)" can be passed in whole. "123:45"
    // gives 12:00, without taking 45 as the minutes.
    const struct
    {
        const char* text;
        long hour, minute;
    } rows[] = {
        {"09:30", 9, 30}, {"9:05", 9, 5}, {"14:00  (2 hours)", 14, 0}, {" 7:3", 7, 3},
        {"", 0, 0},       {"abc", 0, 0},  {"12", 12, 0},               {"123:45", 12, 0},
        {"08:x", 8, 0},   {"-1:30", 0, 0},
    };
    for (const auto& r : rows) {
        // No row expects -1, so a parser that leaves one of its two outputs unset fails here.
        long h = -1, m = -1;
        parseTimeOfDay(QString::fromUtf8(r.text), h, m);
        EXPECT_EQ(h, r.hour) << r.text;
        EXPECT_EQ(m, r.minute) << r.text;
    }
}

TEST(AppointmentForm, TheAnniversaryYear)
{
    const QStringList years = anniversaryYears(2026);
    EXPECT_EQ(years.first(), QStringLiteral("1970"));
    EXPECT_EQ(years.last(), QStringLiteral("2026"));
    // Both ends count: 2026 - 1970 + 1 = 57.
    EXPECT_EQ(years.size(), 57);
    EXPECT_EQ(acceptedAnniversaryYear(QStringLiteral("1985")), 1985);
    // A typed year may lie beyond the end of the list: 2036 is accepted ten years after the last
    // entry, while 2040 is refused.
    EXPECT_EQ(acceptedAnniversaryYear(QStringLiteral("2036")), 2036);
    for (const char* refused : {"2040", "1969", "", "19x5", "-2000"})
        EXPECT_FALSE(acceptedAnniversaryYear(QString::fromUtf8(refused))) << refused;
    // 2025 has no 29 February; the day falls back to the 28th and does not run over into March.
    EXPECT_EQ(sameDayInYear(QDate(2024, 2, 29), 2025), QDate(2025, 2, 28));
    EXPECT_EQ(sameDayInYear(QDate(2024, 7, 14), 1990), QDate(1990, 7, 14));
}

// ---- Attendees ------------------------------------------------------------------------------------

TEST(AttendeeTable, TypedTextGivesOneAttendeePerName)
{
    // Semicolon and comma both separate, blanks around a name are cut off, and empty parts are
    // dropped, so text made of separators alone gives no name.
    const struct
    {
        const char* typed;
        QStringList names;
    } rows[] = {
        {"a; b, c", {"a", "b", "c"}},
        {"  anna@example.org  ", {"anna@example.org"}},
        {"x;;y,", {"x", "y"}},
        {" ; , ", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AttendeeText::splitNames(QString::fromUtf8(r.typed)), r.names) << r.typed;

    // The weak pointer is empty, so the rows have to work without an account.
    CAttendeeRows table{std::weak_ptr<CApiAccount>()};
    // The result is no count of added names: one more name below returns 4, blank text returns 4
    // again, and renaming row 0 in the next test returns 0.
    EXPECT_EQ(table.modify(table.emptyRow(), QStringLiteral("a@x.org; b@x.org, c@x.org")), 3);
    ASSERT_EQ(table.count(), 3);
    const char* expected[] = {"a@x.org", "b@x.org", "c@x.org"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.attendees()[size_t(i)]->emailAddress(), QString::fromUtf8(expected[i]));
    // Typing more into the empty row adds after them; blank text adds nothing.
    EXPECT_EQ(table.modify(table.emptyRow(), QStringLiteral("d@x.org")), 4);
    EXPECT_EQ(table.modify(table.emptyRow(), QStringLiteral("  ")), 4);
    EXPECT_EQ(table.count(), 4);
}

TEST(AttendeeTable, RenamingKeepsRoleAnswerAndOptions)
{
    CAttendeeRows table{std::weak_ptr<CApiAccount>()};
    table.modify(table.emptyRow(), QStringLiteral("old@x.org, other@x.org"));
    // One bit or more from each group, kind, option, role, answer and invitation, so a rename that
    // builds a new attendee and forgets one of them is noticed.
    const uint32_t flags = ATTENDEE_KIND_EMAIL | 0x20 | ATTENDEE_ROLE_OPTIONAL | ATTENDEE_DECLINED | ATTENDEE_INVITED;
    table.setFlagsAt(0, flags);
    EXPECT_EQ(table.modify(0, QStringLiteral("new@x.org")), 0);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table.attendees()[0]->emailAddress(), QStringLiteral("new@x.org"));
    EXPECT_EQ(table.flagsAt(0), flags);
    // The neighbour keeps its row, so the new name has replaced the old one in place.
    EXPECT_EQ(table.attendees()[1]->emailAddress(), QStringLiteral("other@x.org"));
    // Rows without an attendee read 0 and take nothing.
    table.setFlagsAt(2, 0x100);
    EXPECT_EQ(table.flagsAt(2), 0u);
    EXPECT_EQ(table.flagsAt(-1), 0u);
}

TEST(AttendeeTable, TheColumnsChangeOnlyTheirOwnBits)
{
    using namespace AttendeeFlagRules;
    // Bits that belong to neither column. They have to come through both changes untouched.
    const uint32_t other = ATTENDEE_KIND_FAX | 0x10 | ATTENDEE_INVITED;
    const struct
    {
        int attendance, response;
        uint32_t bits;
    } rows[] = {
        {0, 0, ATTENDEE_ROLE_REQUIRED},
        {1, 1, ATTENDEE_ROLE_OPTIONAL | ATTENDEE_ACCEPTED},
        {2, 2, ATTENDEE_ROLE_NONPARTICIPANT | ATTENDEE_DECLINED},
        {0, 3, ATTENDEE_ROLE_REQUIRED | ATTENDEE_TENTATIVE},
    };
    for (const auto& r : rows) {
        // From every other choice to this one.
        const uint32_t start = other | ATTENDEE_ROLE_MASK | ATTENDEE_ACCEPTED | ATTENDEE_TENTATIVE;
        // The start value has the whole role mask and two answers set, so each function must clear
        // its own group before it sets a bit; merely adding the bit would leave the old ones. The
        // second call must also keep the role set by the first.
        const uint32_t flags = withResponse(withAttendance(start, r.attendance), r.response);
        EXPECT_EQ(flags, other | r.bits) << r.attendance << "/" << r.response;
        EXPECT_EQ(attendanceIndex(flags), r.attendance);
        EXPECT_EQ(responseIndex(flags), r.response);
    }
    // No role reads as required, no answer as none; the first bit set wins.
    EXPECT_EQ(attendanceIndex(other), 0);
    EXPECT_EQ(responseIndex(other), 0);
    // First means the order of the choices: optional is 1 and comes before non-participant at 2,
    // as declined at 2 comes before tentative at 3 in the next check.
    EXPECT_EQ(attendanceIndex(ATTENDEE_ROLE_OPTIONAL | ATTENDEE_ROLE_NONPARTICIPANT), 1);
    EXPECT_EQ(responseIndex(ATTENDEE_DECLINED | ATTENDEE_TENTATIVE), 2);
    // The options of the check boxes.
    EXPECT_EQ(withOptions(other | ATTENDEE_ROLE_OPTIONAL, false, true),
              (other & ~0x10u) | 0x20u | ATTENDEE_ROLE_OPTIONAL);
}

TEST(AttendeeTable, PopUpEntriesAndStoredValues)
{
    using namespace AttendeeFlagRules;
    // Position and stored value differ for three of the four entries, so neither can be used in
    // place of the other.
    const std::pair<int, int> showAs[] = {{0, 1}, {1, 2}, {2, 0}, {3, 3}};
    for (const auto& [entry, value] : showAs) {
        EXPECT_EQ(showAsValue(entry), value);
        EXPECT_EQ(showAsIndex(value), entry);
    }
    // An unknown value shows as entry 2, the one that stores 0.
    EXPECT_EQ(showAsIndex(9), 2);
    const std::pair<int, int> priority[] = {{0, 1}, {1, 0}, {2, 2}};
    for (const auto& [entry, value] : priority) {
        EXPECT_EQ(priorityValue(entry), value);
        EXPECT_EQ(priorityIndex(value), entry);
    }
    // For the priority an unknown value selects no entry at all, unlike the one above.
    EXPECT_EQ(priorityIndex(5), -1);
}
