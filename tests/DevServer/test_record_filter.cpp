// The record-number query's filter: its time range and selection bits.
#include "DevServer/DevServer.h"
#include "DevServer/RecordFilter.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kDay = 86400;
constexpr uint32_t kMonday = 1264982400;  // 2010-02-01 00:00
constexpr uint32_t kDefault = 0x301FB;    // the lists' default selection
// This differs from the Tuesday rule below only in the weekday bit: 0x200 for Monday, 0x400 for
// Tuesday.
constexpr uint32_t kWeekly = 0x50000201;  // every week on Mondays, no end
constexpr uint32_t kTuesdays = 0x50000401;  // every week on Tuesdays, no end

// With the default rule of 0 the appointment is a single one; a rule turns start and stop into the
// first occurrence of a series.
TSendRec appointment(uint32_t start, uint32_t stop, uint32_t rule = 0)
{
    TSendRec r;
    r.setKind(SR_KIND_EMAIL);
    r.setFlags(SR_FLAG_CALENDAR);
    r.setSendTime(start);
    r.setStopTime(stop);
    r.setReminderBits(rule);
    return r;
}

QByteArray bytes(const TSendRec& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
}

TEST(RecordFilter, RangeTable)
{
    // The range includes its last second: to is from + 86399, so an appointment at to + 1 already
    // belongs to the next day.
    const uint32_t from = kMonday + 7 * kDay, to = from + kDay - 1;  // Monday 8 February
    // Weekly on Mondays from 25 January, ending after two occurrences: the last is 1 February.
    TSendRec endedSeries = appointment(kMonday - 7 * kDay + 9 * 3600, kMonday - 7 * kDay + 10 * 3600, kWeekly | 0x01000000);
    // This is the number of occurrences for a series whose rule has 0x01000000 set. Here they are
    // 25 January and 1 February, so nothing is left for 8 February.
    endedSeries.setArchiveProtocolPrinter(2);
    struct Case {
        const char* name;
        TSendRec record;
        bool passes;
    };
    // An appointment passes when it overlaps the range, with its stop time exclusive: 23:00 to
    // 01:00 passes, 23:00 to 00:00 does not. A series is judged by its whole span and not by its
    // weekday: the Tuesday series began on 2 February and would next fall on the 9th, yet it
    // passes for Monday the 8th. One that ended before the range or begins after it fails.
    const Case cases[] = {
        {"inside", appointment(from + 9 * 3600, from + 10 * 3600), true},
        {"the day before", appointment(from - 5 * 3600, from - 4 * 3600), false},
        {"the day after", appointment(to + 1, to + 3600), false},
        {"overnight into the day", appointment(from - 3600, from + 3600), true},
        {"ending at the day's start", appointment(from - 3600, from), false},
        {"around the whole day", appointment(from - kDay, to + kDay), true},
        {"weekly series begun a week earlier", appointment(kMonday + 9 * 3600, kMonday + 10 * 3600, kWeekly), true},
        {"weekly series on Tuesdays", appointment(kMonday + kDay + 9 * 3600, kMonday + kDay + 10 * 3600, kTuesdays), true},
        {"weekly series ended before", endedSeries, false},
        {"weekly series begun later", appointment(to + 7 * kDay, to + 7 * kDay + 3600, kWeekly), false},
    };
    const DevRecordFilter filter(from, to, kDefault | 0x20000000);
    EXPECT_FALSE(filter.selectsEverything());
    for (const Case& c : cases)
        EXPECT_EQ(filter.passes(bytes(c.record)), c.passes) << c.name;
    // A zero filter and the full range select everything.
    EXPECT_TRUE(DevRecordFilter(from, to, 0).passes(bytes(cases[1].record)));
    // A filter that selects everything needs both the full range and a selection such as the
    // default; the same default with a one-day range was not enough above.
    EXPECT_TRUE(DevRecordFilter(0, 0xFFFFFFFF, kDefault).selectsEverything());
}

