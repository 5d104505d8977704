// Pictures of the recurrence, store-in and occurrence-or-series dialogs for a person to look at,
// on whatever display the run has (offscreen in the test run, a real X server under Xvfb); each
// picture must show the dialog's controls.
#include "AccountFixture.h"
#include "Client/Dialogs/DialogOccurrence.h"
#include "Client/Dialogs/DialogRecurrence.h"
#include "Client/Dialogs/DialogStoreIn.h"
#include "PictureChecks.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"
#include "Client/AccountRecords.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// onDisplay() is called by hand before the window is shown, so whatever the dialog is to display
// must have been set on it before this call. The events are processed once so that those of
// showing the window are delivered before the grab.
QImage shot(CDialogBase& d)
{
    d.onDisplay();
    d.window()->show();
    QCoreApplication::processEvents();
    return d.window()->grab().toImage();
}

// The platform name ends up in the file name, so an offscreen run and one under a real X server
// keep separate pictures, for example store-in-dialog-offscreen.png. mkpath() also succeeds when
// the directory is already there, so each picture can be saved on its own.
void save(const QImage& image, const char* name)
{
    QDir().mkpath(qorvelArtefactDir());
    const QString file = qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name) + u'-'
                         + QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(image.save(file)) << qPrintable(file);
}

}  // namespace

TEST(CalendarDialogPictures, RecurrenceDialogPages)
{
    // The times below are local times, so the zone is fixed to keep the picture independent of the
    // machine's own zone.
    LocalZoneScope zone("CET");
    const QDateTime start(QDate(2026, 8, 14), QTime(10, 0), Qt::LocalTime);
    auto item = std::make_shared<CApiCalendarItem>(nullptr, nullptr);
    item->setStartTime(start);
    {
        auto p = item->copyRecurrencePattern();
        p->setRecurrenceType(RECUR_MONTHLY);
        p->setRecurrenceSubType(1);
        p->setInstance(1);
        p->setDayOfWeek(5);
        p->setInterval(1);
        // This gives the series an end on 14 February 2027, which goes with the checks of
        // mCheckEndDate and mDatePickerEnd; the weekly dialog further down is given no end and is
        // checked for mCheckNoEndDate.
        p->setEndDate(start.addMonths(6));
    }
    CDialogRecurrence d;
    d.setCalendarItem(item);
    d.setStartDate(start);
    d.setStopDate(start.addSecs(5400));
    const QImage monthly = shot(d);
    for (const char* outlet : {"mComboTimeStart", "mComboTimeEnd", "mComboTimeDuration", "mRadioMonthly",
                               "mMonthlyPopupWhichWeekDay", "mMonthlyPopupWeekDay", "mCheckEndDate", "mDatePickerEnd"})
        expectDrawnIn(monthly, d.window(), outlet);
    // The flag does not tell the button's meaning here: the one fetched with DialogFlag::OK is
    // checked as "remove", the one fetched with DialogFlag::Yes as "ok".
    expectDrawnIn(monthly, d.window(), d.getButton(DialogFlag::OK), "remove");
    expectDrawnIn(monthly, d.window(), d.getButton(DialogFlag::Yes), "ok");
    save(monthly, "recurrence-dialog-monthly");
    d.window()->hide();

    CDialogRecurrence weekly;
    // No pattern is set on this item, and the weekly controls are looked for afterwards: the
    // weekly page is the one a plain appointment starts with.
    auto plain = std::make_shared<CApiCalendarItem>(nullptr, nullptr);
    weekly.setCalendarItem(plain);
    weekly.setStartDate(start);
    weekly.setStopDate(start.addSecs(3600));
    const QImage picture = shot(weekly);
    for (const char* outlet : {"mWeeklyEditWeek", "mWeeklyCheckFriday", "mWeeklyCheckSunday", "mCheckNoEndDate"})
        expectDrawnIn(picture, weekly.window(), outlet);
    save(picture, "recurrence-dialog-weekly");
    weekly.window()->hide();
}

TEST(CalendarDialogPictures, StoreInAndOccurrenceDialogs)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString own = s.makeFolder(QStringLiteral("cal"));
    const QString shared = s.makeFolder(QStringLiteral("team"));
    // The shortcut places the shared folder in the own calendar. It is made before the
    // CApiArchives below is built from that calendar, so that it is there whenever the list is
    // read.
    ASSERT_GT(s.account.records().createShortcutArchive(own, -1, shared, QStringLiteral("Team calendar"), 5), 0);
    auto parent = std::make_shared<CApiArchive>(s.account.getApiAccount(), own);
    CDialogCalStore store(s.account);
    store.setParentArchive(parent);
    store.setSubArchives(std::make_shared<CApiArchives>(parent, s.account.getApiAccount()));
    const QImage storeIn = shot(store);
    for (const char* outlet : {"mCalendarList", "mDescription", "mCheckButton"})
        expectDrawnIn(storeIn, store.window(), outlet);
    save(storeIn, "store-in-dialog");
    store.window()->hide();

    CDialogCalConfirmDelete question;
    question.setTitle(QStringLiteral("Team meeting"));
    const QImage asked = shot(question);
    for (const char* outlet : {"mLabelTitle", "mLableQuote", "mRadioDeleteSingle", "mRadioDeleteSeries"})
        expectDrawnIn(asked, question.window(), outlet);
    save(asked, "delete-occurrence-dialog");
    question.window()->hide();
}
