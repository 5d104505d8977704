/*
 * Supplies the colours of the program from three sources: constant tables chosen by the surface
 * index, constant tables chosen by a calendar set or label number, and the current layout's own
 * values. Packed numbers become colours in colorFromRGB, with red in the lowest byte. An index
 * outside a table does not fail: surfaces above the last use fixed greys and opacities, and
 * unknown sets and labels use the first entry. Surface and layout are looked up at each call, so a
 * colour fetched earlier does not follow a later switch. Two functions go beyond plain colours,
 * one changing the application's palette and one painting a label icon.
 */
#include "Client/Categories/ColorCustom.h"

#include "Common/Appearance.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPalette>
#include <QRgba64>

namespace ColorCustom {

namespace {

// Every surface colour is a grey.
constexpr uint32_t grey(uint32_t level)
{
    // Puts the same level into all three bytes, so the byte order does not matter: 46 gives
    // 0x2E2E2E.
    return level | (level << 8) | (level << 16);
}

// Sizes every table that is read by surface index. A row left out of one of them would be filled
// with zeros and show as black or fully transparent, without a compile error.
constexpr int kSurfaceCount = 5;

// _Layout: background, top-bar gradient 1 and 2, selected top-bar gradient 1 and 2, toolbar text,
// toolbar text back, hovered toolbar text, top-bar pressed line, caption text.
enum LayoutEntry { kBackground, kGrad1, kGrad2, kGradSelected1, kGradSelected2, kToolbarText, kToolbarTextBack,
                   kToolbarTextHovered, kPressedLine, kCaptionText };
// The columns follow the order of LayoutEntry, which is used directly as the column index. An
// entry added to the enum needs its value at the same position in each row.
constexpr uint32_t _Layout[kSurfaceCount][10] = {
    {grey(46), grey(68), grey(24), grey(48), grey(68), grey(204), grey(0), grey(255), grey(74), grey(204)},
    {grey(77), grey(99), grey(55), grey(79), grey(96), grey(217), grey(19), grey(242), grey(105), grey(217)},
    {grey(140), grey(163), grey(118), grey(140), grey(160), grey(26), grey(102), grey(0), grey(168), grey(51)},
    {grey(217), grey(230), grey(191), grey(214), grey(227), grey(76), grey(249), grey(51), grey(240), grey(76)},
    {grey(179), grey(201), grey(157), grey(179), grey(198), grey(64), grey(249), grey(38), grey(207), grey(64)},
};

// _LayoutExtra: caption text shadow, caption single line.
constexpr uint32_t _LayoutExtra[kSurfaceCount][2] = {
    {grey(0), grey(34)}, {grey(0), grey(54)}, {grey(192), grey(117)}, {grey(255), grey(166)}, {grey(221), grey(145)},
};

// _LayoutTBLines: three top-bar lines and the opacities of the bright and the dark delimiter.
struct TopBarLines
{
    uint32_t line[3];
    // Opacities run from 0 to 255 like the colour levels: 17 is about 7 percent.
    uint8_t delimBright;
    uint8_t delimDark;
};
constexpr TopBarLines _LayoutTBLines[kSurfaceCount] = {
    {{grey(22), grey(112), grey(89)}, 17, 99},
    {{grey(54), grey(120), grey(120)}, 22, 66},
    {{grey(117), grey(184), grey(184)}, 25, 61},
    {{grey(166), grey(255), grey(255)}, 96, 51},
    {{grey(145), grey(222), grey(222)}, 46, 46},
};

// _LayoutFrameShadow: the four lines of the window frame's shadow.
constexpr uint32_t _LayoutFrameShadow[kSurfaceCount][4] = {
    {grey(0), grey(110), grey(172), grey(212)},
    {grey(63), grey(126), grey(174), grey(206)},
    {grey(107), grey(153), grey(187), grey(211)},
    {grey(151), grey(179), grey(201), grey(215)},
    {grey(142), grey(174), grey(198), grey(214)},
};

// _LayoutTopBarShadow: opacities of the favourites bar's shadow lines, from the bar outward.
constexpr uint8_t _LayoutTopBarShadow[kSurfaceCount][8] = {
    {99, 77, 66, 55, 44, 33, 22, 11},
    {91, 71, 53, 38, 25, 15, 8, 3},
    {74, 59, 43, 31, 20, 12, 5, 3},
    {56, 43, 33, 23, 15, 10, 5, 3},
    {64, 48, 38, 26, 18, 11, 5, 3},
};

// Above surface 4 the delimiters share one opacity and the shadow is the darkest surface's.
constexpr uint8_t kDelimAbove = 50;
constexpr int kShadowRowAbove = 0;

constexpr int kCalendarSetCount = 9;
constexpr int kCalendarLabelCount = 10;

// One calendar colour set: no-work time, work time, hour and half-hour lines of each, all-day band.
struct CalendarSet
{
    uint32_t noWork, work, linHourNoWork, linHalfNoWork, linHourWork, linHalfWork, allDay;
};
// Packed with blue highest and red lowest: 0xBBF3F9 is red 249, green 243, blue 187, a light
// yellow. Reading it in the usual web order would swap red and blue.
constexpr CalendarSet calendarColors[kCalendarSetCount] = {
    {0xBBF3F9, 0xD4F9F9, 0x97CFE9, 0xB0E3F2, 0xA1DAF5, 0xC6EEF9, 0xC6EEF9},
    {0xD1D1D1, 0xEBEBEB, 0x7E7E7E, 0xC2C2C2, 0xB6B6B6, 0xD1D1D1, 0xB3B3B3},
    {0xC4A390, 0xEBDDD4, 0x9D7966, 0xBA9885, 0xD1B4A6, 0xE0CEC6, 0xB3A7A1},
    {0xA68BC3, 0xDBD0E8, 0x7F6AA1, 0x9A81B9, 0xB0A8CA, 0xCCC2DF, 0xCCC2DF},
    {0x9391E2, 0xCECDF4, 0x6A69B8, 0x8886D7, 0xABA9E3, 0xC2C0EE, 0x9796B3},
    {0x9CD9B8, 0xC1F1DA, 0x6DB991, 0x8FD0AD, 0xA7D6BF, 0xB9E9D2, 0x8FB3A1},
    {0xACB68E, 0xD6DBC6, 0x859359, 0xA1AD80, 0xB2BB96, 0xC8CFB3, 0xAEB3A1},
    {0xD499AD, 0xF1DAE2, 0xA0687B, 0xC78DA0, 0xDDAEBE, 0xEBCCD7, 0xB3A1A7},
    {0x84B9FC, 0xB3D5FF, 0x4C88CF, 0x76ACF0, 0x7BABE6, 0xA8C9F3, 0x7D95B3},
};

// Appointment labels 1 to 10.
constexpr uint32_t calendarLabelColors[kCalendarLabelCount] = {
    0xB9C3FB, 0xF2C5B7, 0x9DE5C3, 0xF3FEFE, 0xAED4FB, 0xFBF7B9, 0xB4DEE4, 0xFDD2E6, 0xDFE4CB, 0xAEF2FB,
};

// Takes a fraction from 0 to 1, not a level from 0 to 255; level() converts where only the latter
// is known.
QColor deviceGrey(float white)
{
    return QColor::fromRgbF(white, white, white, 1.0f);
}

// A grey level 0 to 255 as a fraction, for the fixed colours given as levels.
constexpr float level(int value)
{
    return float(value) / 255.0f;
}

// Has to hold before any table is indexed by surface. Indexes 0 to 4 have rows; from 5 on the
// callers use their replacement values.
bool knownSurface()
{
    return GetSurfaceIndex() < kSurfaceCount;
}

// The second argument is the grey for surfaces without a row. For the background at surface 5 that
// is level 46, the same as at surface 0.
QColor fromLayout(LayoutEntry entry, float above)
{
    return knownSurface() ? colorFromRGB(_Layout[GetSurfaceIndex()][entry]) : deviceGrey(above);
}

QColor fromExtra(int entry, float above)
{
    return knownSurface() ? colorFromRGB(_LayoutExtra[GetSurfaceIndex()][entry]) : deviceGrey(above);
}

QColor fromTopBarLines(int line, float above)
{
    return knownSurface() ? colorFromRGB(_LayoutTBLines[GetSurfaceIndex()].line[line]) : deviceGrey(above);
}

QColor fromFrameShadow(int line, float above)
{
    return knownSurface() ? colorFromRGB(_LayoutFrameShadow[GetSurfaceIndex()][line]) : deviceGrey(above);
}

// Numbers outside 0 to 8 give set 0, so -1 and 9 both work. The reference points into constant
// data and stays valid.
const CalendarSet& calendarSet(long set)
{
    return calendarColors[(set >= 0 && set < kCalendarSetCount) ? set : 0];
}

// The 16-bit component scaled to 0 to 255 in integers, so that a colour made from a byte reads back
// as that byte and not one below it.
long component255(uint16_t value16)
{
    // A byte is widened by 257, and 65535 is 255 times 257, so the division comes out exact: 200
    // becomes 51400, and 51400 * 255 / 65535 is 200 again. The largest product, 65535 * 255, still
    // fits 32 bits.
    return long(uint32_t(value16) * 255u / 65535u);
}

}  // namespace

// The three colour bytes are masked out, so the top byte of the packed value has no effect.
// Opacity comes only from alpha, as a fraction from 0 to 1.
QColor colorFromRGB(uint32_t packed, float alpha)
{
    return QColor::fromRgbF(float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                            float((packed >> 16) & 0xFF) / 255.0f, alpha);
}

QColor colorWithDevice255(long red, long green, long blue, long alpha)
{
    // Here alpha is a level from 0 to 255 like the others, unlike in colorFromRGB. Nothing is
    // clamped, so the caller has to keep the range.
    return QColor::fromRgbF(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, float(alpha) / 255.0f);
}

// Opacity is left out: a solid red and a half transparent red are the same colour here. Converting
// to RGB first lets colours given in another model be compared, and the channels must then match
// exactly.
bool isSameColor(const QColor& a, const QColor& b)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return x.redF() == y.redF() && x.greenF() == y.greenF() && x.blueF() == y.blueF();
}

