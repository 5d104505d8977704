/*
 * Checks the calendar's free helper functions against tables of inputs and expected results: what
 * kind of entry a record is, the subject prefix of an invitation or reply, colour conversion both
 * ways, image numbers and durations as text. Each test walks its table and calls the helper
 * directly, with no account or server. Output arguments start with a value that would be wrong, so
 * a helper that leaves them untouched fails. The fixture sets the resource directory before each
 * test, and the expected texts are the English ones.
 */
#include "Platform/ResourceTable.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kMe = 7, kOther = 8, kThird = 9;

// The resource directory is static state shared by the whole process. It is set for each test and
// emptied afterwards, so that tests run later don't inherit it.
struct CalendarHelpersTest : ::testing::Test
{
    CalendarHelpersTest() { ResourceTable::setResourceDir(qorvelSourceDir() + QStringLiteral("/resources")); }
    ~CalendarHelpersTest() override { ResourceTable::setResourceDir(QString()); }
};

TSRInviteRec invite(unsigned request, unsigned reply, unsigned command)
{
    TSRInviteRec i;
    i.setInvRequest(request);
    i.setInvReply(reply);
    i.setInvCommand(command);
    return i;
}

// The defaults describe a public entry that someone else owns and created, so a case spells out
// just what it is about.
TSendRec record(uint32_t flags, TSRInviteRec inv = {}, bool isPrivate = false, uint32_t owner = kOther,
                uint32_t creator = kOther)
{
    TSendRec r;
    r.setFlags(flags);
    r.setInvite(inv);
    TScheduleReminderOffset reminder;
    reminder.setPrivate(isPrivate);
    r.setScheduleReminderOffset(reminder);
    r.setOwner(owner);
    r.setCreator(creator);
    return r;
}

// Puts every record through all four checks, so a case also shows what the record is not. The
// all-day check looks at its own bit alone; the other three need the calendar bit as well. A
// private entry counts as such just when the user is neither owner nor creator.
TEST_F(CalendarHelpersTest, RecordTests)
{
    struct Case
    {
        const char* what;
        TSendRec rec;
        bool allDay, isPrivate, invitation, notify;
    };
    const uint32_t cal = SR_FLAG_CALENDAR;
    const Case cases[] = {
        {"all-day appointment", record(cal | SR_FLAG_ALL_DAY), true, false, false, false},
        {"all-day bit without calendar", record(SR_FLAG_ALL_DAY), true, false, false, false},
        {"invitation", record(cal, invite(1, 0, 0)), false, false, true, false},
        {"invitation, other command", record(cal, invite(1, 0, 3)), false, false, true, false},
        {"update", record(cal, invite(1, 0, 4)), false, false, false, true},
        {"cancellation", record(cal, invite(1, 0, 5)), false, false, false, true},
        {"accepted reply", record(cal, invite(0, 1, 1)), false, false, false, true},
        {"plain notification", record(cal, invite(0, 1, 0)), false, false, false, true},
        {"no calendar bit: nothing", record(0, invite(1, 0, 4), true), false, false, false, false},
        {"no calendar bit, invitation bits", record(0, invite(1, 0, 0), true), false, false, false, false},
        {"someone else's private entry", record(cal, {}, true, kOther, kThird), false, true, false, false},
        {"someone else's public entry", record(cal, {}, false, kOther, kThird), false, false, false, false},
        {"private, mine as owner", record(cal, {}, true, kMe, kOther), false, false, false, false},
        {"private, mine as creator", record(cal, {}, true, kOther, kMe), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsAllDayEvent(c.rec), c.allDay);
        EXPECT_EQ(IsPrivateCalendar(c.rec, kMe), c.isPrivate);
        // A request is an invitation unless its command is 4 or 5, which make it a notification; a
        // reply is a notification whatever its command. So (1, 0, 3) is an invitation and (1, 0,
        // 4) is not.
        EXPECT_EQ(IsCalendarInvitation(c.rec), c.invitation);
        EXPECT_EQ(IsCalendarNotify(c.rec), c.notify);
    }
}

