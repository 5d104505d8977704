// The recurrence dialog and the occurrence-or-series questions, driven offscreen with simulated input.
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogOccurrence.h"
#include "Client/Dialogs/DialogRecurrence.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Friday, 14 August 2026, 10:00 to 11:00 local (CET) time.
const QDateTime kStart(QDate(2026, 8, 14), QTime(10, 0), Qt::LocalTime);

// The lookup matches object name and widget type together, so a renamed control or one of another
// class gives null. The check is an EXPECT because ASSERT needs a function that returns void. The
// null is therefore handed on, and press, typeInto and choose stop on it.
template <class T>
T* child(CDialogBase& d, const char* name)
{
    T* found = d.view()->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A click where a user clicks a check box or radio button: on its indicator.
void press(QAbstractButton* button)
{
    // ASSERT leaves only this helper, not the calling test, which goes on with the failure
    // recorded.
    ASSERT_NE(button, nullptr);
    // A control on a page that isn't showing fails here, so a test must first press the kind of
    // recurrence whose page holds it.
    ASSERT_TRUE(button->isVisible()) << qPrintable(button->objectName());
    // A check box or radio button reacts only inside its style's click rectangle, which need not
    // reach the middle of a widget stretched by its layout. Eight pixels from the left edge hits
    // the indicator. A push button takes the click at its centre.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->inherits("QPushButton") ? button->rect().center()
                                                                                   : QPoint(8, button->height() / 2));
}

