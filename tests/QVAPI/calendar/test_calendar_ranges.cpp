/*
 * Checks the arithmetic on excluded days and on colliding appointments, first on plain lists and
 * records, then against folders on the development server. Exclusions are a flat list of server
 * times read in pairs, start included and end not; inserting, merging, storing and lookup all rely
 * on that order. An appointment to be checked becomes a collision window, which is then held
 * against one record or against the records of several calendars. The expected values are
 * wall-clock seconds, so no zone conversion may take part.
 */
#include "AccountFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/calendar/Recurrence.h"
#include "Platform/WireBytes.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kDay = 86400;
// 2024-03-05 00:00 on the server's wall clock (CET, one hour ahead of UTC in March).
constexpr uint32_t kMarch5 = 1709596800;

// Builds an appointment record from server times. The recurrence rule goes in through
// setReminderBits, with the recurring bit at 28 and the kind above it; the default 0 gives a
// single appointment.
TSendRec timed(uint32_t start, uint32_t stop, uint32_t rule = 0, bool allDay = false)
{
    TSendRec r;
    r.setFlags(0x10000000u | (allDay ? 0x400u : 0u));
    r.setSendTime(start);
    r.setStopTime(stop);
    r.setReminderBits(rule);
    return r;
}

TEST(CalendarRanges, InsertAndMergeTable)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> before;
        uint32_t lo, hi;
        std::vector<uint32_t> after;
    };
    // Covers the places a new pair can take relative to those present. In the row that touches
    // both neighbours, 200-300 meets 100-200 at its start and 300-400 at its end, so the inner
    // four numbers vanish and 100-400 is left.
    const Case cases[] = {
        {"into an empty list", {}, 100, 200, {100, 200}},
        {"in front of a later pair", {300, 400}, 100, 200, {100, 200, 300, 400}},
        {"behind the only pair", {100, 200}, 300, 400, {100, 200, 300, 400}},
        {"extends the pair it starts at", {100, 200}, 200, 300, {100, 300}},
        {"between two pairs stays in order", {100, 200, 500, 600}, 300, 400, {100, 200, 300, 400, 500, 600}},
        {"touching both neighbours joins all three", {100, 200, 300, 400}, 200, 300, {100, 400}},
        {"ending where the next starts joins them", {300, 400}, 100, 300, {100, 400}},
        {"behind several pairs", {100, 200, 300, 400}, 500, 600, {100, 200, 300, 400, 500, 600}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> list = c.before;
        // Inserting and merging are checked as one step, since a freshly inserted pair may still
        // touch its neighbour until the merge has run.
        SetExclusion(list, c.lo, c.hi);
        MergeExclusions(list);
        EXPECT_EQ(list, c.after) << c.name;
    }
}

TEST(CalendarRanges, MergeDropsAHalfPair)
{
    // 100-200 and 200-300 share an end and become 100-300. The 999 has no partner and is dropped,
    // as it would otherwise shift the pairing of what is added later.
    std::vector<uint32_t> list{100, 200, 200, 300, 999};
    MergeExclusions(list);
    EXPECT_EQ(list, (std::vector<uint32_t>{100, 300}));
}

TEST(CalendarRanges, DeletedOccurrenceBecomesAServerTimePair)
{
    // A one-day appointment on 2024-03-05, deleted with to = 0: the whole day, in server time as
    // given, not moved to UTC.
    std::vector<uint32_t> list;
    // The hours of the appointment do not matter: 09:00 to 10:00 still excludes from midnight to
    // midnight, 86,400 seconds.
    AddExclusion(list, timed(kMarch5 + 9 * 3600, kMarch5 + 10 * 3600), kMarch5, 0);
    EXPECT_EQ(list, (std::vector<uint32_t>{kMarch5, kMarch5 + kDay}));

    // 23:00 to 01:00 touches two days: the exclusion covers 172,800 seconds.
    list.clear();
    // The end given is the same day as the start, so the second day comes from the record's own
    // length and not from the arguments.
    AddExclusion(list, timed(kMarch5 + 23 * 3600, kMarch5 + kDay + 3600), kMarch5, kMarch5);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1] - list[0], 2 * kDay);

    // All-day records span one day, however long they run.
    EXPECT_EQ(ExclusionSpan(timed(kMarch5, kMarch5 + 3 * kDay, 0, true)), kDay);

    // A second deletion on the next day extends the pair instead of adding one.
    list = {kMarch5, kMarch5 + kDay};
    // The record still lies on 5 March. The date argument says where the exclusion goes; the
    // record contributes how many days it covers.
    AddExclusion(list, timed(kMarch5 + 9 * 3600, kMarch5 + 10 * 3600), kMarch5 + kDay, 0);
    EXPECT_EQ(list, (std::vector<uint32_t>{kMarch5, kMarch5 + 2 * kDay}));
}

