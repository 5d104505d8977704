// Appointments of anna's own between two users, anna and bernd, each with a session of their own on
// one development server: new appointments, deleted occurrences of series and the calendar pane's bar.
#include "Calendar/TwoUsersFixture.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/CustomControls/CustomButtons.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QComboBox>
#include <QTabWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <set>

using namespace two_users_fixture;

namespace {

constexpr uint32_t kPrivateBit = 1u << 29;

// Sets the options tab's public/private pop-up, then shows the first tab again, as a user does.
void chooseType(CMessageViewCalendarEditor* editor, bool isPrivate)
{
    auto* tabs = editor->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QComboBox* type = nullptr;
    for (QComboBox* box : editor->findChildren<QComboBox*>())
        if (box->findText(QStringLiteral("Private")) >= 0 && box->findText(QStringLiteral("Public")) >= 0)
            type = box;
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(isPrivate ? 1 : 0);
    tabs->setCurrentIndex(0);
}

}  // namespace

// Road 1: new appointments from the New menu, by a double click on free time and from the open
// editor; a public one stays public whichever tab shows at the save; the owner's own private entry
// shows its subject, opens, changes and goes.
TEST(CalendarTwoUsers, NewAppointmentsAreTheOwnersToOpenChangeAndDelete)
{
    TwoUsers f;
    const QDate day(2027, 1, 11);
    CCalendarDayFrame* pane = f.showCalendar(day);
    ASSERT_NE(pane, nullptr);

    // File › New Appointment: Public on the options tab, saved from the first tab.
    MainViewWindows::installed().startNewCalendar(f.annaCal, kMonday9, kMonday9 + kHour, 0, false);
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Public review"));
    chooseType(editor, false);
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    auto stored = f.withSubject(f.annaCal, QStringLiteral("Public review"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].ScheduleReminderOffset().raw & kPrivateBit);
    // Its stored iCalendar says the same.
    EXPECT_TRUE(f.property(stored[0], 41).contains("CLASS:PUBLIC\r\n"));
    // The server names anna as the entry's owner and creator.
    EXPECT_EQ(stored[0].Owner(), uint32_t(SessionServer::kAnnaId));
    EXPECT_EQ(stored[0].Creator(), uint32_t(SessionServer::kAnnaId));

    // A double click on free time at 14:00; the window offers it private, and it is saved so.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Public review")); }, 10000));
    // The pane's counter counts the new entry, though the selection did not change.
    EXPECT_TRUE(waitFor([&] { return f.pane().label()->text().contains(QStringLiteral(" of 1,")); }, 5000))
        << f.pane().label()->text().toStdString();
    QWidget* grid = pane->dayView()->grid();
    const int32_t cy = pane->dayView()->rowHeight();
    const int x = pane->dayView()->grid()->metrics().timeBarWidth + 40;
    const int32_t slot = 14 * 60 / CCalendarViewDayLayout::minutesPerSlot();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(x, slot * cy + cy / 2));
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(x, slot * cy + cy / 2));
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Dentist"));
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    stored = f.withSubject(f.annaCal, QStringLiteral("Dentist"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].ScheduleReminderOffset().raw & kPrivateBit);
    EXPECT_TRUE(f.property(stored[0], 41).contains("CLASS:PRIVATE\r\n"));
    EXPECT_EQ(stored[0].SendTime(), uint32_t(kMonday9 + 5 * kHour));
    EXPECT_EQ(stored[0].Owner(), uint32_t(SessionServer::kAnnaId));

    // Her own private entry shows its subject and opens in the window; she changes it.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Dentist")); }, 10000));
    EXPECT_TRUE(waitFor([&] { return f.pane().label()->text().contains(QStringLiteral(" of 2,")); }, 5000))
        << f.pane().label()->text().toStdString();
    CCalendarEntryDay* dentist = TwoUsers::shownEntry(*pane, QStringLiteral("Dentist"));
    EXPECT_FALSE(dentist->isPrivateDisplay(uint32_t(SessionServer::kAnnaId)));
    TwoUsers::menuCommand(*pane, dentist, "IDM_CALENDAR_SHOW");
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    editor = TwoUsers::openEditor();
    EXPECT_EQ(editor->calDetailView()->subject()->text(), QStringLiteral("Dentist"));
    editor->calDetailView()->subject()->selectAll();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Dentist, moved"));
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    EXPECT_EQ(f.withSubject(f.annaCal, QStringLiteral("Dentist, moved")).size(), 1u);
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Dentist")).empty());

    // And deletes it from the pane: it goes from the pane at once and from the server's lists, also
    // after choosing another day and back.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")); }, 10000));
    ModalLoop::answerNext(DialogResult::OK);
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Dentist, moved")).empty());
    EXPECT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")); }, 10000));
    ASSERT_TRUE(TwoUsers::showDay(*pane, day.addDays(1)));
    ASSERT_TRUE(TwoUsers::showDay(*pane, day));
    EXPECT_FALSE(TwoUsers::shownSubjects(*pane).contains(QStringLiteral("Dentist, moved")));
    EXPECT_TRUE(TwoUsers::shownSubjects(*pane).contains(QStringLiteral("Public review")));
    saveArtefact(*f.window, QStringLiteral("calendar-two-users-day.png"));

    // The tool bar's delete and the Delete key act on the entry selected in the pane.
    CCalendarEntryDay* review = TwoUsers::shownEntry(*pane, QStringLiteral("Public review"));
    ASSERT_NE(review, nullptr);
    pane->dayView()->onSelectItem(review->getEntryNumber());
    ModalLoop::answerNext(DialogResult::No);
    f.view->items().perform(MessageViewAction::CalendarDelete);
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(ModalLoop::clearAnswers()) << "the tool bar's delete asked nothing";
    EXPECT_EQ(f.withSubject(f.annaCal, QStringLiteral("Public review")).size(), 1u);
    ModalLoop::answerNext(DialogResult::OK);
    QTest::keyClick(pane->dayView()->grid(), Qt::Key_Delete);
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(ModalLoop::clearAnswers()) << "the Delete key asked nothing";
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Public review")).empty());
    EXPECT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Public review")); }, 10000));
    // The pane is empty: the counter says nothing is selected any more.
    EXPECT_TRUE(waitFor([&] { return f.pane().label()->text().isEmpty(); }, 5000)) << f.pane().label()->text().toStdString();
}