TEST(RecordFilter, SelectionBitsTable)
{
    // Each variant starts from the same fresh appointment and changes one property, so a differing
    // result can only come from that property.
    auto with = [](auto change) {
        TSendRec r = appointment(kMonday, kMonday + 3600);
        change(r);
        return bytes(r);
    };
    const QByteArray plain = with([](TSendRec&) {});
    const QByteArray read = with([](TSendRec& r) { r.setStatus(SR_STATUS_VIEWED); });
    const QByteArray hidden = with([](TSendRec& r) { r.setStatus(0x0800); });
    const QByteArray failed = with([](TSendRec& r) { r.setErrorNo(3); });
    // The bit is added to the options already there, so the attachment mark is the only difference
    // from the plain record.
    const QByteArray attached = with([](TSendRec& r) { r.setOptions(uint16_t(r.Options() | SR_OPT_HAS_ATTACHMENTS)); });
    const QByteArray low = with([](TSendRec& r) { r.setPriority(1); });
    const QByteArray high = with([](TSendRec& r) { r.setPriority(2); });
    struct Case {
        const char* name;
        uint32_t bits;
        // The cases refer to the byte arrays above instead of copying them, so those arrays must
        // outlive the table.
        const QByteArray& record;
        bool passes;
    };
    // The attachment bits admit: 0x10000 lets records with attachments through and 0x20000 those
    // without, so the default less 0x10000, 0x201FB, refuses the attached one. The priority bits
    // work the other way round and leave out what they name: 0x40000 high, 0x80000 normal,
    // 0x100000 low. The default has none of these three and so keeps each priority.
    const Case cases[] = {
        {"default, plain", kDefault, plain, true},
        {"unread only, read record", 0x301DF, read, false},
        {"unread only, unread record", 0x301DF, plain, true},
        {"hidden shown", kDefault, hidden, true},
        {"hidden not shown", kDefault & ~0x8u, hidden, false},
        {"the out-box mask, a sent record", 0x301DD, plain, true},
        {"the out-box mask, a failed record", 0x301DD, failed, true},
        {"without attachment only", kDefault & ~0x10000u, attached, false},
        {"with attachment only", kDefault & ~0x20000u, attached, true},
        {"low priority left out", kDefault | 0x100000, low, false},
        {"high priority left out", kDefault | 0x40000, high, false},
        {"normal priority left out", kDefault | 0x80000, plain, false},
        {"normal left out, high kept", kDefault | 0x80000, high, true},
        {"all entries", 0x8000FFFF, failed, true},
        // The kind bits are set by masks that want every entry (the address book's, the
        // sub-archives'), so they leave nothing out.
        {"the address book's mask", 0x08038FFB, plain, true},
        {"the holidays' mask", 0x200301FF, plain, true},
        {"the calendar day's mask", kDefault | 0x20000000, plain, true},
    };
    // The full time range takes the range test out of play, so the bits alone decide.
    for (const Case& c : cases)
        EXPECT_EQ(DevRecordFilter(0, 0xFFFFFFFF, c.bits).passes(c.record), c.passes) << c.name;
}

constexpr int32_t kAnnaId = 2;

void addAnna(ServerConfig& config)
{
    DevUser u;
    u.id = kAnnaId;
    u.login = QStringLiteral("anna");
    u.password = QStringLiteral("s3cret");
    config.users.append(u);
}

