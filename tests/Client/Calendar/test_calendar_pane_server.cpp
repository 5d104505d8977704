// The calendar pane on the development server: the entries of the own and a shared calendar on the
// shown day, and server events that add entries without reading the day again.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Calendar/HolidayCache.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"
#include "Client/Calendar/MonthControl.h"
#include "Client/SessionWorker.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/CalendarDemo.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "Client/AccountRecords.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <atomic>

using namespace calendar_records;

namespace {

constexpr uint32_t kDaily = 0x30000000u | 0x10000000u | 0x01;  // every day, no end

// Anna's calendar and Bernd's, shared with her; record-number requests counted.
struct CalendarPaneServer
{
    // Declared first, so the zone is set before the server is created and put back only after it
    // is gone.
    LocalZoneScope zone{"CET"};
    SessionServer server;
    QString annas, bernds, annasLocal, berndsLocal;
    // The handler registered in the constructor holds this counter too, so it stays valid
    // whichever of the two goes first.
    std::shared_ptr<std::atomic<int>> numberRequests = std::make_shared<std::atomic<int>>(0);

    CalendarPaneServer()
    {
        EXPECT_TRUE(server.logon());
        if (CApplicationDelegate* app = GetCurrentApplication())
            app->preferences().setSharedCalendars(true);
        annas = server.store().userFolder(SessionServer::kAnnaId) + QStringLiteral("cal");
        bernds = server.store().userFolder(SessionServer::kBerndId) + QStringLiteral("cal");
        EXPECT_TRUE(server.store().makeFolder(annas));
        EXPECT_TRUE(server.store().makeFolder(bernds));
        annasLocal = server.store().localPath(annas).value_or(QString());
        berndsLocal = server.store().localPath(bernds).value_or(QString());
        EXPECT_TRUE(DevCalendarDemo::shareCalendar(server.store(), SessionServer::kBerndId, SessionServer::kAnnaId,
                                                   DevArchiveRights::kSharedCalendar, QStringLiteral("Bernd Kurz"), 5));
        DevServer& dev = server.ts.server();
        // The handler already in place is fetched first and called by the new one, so the answers
        // stay the same and only the counting is added.
        DevServer::Handler answer = dev.handlerFor(op::RecordNumbers);
        dev.registerHandler(op::RecordNumbers, [answer, count = numberRequests](DevSession& s, TRequestPacket& r) {
            ++*count;
            answer(s, r);
        });
    }

