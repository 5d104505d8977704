/*
 * Draws the pieces of a month grid: text fitted to a frame, rounded rectangles, day cells and
 * arrow buttons. Text is turned into an outline of fixed size, cached by outlineOf and scaled into
 * place by DrawStringAlignedInFrame, so the size of the font passed in does not affect the result.
 * A cell paints its background, then its number, then its dot. Colour reaches the text through the
 * painter's brush, which the caller sets beforehand.
 */
#include "Client/Calendar/MonthControlDrawing.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Outlines are taken at a size where hinting does not matter; they are scaled to their frame.
constexpr qreal kOutlineSize = 100;

QFont outlineFont(const QFont& font)
{
    QFont f(font);
    f.setPixelSize(int(kOutlineSize));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// A corner from the current point through `corner` towards `to`, with radius r.
void arcFromTo(QPainterPath& path, QPointF corner, QPointF to, qreal r)
{
    const QPointF from = path.currentPosition();
    auto unit = [](QPointF v) {
        const qreal len = std::hypot(v.x(), v.y());
        // Coinciding points give a zero vector instead of a division by zero.
        return len > 0 ? v / len : QPointF();
    };
    const QPointF in = unit(corner - from), out = unit(to - corner);
    // With this factor a cubic curve closely follows a quarter circle. From (5, 0) through corner
    // (10, 0) towards (10, 5) with r = 2, the line ends at (8, 0) and the curve at (10, 2), with
    // control points near (9.1, 0) and (10, 0.9).
    constexpr qreal kappa = 0.5522847498;
    const QPointF start = corner - in * r, end = corner + out * r;
    path.lineTo(start);
    path.cubicTo(start + in * r * kappa, end - out * r * kappa, end);
}

// A text's outline at the outline size with the box and line metrics its placing needs.
struct Outline
{
    QPainterPath path;
    QRectF box;
    qreal ascent = 0;
    qreal lineHeight = 0;
};

// Outlining asks the font engine for every glyph's curves, and a month control draws the same few
// dozen texts on every paint: each text is outlined once per font (and thread).
const Outline& outlineOf(const QString& text, const QFont& font)
{
    thread_local QHash<QString, Outline> cache;
    const QFont f = outlineFont(font);
    // The key is taken after the size was fixed, so fonts differing only in size share an entry
    // while bold gets its own. The null character keeps font and text apart.
    const QString key = f.key() + QChar(0) + text;
    auto at = cache.constFind(key);
    if (at == cache.constEnd()) {
        // Bounds the memory by dropping the whole cache at 512 entries. This ends the life of
        // references returned earlier, so a caller must finish with one before asking for the
        // next.
        if (cache.size() >= 512)
            cache.clear();
        Outline outline;
        outline.path.addText(0, 0, f, text);
        outline.box = outline.path.boundingRect();
        const QFontMetricsF metrics(f);
        outline.ascent = metrics.ascent();
        outline.lineHeight = metrics.ascent() + metrics.descent();
        at = cache.insert(key, outline);
    }
    return *at;
}

}  // namespace

QPainterPath PathWithString(const QString& text, const QFont& font)
{
    QPainterPath path;
    // The path has a current point even for an empty text. Glyphs are at the outline size with
    // their baseline at y = 0; scaling is left to the caller.
    path.moveTo(0, 0);
    if (!text.isEmpty())
        path.addText(0, 0, outlineFont(font), text);
    return path;
}

