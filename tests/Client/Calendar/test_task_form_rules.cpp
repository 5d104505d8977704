// The task form's rules: status and percentage, the proposed reminder day, the stored percentage and
// the row that gives way when the due time would lie before the start.
#include "Client/Calendar/TaskFormRules.h"

#include <gtest/gtest.h>

using namespace TaskFormRules;

TEST(TaskFormRules, StatusAndPercentFollowEachOther)
{
    EXPECT_EQ(percentForStatus(NotStarted), 0);
    EXPECT_EQ(percentForStatus(Completed), 100);
    // These three statuses leave the percentage open, so the result is an empty optional, which is
    // distinct from the real 0 that NotStarted gives.
    for (int s : {InProgress, WaitingOn, Deferred})
        EXPECT_EQ(percentForStatus(s), std::nullopt) << s;

    // Stepper values drop to the multiple of 25 at or below them: 60 becomes 50, 24 becomes 0 and
    // 99 becomes 75. The status follows the rounded percentage, so 24 on a Completed task ends as
    // NotStarted. WaitingOn and Deferred survive 0 and 50, but 100 turns even Deferred into
    // Completed.
    const struct
    {
        int value, status;
        int percent, newStatus;
    } stepper[] = {
        {50, Completed, 50, InProgress},   {50, NotStarted, 50, InProgress}, {60, WaitingOn, 50, WaitingOn},
        {0, Deferred, 0, Deferred},        {0, WaitingOn, 0, WaitingOn},     {0, InProgress, 0, NotStarted},
        {24, Completed, 0, NotStarted},    {100, InProgress, 100, Completed}, {100, Deferred, 100, Completed},
        {99, InProgress, 75, InProgress},
    };
    for (const auto& r : stepper) {
        const Stepped s = afterStepper(r.value, r.status);
        EXPECT_EQ(s.percent, r.percent) << r.value << " " << r.status;
        EXPECT_EQ(s.status, r.newStatus) << r.value << " " << r.status;
    }

    // A typed number outside 0 to 100 is refused with an empty optional, unlike stored text, which
    // is clamped.
    const struct
    {
        int typed, status;
        std::optional<int> newStatus;
    } typed[] = {
        {100, NotStarted, Completed}, {100, Deferred, Completed}, {40, NotStarted, InProgress}, {40, Completed, InProgress},
        {40, WaitingOn, WaitingOn},   {0, InProgress, NotStarted}, {0, Deferred, Deferred},    {150, InProgress, std::nullopt},
        {-1, InProgress, std::nullopt},
    };
    for (const auto& r : typed) {
        const std::optional<Typed> t = afterPercentTyped(r.typed, r.status);
        // This has to be an ASSERT: it ends the test on a mismatch, so the dereference of
        // newStatus below cannot hit an empty optional.
        ASSERT_EQ(t.has_value(), r.newStatus.has_value()) << r.typed;
        if (t) {
            EXPECT_EQ(t->status, *r.newStatus) << r.typed << " " << r.status;
            // Typed values are not rounded to the stepper's grid: 40 stays 40.
            EXPECT_EQ(t->stepper, r.typed);
        }
    }
}

TEST(TaskFormRules, StoredPercentIsClampedToTheRange)
{
    // The percent sign is optional, and text without a number counts as 0.
    const struct
    {
        const char* text;
        int percent;
    } rows[] = {{"150 %", 100}, {"150", 100}, {"-20 %", 0}, {"35 %", 35}, {"", 0}, {"abc", 0}, {"100", 100}};
    for (const auto& r : rows)
        EXPECT_EQ(storedPercent(QString::fromLatin1(r.text)), r.percent) << r.text;
}

TEST(TaskFormRules, TheReminderProposesTheNextWorkingDay)
{
    // Monday 10 August 2026 to Sunday 16 August 2026.
    const QDate monday(2026, 8, 10);
    // Index 4 is Friday the 14th; it, Saturday and Sunday all lead to Monday the 17th.
    const QDate expected[] = {{2026, 8, 11}, {2026, 8, 12}, {2026, 8, 13}, {2026, 8, 14},
                              {2026, 8, 17}, {2026, 8, 17}, {2026, 8, 17}};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(nextWorkingDay(monday.addDays(i)), expected[i]) << i;
    // Across a month's and a year's end.
    EXPECT_EQ(nextWorkingDay(QDate(2027, 12, 31)), QDate(2028, 1, 3));
}

TEST(TaskFormRules, ADueTimeBeforeTheStartMovesTheOtherRow)
{
    const QDateTime start(QDate(2026, 8, 14), QTime(10, 0));
    const QDateTime earlier(QDate(2026, 8, 12), QTime(8, 30));
    const QDateTime later(QDate(2026, 8, 20), QTime(9, 0));
    // The third argument says which row was edited: true for the due row, false for the start. The
    // result is the new value for the other row.
    EXPECT_EQ(movedRow(earlier, start, true), earlier);   // the due date moved: the start follows it
    EXPECT_EQ(movedRow(earlier, start, false), start);    // the start moved: the due row takes it
    EXPECT_EQ(movedRow(later, start, true), std::nullopt);
    // Equal times are allowed, so nothing moves.
    EXPECT_EQ(movedRow(start, start, true), std::nullopt);
    // With either side unset there is nothing to compare, and neither row moves.
    EXPECT_EQ(movedRow(QDateTime(), start, true), std::nullopt);
    EXPECT_EQ(movedRow(earlier, QDateTime(), false), std::nullopt);
}

TEST(TaskFormRules, TimeBoxTexts)
{
    const struct
    {
        const char* text;
        int hour, minute;
    } rows[] = {{"08:00", 8, 0}, {"9:17", 9, 17}, {" 23:30", 23, 30}, {"", 0, 0}, {"x", 0, 0}, {"7", 7, 0}};
    for (const auto& r : rows) {
        // Starting at -1 shows that parseTime writes both outputs even for empty or unreadable
        // text, where 0:00 is expected.
        int h = -1, m = -1;
        parseTime(QString::fromLatin1(r.text), h, m);
        EXPECT_EQ(h, r.hour) << r.text;
        EXPECT_EQ(m, r.minute) << r.text;
    }
}
