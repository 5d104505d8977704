#pragma once
// Colours of the toolkit: packed 0x00BBGGRR values, and the colour tables of themes, surfaces, the
// calendar and the message grid. Every operation reads the current theme or surface when it is
// called (Appearance.h), so a change of either shows on the next drawing; no colour is kept.
#include <QColor>
#include <QIcon>
#include <QList>

#include <cstdint>

namespace ColorCustom {

// Red is the low byte, then green, then blue; the top byte is ignored.
QColor colorFromRGB(uint32_t packed, float alpha = 1.0f);
// Components 0 to 255.
QColor colorWithDevice255(long red, long green, long blue, long alpha);
// Red, green and blue equal; alpha is not compared.
bool isSameColor(const QColor& a, const QColor& b);

// Grey 0.8.
QColor getSilverColor();

// A component as 0 to 255, truncated toward zero.
long redComponent255(const QColor& color);
long greenComponent255(const QColor& color);
long blueComponent255(const QColor& color);

// Message grid; the names ending in Viewed are for an item that has been read.
QColor MGM_Sender();
QColor MGM_SenderCC();
// A task past its due day.
QColor overdueTask();
QColor MGM_Subject();
QColor MGM_SubjectViewed();
QColor MGM_Preview();
QColor MGM_PreviewViewed();
QColor MGM_Date();
QColor MGM_DateViewed();

// The current theme's accents.
QColor layoutAlternateList();
QColor layoutSelection();
QColor layoutSelectionInactive();
QColor layoutSelectionBorder();
QColor layoutSelectionBorderInactive();
QColor layoutSelectionLarge();
QColor layoutSelectionLargeInactive();
QColor layoutSelectionLargeBorder();
QColor layoutSelectionLargeBorderInactive();
QColor layoutMouseOver();
QColor layoutPressed();
QColor layoutTabMouseOver();
QColor layoutTabPressed();

// Calendar colour sets; a set outside 0 to 8 gives set 0. calendarColor is calendarColorNoWork.
QColor calendarColor(long set);
QColor calendarColorNoWork(long set);
QColor calendarColorkWork(long set);
QColor calendarColorLinHourNoWork(long set);
QColor calendarColorLinHalfNoWork(long set);
QColor calendarColorLinHourWork(long set);
QColor calendarColorLinHalfWork(long set);
QColor calendarColorAllDay(long set);
// 0 is white, 1 to 10 the appointment labels, anything else label 1.
QColor calendarColorLableCol(long label);
// The 14-pixel swatch of a calendar label in menus and pop-ups; label 0 (none) is white.
QIcon calendarLabelSwatch(long label);
long getCalendarColorCount();
long getCalendarLabelColorCount();

// The current program surface. Above surface 4 each gives a fixed colour.
QColor programSurfaceBackground();
QColor programSurfaceTopBarGrad1();
QColor programSurfaceTopBarGrad2();
QColor programSurfaceTopBarGradSelected1();
QColor programSurfaceTopBarGradSelected2();
QColor programSurfaceToolbarText();
QColor programSurfaceToolbarTextBack();
QColor programSurfaceToolbarTextHovered();
QColor programSurfaceTopBarPressedLine();
QColor programSurfaceCaptionText();
QColor programSurfaceCaptionTextShadow();
QColor programSurfaceCaptionSingleLine();
QColor programSurfaceTopBarLine1();
QColor programSurfaceTopBarLine2();
QColor programSurfaceTopBarLine3();
QColor programSurfaceFrameShadowLine1();
QColor programSurfaceFrameShadowLine2();
QColor programSurfaceFrameShadowLine3();
QColor programSurfaceFrameShadowLine4();
// Opacities 0 to 255 of the delimiter lines, drawn in white (bright) and black (dark).
long programSurfaceDelimBright();
long programSurfaceDelimDark();
// The 8 black lines of the shadow under the favourites bar, from the bar outward.
QList<QColor> programSurfaceFavShadowColors();

// White and the current theme's alternating-row colour: the two row colours of every list.
QList<QColor> controlAlternatingRowBackgroundColors();
// Gives the application palette's alternate base the current theme's colour, so that every list
// drawing alternating rows uses it. LoadLayoutInfo and SetCurrentThemeNumber call it; without a
// running application it does nothing.
void applyAlternatingRowColors();

}  // namespace ColorCustom