    // Stores an appointment (server times); its record number.
    int32_t add(const QString& local, const char* subject, int64_t start, int64_t stop, bool allDay = false, uint32_t rule = 0)
    {
        // The record is built with number 0; the number that counts is the one addEntry() returns,
        // and the tests use it to address the record later.
        TSendRec r = appointment(start, stop, 0, allDay, rule);
        SetSRSubjectUnicode(&r, QString::fromLatin1(subject));
        QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
        return DevArchives::addEntry(server.store(), local, bytes);
    }
};

// The subjects the pane shows, in its order, the shared calendar's marked.
QStringList shown(const CCalendarDayFrame& pane)
{
    QStringList subjects;
    for (const auto& e : pane.arrEntries().entries()) {
        QString subject;
        TSendRec r = e->getSendRec();
        GetSRSubjectUnicode(&r, subject);
        // An archive ID of 0 is the own calendar, a higher one a shared calendar, so Bernd's
        // review appears as "shared Review".
        subjects << (e->archiveID() > 0 ? QStringLiteral("shared ") : QString()) + subject;
    }
    return subjects;
}

// Waits until every read the pane asked before has ended and handed over what it read.
bool settled(CCalendarDayFrame& pane)
{
    auto* worker = pane.findChild<CSessionWorker*>();
    if (!worker)
        return false;
    bool done = false;
    // The callback is a marker behind the work queued so far. Reads that are asked after this call
    // are not covered by it, so call settled() again after those.
    worker->afterEarlierPieces([&done] { done = true; });
    return waitFor([&done] { return done; }, 10000);
}

// The number of loads is taken before the date is set, so that a load which ends quickly is still
// noticed. Whichever load ends next satisfies the wait.
bool showDay(CCalendarDayFrame& pane, const QDate& day)
{
    const int before = pane.loadsDone();
    pane.setDayViewDate(QDateTime(day, QTime(12, 0)));
    return waitFor([&] { return pane.loadsDone() > before; }, 10000);
}

TEST(CalendarPaneServer, EachDayShowsItsEntries)
{
    CalendarPaneServer s;
    const int64_t next = at(24);
    // 22:00 to 02:00 is split at midnight: in half-hour slots it takes 44 to 47 on the first day
    // and 0 to 3 on the second, four slots each time.
    s.add(s.annasLocal, "Overnight", at(22), next + 2 * kHour);
    const int32_t daily = s.add(s.annasLocal, "Stand-up", at(8, 30), at(8, 45), false, kDaily);
    s.add(s.annasLocal, "Trade fair", at(0), at(24), true);
    // 14:00 to 15:00 on the day before; it must be missing on each of the days shown below.
    s.add(s.annasLocal, "Yesterday", at(-10), at(-9));
    s.add(s.berndsLocal, "Review", at(10), at(11));

    // The stand-up's occurrence of the second day is excluded.
    TSendRec series;
    // The series is read back from the server because it is changed and written again: the
    // exclusion covers the occurrence of the second day, and the flag on the record says that
    // there are exclusions. The pane reads its own copy later, so setting the flag in this one
    // alone would not reach it.
    ASSERT_TRUE(s.server.account.records().getNewSysRecAbsolute(s.annas, 34, daily, series.bytes(), TSendRec::kSize));
    ASSERT_TRUE(WriteExclusions(s.server.account.getApiAccount(), series, uint32_t(next), 0));
    series.setFlagsEx(series.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
    ASSERT_EQ(s.server.account.records().setSysRecAbsolute(s.annas, 34, daily, series.bytes(), TSendRec::kSize), 1);

    CCalendarDayFrame pane(&s.server.account);
    pane.resize(900, 700);
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 1)));
    // The own calendar is at index 0 and the shared one follows at index 1.
    ASSERT_EQ(pane.calendars().size(), 2u);
    EXPECT_EQ(pane.calendars()[1].showName, QStringLiteral("Bernd Kurz"));
    const QStringList first = shown(pane);
    // The count comes first: with exactly four entries, and the four subjects found below, nothing
    // else can be on the day. The order is not checked here.
    EXPECT_EQ(first.size(), 4) << first.join(QLatin1Char('|')).toStdString();
    for (const char* subject : {"Overnight", "Stand-up", "Trade fair", "shared Review"})
        EXPECT_TRUE(first.contains(QLatin1String(subject))) << subject;
    // The overnight appointment ends at midnight on its first day, and the all-day entry sits in the
    // all-day area.
    for (const auto& e : pane.arrEntries().entries()) {
        if (e->getSendRec().Flags() & SR_FLAG_ALL_DAY) {
            EXPECT_TRUE(e->isAllDayEvent());
        } else if (e->getSlot() == 44) {
            EXPECT_EQ(e->getSlotCount(), 4);
        }
    }
    EXPECT_EQ(pane.dayView()->slots()->getAllDayEvents(), 1);
    // The selected entry names its shared calendar; the own calendar's entries name none.
    for (size_t i = 0; i < pane.arrEntries().count(); ++i) {
        // Each entry is selected in turn because the name is asked for the selection and not for a
        // given entry.
        pane.dayView()->onSelectItem(int(i));
        const bool shared = pane.arrEntries().objectAtIndex(i)->archiveID() > 0;
        EXPECT_EQ(pane.getSelectedItemSharedShowName(), shared ? QStringLiteral("Bernd Kurz") : QString());
    }

    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 2)));
    // The trade fair ended at midnight, the review was on the first day only and the stand-up is
    // excluded here, which leaves the second half of the overnight appointment.
    EXPECT_EQ(shown(pane), QStringList{QStringLiteral("Overnight")});
    ASSERT_EQ(pane.arrEntries().count(), 1u);
    EXPECT_EQ(pane.arrEntries().objectAtIndex(0)->getSlot(), 0);
    EXPECT_EQ(pane.arrEntries().objectAtIndex(0)->getSlotCount(), 4);

    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 3)));
    // The stand-up is back: the exclusion took out one occurrence and did not end the series.
    EXPECT_EQ(shown(pane), QStringList{QStringLiteral("Stand-up")});
}