QColor getSilverColor()
{
    return deviceGrey(0.8f);
}

long redComponent255(const QColor& color)
{
    // The conversion comes first, because a colour may be held in another model such as HSV.
    return component255(color.toRgb().rgba64().red());
}

long greenComponent255(const QColor& color)
{
    return component255(color.toRgb().rgba64().green());
}

long blueComponent255(const QColor& color)
{
    return component255(color.toRgb().rgba64().blue());
}

QColor MGM_Sender() { return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f); }
QColor MGM_SenderCC() { return QColor::fromRgbF(0.0f, 0.0f, 0.5f, 1.0f); }
QColor overdueTask() { return QColor(200, 0, 0); }
QColor MGM_Subject() { return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f); }
// Viewed entries are drawn lighter: the subject goes from 0 to 0.35 and the preview from 0.3 to
// 0.55. The date has 0.5 in both states.
QColor MGM_SubjectViewed() { return deviceGrey(0.35f); }
QColor MGM_Preview() { return deviceGrey(0.3f); }
QColor MGM_PreviewViewed() { return deviceGrey(0.55f); }
QColor MGM_Date() { return deviceGrey(0.5f); }
QColor MGM_DateViewed() { return deviceGrey(0.5f); }

// The layout colours are read afresh on each call. Whatever stores one, such as a palette, has to
// fetch it again after a layout change.
QColor layoutAlternateList() { return colorFromRGB(CurrentLayoutInfo().alternateList); }
QColor layoutSelection() { return colorFromRGB(CurrentLayoutInfo().selection); }
QColor layoutSelectionInactive() { return colorFromRGB(CurrentLayoutInfo().selectionInactive); }
QColor layoutSelectionBorder() { return colorFromRGB(CurrentLayoutInfo().selectionBorder); }
QColor layoutSelectionBorderInactive() { return colorFromRGB(CurrentLayoutInfo().selectionBorderInactive); }
QColor layoutSelectionLarge() { return colorFromRGB(CurrentLayoutInfo().selectionLarge); }
QColor layoutSelectionLargeInactive() { return colorFromRGB(CurrentLayoutInfo().selectionLargeInactive); }
QColor layoutSelectionLargeBorder() { return colorFromRGB(CurrentLayoutInfo().selectionLargeBorder); }
QColor layoutSelectionLargeBorderInactive() { return colorFromRGB(CurrentLayoutInfo().selectionLargeBorderInactive); }
QColor layoutMouseOver() { return colorFromRGB(CurrentLayoutInfo().mouseOver); }
QColor layoutPressed() { return colorFromRGB(CurrentLayoutInfo().pressed); }
QColor layoutTabMouseOver() { return colorFromRGB(CurrentLayoutInfo().tabMouseOver); }
QColor layoutTabPressed() { return colorFromRGB(CurrentLayoutInfo().tabPressed); }

