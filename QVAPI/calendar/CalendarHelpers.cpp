/*
 * Turns calendar send records and plain values into yes/no answers, subjects, colours and texts,
 * keeping no state between calls. Two of the tests sort meeting messages by the request flag,
 * reply flag and command number of the record's invite part, and the subject function reads the
 * same three values to pick a localised format. ToRGB builds a colour by calling ToRGB1 once per
 * channel, and ToHLS goes the other way. Functions with a text argument clear it first, so it
 * never carries over earlier content.
 */
#include "QVAPI/calendar/CalendarHelpers.h"

#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// These two numbers count only together with the request flag. In a reply the command number has
// its own meanings, 1 to 3, handled in SetScheduleSubjectPrefix.
constexpr unsigned kCommandUpdate = 4;
constexpr unsigned kCommandCancel = 5;

bool isCalendar(const TSendRec& record) { return (record.Flags() & SR_FLAG_CALENDAR) != 0; }

void appendPart(QString& text, int64_t number, const char* key)
{
    text += QString::number(number) + QLatin1Char(' ') + StringCustom::newWithResourceKey(QString::fromLatin1(key))
            + QLatin1Char(' ');
}

// Image number → small image number; the first pair of a number wins.
constexpr std::pair<int16_t, int16_t> kSmallImages[] = {
    {40, 195},  {58, 196},  {72, 338},  {73, 234},  {74, 229},  {34, 130},  {76, 16},   {75, 236},  {77, 83},
    {57, 14},   {72, 116},  {78, 174},  {78, 310},  {21, 45},   {46, 138},  {137, 4},   {137, 22},  {138, 27},
    {138, 28},  {52, 9},    {52, 211},  {140, 90},  {140, 336}, {142, 62},  {142, 216}, {142, 217}, {143, 70},
    {144, 296}, {146, 76},  {141, 13},  {147, 18},  {147, 43},  {147, 148}, {147, 260}, {147, 261}, {148, 334},
    {148, 340}, {149, 94},  {150, 318}, {151, 202}, {152, 63},  {153, 10},  {153, 119}, {154, 84},  {155, 358},
    {156, 42},  {156, 418}, {156, 419}, {157, 143}, {0, 293},   {1, 292},   {2, 31},    {7, 302},   {8, 60},
    {10, 8},    {12, 141},  {13, 135},  {14, 138},  {15, 28},   {16, 142},  {18, 303},  {19, 23},   {20, 166},
    {23, 72},   {24, 134},  {25, 27},   {26, 254},  {27, 68},   {29, 29},   {30, 301},  {31, 302},  {32, 303},
    {33, 304},  {35, 74},   {36, 76},   {38, 397},  {41, 4},    {43, 138},  {44, 70},   {45, 141},  {48, 296},
    {49, 403},  {50, 72},   {53, 18},   {54, 87},   {55, 134},  {56, 137},  {59, 104},  {60, 72},   {61, 197},
    {62, 258},  {63, 247},  {64, 248},  {65, 249},  {66, 328},  {67, 87},   {68, 80},   {69, 396},  {70, 321},
    {71, 398},  {86, 427},  {87, 140},  {89, 397},  {91, 240},  {94, 302},  {95, 428},  {103, 370}, {105, 422},
    {106, 303}, {107, 303}, {108, 303}, {109, 303}, {110, 303}, {111, 303}, {112, 303}, {113, 303}, {114, 303},
    {115, 303}, {116, 303}, {117, 303}, {118, 303}, {119, 303}, {120, 303}, {121, 303}, {122, 303}, {123, 303},
    {124, 303}, {125, 303}, {126, 303}, {127, 303}, {128, 303}, {129, 303}, {130, 303}, {131, 303}, {132, 303},
    {133, 303}, {134, 303}, {135, 303}, {136, 303}, {139, 9},   {145, 234}, {4, 429},   {5, 430},   {11, 431},
    {17, 432},  {22, 433},  {28, 434},  {39, 430},  {42, 435},  {47, 436},  {51, 437},  {82, 438},  {83, 438},
    {84, 439},  {85, 439},  {88, 438},  {90, 440},  {92, 441},  {93, 442},  {96, 443},  {97, 444},  {98, 445},
    {99, 446},  {100, 447}, {101, 448}, {102, 449}, {104, 450}, {3, 60},    {6, 137},   {9, 304},   {37, 4},
    {79, 403},  {80, 404},  {81, 405},
};
// Stops the build when a pair is added or lost without adjusting the count.
static_assert(std::size(kSmallImages) == 174);

}  // namespace

bool IsAllDayEvent(const TSendRec& record) { return (record.Flags() & SR_FLAG_ALL_DAY) != 0; }

bool IsPrivateCalendar(const TSendRec& record, uint32_t currentUserId)
{
    // The creator and the owner both see their own entry in full, so the private mark is looked at
    // only for other users.
    if (!isCalendar(record) || record.Creator() == currentUserId || record.Owner() == currentUserId)
        return false;
    return record.ScheduleReminderOffset().Private() != 0;
}

bool IsCalendarInvitation(const TSendRec& record)
{
    const TSRInviteRec invite = record.Invite();
    return isCalendar(record) && invite.InvRequest() && invite.InvCommand() != kCommandUpdate
           && invite.InvCommand() != kCommandCancel;
}