TEST(RecordFilter, QueriesApplyTheRangeWithinTheRoom)
{
    TestServer ts{{}, addAnna};
    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(ts.port());
    ASSERT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    DevStore& store = ts.server().store();
    const QString folder = store.userFolder(kAnnaId) + QStringLiteral("cal");
    ASSERT_TRUE(store.makeFolder(folder));
    const QString local = store.localPath(folder).value();
    // Ten days with one appointment each, 09:00-10:00; record n lies on day n - 1.
    std::vector<QByteArray> records;
    // Day 3 is marked as read, which is record 4; the unread queries below must skip that number
    // without shifting the ones after it.
    for (uint32_t day = 0; day < 10; ++day) {
        TSendRec r = appointment(kMonday + day * kDay + 9 * 3600, kMonday + day * kDay + 10 * 3600);
        if (day == 3)
            r.setStatus(SR_STATUS_VIEWED);
        records.push_back(bytes(r));
    }
    // The result is the number of the first record added, so the ten records are 1 to 10.
    ASSERT_EQ(store.appendRecords(local, 34, records), 1);

    // Fetches a whole list page by page. The same filter object must go into each call, because it
    // carries the position from one page to the next and brings back the total. The room given to
    // the server is also the size of the page buffer, so the two must stay equal.
    auto query = [&](uint32_t from, uint32_t to, uint32_t bits, uint32_t room) {
        TExtGetRecNos filter;
        filter.setWord(12, from);
        filter.setWord(16, to);
        filter.setWord(20, bits);
        std::vector<uint32_t> all, page(room);
        for (;;) {
            const uint16_t n = SLGetRecNosEx(account->getApiHandle().get(), folder, RECNOS_ENTRIES, page.data(), &filter, room);
            if (n == 0)
                break;
            all.insert(all.end(), page.begin(), page.begin() + n);
            // Reaching the total ends the loop without a further request for an empty page.
            if (all.size() >= filter.total())
                break;
        }
        return std::make_pair(all, filter.total());
    };
    const uint32_t from = kMonday + 2 * kDay, to = kMonday + 6 * kDay - 1;  // days 2 to 5
    // Four records match but a page holds three, so the list arrives as 3 and 1; the total must
    // count the matches, not the page.
    auto [inRange, total] = query(from, to, kDefault | 0x20000000, 3);
    EXPECT_EQ(inRange, (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(total, 4u);
    // With or without the ascending bit the numbers come in ascending order: every caller orders
    // its list itself, and continuing after `Pos` needs one order.
    EXPECT_EQ(query(from, to, kDefault | 0x20000000 | 0x40000000, 3).first, inRange);
    // Record 4 lies inside the range but was read, so 3, 5 and 6 remain of the four.
    auto [unread, total2] = query(from, to, 0x301DF | 0x20000000, 40);
    EXPECT_EQ(unread, (std::vector<uint32_t>{3, 5, 6}));
    EXPECT_EQ(total2, 3u);
    // The server keeps a filtered list between pages; an entry read since leaves the next one.
    EXPECT_EQ(SLSetSysStatusEx(account->getApiHandle().get(), 34, folder, 5, 0xFFFFFFFF, SR_STATUS_VIEWED) & SR_STATUS_VIEWED,
              SR_STATUS_VIEWED);
    EXPECT_EQ(query(from, to, 0x301DF | 0x20000000, 40).first, (std::vector<uint32_t>{3, 6}));
    // A filter of zeros applies neither range nor selection. With room for 4 the ten records come
    // in pages of 4, 4 and 2.
    auto [everything, total3] = query(0, 0, 0, 4);
    EXPECT_EQ(everything.size(), 10u);
    EXPECT_EQ(everything.front(), 1u);
    EXPECT_EQ(total3, 10u);
    account->logoff();
}

// A record deleted for good keeps its place in the file, marked deleted: a list of the folder (a
// query that selects, even one that selects every kind of entry) no longer has it, nor does the
// folder's unread count; the query that selects nothing still reads it.
TEST(RecordFilter, ARecordDeletedForGoodLeavesEveryListOfItsFolder)
{
    TestServer ts{{}, addAnna};
    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(ts.port());
    ASSERT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    DevStore& store = ts.server().store();
    const QString folder = store.userFolder(kAnnaId) + QStringLiteral("mails");
    ASSERT_TRUE(store.makeFolder(folder));
    const QString local = store.localPath(folder).value();
    // The four records are identical, so only their numbers tell which one has left a list.
    std::vector<QByteArray> records(4, bytes(appointment(kMonday, kMonday + 3600)));
    ASSERT_EQ(store.appendRecords(local, 34, records), 1);

    // One request with room for 40 is enough for four records; the page is cut to the count
    // returned, so that the unused slots don't enter the comparison.
    auto list = [&](uint32_t bits) {
        TExtGetRecNos filter;
        filter.setWord(20, bits);
        std::vector<uint32_t> page(40);
        const uint16_t n = SLGetRecNosEx(account->getApiHandle().get(), folder, RECNOS_ENTRIES, page.data(), &filter, 40);
        page.resize(n);
        return std::make_pair(page, filter.total());
    };
    // Listing the four first shows that this mask lets them pass, so a number absent later is due
    // to the deletion.
    ASSERT_EQ(list(0x377FF).first, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(store.unreadItems(local), 4);
    // The call returns the status after the change, and both bits of 0xC00 must be set in it.
    EXPECT_EQ(SLSetSysStatusEx(account->getApiHandle().get(), 34, folder, 2, 0xFFFFFFFF, 0xC00) & 0xC00, 0xC00);
    // These three masks contain 0x8, the bit that lets a record with status 0x0800 alone through,
    // as the selection table shows. A record with the full 0xC00 must still drop out, even under
    // the default mask that counts as selecting everything.
    for (const uint32_t bits : {0x377FFu, uint32_t(kDefault), 0x301DFu}) {
        SCOPED_TRACE(bits);
        const auto [numbers, total] = list(bits);
        EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 3, 4}));
        EXPECT_EQ(total, 3u);
    }
    EXPECT_EQ(store.unreadItems(local), 3);
    // Records 3 and 4 keep their numbers because the deleted one still takes up its place.
    EXPECT_EQ(list(0).first, (std::vector<uint32_t>{1, 2, 3, 4}));
    account->logoff();
}

}  // namespace