// Goes through key events rather than setText, so validators and textEdited handlers run as they
// do for a user. Selecting first makes the typed text replace the old content instead of adding to
// it.
void typeInto(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// setCurrentIndex doesn't emit activated, which Qt reserves for a choice made by the user. It is
// emitted by hand so that slots on either signal run. The index is the position in the list, not
// the value stored in the rule.
void choose(QComboBox* box, int index)
{
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Gives an appointment from 10:00 to 11:00, with a rule only if a function is passed. The pattern
// from copyRecurrencePattern is a temporary, yet what the function sets on it reaches the item:
// later tests read such rules back from the item through a fresh pattern.
std::shared_ptr<CApiCalendarItem> appointment(const std::function<void(CRecurrencePattern&)>& rule = {})
{
    auto item = std::make_shared<CApiCalendarItem>(nullptr, nullptr);
    item->setStartTime(kStart);
    item->setStopTime(kStart.addSecs(3600));
    if (rule)
        rule(*item->copyRecurrencePattern());
    return item;
}

// Holds the item and the dialog working on it, so a test can compare what the dialog shows with
// what was written to the item. Members are destroyed in reverse order, so the dialog goes before
// this reference to the item.
struct Dialog
{
    std::shared_ptr<CApiCalendarItem> item;
    CDialogRecurrence d;
    explicit Dialog(std::shared_ptr<CApiCalendarItem> it, uint32_t flags = 0) : item(std::move(it))
    {
        d.setCalViewFlags(flags);
        d.setCalendarItem(item);
        d.setStartDate(kStart);
        d.setStopDate(kStart.addSecs(3600));
    }
    // Runs the dialog: `act` works on it while it shows and ends it (or leaves it to Escape).
    int run(const std::function<void()>& act)
    {
        // The answer has to be registered before runModal, which returns only when the dialog has
        // ended. The final Escape keeps a test that doesn't close the dialog from hanging, and
        // makes its result Cancel.
        ModalLoop::answerNextWith([this, act](QWidget* window) {
            act();
            if (ModalLoop::isRunning(window))
                QTest::keyClick(window, Qt::Key_Escape);
        });
        return d.runModal();
    }
    // The confirming button is the one under DialogFlag::Yes. DialogFlag::OK is the button that
    // removes the rule, although confirming makes runModal return DialogResult::OK.
    void confirm() { press(d.getButton(DialogFlag::Yes)); }
    // Reads the rule from the item, not from the controls, so it shows what the dialog has really
    // written.
    std::unique_ptr<CRecurrencePattern> rule() { return item->copyRecurrencePattern(); }
    QRadioButton* kind(int k)
    {
        // Indexed by the dialog's own constants for the kinds, so the names must stay in that
        // order. There is no range check: k must be 0 to 4.
        const char* names[] = {"mRadioDaily", "mRadioWeekly", "mRadioMonthly", "mRadioYearly", "mRadioMinutly"};
        return child<QRadioButton>(d, names[k]);
    }
};

// The rule packed into one number, handy for seeing whether anything in it has changed.
uint32_t ruleWord(CApiCalendarItem& item) { return item.copyRecurrencePattern()->rule(); }

}  // namespace

// With no stored rule the dialog derives its preselection from the start date. 14 August 2026 is a
// Friday and, after the 7th, the second one of its month, hence the Friday box, "second" and the
// weekday name. The hidden monthly page is already filled in too.
TEST(RecurrenceDialog, ANewSeriesStartsFromTheAppointmentsDay)
{
    LocalZoneScope zone("CET");
    Dialog t(appointment());
    // Each flag starts with the opposite of the value expected below, so the test also fails if
    // the function given to run is never called.
    bool removable = true, weeklyShown = false, monthlyShown = true;
    QStringList checkedDays;
    QString which, weekday, every, startTime, stopTime;
    t.run([&] {
        // This is the remove button, which stays disabled while the appointment has no rule.
        removable = t.d.getButton(DialogFlag::OK)->isEnabled();
        weeklyShown = child<QWidget>(t.d, "mViewWeekly")->isVisible();
        monthlyShown = child<QWidget>(t.d, "mViewMonthly")->isVisible();
        // Collects the ticked boxes by name prefix, so a second day ticked by mistake would show
        // up in the list as well.
        for (QCheckBox* box : t.d.view()->findChildren<QCheckBox*>())
            if (box->objectName().startsWith(QStringLiteral("mWeeklyCheck")) && box->isChecked())
                checkedDays << box->objectName();
        every = child<QLineEdit>(t.d, "mWeeklyEditWeek")->text();
        which = child<QComboBox>(t.d, "mMonthlyPopupWhichWeekDay")->currentText();
        weekday = child<QComboBox>(t.d, "mMonthlyPopupWeekDay")->currentText();
        startTime = child<QComboBox>(t.d, "mComboTimeStart")->currentText();
        stopTime = child<QComboBox>(t.d, "mComboTimeEnd")->currentText();
        // The minutes choice is offered only with the calendar view flag 0x01, and this dialog was
        // built with 0.
        EXPECT_FALSE(t.kind(CDialogRecurrence::Minutes)->isVisible());
        EXPECT_TRUE(t.kind(CDialogRecurrence::Weekly)->isChecked());
        EXPECT_TRUE(child<QRadioButton>(t.d, "mMonthlyCheckAt")->isChecked());
    });
    EXPECT_FALSE(removable);
    EXPECT_TRUE(weeklyShown);
    EXPECT_FALSE(monthlyShown);
    EXPECT_EQ(checkedDays, QStringList{QStringLiteral("mWeeklyCheckFriday")});
    EXPECT_EQ(every, QStringLiteral("1"));
    EXPECT_EQ(which, QStringLiteral("second"));
    // Qt numbers weekdays from Monday as 1, so 5 is Friday, in the language of the default locale.
    EXPECT_EQ(weekday, QLocale().standaloneDayName(5));
    EXPECT_EQ(startTime, QStringLiteral("10:00"));
    // Entries of the end box carry the distance from the start behind the time: 11:00 less 10:00
    // is 1 hour.
    EXPECT_EQ(stopTime, QStringLiteral("11:00  (1 hour)"));
}

// Each row works the controls in one function and states the same rule through the pattern's
// setters in the other. The rule the dialog wrote to the item must equal the one built by hand.
TEST(RecurrenceDialog, TheControlsGiveTheRule)
{
    LocalZoneScope zone("CET");
    using D = CDialogRecurrence;
    // Weekday masks count Sunday as bit 0, so 62 (2+4+8+16+32) is Monday to Friday and 127 is the
    // whole week. Subtype 1 selects the workday form of a daily rule and the "nth weekday" form of
    // a monthly or yearly one.
    const struct
    {
        const char* name;
        std::function<void(Dialog&)> act;
        std::function<void(CRecurrencePattern&)> expected;
    } rows[] = {
        {"weekly, all seven days, every 2 weeks",
         [](Dialog& t) {
             // Friday is ticked from the start, and pressing it would clear it, so only the
             // unticked boxes are pressed.
             for (QCheckBox* box : t.d.view()->findChildren<QCheckBox*>())
                 if (box->objectName().startsWith(QStringLiteral("mWeeklyCheck")) && !box->isChecked())
                     press(box);
             typeInto(child<QLineEdit>(t.d, "mWeeklyEditWeek"), QStringLiteral("2"));
         },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(2); p.setDayOfWeekMask(127); }},
        {"every workday",
         [](Dialog& t) { press(t.kind(D::Daily)); press(child<QRadioButton>(t.d, "mDailyCheckWorkday")); },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_DAILY); p.setRecurrenceSubType(1); p.setDayOfWeekMask(62); }},
        {"every 3 days; an interval of 0 counts as 1 only when typed as 0",
         [](Dialog& t) { press(t.kind(D::Daily)); typeInto(child<QLineEdit>(t.d, "mDailyEditDays"), QStringLiteral("3")); },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(3); }},
        {"every 0 days is stored as every day",
         [](Dialog& t) { press(t.kind(D::Daily)); typeInto(child<QLineEdit>(t.d, "mDailyEditDays"), QStringLiteral("0")); },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(1); }},
        {"day 20 of every 2 months",
         [](Dialog& t) {
             press(t.kind(D::Monthly));
             // The monthly page opens on the "nth weekday" form, so the day-of-month form has to
             // be picked explicitly.
             press(child<QRadioButton>(t.d, "mMonthlyCheckDay"));
             typeInto(child<QLineEdit>(t.d, "mMonthlyEditDay"), QStringLiteral("20"));
             typeInto(child<QLineEdit>(t.d, "mMonthlyEditDayMonth"), QStringLiteral("2"));
         },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_MONTHLY); p.setDayOfMonth(20); p.setInterval(2); }},
        {"the last weekend day of every 3 months",
         [](Dialog& t) {
             press(t.kind(D::Monthly));
             // List position 4 is "last" and is stored as instance 4. Instances count from 0, so
             // "second" is 1.
             choose(child<QComboBox>(t.d, "mMonthlyPopupWhichWeekDay"), 4);
             // Position 2 of the monthly weekday list is the weekend day, stored as 9. Position
             // and stored value differ here, unlike in the yearly row below, where position 1 is
             // stored as 1, Monday.
             choose(child<QComboBox>(t.d, "mMonthlyPopupWeekDay"), 2);
             typeInto(child<QLineEdit>(t.d, "mMonthlyEditAtMonth"), QStringLiteral("3"));
         },
         [](CRecurrencePattern& p) {
             p.setRecurrenceType(RECUR_MONTHLY); p.setRecurrenceSubType(1); p.setInstance(4); p.setDayOfWeek(9); p.setInterval(3);
         }},
        {"the second Friday of every month (the preselection)",
         [](Dialog& t) { press(t.kind(D::Monthly)); },
         [](CRecurrencePattern& p) {
             p.setRecurrenceType(RECUR_MONTHLY); p.setRecurrenceSubType(1); p.setInstance(1); p.setDayOfWeek(5); p.setInterval(1);
         }},
        {"every 14 August",
         [](Dialog& t) { press(t.kind(D::Yearly)); },
         [](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_YEARLY); p.setMonthOfYear(7); p.setDayOfMonth(14); }},
        {"the first Monday of March, every year",
         [](Dialog& t) {
             press(t.kind(D::Yearly));
             // The yearly page opens on the fixed date, as the row before shows, so the weekday
             // form must be pressed first.
             press(child<QRadioButton>(t.d, "mYearlyCheckAt"));
             choose(child<QComboBox>(t.d, "mYearlyPopupWhichWeekDay"), 0);
             choose(child<QComboBox>(t.d, "mYearlyPopupWeekDay"), 1);
             // Months count from 0 both in the list and in the rule: 2 is March, and the 7 in the
             // row above is August.
             choose(child<QComboBox>(t.d, "mYearlyPopupMonth"), 2);
         },
         [](CRecurrencePattern& p) {
             p.setRecurrenceType(RECUR_YEARLY); p.setRecurrenceSubType(1); p.setInstance(0); p.setDayOfWeek(1); p.setMonthOfYear(2);
         }},
        {"weekly until 30 September",
         [](Dialog& t) {
             press(child<QRadioButton>(t.d, "mCheckEndDate"));
             // The time of 15:45 is there to be dropped: the rule must hold the chosen day at
             // 00:00.
             child<CTextDatePicker>(t.d, "mDatePickerEnd")->setSelectedDate(QDateTime(QDate(2026, 9, 30), QTime(15, 45), Qt::LocalTime));
         },
         [](CRecurrencePattern& p) {
             // Weekly with Friday ticked is the preselection, so the row presses neither. Friday
             // is bit 5, which is 32.
             p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(1); p.setDayOfWeekMask(1u << 5);
             p.setEndDate(QDateTime(QDate(2026, 9, 30), QTime(0, 0), Qt::LocalTime));
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new appointment and dialog for each row, so that each starts from the same
        // preselection.
        Dialog t(appointment());
        EXPECT_EQ(t.run([&] { r.act(t); t.confirm(); }), DialogResult::OK);
        // The pattern gets the address of this record, so the record must be declared first and
        // outlive it.
        TSendRec expected;
        CRecurrencePattern want(nullptr, nullptr, &expected);
        r.expected(want);
        const auto got = t.rule();
        // The packed words are printed in hex on failure, which makes it easier to see which bits
        // differ.
        EXPECT_EQ(got->rule(), want.rule()) << std::hex << got->rule() << " " << want.rule();
        EXPECT_TRUE(got->isEqual(want));
        // The dialog's number for the kind is one less than the record's recurrence type.
        EXPECT_EQ(t.d.getTypePattern(), want.getRecurrenceType() - 1);
    }
}