TEST(CalendarPaneServer, ThreeNewRecordsBecomeThreeEntriesWithoutAReload)
{
    CalendarPaneServer s;
    s.add(s.annasLocal, "Existing", at(9), at(10));
    CCalendarDayFrame pane(&s.server.account);
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 1)));
    ASSERT_EQ(pane.arrEntries().count(), 1u);

    // Both counters are read before the records are added, so any reload or new listing of record
    // numbers afterwards shows as a difference.
    const int loads = pane.loadsDone();
    const int requests = *s.numberRequests;
    std::vector<uint32_t> added;
    for (const auto& [subject, hour] : {std::pair{"Early", 7}, std::pair{"Noon", 12}, std::pair{"Late", 17}})
        added.push_back(uint32_t(s.add(s.annasLocal, subject, at(hour), at(hour + 1))));
    // This one lies on the next day, so the pane is told of four records and may take over three.
    added.push_back(uint32_t(s.add(s.annasLocal, "Tomorrow", at(24 + 9), at(24 + 10))));
    pane.addNewItemsWithPositions(added);
    // Four entries can be reached before the record of the next day has been dealt with. settled()
    // waits for the remaining reads too, so that a wrongly added fifth entry would be seen.
    ASSERT_TRUE(waitFor([&] { return pane.arrEntries().count() == 4; }));
    ASSERT_TRUE(settled(pane));
    EXPECT_EQ(shown(pane), (QStringList{QStringLiteral("Early"), QStringLiteral("Existing"), QStringLiteral("Noon"),
                                        QStringLiteral("Late")}));
    EXPECT_EQ(pane.loadsDone(), loads);
    EXPECT_EQ(*s.numberRequests, requests);
    // The numbers must follow the order after the new entries are sorted in: "Existing" was the
    // first entry and is now number 1, behind "Early".
    for (size_t i = 0; i < pane.arrEntries().count(); ++i)
        EXPECT_EQ(pane.arrEntries().objectAtIndex(i)->getEntryNumber(), int32_t(i));

    // A changed record moves, a removed one goes.
    TSendRec noon;
    // The record is changed on the server past the pane, which learns of it through updateEntry().
    // Starting at 06:00 it moves ahead of "Early" at 07:00.
    ASSERT_TRUE(s.server.account.records().getNewSysRecAbsolute(s.annas, 34, int32_t(added[1]), noon.bytes(), TSendRec::kSize));
    noon.setSendTime(uint32_t(at(6)));
    noon.setStopTime(uint32_t(at(7)));
    ASSERT_EQ(s.server.account.records().setSysRecAbsolute(s.annas, 34, int32_t(added[1]), noon.bytes(), TSendRec::kSize), 1);
    pane.updateEntry(s.annas, added[1]);
    ASSERT_TRUE(waitFor([&] { return shown(pane).value(0) == QStringLiteral("Noon"); }));
    pane.deleteEntry(s.annas, added[2]);
    // There is no wait before this check: a deletion takes effect within the call, while the
    // update above has to wait for a read.
    EXPECT_EQ(shown(pane), (QStringList{QStringLiteral("Noon"), QStringLiteral("Early"), QStringLiteral("Existing")}));
}

// The server tells a deletion while a read of the record asked before it is still on its way (the day,
// a new entry, a changed one): the entry does not come back when the read ends.
TEST(CalendarPaneServer, AnEntryDeletedWhileItIsReadDoesNotComeBack)
{
    CalendarPaneServer s;
    s.add(s.annasLocal, "Existing", at(9), at(10));
    const uint32_t changed = uint32_t(s.add(s.annasLocal, "Changed", at(14), at(15)));
    CCalendarDayFrame pane(&s.server.account);
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 1)));
    // Entries are listed by their start, 09:00 before 14:00, which later lets index 0 stand for
    // "Existing".
    ASSERT_EQ(shown(pane), (QStringList{QStringLiteral("Existing"), QStringLiteral("Changed")}));
    // The records leave the server once the pane has read them; the events come in between.
    const auto gone = [&](uint32_t position) {
        ASSERT_TRUE(s.server.store().deleteRecord(s.annasLocal, 34, int32_t(position)));
    };

    const uint32_t added = uint32_t(s.add(s.annasLocal, "Added", at(11), at(12)));
    // Nothing waits between asking for a read and telling the deletion. The records are still in
    // the store at that time, so the reads can succeed, and it is up to the pane to drop what they
    // bring.
    pane.addNewItemsWithPositions({added});
    pane.deleteEntry(s.annas, added);
    pane.updateEntry(s.annas, changed);
    pane.deleteEntry(s.annas, changed);
    ASSERT_TRUE(settled(pane));
    gone(added);
    gone(changed);
    EXPECT_EQ(shown(pane), QStringList{QStringLiteral("Existing")});

    const int loads = pane.loadsDone();
    // The position is noted now because the entry leaves the list with the deletion, and the
    // record still has to be removed from the store afterwards.
    const uint32_t existing = pane.arrEntries().objectAtIndex(0)->getPosition();
    // The same case for a read of the whole day: the load has to end, which loadsDone() shows, and
    // the entry must be missing from its result.
    pane.onUpdateView();
    pane.deleteEntry(s.annas, existing);
    ASSERT_TRUE(waitFor([&] { return pane.loadsDone() > loads; }, 10000));
    ASSERT_TRUE(settled(pane));
    gone(existing);
    EXPECT_TRUE(shown(pane).isEmpty()) << shown(pane).join(u',').toStdString();

    // A record that comes later under a number that was deleted is a new one and shows.
    const uint32_t again = uint32_t(s.add(s.annasLocal, "Again", at(16), at(17)));
    pane.addNewItemsWithPositions({again});
    EXPECT_TRUE(waitFor([&] { return shown(pane) == QStringList{QStringLiteral("Again")}; }, 10000));
}

