/*
 * Turns a button's bounds and measured sizes into rectangles for its icon, title and menu arrow,
 * and steps its glow. The functions keep no state, so painting, sizing and hit testing agree only
 * while callers pass them the same sizes. The title is placed from the icon rectangle, so that one
 * is computed first. GlowFlags holds the glow level between timer ticks.
 */
#include "Client/CustomControls/ButtonGeometry.h"

#include <cmath>

namespace ButtonGeometry {

bool hasImage(int32_t sheet, uint32_t index)
{
    return sheet != 0 && sheet != int32_t(kNoHit) && index != kNoHit;
}

QRectF imageRectForBounds(const QRectF& bounds, bool image, const QSizeF& iconSize)
{
    // The empty rectangle still carries the origin, because the title is placed from its right
    // edge. At x = 0 a 24-wide icon spans 5 to 29 and the title starts at 34; without an icon the
    // title starts at 0 + 0 + 5 = 5.
    if (!image)
        return QRectF(bounds.x(), bounds.y(), 0, 0);
    return QRectF(bounds.x() + kMargin, bounds.y() + std::floor((bounds.height() - iconSize.height()) / 2),
                  iconSize.width(), iconSize.height());
}

QRectF titleRectForBounds(const QRectF& bounds, const QRectF& imageRect, const QSizeF& titleSize)
{
    if (titleSize.isEmpty())
        return QRectF();
    return QRectF(imageRect.x() + imageRect.width() + kMargin,
                  bounds.y() + std::floor((bounds.height() - titleSize.height()) / 2), titleSize.width(),
                  titleSize.height());
}

qreal cellWidth(bool image, qreal iconWidth, qreal titleWidth, bool hasMenu)
{
    // Has to add up the same gaps as the rectangles above, or the title is cut off. Icon 24, title
    // 40 and a menu give 5 + 24 + 5 + 40 + 5 + 10 = 89.
    qreal width = kMargin;
    if (image) {
        width += iconWidth;
        if (titleWidth > 0)
            width += kMargin;
    }
    if (titleWidth > 0)
        width += titleWidth;
    width += kMargin;
    if (hasMenu)
        width += kMenuExtra;
    return width;
}

QRectF popupArrowRectForBounds(const QRectF& bounds, bool hasMenu, const QSizeF& cellSize)
{
    if (!hasMenu)
        return QRectF();
    return QRectF(bounds.x() + bounds.width() - cellSize.width(), bounds.y() + bounds.height() - cellSize.height(),
                  cellSize.width(), cellSize.height());
}

namespace {
// Left and top edges belong to a rectangle, right and bottom do not.
bool inside(const QPointF& p, const QRectF& r)
{
    return r.width() > 0 && r.height() > 0 && p.x() >= r.left() && p.x() < r.left() + r.width() &&
           p.y() >= r.top() && p.y() < r.top() + r.height();
}
}  // namespace

uint32_t hitTestAtPoint(const QPointF& point, const QRectF& bounds, bool hasMenu, const QSizeF& cellSize,
                        HitStyle style)
{
    if (!hasMenu)
        return kNoHit;
    // With bounds of 100 x 32 and a 16 x 16 cell the arrow starts at (84, 16). The toolbar then
    // takes x 84 to 100 at full height, the button bar x 89 to 96 and y 19 to 29. A cell too small
    // for the shrinking leaves no positive area, which inside() rejects.
    const QRectF arrow = popupArrowRectForBounds(bounds, hasMenu, cellSize);
    QRectF area;
    if (style == HitStyle::Toolbar)
        area = QRectF(bounds.x() + bounds.width() - arrow.width(), bounds.y(), arrow.width(), bounds.height());
    else
        area = QRectF(arrow.x() + 5, arrow.y() + 3, arrow.width() - 9, arrow.height() - 6);
    return inside(point, area) ? kArrowHit : kNoHit;
}

DropDownMark dropDownMark(const QRectF& bounds)
{
    const qreal x = bounds.x() + bounds.width() - 16 + 11;
    const qreal y = bounds.y() + bounds.height() - 16;
    return DropDownMark{{{x, y}, {x + 2, y}, {x + 4, y}, {x, y + 2}, {x + 2, y + 2}, {x + 4, y + 2}},
                        {{x, y + 4}, {x + 2.5, y + 7}, {x + 5, y + 4}}};
}

bool GlowFlags::tick()
{
    // Stopping fades at twice the speed and ends only below zero: from 50 the ticks give 30, 10,
    // then -10, which is clamped to 0 and answers false.
    if (stopGlowing) {
        fadeValue = int16_t(fadeValue - 2 * fadeIncrement);
        if (fadeValue < 0) {
            fadeValue = 0;
            direction = 1;
            return false;
        }
    } else if (direction < 1) {
        fadeValue = int16_t(fadeValue - fadeIncrement);
        if (fadeValue < 0) {
            fadeValue = 0;
            direction = 1;
        }
    } else {
        fadeValue = int16_t(fadeValue + fadeIncrement);
        // The clamp and the turn take a tick of their own, so the level stays at 100 for two ticks
        // before it falls.
        if (fadeValue > fadeMaxValue) {
            fadeValue = fadeMaxValue;
            direction = -1;
        }
    }
    return true;
}

void GlowFlags::reset()
{
    fadeValue = 0;
    direction = 1;
    // A tick after a reset ends the animation at once, so whoever starts the glow must clear this
    // flag afterwards.
    stopGlowing = true;
}

}  // namespace ButtonGeometry