TEST(CalendarRanges, ExclusionsAreStoredWithTheItem)
{
    InboxSession s;
    TSendRec record = timed(kMarch5 + 9 * 3600, kMarch5 + 10 * 3600, 0x50000201u);
    // The exclusions live in the property file named in the record's text, so the record needs
    // this name before something can be written or read.
    _addstrbyid(record.Text(), TSendRec::kTextSize, s.path(QStringLiteral("APPT.0tx")).toLatin1().constData(), -1,
                SR_TAG_FILE_NAME);
    // Starts with old content on purpose: FillExclusions replaces the list and does not append to
    // it.
    std::vector<uint32_t> list{1, 2};
    FillExclusions(s.account, record, list);
    EXPECT_TRUE(list.empty());  // the record has none

    ASSERT_TRUE(WriteExclusions(s.account, record, kMarch5, 0));
    // The test marks its record in memory between the writes. The second write must then add to
    // the first: 5 and 7 March are stored as two pairs, with 6 March free between them.
    record.setFlagsEx(record.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
    ASSERT_TRUE(WriteExclusions(s.account, record, kMarch5 + 2 * kDay, 0));
    FillExclusions(s.account, record, list);
    EXPECT_EQ(list, (std::vector<uint32_t>{kMarch5, kMarch5 + kDay, kMarch5 + 2 * kDay,
                                           kMarch5 + 3 * kDay}));
    // The day between joins both pairs into one.
    ASSERT_TRUE(WriteExclusions(s.account, record, kMarch5 + kDay, 0));
    FillExclusions(s.account, record, list);
    EXPECT_EQ(list, (std::vector<uint32_t>{kMarch5, kMarch5 + 3 * kDay}));

    // A stored list with half a pair at its end is read as whole pairs.
    DevPropertyMap damaged;
    // Three numbers, 100, 200 and 300, make twelve bytes, one and a half pairs. Reading gives back
    // 100 and 200 and leaves out the 300.
    uint8_t three[12];
    for (int i = 0; i < 3; ++i)
        wire::put32(three, size_t(i) * 4, uint32_t(100 * (i + 1)));
    damaged[PROP_EXCLUSION_DATES] = {PROPTYPE_BINARY, QByteArray(reinterpret_cast<const char*>(three), 12)};
    ASSERT_TRUE(DevPropertyFile::save(s.onServer(QStringLiteral("APPT.0tx")), damaged));
    FillExclusions(s.account, record, list);
    EXPECT_EQ(list, (std::vector<uint32_t>{100, 200}));

    // Without a file name nothing can be stored.
    EXPECT_FALSE(WriteExclusions(s.account, timed(kMarch5, kMarch5 + 3600), kMarch5, 0));
}

TEST(CalendarRanges, CollisionsFoundInTheCalendarsOnTheServer)
{
    InboxSession s;
    const QString calendar = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("cal");
    const QString other = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("team");
    ASSERT_TRUE(s.store().makeFolder(calendar));
    ASSERT_TRUE(s.store().makeFolder(other));
    const uint32_t h = 3600;
    // Stores a bare record without properties, going past the item classes. A positive result is
    // the sign that it was written.
    auto put = [&](const QString& folder, const TSendRec& r) {
        EXPECT_GT(s.store().writeRecord(s.store().localPath(folder).value(), 34, -1,
                                        QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize)),
                  0);
    };
    // Appointments on other days, which the time range of the query leaves out.
    for (uint32_t day = 10; day < 60; ++day)
        put(calendar, timed(kMarch5 + day * kDay + 10 * h, kMarch5 + day * kDay + 11 * h));
    put(calendar, timed(kMarch5 + 8 * h, kMarch5 + 9 * h));
    put(other, timed(kMarch5 + 14 * h, kMarch5 + 15 * h));
    // Weekly on Mondays, begun two weeks before.
    put(other, timed(kMarch5 - 15 * kDay + 16 * h, kMarch5 - 15 * kDay + 17 * h, 0x50000201u));

    const std::vector<QString> both{calendar, other};
    struct Case {
        const char* name;
        uint32_t start, stop;
        bool collides;
    };
    // The series is compared by its time of day, not by its weekday: 16:30 on Tuesday 5 March
    // collides with the Monday series from 16:00 to 17:00. The case without length passes a stop
    // of 0 and relies on the window being given a minimum length.
    const Case cases[] = {
        {"free morning", kMarch5 + 9 * h, kMarch5 + 10 * h, false},
        {"overlapping 08:00-09:00", kMarch5 + 8 * h + 1800, kMarch5 + 10 * h, true},
        {"in the second calendar", kMarch5 + 14 * h + 60, kMarch5 + 14 * h + 120, true},
        {"no length, inside", kMarch5 + 14 * h + 600, 0, true},
        {"a weekly series on its own day", kMarch5 - kDay + 16 * h + 1800, kMarch5 - kDay + 17 * h, true},
        {"a weekly series on another day", kMarch5 + 16 * h + 1800, kMarch5 + 17 * h, true},
        {"late evening", kMarch5 + 20 * h, kMarch5 + 21 * h, false},
        {"a day far off", kMarch5 + 59 * kDay + 10 * h, kMarch5 + 59 * kDay + 12 * h, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalendarsHoldCollision(s.account, both, MakeCollisionWindow(c.start, c.stop), 0x301FB), c.collides)
            << c.name;
    // The same time collided above when both calendars were searched. With the first one alone it
    // is free, so the hit came from the second folder. Record 999 does not exist there, and the
    // question about its attendees is answered with false.
    EXPECT_FALSE(CalendarsHoldCollision(s.account, {calendar}, MakeCollisionWindow(kMarch5 + 14 * h + 60, 0), 0x301FB));
    EXPECT_FALSE(CheckAllAttendeesDeclined(s.account, calendar, 999));
}

TEST(CalendarRanges, ExclusionsHoldWholePairsOnly)
{
    // The start of a pair belongs to it and the end does not: 100 and 300 are held, 200 and 400
    // are not, and neither is 250 in the gap.
    const std::vector<uint32_t> list{100, 200, 300, 400};
    for (uint32_t t : {100u, 150u, 399u, 300u})
        EXPECT_TRUE(ExclusionsHold(list, t)) << t;
    for (uint32_t t : {99u, 200u, 250u, 400u})
        EXPECT_FALSE(ExclusionsHold(list, t)) << t;
    // The single 300 at the end opens no exclusion, so 350 is free, while the complete pair before
    // it still counts.
    EXPECT_FALSE(ExclusionsHold({100, 200, 300}, 350));
    EXPECT_TRUE(ExclusionsHold({100, 200, 300}, 150));
    EXPECT_FALSE(ExclusionsHold({}, 0));
}

TEST(CalendarRanges, CollisionWindow)
{
    const uint32_t s = kMarch5 + 10 * 3600;
    struct Case {
        uint32_t stop, expected;
    };
    // A stop that is 0, equal to the start or before it is replaced by start + 59. A stop one
    // second after the start is valid and stays, so a window may be shorter than 59 seconds.
    for (const Case& c : {Case{0, s + 59}, Case{s, s + 59}, Case{s - 5, s + 59}, Case{s + 1, s + 1},
                          Case{s + 3600, s + 3600}}) {
        const CollisionWindow w = MakeCollisionWindow(s, c.stop);
        EXPECT_EQ(w.start, s);
        EXPECT_EQ(w.stop, c.expected) << c.stop;
    }
    // The 59-second window of an appointment without length still meets one running at its start,
    // and not one that ended right then.
    const CollisionWindow w = MakeCollisionWindow(s, s);
    EXPECT_TRUE(RecordCollides(timed(s - 3600, s + 60), w));
    EXPECT_FALSE(RecordCollides(timed(s - 3600, s), w));
}

TEST(CalendarRanges, CollisionTable)
{
    const uint32_t weekly = 0x50000000u;  // weekly kind (2) and the recurring bit
    const uint32_t series = kMarch5 - 14 * kDay;           // a Tuesday, two weeks earlier
    const uint32_t h = 3600;
    // Friday 8 March, 10:30 to 12:00. The series begins on a Tuesday, so the weekly rows are
    // decided by time of day alone.
    const CollisionWindow newOne = MakeCollisionWindow(kMarch5 + 3 * kDay + 10 * h + 1800, kMarch5 + 3 * kDay + 12 * h);
    struct Case {
        const char* name;
        TSendRec record;
        bool collides;
    };
    // Weekly records need both the recurring bit and a kind. With the bit alone the record is
    // judged by its real date two weeks earlier and does not meet the window. Touching ends do not
    // collide: 12-13 starts just when the window stops.
    const Case cases[] = {
        {"weekly 10-11 meets 10:30-12 on another weekday", timed(series + 10 * h, series + 11 * h, weekly), true},
        {"weekly 12-13 does not", timed(series + 12 * h, series + 13 * h, weekly), false},
        {"weekly 09-12 surrounds it", timed(series + 9 * h, series + 12 * h + 60, weekly), true},
        {"weekly running over midnight never", timed(series + 23 * h, series + kDay + 11 * h, weekly), false},
        {"recurring bit without a kind is a plain record", timed(series + 10 * h, series + 11 * h, 0x10000000u), false},
        {"all-day never", timed(kMarch5 + 3 * kDay, kMarch5 + 4 * kDay, 0, true), false},
        {"plain record inside", timed(newOne.start + 60, newOne.start + 120), true},
        {"plain record before", timed(newOne.start - 2 * h, newOne.start), false},
        {"plain record after", timed(newOne.stop, newOne.stop + h), false},
        {"plain record ending with it", timed(newOne.start - h, newOne.stop), true},
        {"weekly ending with it", timed(series + 9 * h, series + 12 * h, weekly), true},
        {"plain record without length inside", timed(newOne.start + 60, newOne.start + 60), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordCollides(c.record, newOne), c.collides) << c.name;
}

TEST(CalendarRanges, MonthDays)
{
    struct Case {
        int year, month, days;
    };
    // Years divisible by 100 are leap years just when 400 divides them too, hence 28 days for 1900
    // and 2100 but 29 for 2000. The months 0 and 13 give 0 instead of an error.
    for (const Case& c : {Case{1900, 2, 28}, Case{2000, 2, 29}, Case{2024, 2, 29}, Case{2023, 2, 28}, Case{2100, 2, 28},
                          Case{2010, 1, 31}, Case{2010, 4, 30}, Case{2010, 12, 31}, Case{2010, 0, 0}, Case{2010, 13, 0}})
        EXPECT_EQ(GetMonthDays(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(CalendarRanges, DateInRangeTable)
{
    struct Case {
        uint32_t start, stop;
        bool meets;
    };
    // Against [100, 200).
    for (const Case& c : {Case{100, 150, true}, Case{50, 150, true}, Case{50, 250, true}, Case{150, 250, true},
                          Case{50, 100, false}, Case{200, 300, false}, Case{50, 200, false}, Case{199, 199, true}})
        EXPECT_EQ(DateInRange(c.start, c.stop, 100, 200), c.meets) << c.start << "-" << c.stop;
}

}  // namespace