// The general colour of a set is its no-work colour, so changing that table column changes both.
QColor calendarColor(long set) { return calendarColorNoWork(set); }
QColor calendarColorNoWork(long set) { return colorFromRGB(calendarSet(set).noWork); }
QColor calendarColorkWork(long set) { return colorFromRGB(calendarSet(set).work); }
QColor calendarColorLinHourNoWork(long set) { return colorFromRGB(calendarSet(set).linHourNoWork); }
QColor calendarColorLinHalfNoWork(long set) { return colorFromRGB(calendarSet(set).linHalfNoWork); }
QColor calendarColorLinHourWork(long set) { return colorFromRGB(calendarSet(set).linHourWork); }
QColor calendarColorLinHalfWork(long set) { return colorFromRGB(calendarSet(set).linHalfWork); }
QColor calendarColorAllDay(long set) { return colorFromRGB(calendarSet(set).allDay); }

QColor calendarColorLableCol(long label)
{
    // Label 0 is white and has no table entry. The others are shifted by one: label 3 reads index
    // 2, 0x9DE5C3, which is red 195, green 229, blue 157. Numbers below 0 or above 10 give the
    // colour of label 1.
    if (label == 0)
        return deviceGrey(1.0f);
    return colorFromRGB(calendarLabelColors[(label >= 1 && label <= kCalendarLabelCount) ? label - 1 : 0]);
}

