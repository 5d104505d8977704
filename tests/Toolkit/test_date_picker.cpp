/*
 * Tests of the text date field, its popup calendar, the month and year selector and the week
 * arithmetic beneath them. A typed or picked date goes into the field, which reformats its text
 * and posts one change notification, while a date set in code posts only on request. Field
 * supplies a shown and focused field with typing, and ChangeCounter counts the notifications of
 * one field. The selector's menus change its date without emitting its user signals.
 */
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/DatePickerDates.h"
#include "Client/CustomControls/DatePickerYearMonthSelector.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/CustomControls/TextDatePickerPopup.h"
#include "Common/Notification.h"
#include "WaitFor.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QDateTime local(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss), Qt::LocalTime);
}

// Counts the field's change notifications.
struct ChangeCounter
{
    // The callback keeps bare pointers to this counter and to the field, so the counter has to
    // stay where it was built and the field has to outlive its use.
    explicit ChangeCounter(CTextDatePicker* field) : context(new QObject)
    {
        NotificationCenter::defaultCenter().addObserver(
            kNotifyDatePickerDateChanged, context.get(), [this, field](const BusNotification& n) {
                // The notification centre is shared, so the sender is compared as well. A
                // notification that carries a parameter is not counted, which makes the missing
                // parameter part of what the tests demand.
                if (n.sender() == field && n.message() == kDatePickerDateChanged && !n.hasParameter())
                    ++count;
            });
    }
    // The object the observer is registered with; it is destroyed together with the counter.
    std::unique_ptr<QObject> context;
    int count = 0;
};

struct Field
{
    // The field is shown, activated and focused because the tests depend on its editing ending
    // through keys and loss of focus.
    Field()
    {
        field = CCustomControls::newTextDatePickerWithFrame(QRect(10, 10, 160, 24));
        field->show();
        field->activateWindow();
        field->lineEdit()->setFocus();
    }
    QLineEdit* edit() const { return field->lineEdit(); }
    // Types the text over the field's and ends the editing with Return.
    void type(const QString& text)
    {
        // Selecting and deleting first matters for the empty text: keyClicks then sends nothing,
        // and Return has to end the editing of an empty field.
        edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QTest::keyClicks(edit(), text);
        QTest::keyClick(edit(), Qt::Key_Return);
    }
    std::unique_ptr<CTextDatePicker> field;
};

