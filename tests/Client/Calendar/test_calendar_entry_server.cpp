/*
 * Stores calendar records on the development server and reads and changes them through a calendar
 * entry, to check that times are converted to the local zone on reading and back on writing. One
 * helper writes a record and returns an entry that points to it; the other fetches the raw bytes
 * from the store, so the server's copy can be compared without the entry's conversion.
 */
#include "AccountFixture.h"
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarEntry.h"
#include "QVAPI/LocalZoneScope.h"

using namespace calendar_records;

namespace {

TEST(CalendarEntryServer, RecordsAreReadInViewTimeAndWrittenInServerTime)
{
    SessionServer server;
    ASSERT_TRUE(server.logon());
    QString path;
    server.account.getSpecialArchive(SpecialArchive::Calendar, path);
    ASSERT_TRUE(server.store().makeFolder(path));
    const QString local = server.store().localPath(path).value();
    // The record carries its own number, which is known only after it is appended. So an empty
    // record is appended with -1 first and then overwritten with the one that holds the number.
    auto store = [&](TSendRec r) {
        const int32_t n = server.store().writeRecord(local, 34, -1, QByteArray(TSendRec::kSize, '\0'));
        r.setRecno(uint32_t(n));
        EXPECT_EQ(server.store().writeRecord(local, 34, n, QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize)), n);
        CCalendarEntry entry(r, 0);
        entry.setArchivePath(path);
        return entry;
    };
    auto stored = [&](const CCalendarEntry& entry) {
        TSendRec r;
        const QByteArray bytes = server.store().readRecord(local, 34, int32_t(entry.getPosition())).value_or(QByteArray());
        std::memcpy(r.bytes(), bytes.constData(), std::min<size_t>(size_t(bytes.size()), TSendRec::kSize));
        return r;
    };

    // A machine in UTC sees the server's CET times an hour earlier (February).
    LocalZoneScope zone("UTC");
    const CCalendarEntry allDay = store(appointment(at(10, 30), at(12), 0, true));
    TSendRec read;
    ASSERT_TRUE(allDay.loadSendRec(server.account, read));
    // An all-day record goes to midnight of its day instead of an hour back: the start is at(0),
    // not at(-1), and the 90 minutes are kept.
    EXPECT_EQ(int64_t(read.SendTime()), at(0));
    EXPECT_EQ(int64_t(read.StopTime()), at(1, 30));

    const CCalendarEntry timed = store(appointment(at(9), at(10), 0));
    ASSERT_TRUE(timed.loadSendRec(server.account, read));
    EXPECT_EQ(int64_t(read.SendTime()), at(8));
    EXPECT_EQ(int64_t(read.StopTime()), at(9));
    EXPECT_EQ(int64_t(timed.getSendRec().SendTime()), at(9));  // the entry's own copy stays

    // The new times are local ones: 11:00 to 12:30 in UTC must arrive as 12:00 to 13:30 in the
    // server's CET.
    read.setSendTime(uint32_t(at(11)));
    read.setStopTime(uint32_t(at(12, 30)));
    ASSERT_TRUE(timed.putSendRec(server.account, read));
    EXPECT_EQ(int64_t(stored(timed).SendTime()), at(12));
    EXPECT_EQ(int64_t(stored(timed).StopTime()), at(13, 30));

    ASSERT_TRUE(timed.setSysStatus(server.account, 0xFFFFFFFF, 0x0800));
    EXPECT_EQ(stored(timed).Status() & 0x0800, 0x0800);

    // Two records were stored here, so number 999 does not exist and loading must report failure.
    CCalendarEntry missing(appointment(at(9), at(10), 999), 0);
    missing.setArchivePath(path);
    EXPECT_FALSE(missing.loadSendRec(server.account, read));
}

}  // namespace
