/*
 * Tests of the date, date-time and time dialogs, which share one base class. Each test sets a
 * date, calls onDisplay to fill the controls, then works a control and checks that the others and
 * the top labels follow. The selected date is the state they have in common: a change of day or
 * week keeps the time, and a change of time keeps the day. Only the last test runs a dialog
 * modally, with its answer queued beforehand.
 */
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/DatePickerYearMonthSelector.h"
#include "Client/Dialogs/Base/DialogDatePicker.h"
#include "Client/Dialogs/Base/DialogDateTimePicker.h"
#include "Client/Dialogs/Base/DialogTimePicker.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/ToolbarImage.h"
#include "StringTableFixture.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds local times, midnight by default, so that expected values compare directly with what the
// dialogs return.
QDateTime local(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::LocalTime);
}

class DateDialogs : public StringTableFixture
{
protected:
    void SetUp() override
    {
        useTables({{QStringLiteral("Resource"),
                    "IDS_OK=OK\nIDS_CANCEL=Cancel\nIDS_CALENDAR=Calendar\nIDS_CALWEEK=Week\nIDS_DATE=Date\n"
                    "IDS_TIME=Time\nIDC_BUTTON_NOW=Now\n"}});
    }
    void TearDown() override
    {
        // This runs after every test of the fixture and fails it if clearAnswers returns true, so
        // a queued answer cannot pass unnoticed into the next test.
        EXPECT_FALSE(ModalLoop::clearAnswers());
        StringTableFixture::TearDown();
    }
};

TEST_F(DateDialogs, EachDialogHoldsItsControls)
{
    CDialogDatePicker date;
    CDialogDateTimePicker dateTime;
    CDialogTimePicker time;
    // The list type is spelled out because the three pointers have different types, from which no
    // common element type could be deduced.
    for (CDatePickerDialogBase* d : std::initializer_list<CDatePickerDialogBase*>{&date, &dateTime, &time}) {
        SCOPED_TRACE(int(d->kind()));
        EXPECT_EQ(d->window()->windowTitle(), QStringLiteral("Calendar"));
        EXPECT_EQ(d->dialogFlags(), DialogFlag::OK | DialogFlag::Cancel);
        // ASSERT stops the test before the lines below use a null pointer.
        ASSERT_TRUE(d->imageView() && d->topLabel() && d->top2Label() && d->nowButton());
        EXPECT_EQ(d->imageView()->imageToolbar(), kSheetBitmap26);
        EXPECT_EQ(d->imageView()->imageIndex(), 41u);
        EXPECT_EQ(d->nowButton()->text(), QStringLiteral("Now"));
        // The combined kind is neither Time nor Date, so both flags are true for it and it must
        // hold both sets of controls. In the other two dialogs the controls that do not belong
        // must be null, not merely hidden.
        const bool withDate = d->kind() != CDatePickerDialogBase::Kind::Time;
        const bool withTime = d->kind() != CDatePickerDialogBase::Kind::Date;
        EXPECT_EQ(d->datePicker() != nullptr, withDate);
        EXPECT_EQ(d->calenderWeek() != nullptr, withDate);
        EXPECT_EQ(d->calenderWeekLabel() != nullptr, withDate);
        EXPECT_EQ(d->timePicker() != nullptr, withTime);
        if (withTime) {
            EXPECT_EQ(d->timeLabel()->text(), QStringLiteral("Time"));
        }
        if (withDate) {
            EXPECT_EQ(d->calenderWeekLabel()->text(), QStringLiteral("Week"));
        }
    }
}