// Confirming a weekly rule with no day raises a notice and leaves the dialog open. The daily rule
// stored before, with its count of 5, must be back after Cancel.
TEST(RecurrenceDialog, AWeekWithoutADayKeepsTheDialogOpenAndCancelRestores)
{
    LocalZoneScope zone("CET");
    Dialog t(appointment([](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(2); p.setRepetitions(5); }));
    const uint32_t before = ruleWord(*t.item);
    bool stillOpen = false;
    const int result = t.run([&] {
        press(t.kind(CDialogRecurrence::Weekly));
        for (QCheckBox* box : t.d.view()->findChildren<QCheckBox*>())
            if (box->objectName().startsWith(QStringLiteral("mWeeklyCheck")) && box->isChecked())
                press(box);
        // Must be set up before confirm: the notice runs its own modal loop inside the click, and
        // the click returns only once the notice is answered.
        ModalLoop::answerNext(DialogResult::OK);  // the notice that a day is missing
        t.confirm();
        // Read while the dialog runs, because it is closed again by the time run returns.
        stillOpen = t.d.window()->isVisible();
        // The refused rule is written already; Cancel (Escape) puts the old one back.
        EXPECT_NE(ruleWord(*t.item), before);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, DialogResult::Cancel);
    EXPECT_EQ(ruleWord(*t.item), before);
    unsigned count = 0;
    // The getter returns 0 for success and delivers the count through the pointer.
    EXPECT_EQ(t.rule()->getRepetitions(&count), 0);
    EXPECT_EQ(count, 5u);
}

// The stored rule is the third workday of every 4 months, 5 times. The dialog shows "no end date"
// for the count, so confirming without touching anything replaces the count with no end, while
// weekday and interval survive.
TEST(RecurrenceDialog, AStoredRuleIsShownAndACountBecomesNoEnd)
{
    LocalZoneScope zone("CET");
    Dialog t(appointment([](CRecurrencePattern& p) {
        p.setRecurrenceType(RECUR_MONTHLY); p.setRecurrenceSubType(1); p.setInstance(2); p.setDayOfWeek(8); p.setInterval(4);
        p.setRepetitions(5);
    }));
    bool removable = false, noEnd = false;
    QString weekday, months;
    EXPECT_EQ(t.run([&] {
                  // The remove button is enabled here because the item already has a rule.
                  removable = t.d.getButton(DialogFlag::OK)->isEnabled();
                  noEnd = child<QRadioButton>(t.d, "mCheckNoEndDate")->isChecked();
                  weekday = child<QComboBox>(t.d, "mMonthlyPopupWeekDay")->currentText();
                  months = child<QLineEdit>(t.d, "mMonthlyEditAtMonth")->text();
                  EXPECT_TRUE(t.kind(CDialogRecurrence::Monthly)->isChecked());
                  EXPECT_TRUE(child<QWidget>(t.d, "mViewMonthly")->isVisible());
                  t.confirm();
              }),
              DialogResult::OK);
    EXPECT_TRUE(removable);
    EXPECT_TRUE(noEnd);
    EXPECT_EQ(weekday, QStringLiteral("workday"));
    EXPECT_EQ(months, QStringLiteral("4"));
    EXPECT_EQ(t.rule()->getEndFormat(), unsigned(RECUR_END_NONE));
    unsigned v = 0;
    // 8 stands for "workday" and must not come back as one of the plain weekdays 0 to 6.
    EXPECT_EQ(t.rule()->getDayOfWeek(&v), 0);
    EXPECT_EQ(v, 8u);
}

// Start, stop and duration are read from the dialog after it has closed, in four cases that each
// use a new dialog.
TEST(RecurrenceDialog, TimesOfTheOccurrence)
{
    LocalZoneScope zone("CET");
    {
        SCOPED_TRACE("a typed stop two hours after the start");
        Dialog t(appointment());
        EXPECT_EQ(t.run([&] {
                      typeInto(child<QComboBox>(t.d, "mComboTimeEnd")->lineEdit(), QStringLiteral("12:00"));
                      // Return commits the typed time but may also end the dialog. Its buttons
                      // would then be hidden and press would fail, so confirm is called only if
                      // the window still shows.
                      QTest::keyClick(child<QComboBox>(t.d, "mComboTimeEnd")->lineEdit(), Qt::Key_Return);
                      if (t.d.window()->isVisible())
                          t.confirm();
                  }),
                  DialogResult::OK);
        // From 10:00 to 12:00 is 120 minutes, or 7200 seconds after the start.
        EXPECT_EQ(t.d.getDuration(), 120);
        EXPECT_EQ(t.d.getStopDate(), kStart.addSecs(7200));
    }
    {
        SCOPED_TRACE("a stop time before the start ends the next day");
        Dialog t(appointment());
        t.run([&] {
            // No Return this time: confirming has to pick up text that is still being edited.
            typeInto(child<QComboBox>(t.d, "mComboTimeEnd")->lineEdit(), QStringLiteral("09:00"));
            t.confirm();
        });
        // 09:00 lies an hour before the start, so it counts as the next day's: 23 hours, 1380
        // minutes.
        EXPECT_EQ(t.d.getDuration(), 23 * 60);
    }
    {
        SCOPED_TRACE("all day: 00:00 and 1439 minutes whatever the boxes say");
        Dialog t(appointment());
        EXPECT_EQ(t.run([&] {
                      press(child<QCheckBox>(t.d, "mCheckAllDay"));
                      // The time boxes are hidden for an all-day event, so their 10:00 and 11:00
                      // must not reach the result.
                      EXPECT_FALSE(child<QComboBox>(t.d, "mComboTimeStart")->isVisible());
                      press(t.kind(CDialogRecurrence::Daily));
                      t.confirm();
                  }),
                  DialogResult::OK);
        EXPECT_EQ(t.d.getStartDate(), QDateTime(kStart.date(), QTime(0, 0), Qt::LocalTime));
        // 23 * 60 + 59 minutes, so the event ends at 23:59 and stays within its own day.
        EXPECT_EQ(t.d.getDuration(), 1439);
        EXPECT_TRUE(t.item->getAllDayEvent());
    }
    {
        SCOPED_TRACE("a duration chosen from the list");
        Dialog t(appointment());
        t.run([&] {
            // Position 6 is two hours. The end box must follow at once, before anything is
            // confirmed: 10:00 plus 120 minutes is 12:00.
            choose(child<QComboBox>(t.d, "mComboTimeDuration"), 6);
            EXPECT_EQ(child<QComboBox>(t.d, "mComboTimeEnd")->currentText(), QStringLiteral("12:00  (2 hours)"));
            t.confirm();
        });
        EXPECT_EQ(t.d.getDuration(), 120);
    }
}

// The occurrence lasts two days while the rule repeats daily, so each would run into the next. The
// dialog shows a notice and stays open, and after Escape the item has no rule.
TEST(RecurrenceDialog, ADurationLongerThanTheGapKeepsTheDialogOpen)
{
    LocalZoneScope zone("CET");
    Dialog t(appointment());
    // Replaces the one-hour stop set by the constructor: 48 hours against a gap of 24.
    t.d.setStopDate(kStart.addDays(2));
    bool stillOpen = false;
    EXPECT_EQ(t.run([&] {
                  press(t.kind(CDialogRecurrence::Daily));
                  ModalLoop::answerNext(DialogResult::OK);
                  t.confirm();
                  stillOpen = t.d.window()->isVisible();
              }),
              DialogResult::Cancel);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(t.item->isRecurring());
}

// Removing the rule ends the dialog with Cancel as its result, so a caller can't take Cancel to
// mean that the item is unchanged.
TEST(RecurrenceDialog, RemoveClearsTheRule)
{
    LocalZoneScope zone("CET");
    Dialog t(appointment([](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_WEEKLY); p.setInterval(1); p.setDayOfWeekMask(2); }));
    EXPECT_EQ(t.run([&] { press(t.d.getButton(DialogFlag::OK)); }), DialogResult::Cancel);
    EXPECT_FALSE(t.item->isRecurring());
}

