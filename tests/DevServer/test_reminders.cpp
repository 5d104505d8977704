// The server's reminders: entries of a user's calendar and task folders whose reminder falls due are
// filed into the user's reminders folder at their moment, by the server's test clock.
#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kAnnaId = 2;
constexpr uint32_t kMonday9 = 1799658000;  // 2027-01-11 09:00 server time, a Monday
constexpr uint32_t kWeek = 7 * 86400;
// The top bit of the reminder word switches the reminder on; the low bits hold the minutes before
// the start. A word of plain 15 therefore files nothing.
constexpr uint32_t kActive = 0x80000000u;
// Works out to 0x50000201: 0x40000000 and 0x10000000, the Monday bit shifted to 0x200, and 1.
constexpr uint32_t kWeeklyOnMonday = (2u << 29) | 0x10000000u | (1u << 1) << 8 | 1u;

void addAnna(ServerConfig& config)
{
    DevUser u;
    u.id = kAnnaId;
    u.login = QStringLiteral("anna");
    u.password = QStringLiteral("s3cret");
    config.users.append(u);
}

// Describes one calendar or task entry for Server::add. The cases fill it by position, so the
// order of the fields matters. For a task, start is its reminder time.
struct Entry
{
    const char* subject;
    uint32_t start;
    uint32_t reminderWord;  // `ScheduleReminderOffset`
    uint32_t rule = 0;
    uint16_t status = 0;
    // Pairs of start and end time, in seconds, that are taken out of a series.
    std::vector<std::pair<uint32_t, uint32_t>> excluded = {};
    bool task = false;
};

struct Server
{
    TestServer ts{{}, addAnna};
    QString cal, todo, reminders;

    // The reminders folder is not created here, only its path is worked out, and filed() copes
    // with it not being there. The checks are EXPECT because ASSERT returns from its function,
    // which a constructor doesn't allow.
    Server()
    {
        const QString user = store().userFolder(kAnnaId);
        EXPECT_TRUE(store().makeFolder(user + QStringLiteral("cal")));
        EXPECT_TRUE(store().makeFolder(user + QStringLiteral("todo")));
        cal = store().localPath(user + QStringLiteral("cal")).value();
        todo = store().localPath(user + QStringLiteral("todo")).value();
        reminders = store().localPath(user + QStringLiteral("$remind$")).value();
    }
    DevStore& store() { return ts.server().store(); }
    DevReminders& clock() { return ts.server().reminders(); }

    // Files an entry in two parts, the record in its folder and the property file beside its item.
    // The record must be added first, since the place of the property file is read from it
    // afterwards.
    void add(const Entry& e)
    {
        TSendRec r;
        _addstrbyid(r.Text(), TSendRec::kTextSize, e.subject, SR_MAX_SUBJECT, SR_TAG_SUBJECT);
        r.setStatus(e.status);
        r.setScheduleReminderOffset({{e.reminderWord}});
        if (e.task) {
            r.set_ExtDocType(SR_EXT_TASK);
            r.setTaskReminderTime(e.start);
        } else {
            r.setFlags(SR_FLAG_CALENDAR);
            r.setSendTime(e.start);
            r.setStopTime(e.start + 1800);
            wire::put32(r.bytes(), 403, e.rule);
        }
        // This flag goes with property 303 below: the record says that there are exclusions, the
        // property file holds them. It has to be set before the record is copied into bytes.
        if (!e.excluded.empty())
            r.setFlagsEx(1u << 15);
        QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
        const QString folder = e.task ? todo : cal;
        ASSERT_GT(DevArchives::addEntry(store(), folder, bytes), 0);
        // Its property file, with the exclusions when it has any, is the entry's item file.
        DevPropertyMap properties;
        properties[1] = {4096, QByteArray(e.subject)};
        if (!e.excluded.empty()) {
            QByteArray list;
            // Each exclusion takes 8 bytes, the start at 0 and the end at 4, and the pairs follow
            // one another without a count.
            for (const auto& [from, to] : e.excluded) {
                QByteArray pair(8, '\0');
                wire::put32(reinterpret_cast<uint8_t*>(pair.data()), 0, from);
                wire::put32(reinterpret_cast<uint8_t*>(pair.data()), 4, to);
                list += pair;
            }
            properties[303] = {4097, list};
        }
        // Tag 3 names the entry's item. Nothing above sets it, so it can only be read from bytes
        // after addEntry has taken them.
        const QString stem = store().localPath(QString::fromLatin1(DevArchives::tagText(bytes, 3))).value_or(QString());
        ASSERT_TRUE(DevPropertyFile::save(DevPropertyFile::forLocalPath(stem), properties));
    }

    // The reminders filed: subject and status time, in order.
    std::vector<std::pair<QString, uint32_t>> filed()
    {
        std::vector<std::pair<QString, uint32_t>> out;
        // Without the folder nothing has been filed, which compares equal to the empty list some
        // cases expect.
        if (!QFileInfo(reminders).isDir())
            return out;
        for (const auto& [n, bytes] : store().records(reminders, DevArchives::kEntryType))
            out.emplace_back(QString::fromLatin1(DevArchives::tagText(bytes, SR_TAG_SUBJECT)),
                             DevArchives::u32(bytes, 22));
        return out;
    }
};