// What the pane asks of the main view, as its signals carry it.
struct PaneRequests
{
    std::vector<std::pair<MessageGridAction, MessageRowPtr>> actions;
    std::vector<IMainView::NewItem> created;
    int prints = 0;

    // The lambdas hold this object's address and stay connected as long as the pane lives, so it
    // must not be moved or copied, and the pane must send none of these signals after it is gone.
    explicit PaneRequests(CCalendarDayFrame& pane)
    {
        QObject::connect(&pane, &CCalendarDayFrame::itemsAction, &pane, [this](MessageGridAction a, const std::vector<MessageRowPtr>& rows) {
            // The first row is kept, which is enough as the tests act on one entry at a time; a
            // request without rows is noted with a null row.
            actions.emplace_back(a, rows.empty() ? nullptr : rows.front());
        });
        QObject::connect(&pane, &CCalendarDayFrame::newItemRequested, &pane, [this](IMainView::NewItem k) { created.push_back(k); });
        QObject::connect(&pane, &CCalendarDayFrame::printRequested, &pane, [this] { ++prints; });
    }
};

// The point of a slot in the time grid (30-minute slots), at `x` pixels from the grid's left edge.
QPoint slotPoint(const CCalendarDayFrame& pane, int32_t slot, int x = 200)
{
    const int32_t cy = pane.dayView()->rowHeight();
    // Half a row is added to hit the middle of the slot: with rows of 20 pixels, slot 18 gives y =
    // 370, away from the borders to its neighbours.
    return QPoint(x, slot * cy + cy / 2);
}

// A pane that shows one appointment at 09:00 in half-hour slots, ready to be clicked. SetUp()
// returns only when the entry can be hit, and the tests rely on it being the sole entry of the
// day.
struct PaneWithAnAppointment : ::testing::Test
{
    // The menu test writes the granularity: a profile of its own keeps tests running beside it apart.
    ProfileHome home;
    CalendarPaneServer s;
    int32_t planning = 0;
    std::unique_ptr<CCalendarDayFrame> pane;
    // The number of slots is kept for the whole process and not per pane. It is noted when the
    // fixture is built, before SetUp() can change it, and put back in TearDown().
    int32_t oldMaxItems = CCalendarViewDayLayout::maxItems();

    void SetUp() override
    {
        // Written before the pane is created, so that it starts with half-hour slots; the slot
        // numbers in these tests count on that, 18 being 09:00.
        WriteProfileInt32("Calendar", "Granularity", 4);
        planning = s.add(s.annasLocal, "Planning", at(9), at(10));
        pane = std::make_unique<CCalendarDayFrame>(&s.server.account);
        pane->resize(1000, 1400);
        pane->show();
        CArchiveTreeCtrlData node;
        node.setArchivePath(s.annas);
        pane->setArchive(node, 0, 6, false);
        ASSERT_TRUE(showDay(*pane, QDate(2010, 2, 1)));
        ASSERT_EQ(pane->arrEntries().count(), 1u);
        ASSERT_TRUE(waitFor([&] { return pane->calendars().size() == 2; }));
        // The grid lays the entry out after it is shown: clicks wait until it is where they aim.
        const CalendarViewDayGridView* grid = pane->dayView()->grid();
        // Slot 18 is the appointment's first half hour. The point lies 40 pixels to the right of
        // the time bar, since clicks inside the bar are treated differently.
        const QPoint aim = slotPoint(*pane, 18, grid->metrics().timeBarWidth + 40);
        ASSERT_TRUE(waitFor([&] { return grid->hitTest(aim).entry == entry(); }));
    }
    void TearDown() override
    {
        // The pane goes first, so that it does not live on while the granularity and the number of
        // slots are put back.
        pane.reset();
        WriteProfileInt32("Calendar", "Granularity", 4);
        CCalendarViewDayLayout::setMaxItems(oldMaxItems);
    }
    // Looked up again on each call, because the list may hold another object after a reload. The
    // list must not be empty.
    CCalendarEntryDay* entry() const { return pane->arrEntries().objectAtIndex(0).get(); }
};

