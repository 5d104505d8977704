/*
 * Checks a calendar entry built from a single send record, without a server. The records come from
 * appointment() and their times from at(), which counts hours from midnight of the test day, so
 * at(-1) is the evening before and at(24) the next midnight. The tests vary one property of the
 * record at a time and ask the entry about recurrence, exclusions, day limits, order, kind and
 * text. ToViewTime() is tested on bare records; its result depends on the local zone, so those
 * tests set the zone first.
 */
#include "Calendar/CalendarRecords.h"
#include "Client/Calendar/CalendarEntry.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/foundation/StringCategories.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace calendar_records;

namespace {

constexpr uint32_t kMe = 7, kBernd = 8;

// Two things must come together: the bit 0x10000000 and at least one of the three bits above it.
// 0x10000000 alone has no kind and 0xE0000000 has kinds but not the bit, so both are false;
// 0x5F000000 has the bit and 0x40000000, so it is true.
TEST(CalendarEntry, RecurrenceNeedsAKindAndTheRecurringBit)
{
    struct Case {
        uint32_t rule;
        bool recurring;
    };
    for (const Case& c : {Case{0, false}, Case{0x10000000, false}, Case{0x20000000, false}, Case{0x30000000, true},
                          Case{0x5F000000, true}, Case{0xF0000000, true}, Case{0xE0000000, false}}) {
        CCalendarEntry entry(appointment(at(9), at(10), 1, false, c.rule), 0);
        EXPECT_EQ(entry.isRecurrence(), c.recurring) << std::hex << c.rule;
    }
}

// The list is read as pairs of start and end, the end not included. With 100, 200, 300, 400 the
// times 100 and 399 are excluded, while 99 lies before the first pair and 200 is already past it.
TEST(CalendarEntry, ExclusionsStayOnlyWithARecurringRecord)
{
    CCalendarEntry entry(appointment(at(9), at(10), 1, false, 0x30000000), 0);
    entry.setExclusions({100, 200, 300, 400});
    for (uint32_t t : {100u, 399u})
        EXPECT_TRUE(entry.checkExclusion(t)) << t;
    for (uint32_t t : {99u, 200u})
        EXPECT_FALSE(entry.checkExclusion(t)) << t;
    // A start without an end excludes nothing: 300 is left over here, so 350 is not excluded,
    // while the complete pair before it still counts.
    entry.setExclusions({100, 200, 300});
    EXPECT_TRUE(entry.checkExclusion(150));
    EXPECT_FALSE(entry.checkExclusion(350));

    // Giving the entry a record that does not recur drops the exclusions set before; otherwise 150
    // would still be reported as excluded.
    entry.initEntry(appointment(at(9), at(10), 1), 0);
    EXPECT_FALSE(entry.checkExclusion(150));
}

// An all-day record keeps its length when it moves: 10:30 to 12:00 is 90 minutes, so it becomes
// 00:00 to 01:30. With the local zone equal to the server's, a timed record stays as it is.
TEST(CalendarEntry, ViewTimeMovesAllDayRecordsToTheirMidnight)
{
    LocalZoneScope zone("CET");
    TSendRec allDay = appointment(at(10, 30), at(12), 1, true);
    ToViewTime(allDay);
    EXPECT_EQ(int64_t(allDay.SendTime()), at(0));
    EXPECT_EQ(int64_t(allDay.StopTime()), at(1, 30));

    TSendRec timed = appointment(at(10, 30), at(12), 1);
    ToViewTime(timed);
    EXPECT_EQ(int64_t(timed.SendTime()), at(10, 30));
    EXPECT_EQ(int64_t(timed.StopTime()), at(12));
}

TEST(CalendarEntry, ViewTimeFollowsTheLocalZone)
{
    // Server time is CET (UTC+1 in February); a machine in UTC sees 09:00 server time as 08:00.
    LocalZoneScope zone("UTC");
    TSendRec timed = appointment(at(9), at(10), 1);
    ToViewTime(timed);
    EXPECT_EQ(int64_t(timed.SendTime()), at(8));
    EXPECT_EQ(int64_t(timed.StopTime()), at(9));
}

// An end exactly at midnight still belongs to the day before it, so 09:00 to 24:00 and 23:00 to
// 00:00 do not exceed their day, but 23:00 to 00:30 does.
TEST(CalendarEntry, ExceedsDay)
{
    struct Case {
        int64_t start, stop;
        bool exceeds;
    };
    for (const Case& c : {Case{at(9), at(24), false}, Case{at(23), at(24, 30), true}, Case{at(0), at(0, 1), false},
                          Case{at(-1), at(0), false}, Case{at(0), at(48), true}})
        EXPECT_EQ(CCalendarEntry(appointment(c.start, c.stop, 1), 0).exceedsDay(), c.exceeds)
            << (c.start - kDay) << ".." << (c.stop - kDay);
}

// The start time decides first and the record number only breaks ties: 7 comes before 3 at the
// same start, yet record 1 at 08:00 comes before both.
TEST(CalendarEntry, SameStartOrdersTheHigherRecordFirst)
{
    CCalendarEntry seven(appointment(at(9), at(10), 7), 0), three(appointment(at(9), at(10), 3), 0);
    EXPECT_LT(seven.compare(three), 0);
    EXPECT_GT(three.compare(seven), 0);
    CCalendarEntry earlier(appointment(at(8), at(10), 1), 0);
    EXPECT_LT(earlier.compare(seven), 0);
}

TEST(CalendarEntry, KindTests)
{
    // The three records differ in one step each: the link from the task in its ExtDocType, the
    // calendar link from the link in its flag. A failing isLink() check therefore points to one
    // condition.
    TSendRec task = appointment(at(9), at(10), 1);
    task.setFlags(0);
    task.setKind(SR_KIND_EXTENDED);
    task.set_ExtDocType(0x40);
    TSendRec link = task;
    link.set_ExtDocType(0x00);
    TSendRec calendarLink = link;
    calendarLink.setFlags(SR_FLAG_CALENDAR);
    TSendRec document = appointment(at(9), at(10), 1);
    document.setErrorNo(0x48);

    EXPECT_TRUE(CCalendarEntry(appointment(at(9), at(10), 1), 0).isAppointment());
    EXPECT_FALSE(CCalendarEntry(link, 0).isAppointment());
    EXPECT_TRUE(CCalendarEntry(link, 0).isLink());
    EXPECT_FALSE(CCalendarEntry(task, 0).isLink());
    EXPECT_FALSE(CCalendarEntry(calendarLink, 0).isLink());
    EXPECT_TRUE(CCalendarEntry(document, 0).isDocument());
    EXPECT_TRUE(CCalendarEntry(document, 0).isOK());
    EXPECT_TRUE(CCalendarEntry(appointment(at(9), at(10), 1, true), 0).isAllDayEvent());
    // The second constructor argument decides this: 2 makes the entry a shared one, 0 one of the
    // own calendar.
    EXPECT_TRUE(CCalendarEntry(appointment(at(9), at(10), 1), 2).isSharedEntry());
    EXPECT_FALSE(CCalendarEntry(appointment(at(9), at(10), 1), 0).isSharedEntry());
}

// The subject is replaced only when the user is neither owner nor creator of a private record. The
// replacement is the resource text followed by the name in parentheses that the context's lookup
// returns for the id.
TEST(CalendarEntry, PrivateEntriesOfOthersHideTheirSubject)
{
    const CalendarEntryContext context{kMe, [](uint32_t id) {
                                           return id == kBernd ? QStringLiteral("Bernd Kurz") : QStringLiteral("?");
                                       }};
    auto record = [](uint32_t owner, uint32_t creator) {
        TSendRec r = appointment(at(9), at(10), 1);
        SetSRSubjectUnicode(&r, QStringLiteral("Dentist"));
        TScheduleReminderOffset reminder;
        reminder.setPrivate(1);
        r.setScheduleReminderOffset(reminder);
        r.setOwner(owner);
        r.setCreator(creator);
        return r;
    };
    const QString hidden = StringCustom::newWithResourceKey(QStringLiteral("IDS_CAL_PRIVATE")) + QStringLiteral(" (Bernd Kurz)");
    struct Case {
        const char* name;
        uint32_t owner, creator;
        QString shown;
    };
    const Case cases[] = {
        {"someone else's", kBernd, kBernd, hidden},
        {"owned by the user", kMe, kBernd, QStringLiteral("Dentist")},
        {"created by the user", kBernd, kMe, QStringLiteral("Dentist")},
    };
    for (const Case& c : cases) {
        CCalendarEntry entry(record(c.owner, c.creator), 1);
        EXPECT_EQ(entry.getText(1, context), c.shown) << c.name;
        EXPECT_EQ(entry.getText(1, context), c.shown) << c.name << " (cached)";
        // An index without text gives an empty string, for the hidden record as well as for the
        // readable ones.
        EXPECT_TRUE(entry.getText(15, context).isEmpty());
    }
}

TEST(CalendarEntry, SubjectWalkStaysInsideTheArea)
{
    // None of these records is made private here, so the context can do without a name lookup.
    const CalendarEntryContext context{kMe, {}};
    TSendRec noSubject = appointment(at(9), at(10), 1);
    // The area holds a location but no subject; the location must not be taken for the subject.
    _addstrbyid(noSubject.Text(), TSendRec::kTextSize, "Room 4", -1, SR_TAG_LOCATION);
    EXPECT_TRUE(CCalendarEntry(noSubject, 0).getText(1, context).isEmpty());

    // A tag area filled to its end without any terminator: the walk ends at the area's end, and the
    // entry's own copy of the record keeps its bytes.
    TSendRec full = appointment(at(9), at(10), 1);
    std::memset(full.Text(), SR_TAG_LOCATION, TSendRec::kTextSize);
    full.Text()[1] = SR_TAG_SUBJECT;
    CCalendarEntry entry(full, 0);
    const QString text = entry.getText(1, context);
    EXPECT_EQ(text, QString(int(TSendRec::kTextSize) - 4, QChar('!')));
    EXPECT_EQ(entry.getSendRec().Text()[TSendRec::kTextSize - 1], SR_TAG_LOCATION);

    TSendRec subject = appointment(at(9), at(10), 1);
    SetSRSubjectUnicode(&subject, QStringLiteral("Weekly review"));
    EXPECT_EQ(CCalendarEntry(subject, 0).getText(1, context), QStringLiteral("Weekly review"));
}

}  // namespace
