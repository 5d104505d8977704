/*
 * Draws a row of labelled segments and turns a left click into a selection. Labels and widths sit
 * in two parallel lists, and slot positions are worked out from the widths on demand, so painting
 * and hit testing agree. A press remembers the segment under it; the release selects that segment
 * and emits the signal if it lands on the same one.
 */
#include "Client/CustomControls/SegmentCell.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

constexpr qreal kFirstX = 2;
constexpr qreal kSegmentGap = 1;

QColor deviceGrey(int level)
{
    return ColorCustom::colorWithDevice255(level, level, level, 255);
}

}  // namespace

CCSegmentCell::CCSegmentCell(QWidget* parent) : QWidget(parent)
{
    // Without a default font this falls back to QFont(); the size is set again below so that the
    // fallback gets 12 as well.
    m_FontAttributes.font = FontCustom::getDefaultFontWithSize(12).value_or(QFont());
    m_FontAttributes.font.setPointSizeF(12);
    m_FontAttributes.color = QColor::fromHsvF(0, 0, 0, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CCSegmentCell::setSegmentCount(int count)
{
    count = std::max(0, count);
    // Both lists grow and shrink in step, because segmentFrame() and paintEvent() index them with
    // the same number.
    while (m_Labels.size() > count) {
        m_Labels.removeLast();
        m_Widths.removeLast();
    }
    while (m_Labels.size() < count) {
        m_Labels.append(QString());
        m_Widths.append(0);
    }
    if (m_Selected >= count)
        m_Selected = -1;
    update();
}

void CCSegmentCell::setLabel(const QString& label, int segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    m_Labels[segment] = label;
    // Measured with the font in force at this moment: a label 30 wide gives a segment of 44.
    m_Widths[segment] = QFontMetricsF(m_FontAttributes.font).horizontalAdvance(label) + kLabelPadding;
    update();
}

QString CCSegmentCell::label(int segment) const
{
    return m_Labels.value(segment);
}

qreal CCSegmentCell::widthForSegment(int segment) const
{
    return m_Widths.value(segment);
}

void CCSegmentCell::setWidth(qreal width, int segment)
{
    if (segment >= 0 && segment < segmentCount()) {
        m_Widths[segment] = width;
        update();
    }
}

void CCSegmentCell::setSelectedSegment(int segment)
{
    // An index out of range clears the selection. No signal is sent from here; a click emits it in
    // mouseReleaseEvent().
    m_Selected = segment >= 0 && segment < segmentCount() ? segment : -1;
    update();
}

void CCSegmentCell::setFontAttributes(const TextAttributes& attributes)
{
    m_FontAttributes = attributes;
    update();
}

QRectF CCSegmentCell::segmentFrame(int segment) const
{
    if (segment < 0 || segment >= segmentCount())
        return {};
    // With widths 40 and 50, segment 0 starts at 2 and segment 1 at 2 + 40 + 1 = 43.
    qreal x = kFirstX;
    for (int i = 0; i < segment; ++i)
        x += m_Widths[i] + kSegmentGap;
    return QRectF(x, height() - kSegmentHeight, m_Widths[segment], kSegmentHeight);
}

QRectF CCSegmentCell::selectedFrame(int segment) const
{
    const QRectF slot = segmentFrame(segment);
    if (slot.isNull())
        return {};
    // The frame reaches 2 past the slot on the right, and 4 on the left, or 2 for segment 0 so
    // that it begins at x 0. A slot at 43 of width 50 becomes 39 to 95.
    const qreal a = segment == 0 ? 0 : 2, b = segment == 0 ? 2 : 4;
    return QRectF(slot.x() - a - 2, 1, slot.width() + b + 2, height() - 1);
}

int CCSegmentCell::segmentAt(const QPointF& point) const
{
    // Tests slots, not the wider selected frame, so a click on the selected segment's overhang
    // goes to the neighbour whose slot lies there.
    for (int i = 0; i < segmentCount(); ++i)
        if (segmentFrame(i).contains(point))
            return i;
    return -1;
}

void CCSegmentCell::drawLabel(QPainter& painter, const QString& label, const QRectF& frame, qreal height) const
{
    const QFontMetricsF metrics(m_FontAttributes.font);
    const qreal w = metrics.horizontalAdvance(label), h = metrics.height();
    painter.drawText(QRectF(frame.x() + (frame.width() - w) / 2, frame.y() + (height - h) / 2 - 1, w, h),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, label);
}

void CCSegmentCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal W = width(), H = height();
    painter.fillRect(QRectF(0, H - 2, W, 1), deviceGrey(179));
    painter.fillRect(QRectF(0, H - 1, W, 1), deviceGrey(110));
    painter.setFont(m_FontAttributes.font);
    for (int i = 0; i < segmentCount(); ++i) {
        if (i == m_Selected)
            continue;
        const QRectF slot = segmentFrame(i);
        painter.fillRect(slot, deviceGrey(228));
        painter.setPen(deviceGrey(110));
        // Half a pixel inwards keeps the one-pixel outline within the slot.
        painter.drawRect(slot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(m_FontAttributes.color);
        drawLabel(painter, m_Labels[i], slot, kSegmentHeight);
    }
    // The selected segment last, over its neighbours and the two lines.
    if (m_Selected < 0)
        return;
    const QRectF S = selectedFrame(m_Selected);
    // Reaches down to the widget's bottom and so covers both lines there, which opens the segment
    // to the page below.
    painter.fillRect(S, deviceGrey(248));
    const QColor edge = deviceGrey(110);
    // Segment 0 starts at x 0, so its left edge falls at -1, outside the widget.
    painter.fillRect(QRectF(m_Selected == 0 ? S.x() - 1 : S.x(), S.y(), 1, S.height()), edge);
    painter.fillRect(QRectF(S.x(), S.y(), S.width(), 2), edge);
    painter.fillRect(QRectF(S.x() + S.width() - 1, S.y(), 1, S.height()), edge);
    painter.setPen(m_FontAttributes.color);
    drawLabel(painter, m_Labels[m_Selected], S, S.height());
}

void CCSegmentCell::mousePressEvent(QMouseEvent* event)
{
    m_Pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void CCSegmentCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the checks, so any release ends the press, whether or not it counts as a
    // click.
    const int pressed = std::exchange(m_Pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position()) != pressed)
        return;
    setSelectedSegment(pressed);
    Q_EMIT segmentClicked();
}