TEST_F(PaneWithAnAppointment, DoubleClickOpensTheEntryOrStartsAnAppointmentForTheSlot)
{
    PaneRequests requests(*pane);
    QWidget* grid = pane->dayView()->grid();
    const int tbw = pane->dayView()->grid()->metrics().timeBarWidth;
    QTest::mouseDClick(grid, Qt::LeftButton, {}, slotPoint(*pane, 18, tbw + 40));
    ASSERT_EQ(requests.actions.size(), 1u);
    EXPECT_EQ(requests.actions[0].first, MessageGridAction::Open);
    // The row has to identify the record by itself, by number and folder, because the receiver of
    // the signal gets nothing else. The folder is compared without regard to case.
    const MessageRowPtr row = requests.actions[0].second;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getPosition(), uint32_t(planning));
    EXPECT_EQ(row->getArchivePathFromItem().compare(s.annas, Qt::CaseInsensitive), 0);
    // The main view opens appointments in the calendar editor without reading the row first.
    EXPECT_TRUE(row->isAppointment());

    // Free time at 14:00: a new appointment for that half hour (the first click of a double click
    // selects the slot).
    QTest::mouseClick(grid, Qt::LeftButton, {}, slotPoint(*pane, 28, tbw + 40));
    QTest::mouseDClick(grid, Qt::LeftButton, {}, slotPoint(*pane, 28, tbw + 40));
    ASSERT_EQ(requests.created, std::vector<IMainView::NewItem>{IMainView::NewItem::Calendar});
    int32_t start = 0, stop = 0;
    ASSERT_TRUE(pane->getSelectedRange(start, stop));
    // Slot 28 of 30 minutes begins at 14:00, and the end is that of the slot: the range covers the
    // half hour although a single slot is selected.
    EXPECT_EQ(start, int32_t(at(14)));
    EXPECT_EQ(stop, int32_t(at(14, 30)));

    // In the time bar a double click only selects.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, slotPoint(*pane, 30, 3));
    EXPECT_EQ(requests.actions.size(), 1u);
    EXPECT_EQ(requests.created.size(), 1u);
}

TEST_F(PaneWithAnAppointment, ContextMenuShowsOnlyWhatActsOnWhatWasHit)
{
    // The names are compared as whole lists further down, so these also fix the order in which the
    // commands appear.
    const QStringList creating = {QStringLiteral("IDM_CALENDAR_CREATE"), QStringLiteral("IDM_CALENDAR_NEWMEETINGREQUEST"),
                                  QStringLiteral("IDM_CALENDAR_NEWALLDAYEVENT"), QStringLiteral("IDM_CALENDAR_NEWANNIVERSARY"),
                                  QStringLiteral("IDM_CALENDAR_NEWRECURRENCE")};
    const QStringList granularities = {QStringLiteral("granularity0"), QStringLiteral("granularity1"), QStringLiteral("granularity2"),
                                       QStringLiteral("granularity3"), QStringLiteral("granularity4"), QStringLiteral("granularity5")};
    const struct
    {
        const char* name;
        bool entry, timeBar;
        QStringList shown;
    } cases[] = {
        {"entry", true, false,
         QStringList{QStringLiteral("IDM_CALENDAR_SHOW")} + creating +
             QStringList{QStringLiteral("IDM_CALENDAR_LABEL"), QStringLiteral("IDM_CALENDAR_GOTODAY"), QStringLiteral("IDM_CALENDAR_HIDE"),
                         QStringLiteral("IDM_CALENDAR_DELETE"), QStringLiteral("IDM_EXTRAS_PRINT")}},
        {"free slot", false, false, creating + QStringList{QStringLiteral("IDM_CALENDAR_GOTODAY")}},
        {"time bar", false, true, creating + QStringList{QStringLiteral("IDM_CALENDAR_GOTODAY")} + granularities},
    };
    for (const auto& c : cases) {
        // The caller owns the menu that contextMenu() returns and deletes it at the end of each
        // round.
        std::unique_ptr<QMenu> menu(pane->contextMenu(c.entry ? entry() : nullptr, c.timeBar));
        QStringList names;
        // Separators are left out. A submenu counts as the one action that opens it, which is why
        // IDM_CALENDAR_LABEL stands in the list without the labels below it.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        EXPECT_EQ(names, c.shown) << c.name << ": " << names.join(QLatin1Char(' ')).toStdString();
        // A text that begins with IDM_ would mean that the command's identifier is shown in place
        // of a readable label.
        for (QAction* a : menu->actions())
            EXPECT_FALSE(a->text().startsWith(QLatin1String("IDM_"))) << c.name << ": no text for " << a->objectName().toStdString();
        if (c.timeBar) {
            // Number 4 is the granularity written in SetUp(), so its action must be the checked
            // one.
            EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("granularity4"))->isChecked());
        }
    }
}