// Sets are numbered from 0 to count - 1, but labels from 1 to count, with the white label 0 not
// counted.
long getCalendarColorCount() { return kCalendarSetCount; }
long getCalendarLabelColorCount() { return kCalendarLabelCount; }

// The second argument applies only above surface 4. Those greys are values of their own and not a
// copy of one row: the toolbar text back is level 100 there, but 0 on surface 0.
QColor programSurfaceBackground() { return fromLayout(kBackground, level(46)); }
QColor programSurfaceTopBarGrad1() { return fromLayout(kGrad1, level(68)); }
QColor programSurfaceTopBarGrad2() { return fromLayout(kGrad2, level(24)); }
QColor programSurfaceTopBarGradSelected1() { return fromLayout(kGradSelected1, level(48)); }
QColor programSurfaceTopBarGradSelected2() { return fromLayout(kGradSelected2, level(66)); }
QColor programSurfaceToolbarText() { return fromLayout(kToolbarText, 0.8f); }
QColor programSurfaceToolbarTextBack() { return fromLayout(kToolbarTextBack, level(100)); }
QColor programSurfaceToolbarTextHovered() { return fromLayout(kToolbarTextHovered, 0.95f); }
QColor programSurfaceTopBarPressedLine() { return fromLayout(kPressedLine, level(74)); }
QColor programSurfaceCaptionText() { return fromLayout(kCaptionText, 0.85f); }
QColor programSurfaceCaptionTextShadow() { return fromExtra(0, level(0)); }
QColor programSurfaceCaptionSingleLine() { return fromExtra(1, level(0)); }
// Above surface 4 the three lines share level 74 and cannot be told apart.
QColor programSurfaceTopBarLine1() { return fromTopBarLines(0, level(74)); }
QColor programSurfaceTopBarLine2() { return fromTopBarLines(1, level(74)); }
QColor programSurfaceTopBarLine3() { return fromTopBarLines(2, level(74)); }
// The four lines get lighter from the first to the last, in the table rows and in the replacement
// greys alike.
QColor programSurfaceFrameShadowLine1() { return fromFrameShadow(0, 0.43f); }
QColor programSurfaceFrameShadowLine2() { return fromFrameShadow(1, 0.67f); }
QColor programSurfaceFrameShadowLine3() { return fromFrameShadow(2, 0.83f); }
QColor programSurfaceFrameShadowLine4() { return fromFrameShadow(3, 0.95f); }