// Road 2: weekly, monthly and yearly series with an end; one occurrence at 09:00 and one at 23:30
// deleted from the pane, one from the appointment window, a whole series; each is the one that goes,
// in the pane after a reload and in the update's EXDATE.
TEST(CalendarTwoUsers, DeletedOccurrencesAreTheChosenOnesEverywhere)
{
    TwoUsers f;
    const struct
    {
        const char* subject;
        int32_t start;  // server time
        unsigned type;  // 2 weekly, 3 monthly, 4 yearly
        QDate deleted;  // the occurrence deleted from the pane
        QDate kept;     // the occurrence before it, which stays
    } series[] = {
        {"Weekly 9", kMonday9, 2, QDate(2027, 1, 25), QDate(2027, 1, 18)},
        {"Weekly 2330", kMonday9 + 14 * kHour + 30 * 60, 2, QDate(2027, 1, 25), QDate(2027, 1, 18)},
        {"Monthly", kMonday9 + kHour, 3, QDate(2027, 3, 11), QDate(2027, 2, 11)},
        {"Yearly", kMonday9 + 13 * kHour + 30 * 60, 4, QDate(2029, 1, 11), QDate(2028, 1, 11)},
    };
    CCalendarDayFrame* pane = f.showCalendar(QDate(2027, 1, 11));
    ASSERT_NE(pane, nullptr);
    for (const auto& c : series) {
        SCOPED_TRACE(c.subject);
        MainViewWindows::installed().startNewCalendar(f.annaCal, c.start, c.start + 20 * 60, 0, false);
        ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
        CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
        QTest::keyClicks(editor->calDetailView()->subject(), QString::fromLatin1(c.subject));
        {
            std::unique_ptr<CRecurrencePattern> rule = editor->currentMessage()->copyRecurrencePattern();
            rule->setRecurrenceType(c.type);
            rule->setInterval(1);
            const QDate start = DateCustom::dateWithQorvelTime(c.start).date();
            if (c.type == 2)
                rule->setDayOfWeekMask(1u << (start.dayOfWeek() % 7));
            if (c.type >= 3)
                rule->setDayOfMonth(unsigned(start.day()));
            if (c.type == 4)
                rule->setMonthOfYear(unsigned(start.month() - 1));
            rule->setEndDate(DateCustom::dateWithQorvelTime(c.start + 3 * 366 * kDay));
        }
        editor->calDetailView()->setRecurring(true);
        ASSERT_TRUE(TwoUsers::saveAndClose(editor));
        ASSERT_EQ(f.withSubject(f.annaCal, QString::fromLatin1(c.subject)).size(), 1u);

        // Delete › this occurrence on its day.
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.deleted));
        CCalendarEntryDay* entry = TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject));
        ASSERT_NE(entry, nullptr);
        TwoUsers::answerSeriesQuestion(true);
        ModalLoop::answerNext(DialogResult::OK);  // delete for good
        TwoUsers::menuCommand(*pane, entry, "IDM_CALENDAR_DELETE");
        ASSERT_TRUE(f.settled());
        ASSERT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)); }, 10000));
        // After a reload: that day has none, the one before keeps its own.
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.kept));
        EXPECT_NE(TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)), nullptr);
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.deleted));
        EXPECT_EQ(TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)), nullptr);
        // The exclusion holds the deleted day in server time.
        const TSendRec r = f.withSubject(f.annaCal, QString::fromLatin1(c.subject))[0];
        const QByteArray pairs = f.property(r, 303);
        ASSERT_EQ(pairs.size(), 8);
        const uint32_t midnight = uint32_t(DateCustom::qorvelTime(QDateTime(c.deleted, QTime(0, 0))));
        EXPECT_EQ(qFromLittleEndian<uint32_t>(pairs.constData()), midnight);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(pairs.constData() + 4), midnight + uint32_t(kDay));
    }

    // The monthly series' occurrence of 11 April, opened from the pane as that occurrence, is deleted
    // from its appointment window; the exclusion of 11 March stays beside it.
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 4, 11)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    ModalLoop::answerNextWith([](QWidget* window) {
        if (auto* single = window->findChild<QRadioButton*>(QStringLiteral("mRadioOpenSingle")))
            single->setChecked(true);
        QTest::keyClick(window, Qt::Key_Return);
    });
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), "IDM_CALENDAR_SHOW");
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    {
        auto* window = qobject_cast<CWindow*>(TwoUsers::openEditor()->window());
        ASSERT_NE(window, nullptr);
        // An occurrence has no recurrence of its own to change.
        auto* recurrence = qobject_cast<QAction*>(window->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_RECURRENCE"), false));
        ASSERT_NE(recurrence, nullptr);
        EXPECT_FALSE(recurrence->isEnabled());
        auto* trash = qobject_cast<CToolbarItem*>(window->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_DELETE"), false));
        ASSERT_TRUE(trash && trash->view());
        ModalLoop::answerNext(DialogResult::OK);  // delete the occurrence
        QTest::mouseClick(trash->view(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() == nullptr; }, 20000));
    ModalLoop::clearAnswers();
    ASSERT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")); }, 10000));
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 5, 11)));
    EXPECT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 4, 11)));
    EXPECT_EQ(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    {
        const TSendRec monthly = f.withSubject(f.annaCal, QStringLiteral("Monthly"))[0];
        const QByteArray pairs = f.property(monthly, 303);
        ASSERT_EQ(pairs.size(), 16);
        std::set<uint32_t> starts = {qFromLittleEndian<uint32_t>(pairs.constData()),
                                     qFromLittleEndian<uint32_t>(pairs.constData() + 8)};
        EXPECT_EQ(starts, (std::set<uint32_t>{uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2027, 3, 11), QTime(0, 0)))),
                                              uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2027, 4, 11), QTime(0, 0))))}));
    }

    // The whole weekly 09:00 series goes with "Delete the series".
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 2, 1)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), nullptr);
    TwoUsers::answerSeriesQuestion(false);
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Weekly 9")).empty());
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 2, 8)));
    EXPECT_EQ(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), nullptr);
    EXPECT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 2330")), nullptr);
    saveArtefact(*f.window, QStringLiteral("calendar-two-users-series.png"));
}