// The counter shows the day of the year and the days left, counting the day itself, so its two
// numbers add up to the length of the year plus one. 1 January gives 1/365 and 31 December 365/1;
// the leap year 2012 gives 1/366 and 366/1.
TEST_F(DateDialogs, TopLinesAndDayCounter)
{
    const struct
    {
        QDateTime date;
        const char* dateLine;
        const char* dateTimeLine;
        const char* counter;
    } rows[] = {
        {local(2011, 1, 1, 9, 5, 7), "01.01.2011", "01.01.2011 09:05:07", "1/365"},
        {local(2012, 1, 1), "01.01.2012", "01.01.2012 00:00:00", "1/366"},
        {local(2011, 12, 31, 23, 59, 59), "31.12.2011", "31.12.2011 23:59:59", "365/1"},
        {local(2012, 12, 31), "31.12.2012", "31.12.2012 00:00:00", "366/1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dateLine);
        CDialogDatePicker date;
        date.setSelectedDate(r.date);
        // onDisplay is called directly, which fills the labels and controls without a modal run.
        date.onDisplay();
        EXPECT_EQ(date.topLabel()->text(), QString::fromLatin1(r.dateLine));
        EXPECT_EQ(date.top2Label()->text(), QString::fromLatin1(r.counter));
        EXPECT_EQ(date.datePicker()->calendar()->selectedDate(), r.date.date());

        CDialogDateTimePicker dateTime;
        dateTime.setSelectedDate(r.date);
        dateTime.onDisplay();
        EXPECT_EQ(dateTime.topLabel()->text(), QString::fromLatin1(r.dateTimeLine));
        EXPECT_EQ(dateTime.top2Label()->text(), QString::fromLatin1(r.counter));
        EXPECT_EQ(dateTime.timePicker()->time(), r.date.time());

        CDialogTimePicker time;
        time.setSelectedDate(r.date);
        time.onDisplay();
        EXPECT_EQ(time.topLabel()->text(), r.date.time().toString(QStringLiteral("HH:mm:ss")));
        // The time dialog has the second label but leaves it empty, having no day to count.
        EXPECT_TRUE(time.top2Label()->text().isEmpty());
    }
}

// The list length follows the year that the week belongs to, not the calendar year. 2 January 2021
// lies in week 53 of 2020, so 53 entries are needed, though 2021 itself has 52 weeks.
TEST_F(DateDialogs, WeekListHasWeek53WhereTheYearHasOne)
{
    const struct
    {
        QDateTime date;
        int entries;
        const char* shown;
    } rows[] = {
        {local(2020, 12, 31), 53, "53"},
        {local(2021, 1, 2), 53, "53"},  // the last week of 2020
        {local(2021, 6, 1), 52, "22"},
        {local(2015, 12, 30), 53, "53"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.date.toString(Qt::ISODate).toStdString());
        CDialogDatePicker d;
        d.setSelectedDate(r.date);
        d.onDisplay();
        EXPECT_EQ(d.calenderWeek()->count(), r.entries);
        EXPECT_EQ(d.calenderWeek()->itemText(0), QStringLiteral("1"));
        EXPECT_EQ(d.calenderWeek()->currentText(), QString::fromLatin1(r.shown));
    }
}

TEST_F(DateDialogs, ChoosingAWeekKeepsWeekdayAndTime)
{
    CDialogDateTimePicker d;
    d.setSelectedDate(local(2011, 3, 30, 14, 25, 36));  // a Wednesday in week 13
    d.onDisplay();
    d.window()->show();
    ASSERT_EQ(d.calenderWeek()->currentText(), QStringLiteral("13"));
    // Three steps up lead from week 13 to week 10, which is 21 days back: Wednesday 30 March
    // becomes Wednesday 9 March.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(d.calenderWeek(), Qt::Key_Up);
    EXPECT_EQ(d.selectedDate(), local(2011, 3, 9, 14, 25, 36));
    EXPECT_EQ(d.datePicker()->calendar()->selectedDate(), QDate(2011, 3, 9));
    EXPECT_EQ(d.timePicker()->dateTime(), local(2011, 3, 9, 14, 25, 36));
    EXPECT_EQ(d.topLabel()->text(), QStringLiteral("09.03.2011 14:25:36"));
    // 31 + 28 + 9 = 68, and 365 - 68 + 1 = 298.
    EXPECT_EQ(d.top2Label()->text(), QStringLiteral("68/298"));
}

TEST_F(DateDialogs, ControlsKeepEachOtherInStep)
{
    CDialogDateTimePicker d;
    d.setSelectedDate(local(2011, 3, 30, 14, 25, 36));
    d.onDisplay();
    d.window()->show();

    // A day moved in the calendar keeps the time of day.
    QCalendarWidget* calendar = d.datePicker()->calendar();
    // QCalendarWidget hands its focus to an inner view, and that view handles the arrow keys. The
    // key is sent there, with the calendar itself as a fallback.
    QTest::keyClick(calendar->focusProxy() ? calendar->focusProxy() : calendar, Qt::Key_Right);
    EXPECT_EQ(d.selectedDate(), local(2011, 3, 31, 14, 25, 36));
    EXPECT_EQ(d.timePicker()->dateTime(), local(2011, 3, 31, 14, 25, 36));
    // 31 March is the Thursday of the same week, so the week list must not move.
    EXPECT_EQ(d.calenderWeek()->currentText(), QStringLiteral("13"));

    // A new time keeps the day.
    d.timePicker()->setTime(QTime(8, 0, 0));
    EXPECT_EQ(d.selectedDate(), local(2011, 3, 31, 8, 0, 0));
    EXPECT_EQ(d.topLabel()->text(), QStringLiteral("31.03.2011 08:00:00"));

    // Now.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTest::mouseClick(d.nowButton(), Qt::LeftButton);
    // The clock runs on during the test, so the result is held between two readings instead of
    // compared for equality. The second taken off the first reading leaves room for a time without
    // milliseconds.
    EXPECT_GE(d.selectedDate(), before);
    EXPECT_LE(d.selectedDate(), QDateTime::currentDateTime());
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
}

// An invalid date, second 0 and anything earlier are ignored, and the dialog keeps the current
// time it began with. Second 1 is the first value accepted.
TEST_F(DateDialogs, OnlyDatesAfter1970AreTaken)
{
    for (const QDateTime& ignored :
         {QDateTime(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime::fromSecsSinceEpoch(-86400, Qt::UTC)}) {
        SCOPED_TRACE(ignored.toString(Qt::ISODate).toStdString());
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        CDialogDatePicker d;
        d.setSelectedDate(ignored);
        // The reading was taken before the dialog was built, so a starting time of now cannot fall
        // below it.
        EXPECT_GE(d.selectedDate(), before);
    }
    CDialogDatePicker d;
    d.setSelectedDate(QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    EXPECT_EQ(d.selectedDate().toSecsSinceEpoch(), 1);
}

TEST_F(DateDialogs, OkAnswersTheChosenDateAndCancelTwo)
{
    const struct
    {
        const char* button;
        int result;
    } rows[] = {{"IDS_OK", DialogResult::OK}, {"IDS_CANCEL", DialogResult::Cancel}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        CDialogDatePicker d;
        d.setSelectedDate(local(2011, 3, 30, 12));
        // The answer has to be queued before runModal, which does not return until the dialog is
        // closed.
        ModalLoop::answerNextWith([&](QWidget* window) {
            QCalendarWidget* calendar = d.datePicker()->calendar();
            QTest::keyClick(calendar->focusProxy() ? calendar->focusProxy() : calendar, Qt::Key_Left);
            // The button is found by its object name, which is the string table key and not the
            // visible text.
            auto* button = window->findChild<QPushButton*>(QString::fromLatin1(r.button));
            // Inside the lambda, ASSERT leaves only the lambda and not the test.
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_EQ(d.runModal(), r.result);
        // The moved day is kept after Cancel too, so a caller has to go by the result of runModal
        // and not by the date.
        EXPECT_EQ(d.selectedDate(), local(2011, 3, 29, 12));
    }
}

}  // namespace