// Any reply counts, whatever its command, but a request counts only as an update or cancellation.
// A calendar record with just the request flag therefore satisfies either this test or
// IsCalendarInvitation, not both.
bool IsCalendarNotify(const TSendRec& record)
{
    const TSRInviteRec invite = record.Invite();
    if (!isCalendar(record))
        return false;
    return invite.InvReply()
           || (invite.InvRequest() && (invite.InvCommand() == kCommandUpdate || invite.InvCommand() == kCommandCancel));
}

// The request flag is tested first, so a record carrying both flags gets a request subject.
// Unlisted commands fall back to the general invitation or answer text. The subject must not be
// the same string object as the output, because clearing the output would empty it before it is
// formatted.
bool SetScheduleSubjectPrefix(TSRInviteRec invite, const QString& subject, QString& text)
{
    text.clear();
    const char* key = nullptr;
    if (invite.InvRequest()) {
        switch (invite.InvCommand()) {
        case kCommandUpdate: key = "IDS_SUBJECT_UPDATE"; break;
        case kCommandCancel: key = "IDS_SUBJECT_CANCELLED"; break;
        default: key = "IDS_SUBJECT_INVITATION"; break;
        }
    } else if (invite.InvReply()) {
        switch (invite.InvCommand()) {
        case 3: key = "IDS_SUBJECT_MOTIFICATION_TENTATIVE"; break;
        case 2: key = "IDS_SUBJECT_MOTIFICATION_DECLINED"; break;
        case 1: key = "IDS_SUBJECT_MOTIFICATION_ACCEPTED"; break;
        default: key = "IDS_SUBJECT_MOTIFICATION"; break;
        }
    }
    if (key)
        text += StringCustom::stringWithFormat(StringCustom::newWithResourceKey(QString::fromLatin1(key)), subject);
    return !text.isEmpty();
}

// One channel of the hue circle: it rises from m1 to m2 over 0-60, stays at m2 up to 180, falls
// back until 240 and is m1 for the rest. The hue is wrapped only once, which covers ToRGB's shift
// of 120 either way for hues from 0 to 360.
uint8_t ToRGB1(double m1, double m2, double hue)
{
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;
    double v;
    if (hue < 60)
        v = m1 + (m2 - m1) * hue / 60;
    else if (hue < 180)
        v = m2;
    else if (hue < 240)
        v = m1 + (m2 - m1) * (240 - hue) / 60;
    else
        v = m1;
    return uint8_t(int(v * 255));
}

void ToRGB(double hue, double saturation, double lightness, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    if (saturation == 0) {
        red = green = blue = uint8_t(int(lightness * 255));
        return;
    }
    // m2 is the strongest and m1 the weakest channel level. Hue 120 with saturation 1 and
    // lightness 0.5 gives m2 = 1 and m1 = 0; red is then read at 240, green at 120 and blue at 0,
    // which yields 0, 255, 0.
    const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double m1 = 2 * lightness - m2;
    red = ToRGB1(m1, m2, hue + 120);
    green = ToRGB1(m1, m2, hue);
    blue = ToRGB1(m1, m2, hue - 120);
}

void ToHLS(uint32_t colour, double& hue, double& saturation, double& lightness)
{
    const float r = float(colour & 0xFF), g = float((colour >> 8) & 0xFF), b = float((colour >> 16) & 0xFF);
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float sum = max + min;
    const float l = sum / 510.0f;
    lightness = l;
    // Greys have no hue, and leaving here also avoids dividing by a zero delta, or by a zero sum
    // for black.
    if (max == min) {
        saturation = 0;
        hue = 0;
        return;
    }
    const float delta = max - min;
    saturation = l <= 0.5f ? delta / sum : delta / (510.0f - sum);
    const float rc = (max - r) / delta, gc = (max - g) / delta, bc = (max - b) / delta;
    float h = 0;
    // Later matches overwrite earlier ones on purpose.
    if (r == max)
        h = (6 + bc - gc) * 60;
    if (g == max)
        h = (2 + rc - bc) * 60;
    if (b == max)
        h = (4 + gc - rc) * 60;
    // Exactly 360 is kept, so pure red reports hue 360 rather than 0; ToRGB gives the same colour
    // for both.
    if (h > 360)
        h -= 360;
    hue = h;
}

// A linear search in table order, so the order of pairs matters: 72 gives 338, although a later
// pair maps it to 116.
int32_t MapImageToSmall(int32_t image)
{
    for (const auto& [from, to] : kSmallImages)
        if (from == image)
            return to;
    return -1;
}

// Days are the whole count, while hours and minutes are remainders, and parts that are zero are
// left out. 90061 gives 1 day, 1 hour and 1 minute, dropping the last second. Seconds appear only
// when nothing else was written, so 0 still yields a text with 0 seconds.
void FormatCompleteTimeString(int64_t t, QString& text)
{
    text.clear();
    if (t >= 86400)
        appendPart(text, t / 86400, t < 172800 ? "IDS_DAY" : "IDS_DAYS");
    const int64_t hours = (t / 3600) % 24;
    if (hours != 0)
        appendPart(text, hours, hours == 1 ? "IDS_HOUR" : "IDS_HOURS");
    const int64_t minutes = (t / 60) % 60;
    if (minutes != 0)
        appendPart(text, minutes, minutes == 1 ? "IDS_MINUTE" : "IDS_MINUTES");
    else if (hours == 0 && t < 86400)
        appendPart(text, t % 60, t % 60 == 1 ? "IDS_SECOND" : "IDS_SECONDS");
}