// The result is an opacity from 0 to 255 and not a colour; the caller has to scale it when it
// needs a fraction.
long programSurfaceDelimBright()
{
    return knownSurface() ? _LayoutTBLines[GetSurfaceIndex()].delimBright : kDelimAbove;
}

long programSurfaceDelimDark()
{
    return knownSurface() ? _LayoutTBLines[GetSurfaceIndex()].delimDark : kDelimAbove;
}

QList<QColor> programSurfaceFavShadowColors()
{
    // Picks the whole row once, so the loop needs no further check of the surface.
    const uint8_t* row = _LayoutTopBarShadow[knownSurface() ? GetSurfaceIndex() : kShadowRowAbove];
    QList<QColor> colors;
    colors.reserve(8);
    // Each line is black and differs only in opacity. On surface 0 it falls from 99 (about 0.39)
    // to 11 (about 0.04). The bound 8 is the table's column count.
    for (int i = 0; i < 8; ++i)
        colors.append(QColor::fromRgbF(0.0f, 0.0f, 0.0f, float(row[i]) / 255.0f));
    return colors;
}

QList<QColor> controlAlternatingRowBackgroundColors()
{
    // White comes first, then the layout's alternate colour, so the order decides which rows are
    // tinted.
    return {deviceGrey(1.0f), layoutAlternateList()};
}

void applyAlternatingRowColors()
{
    // Widgets follow only the palette set through QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Starts from the current palette and replaces a single role, so the other colours stay as
    // they are. The palette stores the colour's value, so this has to run again after a layout
    // change.
    QPalette palette = QApplication::palette();
    // All covers the active, inactive and disabled groups; otherwise the rows could change colour
    // when the window loses focus.
    palette.setColor(QPalette::All, QPalette::AlternateBase, layoutAlternateList());
    QApplication::setPalette(palette);
}

}  // namespace ColorCustom

// Paints the label's colour as a small bordered square for use as an icon. Label numbers outside
// the table get the first label's colour, as in calendarColorLableCol.
QIcon ColorCustom::calendarLabelSwatch(long label)
{
    QPixmap swatch(14, 14);
    swatch.fill(label == 0 ? QColor(Qt::white) : calendarColorLableCol(label));
    QPainter border(&swatch);
    border.setPen(QColor(128, 128, 128));
    // A one pixel outline reaches one pixel beyond the given size, so 13 covers pixels 0 to 13,
    // the full 14. With 14 the right and bottom edges would fall outside.
    border.drawRect(0, 0, 13, 13);
    // Painting is ended before the pixmap is handed to the icon, so no painter is still active on
    // it.
    border.end();
    return QIcon(swatch);
}
