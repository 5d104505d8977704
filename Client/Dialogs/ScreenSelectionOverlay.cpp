/*
 * Paints the still with everything but the selection dimmed, and turns mouse and key events into
 * one of three signals. Press sets the anchor, move stretches the selection from it, and release
 * converts the selection to pixels of the still or reports a cancel. Anchor and selection are in
 * overlay coordinates; m_Dragging makes moves and releases without a left press count for nothing.
 */
#include "Client/Dialogs/ScreenSelectionOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace {

constexpr int kDimAlpha = 110;

// The rectangle between two corners, as wide and high as the distance dragged.
QRect spanning(const QPoint& a, const QPoint& b)
{
    // Built from a corner and a size, as a QRect made of two points counts both in: x 10 and 30
    // give a width of 20 here, not 21, and two equal points give an empty rectangle.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

}  // namespace

CScreenSelectionOverlay::CScreenSelectionOverlay(const QPixmap& still, const QRect& screenArea, const QRect& keepClear)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_Still(still)
{
    setObjectName(QStringLiteral("screenSelection"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(screenArea);
    // From screen to window coordinates: on a screen that starts at 1920,0, a window at 2000,100
    // is cut out at 80,100. Outside the mask the overlay neither paints nor takes clicks.
    const QRect clear = keepClear.translated(-screenArea.topLeft()).intersected(rect());
    if (!clear.isEmpty())
        setMask(QRegion(rect()).subtracted(QRegion(clear)));
}

void CScreenSelectionOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_Still);
    QRegion dimmed(rect());
    if (!m_Selection.isEmpty())
        dimmed = dimmed.subtracted(QRegion(m_Selection));
    painter.setClipRegion(dimmed);
    painter.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
    painter.setClipping(false);
    if (!m_Selection.isEmpty()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it
        // is shrunk to keep the outline inside the selection.
        painter.drawRect(m_Selection.adjusted(0, 0, -1, -1));
    }
}

void CScreenSelectionOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_Dragging = true;
    m_Anchor = event->position().toPoint();
    m_Selection = QRect();
    update();
}

void CScreenSelectionOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_Dragging)
        return;
    m_Selection = spanning(m_Anchor, event->position().toPoint()).intersected(rect());
    update();
}

void CScreenSelectionOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_Dragging || event->button() != Qt::LeftButton)
        return;
    m_Dragging = false;
    // Taken again from the release point, which the last move may not have reached. The pointer
    // can be outside the overlay during a drag, hence the clipping.
    m_Selection = spanning(m_Anchor, event->position().toPoint()).intersected(rect());
    if (m_Selection.width() < kMinimumSize || m_Selection.height() < kMinimumSize) {
        Q_EMIT cancelled();
        return;
    }
    // The still may hold more pixels than the screen has points.
    const qreal sx = qreal(m_Still.width()) / std::max(1, width());
    const qreal sy = qreal(m_Still.height()) / std::max(1, height());
    // A still 2880 pixels wide on a 1440-point overlay gives sx 2, so x 100 and width 50 become
    // 200 and 100. Position and size are rounded separately and may together pass the still's
    // edge, which the intersection below cuts off.
    const QRect pixels(qRound(m_Selection.x() * sx), qRound(m_Selection.y() * sy), qRound(m_Selection.width() * sx),
                       qRound(m_Selection.height() * sy));
    Q_EMIT selected(pixels.intersected(m_Still.rect()), mapToGlobal(event->position().toPoint()));
}

void CScreenSelectionOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The button may still be down; its release must not emit a second signal.
        m_Dragging = false;
        Q_EMIT escaped();
        return;
    }
    QWidget::keyPressEvent(event);
}