TEST_F(PaneWithAnAppointment, ContextMenuCommandsReachTheMainViewAndThePane)
{
    PaneRequests requests(*pane);
    // The menu is built anew for each command, as it would be for a user. findChild() also
    // searches submenus, which is how label3 is found. The ASSERT leaves just the lambda, so the
    // test goes on after a missing command and fails at its later checks.
    const auto trigger = [&](CCalendarEntryDay* e, bool timeBar, const char* name) {
        std::unique_ptr<QMenu> menu(pane->contextMenu(e, timeBar));
        QAction* a = menu->findChild<QAction*>(QLatin1String(name));
        ASSERT_TRUE(a) << name;
        a->trigger();
    };
    const struct
    {
        const char* name;
        MessageGridAction action;
    } onEntry[] = {
        {"IDM_CALENDAR_SHOW", MessageGridAction::Open},
        {"IDM_CALENDAR_HIDE", MessageGridAction::Hide},
        {"IDM_CALENDAR_DELETE", MessageGridAction::Delete},
    };
    for (const auto& c : onEntry) {
        // Emptied in each round, so that the single request found belongs to this command.
        requests.actions.clear();
        trigger(entry(), false, c.name);
        ASSERT_EQ(requests.actions.size(), 1u) << c.name;
        EXPECT_EQ(requests.actions[0].first, c.action) << c.name;
        EXPECT_EQ(requests.actions[0].second->getPosition(), uint32_t(planning)) << c.name;
    }
    trigger(entry(), false, "IDM_EXTRAS_PRINT");
    EXPECT_EQ(requests.prints, 1);
    const struct
    {
        const char* name;
        IMainView::NewItem kind;
    } creating[] = {
        {"IDM_CALENDAR_CREATE", IMainView::NewItem::Calendar},
        {"IDM_CALENDAR_NEWMEETINGREQUEST", IMainView::NewItem::MeetingRequest},
        {"IDM_CALENDAR_NEWALLDAYEVENT", IMainView::NewItem::AllDayEvent},
        {"IDM_CALENDAR_NEWANNIVERSARY", IMainView::NewItem::Anniversary},
        {"IDM_CALENDAR_NEWRECURRENCE", IMainView::NewItem::Recurrence},
    };
    for (const auto& c : creating) {
        requests.created.clear();
        // These commands need no entry, so they are triggered from the menu of a free slot.
        trigger(nullptr, false, c.name);
        EXPECT_EQ(requests.created, std::vector<IMainView::NewItem>{c.kind}) << c.name;
    }

    // Today, and the granularity of an hour, which lays the day out again.
    trigger(nullptr, false, "IDM_CALENDAR_GOTODAY");
    EXPECT_EQ(pane->currentDate().date(), QDate::currentDate());
    // The appointment is on this day and not on today's date, so the pane must return before
    // entry() can be used again.
    ASSERT_TRUE(showDay(*pane, QDate(2010, 2, 1)));
    trigger(nullptr, true, "granularity5");
    // The 4 is the value returned when nothing is stored, so reading 5 shows that the command has
    // written the setting.
    EXPECT_EQ(GetProfileInt32("Calendar", "Granularity", 4), 5);
    EXPECT_EQ(CCalendarViewDayLayout::maxItems(), 24);
    // With 24 slots of an hour, 09:00 is slot 9 and no longer 18. The count is tested first
    // because entry() reads the first element, and the list may be empty while the day is laid out
    // again.
    ASSERT_TRUE(waitFor([&] { return pane->arrEntries().count() == 1 && entry()->getSlot() == 9; }));

    // A label is written to the server and shown.
    pane->dayView()->onSelectItem(0);
    trigger(entry(), false, "label3");
    ASSERT_TRUE(waitFor([&] { return entry()->getSendRec().DisplayAs() == 3; }));
    TSendRec stored;
    // Read from the server itself, so that a label changed merely in the pane's own copy would be
    // noticed.
    ASSERT_TRUE(s.server.account.records().getNewSysRecAbsolute(s.annas, 34, planning, stored.bytes(), TSendRec::kSize));
    EXPECT_EQ(stored.DisplayAs(), 3);
}