void DrawStringAlignedInFrame(QPainter& painter, const QString& text, const QFont& font, int alignment,
                              const QRectF& frame)
{
    const Outline& outline = outlineOf(text, font);
    const QPainterPath& path = outline.path;
    const QRectF box = outline.box;
    const qreal lineHeight = outline.lineHeight;
    // Empty or blank text has no outline width and would divide by zero below.
    if (box.width() <= 0 || lineHeight <= 0)
        return;
    // The tighter direction decides. An outline 100 wide with line height 120 in a frame 20 by 12
    // gets min(0.2, 0.1) = 0.1 and is 10 wide. Using the line height, not the glyphs' own box,
    // keeps digits and letters of differing height on one baseline.
    const qreal scale = std::min(frame.width() / box.width(), frame.height() / lineHeight);
    const qreal width = box.width() * scale, height = lineHeight * scale;
    qreal x = frame.x() + (frame.width() - width) / 2;
    if (alignment == ALIGN_FRAME_LEFT)
        x = frame.x();
    else if (alignment == ALIGN_FRAME_RIGHT)
        x = frame.right() - width;
    const qreal baseline = frame.y() + (frame.height() - height) / 2 + outline.ascent * scale;
    QTransform place;
    // Points are scaled first and moved afterwards. Subtracting box.x() * scale removes the gap
    // before the first glyph, so the visible ink starts exactly at x.
    place.translate(x - box.x() * scale, baseline);
    place.scale(scale, scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(place.map(path), painter.brush().style() == Qt::NoBrush ? painter.pen().color() : painter.brush().color());
    painter.restore();
}

void AppendRoundedRect(QPainterPath& path, const QRectF& rect, uint32_t m, qreal radius, bool flipped)
{
    // The mask names corners as seen; in y-down coordinates the corner at y is the upper one.
    if (flipped)
        m = ((m << 2) & 0xC) | ((m >> 2) & 3);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Limits the radius to half the shorter side, so that arcs never pass the edge midpoints the
    // outline runs through: a 40 by 10 rectangle with radius 8 gets 5.
    const qreal r = std::min(radius, std::min(w, h) / 2);
    path.moveTo(x + w / 2, y);
    if (m & CORNER_LOWER_RIGHT) {
        arcFromTo(path, {x + w, y}, {x + w, y + h / 2}, r);
    } else {
        path.lineTo(x + w, y);
    }
    path.lineTo(x + w, y + h / 2);
    if (m & CORNER_UPPER_RIGHT)
        arcFromTo(path, {x + w, y + h}, {x + w / 2, y + h}, r);
    else
        path.lineTo(x + w, y + h);
    path.lineTo(x + w / 2, y + h);
    if (m & CORNER_UPPER_LEFT)
        arcFromTo(path, {x, y + h}, {x, y + h / 2}, r);
    else
        path.lineTo(x, y + h);
    path.lineTo(x, y + h / 2);
    if (m & CORNER_LOWER_LEFT)
        arcFromTo(path, {x, y}, {x + w / 2, y}, r);
    else
        path.lineTo(x, y);
}

QRectF CCalendarControlCell::titleRectForBounds(const QRectF& bounds)
{
    // Leaves the middle three fifths for the number; draw puts the dot in the fifth below it.
    const qreal inset = bounds.height() / 5;
    return bounds.adjusted(0, inset, 0, -inset);
}

QColor CCalendarControlCell::textColor() const
{
    // The order sets the precedence: selection wins over today, today over holiday, and holiday
    // over the grey of a neighbouring month. A selected holiday therefore has a red or black
    // number and shows the holiday by its fill alone.
    if (m_selected)
        return m_enabled ? QColor(255, 0, 0) : QColor(0, 0, 0);
    if (m_today)
        return QColor(0, 0, 0);
    if (m_holiday)
        return QColor(0, 255, 0);
    if (m_enabled)
        return QColor(0, 0, 0);
    return QColor(169, 169, 169);
}

void CCalendarControlCell::drawBezel(QPainter& painter, const QRectF& frame) const
{
    if (m_selected) {
        painter.fillRect(frame, QColor(125, 132, 179));
        // Filling again one pixel further in leaves the first fill visible as a border.
        painter.fillRect(frame.adjusted(1, 1, -1, -1), m_holiday ? QColor(242, 199, 202) : QColor(215, 220, 234));
    } else if (m_holiday) {
        painter.fillRect(frame, QColor(253, 237, 238));
    }
}

void CCalendarControlCell::draw(QPainter& painter, const QRectF& frame) const
{
    drawBezel(painter, frame);
    painter.save();
    const QRectF title = titleRectForBounds(frame);
    const QColor colour = textColor();
    painter.setBrush(colour);
    QFont font = painter.font();
    font.setBold(boldText());
    DrawStringAlignedInFrame(painter, m_text, font, ALIGN_FRAME_CENTER, title);
    if (m_highlighted) {
        // The dot sits in the strip below the number (the strip at the frame's origin edge when y
        // grows upwards).
        const qreal d = title.top() - frame.top();
        const QRectF strip(frame.left(), title.bottom(), frame.width(), d);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(strip.center(), d / 6, d / 6);
    }
    painter.restore();
}

CCalendarButton::CCalendarButton(int direction, QWidget* parent) : QAbstractButton(parent), m_direction(direction)
{
    // Clicking an arrow leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(direction == -1 ? tr("Previous month") : tr("Next month"));
}

void CCalendarButton::setButtonDirection(int direction)
{
    m_direction = direction;
    update();
}

QColor CCalendarButton::arrowColor() const
{
    const QColor grey(35, 35, 35);
    if (!isDown())
        return grey;
    return QColor::fromRgbF(grey.redF() * 0.7f, grey.greenF() * 0.7f, grey.blueF() * 0.7f);
}

void CCalendarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF f = rect();
    if (m_direction == -1) {
        // Mirrors x to width - x, so the triangle below is written only once, pointing right; any
        // direction other than -1 uses it unmirrored.
        painter.translate(f.width(), 0);
        painter.scale(-1, 1);
    }
    const qreal s = std::min(f.width(), f.height());
    // A centred square keeps the arrow's proportions in an oblong button. With a side of 10 it is
    // inset by 2 across and 2.2 down, then rounded out to 6 by 6 pixels, which puts the tip 5.1
    // right of the base.
    const QRectF q(f.center().x() - s / 2, f.center().y() - s / 2, s, s);
    const QRect r = q.adjusted(s / 5, s / 5 * 1.1, -s / 5, -s / 5 * 1.1).toAlignedRect();
    QPainterPath triangle;
    triangle.moveTo(r.left(), r.top());
    triangle.lineTo(r.left(), r.top() + r.height());
    triangle.lineTo(r.left() + 0.85 * r.width(), r.top() + 0.5 * r.height());
    triangle.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, arrowColor());
}
