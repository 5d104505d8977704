// The calendar pane on the development server: the entries of the own and a shared calendar on the
// shown day, and server events that add entries without reading the day again.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Calendar/HolidayCache.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/MonthControl.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/CalendarDemo.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QImage>

#include <atomic>

using namespace calendar_records;

namespace {

constexpr uint32_t kDaily = 0x30000000u | 0x10000000u | 0x01;  // every day, no end

// Anna's calendar and Bernd's, shared with her; record-number requests counted.
struct CalendarPaneServer
{
    LocalZoneScope zone{"CET"};
    SessionServer server;
    QString annas, bernds, annasLocal, berndsLocal;
    std::shared_ptr<std::atomic<int>> numberRequests = std::make_shared<std::atomic<int>>(0);

    CalendarPaneServer()
    {
        EXPECT_TRUE(server.logon());
        if (CApplicationDelegate* app = GetCurrentApplication())
            app->setSharedCalendars(true);
        annas = server.store().userFolder(SessionServer::kAnnaId) + QStringLiteral("cal");
        bernds = server.store().userFolder(SessionServer::kBerndId) + QStringLiteral("cal");
        EXPECT_TRUE(server.store().makeFolder(annas));
        EXPECT_TRUE(server.store().makeFolder(bernds));
        annasLocal = server.store().localPath(annas).value_or(QString());
        berndsLocal = server.store().localPath(bernds).value_or(QString());
        EXPECT_TRUE(DevCalendarDemo::shareCalendar(server.store(), SessionServer::kBerndId, SessionServer::kAnnaId,
                                                   DevArchiveRights::kSharedCalendar, QStringLiteral("Bernd Kurz"), 5));
        DevServer& dev = server.ts.server();
        DevServer::Handler answer = dev.handlerFor(op::RecordNumbers);
        dev.registerHandler(op::RecordNumbers, [answer, count = numberRequests](DevSession& s, TRequestPacket& r) {
            ++*count;
            answer(s, r);
        });
    }

    // Stores an appointment (server times); its record number.
    int32_t add(const QString& local, const char* subject, int64_t start, int64_t stop, bool allDay = false, uint32_t rule = 0)
    {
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
        subjects << (e->archiveID() > 0 ? QStringLiteral("shared ") : QString()) + subject;
    }
    return subjects;
}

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
    s.add(s.annasLocal, "Overnight", at(22), next + 2 * kHour);
    const int32_t daily = s.add(s.annasLocal, "Stand-up", at(8, 30), at(8, 45), false, kDaily);
    s.add(s.annasLocal, "Trade fair", at(0), at(24), true);
    s.add(s.annasLocal, "Yesterday", at(-10), at(-9));
    s.add(s.berndsLocal, "Review", at(10), at(11));

    // The stand-up's occurrence of the second day is excluded.
    TSendRec series;
    ASSERT_TRUE(s.server.account.getNewSysRecAbsolute(s.annas, 34, daily, series.bytes(), TSendRec::kSize));
    ASSERT_TRUE(WriteExclusions(s.server.account.getApiAccount(), series, uint32_t(next), 0));
    series.setFlagsEx(series.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
    ASSERT_EQ(s.server.account.setSysRecAbsolute(s.annas, 34, daily, series.bytes(), TSendRec::kSize), 1);

    CCalendarDayFrame pane(&s.server.account);
    pane.resize(900, 700);
    CArchiveTreeCtrlData node;
    node.setArchivePath(s.annas);
    pane.setArchive(node, 0, 6, false);
    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 1)));
    ASSERT_EQ(pane.calendars().size(), 2u);
    EXPECT_EQ(pane.calendars()[1].showName, QStringLiteral("Bernd Kurz"));
    const QStringList first = shown(pane);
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
        pane.dayView()->onSelectItem(int(i));
        const bool shared = pane.arrEntries().objectAtIndex(i)->archiveID() > 0;
        EXPECT_EQ(pane.getSelectedItemSharedShowName(), shared ? QStringLiteral("Bernd Kurz") : QString());
    }

    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 2)));
    EXPECT_EQ(shown(pane), QStringList{QStringLiteral("Overnight")});
    ASSERT_EQ(pane.arrEntries().count(), 1u);
    EXPECT_EQ(pane.arrEntries().objectAtIndex(0)->getSlot(), 0);
    EXPECT_EQ(pane.arrEntries().objectAtIndex(0)->getSlotCount(), 4);

    ASSERT_TRUE(showDay(pane, QDate(2010, 2, 3)));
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

    const int loads = pane.loadsDone();
    const int requests = *s.numberRequests;
    std::vector<uint32_t> added;
    for (const auto& [subject, hour] : {std::pair{"Early", 7}, std::pair{"Noon", 12}, std::pair{"Late", 17}})
        added.push_back(uint32_t(s.add(s.annasLocal, subject, at(hour), at(hour + 1))));
    added.push_back(uint32_t(s.add(s.annasLocal, "Tomorrow", at(24 + 9), at(24 + 10))));
    pane.addNewItemsWithPositions(added);
    ASSERT_TRUE(waitFor([&] { return pane.arrEntries().count() == 4; }));
    spinFor(100);
    EXPECT_EQ(shown(pane), (QStringList{QStringLiteral("Early"), QStringLiteral("Existing"), QStringLiteral("Noon"),
                                        QStringLiteral("Late")}));
    EXPECT_EQ(pane.loadsDone(), loads);
    EXPECT_EQ(*s.numberRequests, requests);
    for (size_t i = 0; i < pane.arrEntries().count(); ++i)
        EXPECT_EQ(pane.arrEntries().objectAtIndex(i)->getEntryNumber(), int32_t(i));

    // A changed record moves, a removed one goes.
    TSendRec noon;
    ASSERT_TRUE(s.server.account.getNewSysRecAbsolute(s.annas, 34, int32_t(added[1]), noon.bytes(), TSendRec::kSize));
    noon.setSendTime(uint32_t(at(6)));
    noon.setStopTime(uint32_t(at(7)));
    ASSERT_EQ(s.server.account.setSysRecAbsolute(s.annas, 34, int32_t(added[1]), noon.bytes(), TSendRec::kSize), 1);
    pane.updateEntry(s.annas, added[1]);
    ASSERT_TRUE(waitFor([&] { return shown(pane).value(0) == QStringLiteral("Noon"); }));
    pane.deleteEntry(s.annas, added[2]);
    EXPECT_EQ(shown(pane), (QStringList{QStringLiteral("Noon"), QStringLiteral("Early"), QStringLiteral("Existing")}));
}

TEST(CalendarPaneServer, PictureOfABusyDay)
{
    CalendarPaneServer s;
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
    CHolidays::sharedInstance().setSource(CHolidays::accountSource(s.server.account));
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
    ASSERT_EQ(pane.arrEntries().count(), std::size(entries));
    pane.dayView()->onSelectItem(3);
    const QImage picture = pane.grab().toImage();
    QDir().mkpath(QStringLiteral(QORVEL_ARTEFACT_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(QORVEL_ARTEFACT_DIR "/calendar-pane-busy-day.png")));
    const QImage month = pane.monthControl(2)->grab().toImage();  // April, with Easter
    EXPECT_TRUE(month.save(QStringLiteral(QORVEL_ARTEFACT_DIR "/calendar-month-control.png")));
    // The shared calendar's entries carry its colour on their left bar, the own ones the timed colour.
    for (const auto& e : pane.arrEntries().entries()) {
        if (e->archiveID() > 0) {
            EXPECT_EQ(e->getSymbolColor(), 5);
        }
    }
}

}  // namespace