TEST_F(PaneWithAnAppointment, RightClickOpensTheMenuForTheEntryUnderThePointer)
{
    QWidget* grid = pane->dayView()->grid();
    const int tbw = pane->dayView()->grid()->metrics().timeBarWidth;
    QTest::mouseClick(grid, Qt::RightButton, {}, slotPoint(*pane, 18, tbw + 40));
    // The right click also selects the entry under the pointer, before the menu is looked for.
    EXPECT_EQ(pane->dayView()->currentEntry(), entry());
    QMenu* menu = nullptr;
    // The menu is found among the pane's children once it is visible, so the wait covers the time
    // until it opens.
    ASSERT_TRUE(waitFor([&] {
        for (QMenu* m : pane->findChildren<QMenu*>())
            if (m->isVisible())
                menu = m;
        return menu != nullptr;
    }));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("IDM_CALENDAR_SHOW")));
    menu->close();

    // In the time bar, on free time: the granularities.
    menu = nullptr;
    QTest::mouseClick(grid, Qt::RightButton, {}, slotPoint(*pane, 30, 3));
    ASSERT_TRUE(waitFor([&] {
        // Asking for granularity0 as well keeps the first menu from being taken for this one,
        // should it still be among the pane's children.
        for (QMenu* m : pane->findChildren<QMenu*>())
            if (m->isVisible() && m->findChild<QAction*>(QStringLiteral("granularity0")))
                menu = m;
        return menu != nullptr;
    }));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("IDM_CALENDAR_SHOW")));
    menu->close();
}

TEST(CalendarPaneServer, HolidaysAreReadOncePerYearAndNeverInAPaint)
{
    CalendarPaneServer s;
    QString archive;
    s.server.account.getSpecialArchive(SpecialArchive::Holidays, archive);
    ASSERT_TRUE(s.server.store().makeFolder(archive));
    const QString local = s.server.store().localPath(archive).value_or(QString());
    // One holiday in each of the two years, so that both have something to read; each lasts from
    // midnight for 86400 seconds, one full day.
    for (const auto& [day, name] : {std::pair{QDate(2010, 12, 26), "Second Christmas Day"}, std::pair{QDate(2011, 5, 1), "Labour Day"}}) {
        TSendRec r = appointment(int64_t(DateCustom::qorvelTime(day.startOfDay())),
                                 int64_t(DateCustom::qorvelTime(day.startOfDay())) + 86400, 0, true);
        SetSRSubjectUnicode(&r, QString::fromLatin1(name));
        QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
        ASSERT_GT(DevArchives::addEntry(s.server.store(), local, bytes), 0);
    }
    // Record-number requests on the holiday archive, whether named in the request or as the working folder.
    auto holidayRequests = std::make_shared<std::atomic<int>>(0);
    DevServer& dev = s.server.ts.server();
    // This handler wraps the one from CalendarPaneServer, which is called in turn, so both
    // counters keep running.
    DevServer::Handler answer = dev.handlerFor(op::RecordNumbers);
    dev.registerHandler(op::RecordNumbers, [answer, archive, holidayRequests](DevSession& session, TRequestPacket& r) {
        const char* named = reinterpret_cast<const char*>(r.Data()) + 40;
        // The name is cut at 400 bytes, so that reading stops there even without a terminator.
        const QString folder = (r.Options() & 0x01) ? QString::fromLatin1(named, qsizetype(qstrnlen(named, 400))) : session.cwd;
        if (folder.compare(archive, Qt::CaseInsensitive) == 0)
            ++*holidayRequests;
        answer(session, r);
    });
    CHolidays& cache = CHolidays::sharedInstance();
    // The cache is one for the whole process, so a source left by an earlier test is taken away
    // before the pane is created.
    cache.setSource(nullptr);
    // The cleanup runs in a destructor because a failed ASSERT leaves the test early. It is
    // declared before the pane and therefore runs after the pane is gone.
    struct ForgetHolidays {
        ~ForgetHolidays() { CHolidays::sharedInstance().reinitialize(); }
    } forget;

    CCalendarDayFrame pane(&s.server.account);
    pane.resize(900, 700);
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    // December 2010 to September 2011: the grids touch two years.
    ASSERT_TRUE(showDay(pane, QDate(2010, 12, 26)));
    ASSERT_TRUE(waitFor([&] { return cache.isYearRead(2010) && cache.isYearRead(2011); }));
    // One request for each of the two years, however many days and month controls ask about them.
    EXPECT_EQ(*holidayRequests, 2);
    EXPECT_FALSE(cache.isYearRead(2012));
    EXPECT_EQ(cache.getName(QDate(2011, 5, 1)), QStringLiteral("Labour Day"));

    // Painting, paging and another day of the same years ask for nothing more.
    QImage image(pane.size(), QImage::Format_ARGB32);
    pane.render(&image);
    pane.monthControl(0)->rightButton()->click();
    ASSERT_TRUE(showDay(pane, QDate(2011, 1, 10)));
    pane.render(&image);
    // There is no event to wait for when nothing is expected, so a tenth of a second is left in
    // which a late request could still arrive.
    spinFor(100);
    EXPECT_EQ(*holidayRequests, 2);

    // The month control of May marks Labour Day.
    MonthControl* may = pane.monthControl(4);
    ASSERT_EQ(may->monthValue(), QDate(2011, 5, 1));
    const QImage month = may->grab().toImage();
    // The cells count from Monday, 25 April 2011, the start of the week that holds 1 May. That
    // Sunday is six days later, so it is cell 6, the last of the first row.
    const QRect cell = may->cellRect(int(QDate(2011, 4, 25).daysTo(QDate(2011, 5, 1)))).toRect();
    // One pixel of the holiday colour is enough, because the day's number and the edges of the
    // cell are drawn in other colours.
    bool marked = false;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            marked = marked || month.pixelColor(x, y) == QColor(253, 237, 238);
    EXPECT_TRUE(marked);
}