using Filed = std::vector<std::pair<QString, uint32_t>>;

}  // namespace

TEST(DevReminders, EachReminderIsFiledOnceAtItsMoment)
{
    // A reminder falls due at the start less its minutes, so 15 minutes before 09:00 is 08:45. It
    // is filed when that moment lies after from and not after to: moving from 08:44 to 08:45 files
    // it, stopping at 08:44:59 or starting at 08:45 does not. The weekly series runs over 11, 18
    // and 25 January, and with the 18th excluded two are left. The task's time is 09:01 with one
    // minute's notice, hence 09:00.
    const struct
    {
        const char* name;
        Entry entry;
        uint32_t from, to;  // the clock is set to `from`, then moved on to `to`
        Filed expected;
    } cases[] = {
        {"15 minutes before a single appointment", {"Single", kMonday9, kActive | 15}, kMonday9 - 16 * 60,
         kMonday9 - 15 * 60, {{"Single", kMonday9 - 15 * 60}}},
        {"a second before the moment", {"Single", kMonday9, kActive | 15}, kMonday9 - 16 * 60, kMonday9 - 15 * 60 - 1, {}},
        {"a moment before the clock was set", {"Single", kMonday9, kActive | 15}, kMonday9 - 15 * 60, kMonday9, {}},
        {"no active reminder", {"Quiet", kMonday9, 15}, kMonday9 - kWeek, kMonday9, {}},
        {"deleted for good", {"Gone", kMonday9, kActive | 15, 0, 0x0C00}, kMonday9 - kWeek, kMonday9, {}},
        {"a weekly series without its excluded second Monday",
         {"Weekly", kMonday9, kActive | 0, kWeeklyOnMonday, 0, {{kMonday9 + kWeek, kMonday9 + kWeek + 86400}}},
         kMonday9 - 60, kMonday9 + 2 * kWeek + 60,
         {{"Weekly", kMonday9}, {"Weekly", kMonday9 + 2 * kWeek}}},
        {"a task at its reminder time", {"Task", kMonday9 + 60, kActive | 1, 0, 0, {}, true}, kMonday9 - 60, kMonday9,
         {{"Task", kMonday9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no reminder of an earlier case is counted.
        Server s;
        // The clock is set before the entry is added, so that from is where the period under test
        // begins.
        s.clock().setTestTime(c.from);
        s.add(c.entry);
        // The clock moves in one step, even over two weeks, so a single round has to find several
        // due moments of a series.
        s.clock().advanceTestTime(c.to - c.from);
        s.clock().deliverDue();
        EXPECT_EQ(s.filed(), c.expected);
        // Later rounds file nothing again.
        EXPECT_EQ(s.clock().deliverDue(), 0);
        EXPECT_EQ(s.filed(), c.expected);
    }
}

TEST(DevReminders, AReminderIsAReceivedUnreadCopyWithItsOwnItemFiles)
{
    Server s;
    s.clock().setTestTime(kMonday9 - 16 * 60);
    s.add({"Review", kMonday9, kActive | 15});
    s.clock().advanceTestTime(60);
    s.clock().deliverDue();
    const auto records = s.store().records(s.reminders, DevArchives::kEntryType);
    ASSERT_EQ(records.size(), 1u);
    TSendRec r;
    // Copies the stored bytes back into a record so that its fields can be read by name.
    std::copy_n(records[0].second.constData(), TSendRec::kSize, r.b.begin());
    EXPECT_EQ(r.Options() & 0x8000, 0x8000);
    EXPECT_TRUE(r.Status() & SR_STATUS_RECEIVED);
    EXPECT_FALSE(r.Status() & SR_STATUS_VIEWED);
    // The copy keeps the appointment's own start; the moment of the reminder, 08:45, is in the
    // status time that filed() reads.
    EXPECT_EQ(r.SendTime(), kMonday9);
    EXPECT_EQ(r.Flags() & SR_FLAG_CALENDAR, SR_FLAG_CALENDAR);

    // Its item files are its own: removing them leaves the appointment's.
    const auto own = DevArchives::itemFiles(s.store(), records[0].second);
    // The appointment is looked up in the calendar folder again because addEntry was called inside
    // the helper, which hands nothing back.
    const auto original = DevArchives::itemFiles(s.store(), s.store().records(s.cal, DevArchives::kEntryType)[0].second);
    ASSERT_FALSE(own.second.isEmpty());
    ASSERT_FALSE(original.second.isEmpty());
    EXPECT_NE(QFileInfo(own.first).absolutePath(), QFileInfo(original.first).absolutePath());
    // The second part of the result holds bare file names, so each is joined to the directory of
    // the first.
    for (const QString& f : own.second)
        EXPECT_TRUE(QFile::remove(QFileInfo(own.first).absolutePath() + QLatin1Char('/') + f));
    EXPECT_FALSE(DevArchives::itemFiles(s.store(), s.store().records(s.cal, DevArchives::kEntryType)[0].second).second.isEmpty());
}