// With flag 0x01 the minutes kind is visible and preselected for an item without a rule. A stored
// rule takes precedence, as the second part checks.
TEST(RecurrenceDialog, AnAutomationTimerOffersMinutesFirst)
{
    LocalZoneScope zone("CET");
    {
        Dialog t(appointment(), 0x01);
        EXPECT_EQ(t.run([&] {
                      EXPECT_TRUE(t.kind(CDialogRecurrence::Minutes)->isChecked());
                      EXPECT_TRUE(child<QWidget>(t.d, "mViewMinutly")->isVisible());
                      // The minutes page has its own "to" box, which takes the place of the usual
                      // end time.
                      EXPECT_FALSE(child<QComboBox>(t.d, "mComboTimeEnd")->isVisible());
                      typeInto(child<QLineEdit>(t.d, "mMinutlyEditDays"), QStringLiteral("15"));
                      typeInto(child<QComboBox>(t.d, "mMinutlyComboTo")->lineEdit(), QStringLiteral("18:30"));
                      t.confirm();
                  }),
                  DialogResult::OK);
        unsigned seconds = 0;
        EXPECT_EQ(t.rule()->getRecurrenceType(), unsigned(RECUR_PERIOD));
        EXPECT_EQ(t.rule()->getInterval(&seconds), 0);
        // The page takes minutes but the rule holds seconds: 15 * 60 is 900.
        EXPECT_EQ(seconds, 900u);
        EXPECT_TRUE(t.d.getValidStopDate());
        // The typed 18:30 becomes the stop time on the start's own day.
        EXPECT_EQ(t.d.getStopDate(), QDateTime(kStart.date(), QTime(18, 30), Qt::LocalTime));
    }
    {
        Dialog t(appointment([](CRecurrencePattern& p) { p.setRecurrenceType(RECUR_DAILY); p.setInterval(1); }), 0x01);
        t.run([&] { EXPECT_TRUE(t.kind(CDialogRecurrence::Daily)->isChecked()); });
    }
}