// The calendar pane's bar: the drop-down part of the shared-calendars button opens their dialog;
// "Find a Time", which has nothing behind it, is not offered.
TEST(CalendarTwoUsers, TheSharedCalendarsDialogOpensFromThePanesButton)
{
    TwoUsers f;
    f.build(1);
    ASSERT_TRUE(f.selectFolder(f.annaCal));
    CButtonBarController* bar = f.pane().buttonBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitFor([bar] { return bar->buttonWithTag(2010) && bar->buttonWithTag(2011); }, 10000));
    auto* shared = qobject_cast<CGlowButton*>(bar->buttonWithTag(2010));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(shared->menu(), nullptr);
    EXPECT_FALSE(bar->buttonWithTag(2011)->isEnabled());
    f.window->resize(1200, 760);
    saveArtefact(*f.window, QStringLiteral("calendar-pane-bar.png"));

    QString title;
    ModalLoop::answerNextWith([&title](QWidget* window) {
        title = window->windowTitle();
        saveArtefact(*window, QStringLiteral("calendar-shared-calendars-dialog.png"));
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    // A click on the arrow beside the button's icon.
    const QRect arrow = shared->popupArrowRectForBounds(QRectF(shared->rect())).toRect();
    ASSERT_FALSE(arrow.isEmpty());
    QTest::mouseClick(shared, Qt::LeftButton, {}, arrow.center());
    EXPECT_TRUE(waitFor([&title] { return !title.isEmpty(); }, 10000));
    EXPECT_EQ(title, DialogKit::text("IDD_SHAREDCALENDARS"));
    if (shared->menu()->isVisible())
        shared->menu()->close();
    EXPECT_FALSE(ModalLoop::clearAnswers());
}