TEST(DateField, EmptyDateShowsNoneOrTodayByPolicy)
{
    const QDateTime noDates[] = {DatePickerDates::emptyDate(), QDateTime(),
                                 QDateTime::fromSecsSinceEpoch(-3600, Qt::UTC)};  // server time 0
    for (const QDateTime& empty : noDates) {
        SCOPED_TRACE(empty.toString(Qt::ISODate).toStdString());
        Field allowing;
        EXPECT_TRUE(allowing.field->currentText().isEmpty());  // until a date is set
        allowing.field->setSelectedDate(empty);
        EXPECT_EQ(allowing.field->currentText(), QStringLiteral("None"));
        // All three forms of no date come back as second 0, so callers meet a single empty value.
        EXPECT_EQ(allowing.field->selectedDate().toSecsSinceEpoch(), 0);

        Field refusing;
        refusing.field->setAllowEmptydate(false);
        refusing.field->setSelectedDate(empty);
        EXPECT_EQ(refusing.field->currentText(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        // With empty dates refused, today takes the place of the empty value in the stored date as
        // well as in the text.
        EXPECT_FALSE(DatePickerDates::isEmptyDate(refusing.field->selectedDate()));
    }
    Field f;
    f.field->setSelectedDate(local(2011, 3, 9, 14, 5));
    EXPECT_EQ(f.field->currentText(), QStringLiteral("09.03.2011"));
}

// A date is read as day, month, year and shown with padding, so 1.2.2012 becomes 01.02.2012. Text
// that is no date, including 31.02.2011, brings the old date back without a notification. Empty
// text counts as a change only where empty dates are allowed.
TEST(DateField, EndingAnEditTakesATypedDateOnce)
{
    const struct
    {
        const char* typed;
        bool allowEmpty;
        const char* shows;
        QDateTime date;  // invalid: unchanged
        int notified;
    } rows[] = {
        {"31.12.2011", true, "31.12.2011", local(2011, 12, 31), 1},
        {"1.2.2012", true, "01.02.2012", local(2012, 2, 1), 1},
        {"abc", true, "14.07.2010", {}, 0},
        {"31.02.2011", true, "14.07.2010", {}, 0},
        {"", true, "None", DatePickerDates::emptyDate(), 1},
        {"", false, "14.07.2010", {}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + (r.allowEmpty ? " allowing empty" : ""));
        Field f;
        const QDateTime before = local(2010, 7, 14, 9, 30);
        f.field->setAllowEmptydate(r.allowEmpty);
        f.field->setSelectedDate(before);
        ChangeCounter changes(f.field.get());
        f.type(QString::fromLatin1(r.typed));
        EXPECT_EQ(f.field->currentText(), QString::fromLatin1(r.shows));
        // A typed date replaces the time too: the field held 09:30, and the expected dates are at
        // midnight. When the input is refused, the old date keeps its 09:30.
        EXPECT_EQ(f.field->selectedDate(), r.date.isValid() ? r.date : before);
        EXPECT_EQ(changes.count, r.notified);
        // Leaving the field afterwards posts nothing more.
        f.edit()->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(changes.count, r.notified);
    }
}

TEST(DateField, SettingInCodeNotifiesOnlyWhenAsked)
{
    Field f;
    ChangeCounter changes(f.field.get());
    f.field->setSelectedDate(local(2012, 5, 1));
    EXPECT_EQ(changes.count, 0);
    f.field->setSelectedDate(local(2012, 5, 1), true);
    f.field->setSelectedDate(local(2012, 5, 1), true);  // also when nothing changed
    // The count is read without processing events, so a notification has to be delivered before
    // setSelectedDate returns.
    EXPECT_EQ(changes.count, 2);
}

TEST(DateField, ArrowOpensTheCalendarAndAPickedDaySetsTheDate)
{
    Field f;
    f.field->setSelectedDate(local(2011, 3, 30, 8, 15));
    ChangeCounter changes(f.field.get());

    // The down-arrow key does nothing.
    QTest::keyClick(f.edit(), Qt::Key_Down);
    // The popup is created at the first opening, so until then the pointer is null.
    EXPECT_EQ(f.field->popup(), nullptr);
    EXPECT_EQ(f.field->currentText(), QStringLiteral("30.03.2011"));

    // A click on the text part edits, one on the rightmost 20 points opens the calendar below.
    QTest::mouseClick(f.edit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    EXPECT_EQ(f.field->popup(), nullptr);
    // The field is 160 wide, so this click lands at x = 152, inside the strip from 140 to 159.
    QTest::mouseClick(f.field.get(), Qt::LeftButton, Qt::NoModifier, QPoint(f.field->width() - 8, 12));
    CTextDatePickerPopup* popup = f.field->popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
    // The popup's top-left corner meets the field's bottom-left one, in global coordinates.
    EXPECT_EQ(popup->geometry().topLeft(), f.field->mapToGlobal(QPoint(0, f.field->height())));
    EXPECT_EQ(popup->selectedDate(), local(2011, 3, 30, 8, 15));

    // Moving the day does not choose it; Return does, and closes the calendar.
    QCalendarWidget* calendar = popup->datePicker()->calendar();
    QWidget* days = calendar->focusProxy() ? calendar->focusProxy() : calendar;
    QTest::keyClick(days, Qt::Key_Right);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(changes.count, 0);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    // Picking a day changes only the day; the 08:15 set at the start is kept.
    EXPECT_EQ(f.field->selectedDate(), local(2011, 3, 31, 8, 15));
    EXPECT_EQ(f.field->currentText(), QStringLiteral("31.03.2011"));
    EXPECT_EQ(changes.count, 1);

    // Escape closes it without a change; a later date set in code reaches the open calendar.
    f.field->showPopup();
    // The pointer from the first opening is used again, so closing the popup must hide it without
    // deleting it.
    ASSERT_TRUE(waitFor([&] { return popup->isVisible(); }));
    f.field->setSelectedDate(local(2020, 1, 2));
    EXPECT_EQ(popup->selectedDate(), local(2020, 1, 2));
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    // The one notification is still that of the picked day: neither setting the date in code nor
    // Escape adds another.
    EXPECT_EQ(changes.count, 1);
}

// A month jump from a day after the 28th lands on the first, even where the new month has that
// day: 31 January goes to 1 December, while 28 March goes to 28 February. A year jump keeps the
// day, and 29 February rolls over to 1 March in 2011. The time of day is kept in every row.
TEST(DateSelector, MonthAndYearMenusJumpWithoutReporting)
{
    const struct
    {
        QDateTime shown;
        bool month;
        // Position in the menu, counted from 0: 1 is February, and 2011 - 1910 = 101 is the year
        // 2011.
        int index;
        QDateTime after;
    } rows[] = {
        {local(2011, 3, 30, 10, 20, 30), true, 1, local(2011, 2, 1, 10, 20, 30)},
        {local(2011, 3, 28, 10, 20, 30), true, 1, local(2011, 2, 28, 10, 20, 30)},
        {local(2011, 1, 31), true, 11, local(2011, 12, 1)},
        {local(2012, 2, 29, 7), false, 2011 - 1910, local(2011, 3, 1, 7)},
        {local(2011, 8, 15, 23, 59, 59), false, 0, local(1910, 8, 15, 23, 59, 59)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown.toString(Qt::ISODate).toStdString());
        CDatePickerYearMonthSelector selector;
        selector.setDateValue(r.shown);
        QSignalSpy changed(&selector, &CDatePickerYearMonthSelector::dateChangedByUser);
        QSignalSpy picked(&selector, &CDatePickerYearMonthSelector::dayPicked);
        QToolButton* button = r.month ? selector.monthButton() : selector.yearButton();
        // The menu is filled when it is about to show. Emitting the signal by hand builds the
        // entries without opening a menu on screen, and the actions may be read only after that.
        Q_EMIT button->menu()->aboutToShow();
        button->menu()->actions().at(r.index)->trigger();
        EXPECT_EQ(selector.dateValue(), r.after);
        EXPECT_EQ(selector.calendar()->selectedDate(), r.after.date());
        // The sum is zero only if neither signal was emitted.
        EXPECT_EQ(changed.count() + picked.count(), 0);
    }
}

TEST(DateSelector, MenusListTheMonthsAndTheYears1910To2036)
{
    CDatePickerYearMonthSelector selector;
    selector.setDateValue(local(2011, 5, 4));
    selector.addYearItems();
    const QList<QAction*> years = selector.yearButton()->menu()->actions();
    // 2036 - 1910 + 1 = 127, with both end years included.
    ASSERT_EQ(years.size(), 127);
    EXPECT_EQ(years.first()->text(), QStringLiteral("1910"));
    EXPECT_EQ(years.last()->text(), QStringLiteral("2036"));
    for (QAction* a : years)
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("2011")) << a->text().toStdString();

    selector.addMonthItems();
    selector.addMonthItems();  // built anew, never added twice
    const QList<QAction*> months = selector.monthButton()->menu()->actions();
    ASSERT_EQ(months.size(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(months[i]->isChecked(), i == 4) << i;
}

// Weeks start on Monday and may belong to a neighbouring year: 31 December 2012 is a Monday in
// week 1 of 2013, and 1 January 2021 is still in week 53 of 2020.
TEST(DatePickerDates, WeeksOfTheYear)
{
    const struct
    {
        QDate day;
        int week, weekYear, weeks;
    } rows[] = {
        {{2020, 12, 31}, 53, 2020, 53},
        {{2021, 1, 1}, 53, 2020, 53},  // still in the last week of 2020
        {{2021, 1, 4}, 1, 2021, 52},
        {{2015, 12, 31}, 53, 2015, 53},
        {{2011, 3, 30}, 13, 2011, 52},
        {{2012, 12, 31}, 1, 2013, 52},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.day.toString(Qt::ISODate).toStdString());
        int weekYear = 0;
        EXPECT_EQ(DatePickerDates::weekNumber(QDateTime(r.day, QTime(12, 0), Qt::LocalTime), &weekYear), r.week);
        EXPECT_EQ(weekYear, r.weekYear);
        // The number of weeks is asked for the year that weekNumber wrote into weekYear. With the
        // calendar year, 1 January 2021 would give 52 instead of 53.
        EXPECT_EQ(DatePickerDates::weeksInYear(weekYear), r.weeks);
    }
    // Another week keeps the weekday and the time of day.
    EXPECT_EQ(DatePickerDates::withWeek(local(2011, 3, 30, 14, 25, 36), 10), local(2011, 3, 9, 14, 25, 36));
    // 7 June 2020 is the Sunday of week 23. Thirty weeks on is the Sunday of week 53, which
    // already falls on 3 January 2021, so the result may leave the calendar year.
    EXPECT_EQ(DatePickerDates::withWeek(local(2020, 6, 7, 6), 53), local(2021, 1, 3, 6));
}

}  // namespace