// Opening and deleting ask the same question through a shared base class, so each row drives both
// dialogs alike. After Cancel the occurrence getters return false, the same as for the series, so
// a caller must look at the result of runModal first.
TEST(OccurrenceOrSeries, TheTwoAnswers)
{
    const struct
    {
        const char* name;
        bool series, ok;
        int result;
        bool occurrence;
    } rows[] = {
        {"OK with the occurrence", false, true, DialogResult::OK, true},
        {"OK with the series", true, true, DialogResult::OK, false},
        {"Cancel", false, false, DialogResult::Cancel, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CDialogOpenRecurrence open;
        CDialogCalConfirmDelete del;
        // The markup has to stay in the label's text exactly as given, neither stripped nor
        // escaped.
        open.setTitle(QStringLiteral("Team <b>meeting</b>"));
        // The list type is spelled out because the two pointers have different types and none
        // could be deduced.
        for (COccurrenceOrSeriesDialog* d : std::initializer_list<COccurrenceOrSeriesDialog*>{&open, &del}) {
            ModalLoop::answerNextWith([&](QWidget* window) {
                // The occurrence is the preselection, which is why the first row only presses OK.
                EXPECT_TRUE(d->occurrenceButton()->isChecked());
                if (r.series)
                    press(d->seriesButton());
                if (r.ok)
                    press(d->getButton(DialogFlag::OK));
                else
                    QTest::keyClick(window, Qt::Key_Escape);
            });
            EXPECT_EQ(d->runModal(), r.result);
        }
        EXPECT_EQ(open.openOccurrence(), r.occurrence);
        EXPECT_EQ(del.deleteOccurrence(), r.occurrence);
        EXPECT_EQ(open.labelTitle()->text(), QStringLiteral("Team <b>meeting</b>"));
        EXPECT_EQ(open.window()->windowTitle(), QStringLiteral("Open Recurring Item"));
        EXPECT_EQ(del.occurrenceButton()->text(), QStringLiteral("Delete this occurrence"));
    }
}

// The arrow and the clock between the time fields stand out from the dialog's background whether
// the palette is light or dark.
TEST(RecurrenceDialog, TheTimeSymbolsStandOutOnLightAndDarkPalettes)
{
    const struct
    {
        const char* name;
        QColor window, text;
    } palettes[] = {{"light", QColor(239, 239, 239), QColor(20, 20, 20)}, {"dark", QColor(46, 46, 46), QColor(238, 238, 238)}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        Dialog dialog(appointment());
        // Set on the window, the palette passes down to child widgets that don't set these colours
        // themselves.
        QPalette palette = dialog.d.window()->palette();
        palette.setColor(QPalette::Window, p.window);
        palette.setColor(QPalette::WindowText, p.text);
        dialog.d.window()->setPalette(palette);
        // The dialog is shown without runModal here, so onDisplay is called by hand, once the
        // palette is in place.
        dialog.d.onDisplay();
        dialog.d.window()->show();
        // Lets pending layout and paint events run, so the symbols have their final place before
        // the picture is taken.
        QCoreApplication::processEvents();
        const QImage shot = dialog.d.view()->grab().toImage();
        for (const char* outlet : {"mImageArrow", "mImageClock"}) {
            SCOPED_TRACE(outlet);
            const QWidget* symbol = child<QWidget>(dialog.d, outlet);
            ASSERT_NE(symbol, nullptr);
            const qreal ratio = shot.devicePixelRatio();
            // The picture is in device pixels while widget geometry is in logical ones. At a ratio
            // of 2, a symbol at (10, 4) sized 16 by 16 is searched at (20, 8) over 32 by 32.
            const QRect area(symbol->mapTo(dialog.d.view(), QPoint(0, 0)) * ratio, symbol->size() * ratio);
            // The strongest pixel counts, not the average, because a thin symbol leaves most of
            // its area to the background.
            int contrast = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    contrast = std::max(contrast, std::abs(qGray(shot.pixel(x, y)) - qGray(p.window.rgb())));
            // On the light palette, grey 239, some pixel must be 119 or darker. On the dark one,
            // grey 46, it must be 166 or lighter.
            EXPECT_GE(contrast, 120);
        }
        dialog.d.window()->hide();
    }
}