TEST(CalendarPaneServer, PictureOfABusyDay)
{
    CalendarPaneServer s;
    // Chosen to overlap: from 09:30 to 10:00 the planning, the supplier's call and Bernd's review
    // run at once, and the two all-day entries share the all-day area.
    const struct
    {
        bool shared;
        const char* subject;
        int64_t start, stop;
        bool allDay;
    } entries[] = {
        {false, "Trade fair in Hanover", at(0), at(24), true},
        {true, "Bernd on leave", at(0), at(24), true},
        {false, "Breakfast with the sales team", at(7, 30), at(8, 30), false},
        {false, "Weekly planning", at(9), at(10, 30), false},
        {false, "Call with the printer supplier", at(9, 30), at(10), false},
        {true, "Review of the quarterly figures", at(9), at(11), false},
        {false, "Interview: new developer", at(11), at(12), false},
        {false, "Lunch", at(12, 30), at(13, 30), false},
        {true, "Budget meeting", at(13), at(15), false},
        {false, "Customer visit at Kurz & Partner", at(14), at(16, 30), false},
        {false, "Write the minutes", at(15), at(15, 30), false},
        {false, "Flight to Vienna", at(19), at(23), false},
    };
    for (const auto& e : entries)
        s.add(e.shared ? s.berndsLocal : s.annasLocal, e.subject, e.start, e.stop, e.allDay);
    ASSERT_TRUE(DevCalendarDemo::addHolidays(s.server.store(), 2010));
    CHolidays::sharedInstance().setSource(nullptr);
    // Takes the source away again after the pane, which is declared later, has been destroyed, and
    // does so on an early return too.
    struct ForgetHolidays {
        ~ForgetHolidays() { CHolidays::sharedInstance().setSource(nullptr); }
    } forget;
    CCalendarDayFrame pane(&s.server.account);
    pane.resize(1100, 820);
    pane.show();
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 1)));
    // The twelve entries of both calendars must be there before the picture is taken.
    ASSERT_EQ(pane.arrEntries().count(), std::size(entries));
    ASSERT_TRUE(waitFor([] { return CHolidays::sharedInstance().isYearRead(2010); }));
    // Scrolled to the start of the working time, as far as the grid allows, once it is laid out.
    const QScrollBar* bar = pane.dayView()->scrollArea()->verticalScrollBar();
    // Without a scroll range the next check would compare 0 with 0 and show nothing.
    EXPECT_GT(bar->maximum(), 0);
    // Slot 16 is 08:00. With rows of 20 pixels the bar would stand at 320, or at its maximum if
    // that is smaller.
    EXPECT_EQ(bar->value(), std::min(16 * pane.dayView()->rowHeight(), bar->maximum()));
    pane.dayView()->onSelectItem(3);
    const QImage picture = pane.grab().toImage();
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(picture.save(qorvelArtefactDir() + QStringLiteral("/calendar-pane-busy-day.png")));
    const QImage month = pane.monthControl(2)->grab().toImage();  // April, with Easter
    EXPECT_TRUE(month.save(qorvelArtefactDir() + QStringLiteral("/calendar-month-control.png")));
    // The shared calendar's entries carry its colour on their left bar, the own ones the timed colour.
    for (const auto& e : pane.arrEntries().entries()) {
        if (e->archiveID() > 0) {
            // The 5 is the last value given to shareCalendar() in CalendarPaneServer, so the
            // colour has come all the way from the share to the entry.
            EXPECT_EQ(e->getSymbolColor(), 5);
        }
    }
}

}  // namespace