// The request bit is looked at first, then the reply bit, and the command is read in the light of
// that: 4 means "Updated" in a request, but has no prefix when neither bit is set. A reply with an
// unlisted command such as 7 falls back to "Notification".
TEST_F(CalendarHelpersTest, ScheduleSubjectPrefix)
{
    struct Case
    {
        TSRInviteRec inv;
        const char* expected;
    };
    const Case cases[] = {
        {invite(1, 0, 0), "Invitation: Plan"},      {invite(1, 0, 2), "Invitation: Plan"},
        {invite(1, 0, 4), "Updated: Plan"},         {invite(1, 0, 5), "Cancelled: Plan"},
        {invite(1, 1, 4), "Updated: Plan"},  // a request wins over a reply
        {invite(0, 1, 1), "Accepted: Plan"},        {invite(0, 1, 2), "Declined: Plan"},
        {invite(0, 1, 3), "Tentative: Plan"},       {invite(0, 1, 0), "Notification: Plan"},
        {invite(0, 1, 7), "Notification: Plan"},    {invite(0, 0, 4), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inv.raw);
        QString text = QStringLiteral("old");
        // False is expected exactly where the expected text is empty. The old text must be cleared
        // in that case too, not left standing.
        EXPECT_EQ(SetScheduleSubjectPrefix(c.inv, QStringLiteral("Plan"), text), *c.expected != 0);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
    // The subject is put in as it stands, never read as a format.
    QString text;
    EXPECT_TRUE(SetScheduleSubjectPrefix(invite(1, 0, 0), QStringLiteral("50%@ %1"), text));
    EXPECT_EQ(text, QStringLiteral("Invitation: 50%@ %1"));
}

// Colours hold red in the lowest byte, so 0x0000FF is red. For 0x4080C0 the largest part is 192
// and the smallest 64: lightness is 256/510, and as that is above one half, saturation is 128/(510
// - 256).
TEST_F(CalendarHelpersTest, ToHLS)
{
    struct Case
    {
        uint32_t colour;
        double hue, saturation, lightness;
    };
    const Case cases[] = {
        {0x0000FF, 360, 1, 0.5},  // pure red stays at 360
        {0x00FF00, 120, 1, 0.5},
        {0xFF0000, 240, 1, 0.5},
        {0x808080, 0, 0, 256.0 / 510},
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 0, 0, 1},
        {0xFF00FF, 300, 1, 0.5},   // red and blue: blue's formula comes last
        {0x00FFFF, 60, 1, 0.5},    // red and green: green's formula wins
        {0x4080C0, 30, 128.0 / 254, 256.0 / 510},  // r 0xC0 g 0x80 b 0x40: (6 + 1 - 0.5) x 60 - 360
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // Grey has no hue of its own, so these starting values prove that 0 is really written for
        // it.
        double h = -1, s = -1, l = -1;
        ToHLS(c.colour, h, s, l);
        EXPECT_NEAR(h, c.hue, 1e-4);
        EXPECT_NEAR(s, c.saturation, 1e-4);
        EXPECT_NEAR(l, c.lightness, 1e-4);
    }
}

// Results are cut off, not rounded: 0.5 x 255 = 127.5 gives 127. In the last case m2 is 0.875 and
// its counterpart 2 x 0.75 - 0.875 = 0.625, which give 223 and 159.
TEST_F(CalendarHelpersTest, ToRGB)
{
    struct Case
    {
        double h, s, l;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0.5, 127, 127, 127},
        {200, 0, 1, 255, 255, 255},
        {0, 1, 0.5, 255, 0, 0},
        {120, 1, 0.5, 0, 255, 0},
        {240, 1, 0.5, 0, 0, 255},
        {60, 1, 0.5, 255, 255, 0},
        {0, 0.5, 0.75, 223, 159, 159},  // l > 0.5: m2 = l + s - l*s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        uint8_t r = 1, g = 1, b = 1;
        ToRGB(c.h, c.s, c.l, r, g, b);
        EXPECT_EQ(int(r), int(c.r));
        EXPECT_EQ(int(g), int(c.g));
        EXPECT_EQ(int(b), int(c.b));
    }
    // One correction only, each way.
    EXPECT_EQ(ToRGB1(0, 1, 480), 255);  // 480 → 120
    EXPECT_EQ(ToRGB1(0, 1, -90), 0);    // -90 → 270
    // Halfway up the rising edge (30 of 60 degrees) and, in the next line, halfway down the
    // falling one (240 - 210 = 30), so both give half of 255.
    EXPECT_EQ(ToRGB1(0, 1, 30), 127);
    EXPECT_EQ(ToRGB1(0, 1, 210), 127);
}

// Several images may share one small image, as 107 and 136 do. Numbers without an entry, negative
// ones included, give -1, which callers must handle before using the result as an index.
TEST_F(CalendarHelpersTest, MapImageToSmall)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {72, 338}, {78, 174}, {137, 4}, {156, 42}, {40, 195}, {0, 293}, {107, 303}, {136, 303},
        {81, 405}, {104, 450}, {1000, -1}, {-1, -1}, {158, -1},
    };
    for (const auto& [image, small] : cases)
        EXPECT_EQ(MapImageToSmall(image), small) << image;
}

// Units that are zero are left out, and seconds appear just when the whole time is under a minute:
// 90061 is 86400 + 3600 + 60 + 1, and the last second is dropped. Zero still gives "0 seconds ".
// Each part ends in a space, the last one too.
TEST_F(CalendarHelpersTest, FormatCompleteTimeString)
{
    const std::pair<int64_t, const char*> cases[] = {
        {90061, "1 day 1 hour 1 minute "},
        {45, "45 seconds "},
        {1, "1 second "},
        {0, "0 seconds "},
        {86400, "1 day "},
        {172800, "2 days "},
        {86401, "1 day "},
        {3600, "1 hour "},
        {3601, "1 hour "},
        {7322, "2 hours 2 minutes "},
        {60, "1 minute "},
        {125, "2 minutes "},
    };
    for (const auto& [seconds, expected] : cases) {
        QString text = QStringLiteral("old");
        FormatCompleteTimeString(seconds, text);
        EXPECT_EQ(text, QString::fromLatin1(expected)) << seconds;
    }
}

}  // namespace
