/*
 * Compares the colour functions of ColorCustom with tables of expected values, mostly one row per
 * function and one column per theme, surface or calendar set. The theme and surface functions take
 * no argument, so a test first sets the number with SetCurrentThemeNumber or SetSurfaceIndex and
 * then calls them. That number outlives a test, which is why the tests that change it put a fixed
 * one back at the end. Expected colours are either packed integers, compared byte by byte, or
 * fractions, compared within a small tolerance. The last test follows the theme further, into the
 * palettes of real table views.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "ProfileHome.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <array>

using namespace ColorCustom;

namespace {

using ColorFn = QColor (*)();

// The packed colour 0x00BBGGRR, read back through the component readers.
void expectPacked(const QColor& color, uint32_t packed)
{
    // Red sits in the lowest byte. For 0xF8F2F1 the readers must give red 0xF1 = 241, green 0xF2 =
    // 242 and blue 0xF8 = 248.
    EXPECT_EQ(redComponent255(color), long(packed & 0xFF));
    EXPECT_EQ(greenComponent255(color), long((packed >> 8) & 0xFF));
    EXPECT_EQ(blueComponent255(color), long((packed >> 16) & 0xFF));
    // The packed form has no place for an alpha, so the colour must be opaque.
    EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);
}

// QColor keeps 16 bits per component, so a fraction such as 0.43 can come back a few
// hundred-thousandths off. The tolerance of 1e-4 allows for that and is still far below one level
// of 255 (about 0.0039), so a colour that is wrong by a single level fails.
void expectRgbF(const QColor& color, float red, float green, float blue, float alpha = 1.0f)
{
    EXPECT_NEAR(color.redF(), red, 1e-4);
    EXPECT_NEAR(color.greenF(), green, 1e-4);
    EXPECT_NEAR(color.blueF(), blue, 1e-4);
    EXPECT_NEAR(color.alphaF(), alpha, 1e-4);
}

TEST(Colours, ThemeColoursFollowTheCurrentTheme)
{
    const struct
    {
        const char* name;
        ColorFn fn;
        // The index is the theme number, so a new theme needs a new column in each row and a wider
        // range below.
        std::array<uint32_t, 9> perTheme;
    } rows[] = {
        {"alternate list", layoutAlternateList, {0xF8F2F1, 0xF4F1F8, 0xEBEFED, 0xEFF8FF, 0xEFFEFF, 0xF7F1F3, 0xF1F5F6, 0xFBFAF4, 0xFAF0F3}},
        {"selection", layoutSelection, {0xEADCD7, 0xE0D9ED, 0xC8D4CC, 0xD2EBFF, 0xD3FDFF, 0xE7D8DD, 0xD0DCE1, 0xF3EFE1, 0xE8C3CF}},
        {"selection inactive", layoutSelectionInactive, {0xF2EAE7, 0xECE8F4, 0xDEE5E0, 0xE4F3FF, 0xE5FEFF, 0xF1E8EB, 0xE3EAED, 0xF8F5ED, 0xF2DAE2}},
        {"selection border", layoutSelectionBorder, {0xD7BDB3, 0xC3B7DC, 0x95AD9F, 0xA9D9FF, 0xACFCFF, 0xD1B5BE, 0xAFC4CC, 0xE8E1C5, 0xA87989}},
        {"selection border inactive", layoutSelectionBorderInactive, {0xE7D7D1, 0xDBD4EA, 0xBFCEC5, 0xCBE8FF, 0xCDFDFF, 0xE3D3D8, 0xCFDCE0, 0xF1EDDC, 0xD4A5B5}},
        {"large selection", layoutSelectionLarge, {0xE6D5CF, 0xD9D1E9, 0xBCCBC2, 0xC9E7FF, 0xCAFDFF, 0xE2D0D6, 0xD0DCE1, 0xF1ECDA, 0xEFD5DD}},
        {"large selection inactive", layoutSelectionLargeInactive, {0xF0E6E2, 0xE8E3F2, 0xD7E0DA, 0xDFF1FF, 0xDFFEFF, 0xEEE3E6, 0xE3EAED, 0xF7F4E9, 0xF6E5EB}},
        {"large selection border", layoutSelectionLargeBorder, {0xB8A29A, 0xA79DBC, 0x829589, 0x92BAD9, 0x94D7D9, 0xB49BA2, 0x9BACB2, 0xC6C0A9, 0xC2A1AD}},
        {"large selection border inactive", layoutSelectionLargeBorderInactive, {0xBBAEA9, 0xB1ABBE, 0x9BA69F, 0xA4BCCF, 0xA6CECF, 0xB9AAAE, 0xAAB4B8, 0xC4C0B2, 0xE1C0CB}},
        {"mouse over", layoutMouseOver, {0xAC7560, 0x8268B7, 0x95AD9F, 0x4BB1FF, 0x51F9FF, 0xA06476, 0x628C9C, 0xCFC086, 0xD9215E}},
        {"pressed", layoutPressed, {0xC1594A, 0x8268B7, 0x225335, 0x4BB1FF, 0x51F9FF, 0xA06476, 0x628C9C, 0xCFC086, 0xD9215E}},
        {"tab mouse over", layoutTabMouseOver, {0xAC7560, 0x8268B7, 0x225335, 0x4BB1FF, 0x51F9FF, 0xA06476, 0x628C9C, 0xCFC086, 0xFF70A0}},
        {"tab pressed", layoutTabPressed, {0xAC7560, 0x8268B7, 0x225335, 0x4BB1FF, 0x51F9FF, 0xA06476, 0x628C9C, 0xCFC086, 0xFF70A0}},
    };
    ProfileHome home;
    // 9 and -1 name no theme and show the first one.
    for (int theme : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}) {
        SetCurrentThemeNumber(theme);
        // Works out the expected column apart from the tested code: theme 8 reads column 8, while
        // 9 and -1 read column 0. Without this step they would index past the array.
        const int shown = (theme >= 0 && theme <= 8) ? theme : 0;
        for (const auto& r : rows) {
            // The expectations sit in a helper, so a failure would name only the helper's line.
            // The trace adds the row and the theme.
            SCOPED_TRACE(testing::Message() << r.name << ", theme " << theme);
            expectPacked(r.fn(), r.perTheme[shown]);
        }
    }
    // The loop ends with -1 set. Theme 0 is put back for the tests that run after this one in the
    // same process.
    SetCurrentThemeNumber(0);
}

// Surface colours are greys: a level 0 to 255 for surfaces 0 to 4, and above surface 4 a fixed grey
// given as a fraction.
constexpr float L(int level)
{
    // For example L(46) is 46 / 255, about 0.18. Nothing is clamped, so the level has to lie
    // within 0 to 255.
    return float(level) / 255.0f;
}

TEST(Colours, SurfaceColoursFollowTheCurrentSurface)
{
    const struct
    {
        const char* name;
        ColorFn fn;
        std::array<int, 5> levels;
        // Kept apart from the levels because it need not equal one of them: "toolbar text back" is
        // 0 on surface 0 but L(100) above surface 4.
        float above;
    } rows[] = {
        {"background", programSurfaceBackground, {46, 77, 140, 217, 179}, L(46)},
        {"top bar gradient 1", programSurfaceTopBarGrad1, {68, 99, 163, 230, 201}, L(68)},
        {"top bar gradient 2", programSurfaceTopBarGrad2, {24, 55, 118, 191, 157}, L(24)},
        {"top bar gradient selected 1", programSurfaceTopBarGradSelected1, {48, 79, 140, 214, 179}, L(48)},
        {"top bar gradient selected 2", programSurfaceTopBarGradSelected2, {68, 96, 160, 227, 198}, L(66)},
        {"toolbar text", programSurfaceToolbarText, {204, 217, 26, 76, 64}, 0.8f},
        {"toolbar text back", programSurfaceToolbarTextBack, {0, 19, 102, 249, 249}, L(100)},
        {"toolbar text hovered", programSurfaceToolbarTextHovered, {255, 242, 0, 51, 38}, 0.95f},
        {"top bar pressed line", programSurfaceTopBarPressedLine, {74, 105, 168, 240, 207}, L(74)},
        {"caption text", programSurfaceCaptionText, {204, 217, 51, 76, 64}, 0.85f},
        {"caption text shadow", programSurfaceCaptionTextShadow, {0, 0, 192, 255, 221}, L(0)},
        {"caption single line", programSurfaceCaptionSingleLine, {34, 54, 117, 166, 145}, L(0)},
        {"top bar line 1", programSurfaceTopBarLine1, {22, 54, 117, 166, 145}, L(74)},
        {"top bar line 2", programSurfaceTopBarLine2, {112, 120, 184, 255, 222}, L(74)},
        {"top bar line 3", programSurfaceTopBarLine3, {89, 120, 184, 255, 222}, L(74)},
        {"frame shadow line 1", programSurfaceFrameShadowLine1, {0, 63, 107, 151, 142}, 0.43f},
        {"frame shadow line 2", programSurfaceFrameShadowLine2, {110, 126, 153, 179, 174}, 0.67f},
        {"frame shadow line 3", programSurfaceFrameShadowLine3, {172, 174, 187, 201, 198}, 0.83f},
        {"frame shadow line 4", programSurfaceFrameShadowLine4, {212, 206, 211, 215, 214}, 0.95f},
    };
    const struct
    {
        const char* name;
        // These functions give a whole number instead of a colour, so they have a table of their
        // own and are compared exactly.
        long (*fn)();
        std::array<long, 6> perSurface;  // surfaces 0 to 4, then above 4
    } opacities[] = {
        {"bright delimiter", programSurfaceDelimBright, {17, 22, 25, 96, 46, 50}},
        {"dark delimiter", programSurfaceDelimDark, {99, 66, 61, 51, 46, 50}},
    };
    ProfileHome home;
    // 5 is the first number past the known surfaces and 65535 the largest a uint16_t can hold.
    // Both must land in the column for "above 4".
    for (uint16_t surface : {0, 1, 2, 3, 4, 5, 65535}) {
        SetSurfaceIndex(surface);
        const int column = surface <= 4 ? surface : 5;
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << r.name << ", surface " << surface);
            // The column is tested before the array is read, since levels has five entries and
            // column 5 would be past its end.
            const float grey = column < 5 ? L(r.levels[size_t(column)]) : r.above;
            expectRgbF(r.fn(), grey, grey, grey);
        }
        for (const auto& o : opacities) {
            SCOPED_TRACE(testing::Message() << o.name << ", surface " << surface);
            EXPECT_EQ(o.fn(), o.perSurface[size_t(column)]);
        }
    }
    // Leaves surface 3 set, not the 65535 of the last round.
    SetSurfaceIndex(3);
}

TEST(Colours, FavouritesBarShadowIsBlackWithTheSurfaceOpacities)
{
    // Eight opacities out of 255 for a surface, in the order of the returned list. Surface 0
    // starts with 99 / 255, about 0.39, and fades to 11 / 255, about 0.04.
    const std::array<std::array<int, 8>, 6> perSurface = {{
        {99, 77, 66, 55, 44, 33, 22, 11},
        {91, 71, 53, 38, 25, 15, 8, 3},
        {74, 59, 43, 31, 20, 12, 5, 3},
        {56, 43, 33, 23, 15, 10, 5, 3},
        {64, 48, 38, 26, 18, 11, 5, 3},
        {99, 77, 66, 55, 44, 33, 22, 11},  // above 4: the row of surface 0
    }};
    ProfileHome home;
    for (uint16_t surface = 0; surface <= 5; ++surface) {
        SCOPED_TRACE(surface);
        SetSurfaceIndex(surface);
        const QList<QColor> shadow = programSurfaceFavShadowColors();
        // An assertion that ends the test, because the loop below reads eight entries and a
        // shorter list would be read past its end.
        ASSERT_EQ(shadow.size(), 8);
        for (int i = 0; i < 8; ++i)
            expectRgbF(shadow[i], 0, 0, 0, float(perSurface[surface][size_t(i)]) / 255.0f);
    }
    SetSurfaceIndex(3);
}

TEST(Colours, CalendarSetsAndLabels)
{
    using SetFn = QColor (*)(long);
    // The order here is the column order of the sets table. Moving a function means moving its
    // column too.
    const SetFn operations[] = {calendarColorNoWork, calendarColorkWork, calendarColorLinHourNoWork, calendarColorLinHalfNoWork,
                                calendarColorLinHourWork, calendarColorLinHalfWork, calendarColorAllDay};
    const std::array<std::array<uint32_t, 7>, 9> sets = {{
        {0xBBF3F9, 0xD4F9F9, 0x97CFE9, 0xB0E3F2, 0xA1DAF5, 0xC6EEF9, 0xC6EEF9},
        {0xD1D1D1, 0xEBEBEB, 0x7E7E7E, 0xC2C2C2, 0xB6B6B6, 0xD1D1D1, 0xB3B3B3},
        {0xC4A390, 0xEBDDD4, 0x9D7966, 0xBA9885, 0xD1B4A6, 0xE0CEC6, 0xB3A7A1},
        {0xA68BC3, 0xDBD0E8, 0x7F6AA1, 0x9A81B9, 0xB0A8CA, 0xCCC2DF, 0xCCC2DF},
        {0x9391E2, 0xCECDF4, 0x6A69B8, 0x8886D7, 0xABA9E3, 0xC2C0EE, 0x9796B3},
        {0x9CD9B8, 0xC1F1DA, 0x6DB991, 0x8FD0AD, 0xA7D6BF, 0xB9E9D2, 0x8FB3A1},
        {0xACB68E, 0xD6DBC6, 0x859359, 0xA1AD80, 0xB2BB96, 0xC8CFB3, 0xAEB3A1},
        {0xD499AD, 0xF1DAE2, 0xA0687B, 0xC78DA0, 0xDDAEBE, 0xEBCCD7, 0xB3A1A7},
        {0x84B9FC, 0xB3D5FF, 0x4C88CF, 0x76ACF0, 0x7BABE6, 0xA8C9F3, 0x7D95B3},
    }};
    // The nine sets match the rows above. The ten labels match the labels array below, which
    // leaves out label 0.
    EXPECT_EQ(getCalendarColorCount(), 9);
    EXPECT_EQ(getCalendarLabelColorCount(), 10);
    // A set outside 0 to 8 uses set 0.
    for (long set : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L, -1L, 1000L}) {
        const size_t shown = (set >= 0 && set <= 8) ? size_t(set) : 0;
        for (size_t op = 0; op < std::size(operations); ++op) {
            SCOPED_TRACE(testing::Message() << "set " << set << ", operation " << op);
            expectPacked(operations[op](set), sets[shown][op]);
        }
        // calendarColor must agree with the first operation, also for sets out of range: set 1000
        // gives 0xBBF3F9, the first entry of set 0.
        expectPacked(calendarColor(set), sets[shown][0]);
    }

    const uint32_t labels[] = {0xB9C3FB, 0xF2C5B7, 0x9DE5C3, 0xF3FEFE, 0xAED4FB, 0xFBF7B9, 0xB4DEE4, 0xFDD2E6, 0xDFE4CB, 0xAEF2FB};
    const struct
    {
        long label;
        // Label 0 is white and labels 1 to 10 take entries 0 to 9, so label 4 reads labels[3]. A
        // label out of range falls back to the first colour and not to white, as 11 and -1 show.
        uint32_t packed;
    } labelRows[] = {{0, 0xFFFFFF}, {1, labels[0]}, {2, labels[1]}, {3, labels[2]}, {4, labels[3]}, {5, labels[4]},
                     {6, labels[5]}, {7, labels[6]}, {8, labels[7]}, {9, labels[8]}, {10, labels[9]},
                     {11, labels[0]}, {-1, labels[0]}};
    for (const auto& r : labelRows) {
        SCOPED_TRACE(r.label);
        expectPacked(calendarColorLableCol(r.label), r.packed);
    }
}

TEST(Colours, FixedColoursOfTheMessageGrid)
{
    const struct
    {
        const char* name;
        ColorFn fn;
        // No alpha is listed. expectRgbF then asks for its default of 1, so these colours must be
        // opaque as well.
        float red, green, blue;
    } rows[] = {
        {"sender", ColorCustom::MGM_Sender, 0, 0, 0},          {"sender cc", MGM_SenderCC, 0, 0, 0.5f},
        {"subject", ColorCustom::MGM_Subject, 0, 0, 0},        {"subject viewed", ColorCustom::MGM_SubjectViewed, 0.35f, 0.35f, 0.35f},
        {"preview", ColorCustom::MGM_Preview, 0.3f, 0.3f, 0.3f}, {"preview viewed", ColorCustom::MGM_PreviewViewed, 0.55f, 0.55f, 0.55f},
        {"date", ColorCustom::MGM_Date, 0.5f, 0.5f, 0.5f},     {"date viewed", ColorCustom::MGM_DateViewed, 0.5f, 0.5f, 0.5f},
        {"silver", getSilverColor, 0.8f, 0.8f, 0.8f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        expectRgbF(r.fn(), r.red, r.green, r.blue);
    }
}

TEST(Colours, PackedValuesAndComponents)
{
    // The top byte is ignored.
    expectRgbF(colorFromRGB(0xFF000000, 1.0f), 0, 0, 0);
    // Red comes from the low byte 0x99 and blue from 0x33. The alpha is the second argument, not
    // the zero in the top byte.
    expectRgbF(colorFromRGB(0x00336699, 0.5f), 0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0.5f);

    // Every byte reads back as itself, not one below it.
    for (uint32_t v = 0; v <= 255; ++v) {
        SCOPED_TRACE(v);
        const QColor c = colorFromRGB(v | (v << 8) | (v << 16));
        // The readers cut off fractions, so a product that lands a hair below v would read as v -
        // 1. The whole range is tried because such a rounding slip may strike at single values.
        EXPECT_EQ(redComponent255(c), long(v));
        // Green goes through colorWithDevice255 with red and blue at 0, so a mix-up of the
        // components shows. In the grey colour it would pass unseen.
        EXPECT_EQ(greenComponent255(colorWithDevice255(0, long(v), 0, 255)), long(v));
        EXPECT_EQ(blueComponent255(c), long(v));
    }
    // Fractions are truncated: 0.85 x 255 = 216.75.
    EXPECT_EQ(redComponent255(QColor::fromRgbF(0.85f, 0.85f, 0.85f)), 216);
    // Another colour model is converted first.
    EXPECT_EQ(redComponent255(QColor::fromHsv(0, 255, 255)), 255);

    // The first pair shows that alpha does not count. The next three differ by a single level in
    // one component, such as 0x12 against 0x13, and that is enough. The last pair is pure red,
    // once as RGB and once as HSV, so the colour model must not matter.
    const struct
    {
        QColor a, b;
        bool same;
    } pairs[] = {
        {colorFromRGB(0x123456, 1.0f), colorFromRGB(0x123456, 0.25f), true},
        {colorFromRGB(0x123456), colorFromRGB(0x133456), false},
        {colorFromRGB(0x123456), colorFromRGB(0x123556), false},
        {colorFromRGB(0x123456), colorFromRGB(0x113456), false},
        {colorFromRGB(0x0000FF), QColor::fromHsv(0, 255, 255), true},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.a.name().toStdString() + " " + p.b.name().toStdString());
        EXPECT_EQ(isSameColor(p.a, p.b), p.same);
    }
}

TEST(Colours, ListsAlternateWhiteWithTheThemeColour)
{
    ProfileHome home;
    QTableView existing;
    existing.setAlternatingRowColors(true);
    // 12 names no theme, so it must show the colour of theme 0.
    for (int theme : {3, 8, 12}) {
        SCOPED_TRACE(theme);
        SetCurrentThemeNumber(theme);
        // The same values as columns 3, 8 and 0 of the "alternate list" row in the theme test.
        // They have to change together.
        const uint32_t alternate = theme == 3 ? 0xEFF8FF : theme == 8 ? 0xFAF0F3 : 0xF8F2F1;
        const QList<QColor> colors = controlAlternatingRowBackgroundColors();
        ASSERT_EQ(colors.size(), 2);
        expectPacked(colors[0], 0xFFFFFF);
        expectPacked(colors[1], alternate);
        // A list made before the change and one made after both draw the theme's colour.
        QTableView made;
        QCoreApplication::processEvents();  // widgets hear of a new application palette by a posted event
        expectPacked(existing.palette().color(QPalette::Active, QPalette::AlternateBase), alternate);
        // The older list is checked in the active colour group and the new one in the inactive
        // group, so the theme has to reach both.
        expectPacked(made.palette().color(QPalette::Inactive, QPalette::AlternateBase), alternate);
    }

    // The start-up read applies the stored theme too.
    WriteProfileInt32("Settings", REG_LAYOUT, 5);
    // The number must be stored before this call, which reads it. Theme 5 has another colour than
    // the one left by the loop, so the check below cannot pass on the old palette.
    LoadLayoutInfo();
    QCoreApplication::processEvents();
    expectPacked(existing.palette().color(QPalette::AlternateBase), 0xF7F1F3);
    SetCurrentThemeNumber(0);
}

}  // namespace
