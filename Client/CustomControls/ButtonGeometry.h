#pragma once
// Geometry and glow levels of the toolbar and button-bar buttons, free of any widget so that the
// numbers can be checked on their own.
//
// The buttons' frames run top-down, as Qt's do: the drop-down mark's triangle (apex at Y + 7, below
// its base at Y + 4) points down, and the arrow sits in the bottom-right corner. So these numbers need
// no conversion between frames.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

namespace ButtonGeometry {

inline constexpr uint32_t kNoHit = 0x7FFFFFFF;
inline constexpr uint32_t kArrowHit = 0;
inline constexpr qreal kMargin = 5;
inline constexpr qreal kMenuExtra = 10;

// A picture is set when the sheet id is neither 0 nor 0x7FFFFFFF and the index is not 0x7FFFFFFF.
bool hasImage(int32_t sheet, uint32_t index);

// The icon at x + 5, centred vertically (rounded down); without an icon a zero rectangle at (x, y).
QRectF imageRectForBounds(const QRectF& bounds, bool hasImage, const QSizeF& iconSize);
// The title right of the image rectangle, 5 apart, centred vertically; empty for an empty title.
QRectF titleRectForBounds(const QRectF& bounds, const QRectF& imageRect, const QSizeF& titleSize);
// 5, the icon and 5 more when there is also a title, the title, 5, and 10 for a menu.
qreal cellWidth(bool hasImage, qreal iconWidth, qreal titleWidth, bool hasMenu);
// A square of the sheet's cell size in the bottom-right corner; empty without a menu.
QRectF popupArrowRectForBounds(const QRectF& bounds, bool hasMenu, const QSizeF& cellSize);

enum class HitStyle { Toolbar, ButtonBar };
// 0 when the point opens the menu, 0x7FFFFFFF otherwise. The toolbar takes the full-height strip
// under the arrow; the button bar only the arrow itself, shrunk by 5/4 sideways and 3 at top and bottom.
uint32_t hitTestAtPoint(const QPointF& point, const QRectF& bounds, bool hasMenu, const QSizeF& cellSize,
                        HitStyle style);

// The points of the drop-down mark: six dots, then the triangle.
struct DropDownMark
{
    QPointF dots[6];
    QPointF triangle[3];
};
DropDownMark dropDownMark(const QRectF& bounds);

// The glow of a toolbar or button-bar button.
struct GlowFlags
{
    int16_t fadeValue = 0;
    int16_t fadeMaxValue = 100;
    int16_t fadeIncrement = 10;
    bool stopGlowing = false;
    int8_t direction = 1;
    bool mousePressed = false;
    int32_t backgroundStyle = 0;  // 0 light, 1 dark
    bool toolbarPalette = false;

    // One tick of the animation; false when the animation has to stop.
    bool tick();
    // What stopping leaves behind.
    void reset();
};

}  // namespace ButtonGeometry
