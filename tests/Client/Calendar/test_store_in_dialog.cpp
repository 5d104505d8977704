// The store-in dialog against the development server: the own calendar and the shown shortcuts to
// shared calendars, several chosen at once, the owner check box, and the row remembered.
#include "AccountFixture.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogStoreIn.h"
#include "DevServer/Archives.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"
#include "Client/AccountRecords.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A logged-on session with an own calendar and a calendar of Bernd's to link to. home is declared
// before s, so it is built before the session and destroyed after it.
struct Calendars
{
    ProfileHome home;
    SessionServer s;
    QString own, bernd;
    std::shared_ptr<CApiArchive> parent;

    Calendars()
    {
        // The order matters: the logon comes first, then the folder is made, and then the account
        // is asked where its calendar is.
        EXPECT_TRUE(s.logon());
        s.makeFolder(QStringLiteral("cal"));
        own = s.account.specialArchive(SpecialArchive::Calendar);
        const QString berndRoot = s.store().userFolder(SessionServer::kBerndId);
        // Bernd's root is made here because the calendar archive is created inside it.
        EXPECT_TRUE(s.store().makeFolder(berndRoot));
        DevArchives::createArchive(s.store(), s.store().localPath(berndRoot).value_or(QString()), QStringLiteral("cal"));
        bernd = berndRoot + QStringLiteral("cal");
        parent = std::make_shared<CApiArchive>(s.account.getApiAccount(), own);
    }
    // A shortcut in the own calendar; hidden ones are not offered.
    void link(const QString& target, const QString& name, bool hidden = false)
    {
        // The number of the new entry is needed to hide it: 0x800 is the status bit that keeps a
        // shortcut from being offered.
        const int32_t n = s.account.records().createShortcutArchive(own, -1, target, name, 5);
        ASSERT_GT(n, 0);
        if (hidden)
            s.account.records().setSysStatus(own, CAccount::kEntryType, n, 0xFFFFFFFF, 0x800);
    }
    std::shared_ptr<CApiArchives> subArchives() { return std::make_shared<CApiArchives>(parent, s.account.getApiAccount()); }
};

// visualItemRect() gives viewport coordinates, so the clicks have to go to the list's viewport and
// not to the list itself.
QPoint rowCentre(QListWidget* list, int row) { return list->visualItemRect(list->item(row)).center(); }

}  // namespace

TEST(StoreInDialog, OffersTheOwnCalendarAndTheShownSharedOnes)
{
    // Both shortcuts lead to the same calendar and differ in name and hidden bit, so a missing row
    // can be put down to the bit and not to the target.
    Calendars c;
    c.link(c.bernd, QStringLiteral("Bernd's calendar"));
    c.link(c.bernd, QStringLiteral("Hidden"), true);
    CDialogCalStore d(c.s.account);
    d.setParentArchive(c.parent);
    d.setSubArchives(c.subArchives());
    QStringList rows;
    // Both flags start with the opposite of what is expected, so the checks fail if the answer
    // never runs.
    bool ownerEnabled = true, ownerEnabledWithShared = false;
    const int result = [&] {
        ModalLoop::answerNextWith([&](QWidget*) {
            for (int i = 0; i < d.calendarList()->count(); ++i)
                rows << d.calendarList()->item(i)->text();
            ownerEnabled = d.checkButton()->isEnabled();
            // The click on row 1 adds to the selection: the own calendar in row 0 stays chosen,
            // which is why two destinations come out below.
            QTest::mouseClick(d.calendarList()->viewport(), Qt::LeftButton, {}, rowCentre(d.calendarList(), 1));
            ownerEnabledWithShared = d.checkButton()->isEnabled();
            // The click goes near the left edge, where the tick box is drawn. The middle of a wide
            // check box may lie beyond its label, where a click does nothing.
            QTest::mouseClick(d.checkButton(), Qt::LeftButton, {}, QPoint(8, d.checkButton()->height() / 2));
            QTest::mouseClick(d.getButton(DialogFlag::Yes), Qt::LeftButton);
        });
        return d.runModal();
    }();
    EXPECT_EQ(result, DialogResult::OK);
    QString user;
    c.s.account.getUserDisplayName(user);
    ASSERT_EQ(rows.size(), 2) << qPrintable(rows.join(u'|'));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" (") + user + QLatin1Char(')'))) << qPrintable(rows[0]);
    EXPECT_EQ(rows[1], QStringLiteral("Bernd's calendar"));
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(ownerEnabledWithShared);
    ASSERT_EQ(d.destArchives().size(), 2u);
    EXPECT_EQ(d.destArchives()[0], c.parent);
    EXPECT_TRUE(d.forUser());
    // The row clicked last, 1, is remembered, although row 0 was chosen as well.
    EXPECT_EQ(GetProfileInt32("Calendar", "LastStore", -1), 1);
}

TEST(StoreInDialog, ARememberedRowBeyondTheListFallsBackToTheFirst)
{
    Calendars c;
    // No shortcut is linked in this test, so the list has a single row and the stored 7 is out of
    // range.
    WriteProfileInt32("Calendar", "LastStore", 7);
    CDialogCalStore d(c.s.account);
    d.setParentArchive(c.parent);
    d.setSubArchives(c.subArchives());
    int selected = -1;
    ModalLoop::answerNextWith([&](QWidget* window) {
        selected = d.calendarList()->currentRow();
        EXPECT_FALSE(d.checkButton()->isEnabled());
        // Escape ends the dialog with Cancel, and the destinations stay empty although a row was
        // selected.
        QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(d.runModal(), DialogResult::Cancel);
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(d.destArchives().empty());
    // OK with the row the list shows stores into the calendar itself.
    ModalLoop::answerNextWith([&](QWidget*) { QTest::mouseClick(d.getButton(DialogFlag::Yes), Qt::LeftButton); });
    // The same dialog object runs a second time, so a cancelled run must not keep the next one
    // from filling the destinations.
    EXPECT_EQ(d.runModal(), DialogResult::OK);
    ASSERT_EQ(d.destArchives().size(), 1u);
    EXPECT_EQ(d.destArchives()[0], c.parent);
    EXPECT_FALSE(d.forUser());
}
