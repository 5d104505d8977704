/*
 * Paints the time grid from state that the setters store, and reports mouse presses as hits
 * without changing the selection itself. The setters here request a repaint, and paintEvent then
 * works from back to front: backgrounds, selection, slot lines, time bar, entry boxes and last the
 * marks for entries out of view. The boxes and the hit test take their sizes from the same
 * metrics, which keeps them aligned.
 */
#include "Client/Calendar/CalendarViewDayGridView.h"

#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/Categories/ColorCustom.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CalendarViewDayGridView::CalendarViewDayGridView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setRowHeight(m_rowHeight);
}

void CalendarViewDayGridView::setDays(std::vector<const CCalendarDaySlots*> days)
{
    // The lists are held as plain pointers, so their owner has to keep them alive until other days
    // are set.
    m_days = std::move(days);
    update();
}

void CalendarViewDayGridView::setSelection(int32_t first, int32_t last)
{
    // The ends may come in either order; if one of them is -1 it becomes the first, and paintEvent
    // draws no selection.
    m_first = std::min(first, last);
    m_last = std::max(first, last);
    update();
}

void CalendarViewDayGridView::setWorkingTime(int32_t from, int32_t to)
{
    if (from >= to) {
        from = 16;
        to = 36;
    }
    m_workFrom = from;
    m_workTo = to;
    update();
}

void CalendarViewDayGridView::setColorIndex(int index)
{
    m_color = index;
    update();
}

void CalendarViewDayGridView::setRowHeight(int32_t rowHeight)
{
    // paintEvent divides by the row height, so it stays at least 1.
    m_rowHeight = std::max(rowHeight, 1);
    // A minimum height of the whole day makes a scroll area scroll the grid instead of squeezing
    // it.
    setMinimumHeight(CCalendarViewDayLayout::maxItems() * m_rowHeight);
    updateGeometry();
    update();
}

QSize CalendarViewDayGridView::sizeHint() const
{
    return QSize(300, CCalendarViewDayLayout::maxItems() * m_rowHeight);
}

CalendarDayGridMetrics CalendarViewDayGridView::metrics() const
{
    // Before days are set one column is still assumed; the hit test then finds rows in the time
    // bar but nothing to the right of it.
    return {m_rowHeight, m_timeBarWidth, width(), std::max(int32_t(m_days.size()), 1)};
}

CalendarDayGridHit CalendarViewDayGridView::hitTest(QPoint point) const
{
    return CalendarDayGridHitTest(m_days, metrics(), point);
}

void CalendarViewDayGridView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    Q_EMIT pressed(hitTest(event->position().toPoint()), event->button());
}

void CalendarViewDayGridView::drawMark(QPainter& painter, const QRect& box, bool down) const
{
    painter.fillRect(box, Qt::black);
    const QRectF inside = QRectF(box).adjusted(1, 1, -1, -1);
    painter.fillRect(inside, Qt::white);
    QPainterPath triangle;
    if (down) {
        triangle.moveTo(inside.left() + 1, inside.top() + 1);
        triangle.lineTo(inside.center().x(), inside.bottom() - 1);
        triangle.lineTo(inside.right() - 1, inside.top() + 1);
    } else {
        triangle.moveTo(inside.left() + 1, inside.bottom() - 1);
        triangle.lineTo(inside.center().x(), inside.top() + 1);
        triangle.lineTo(inside.right() - 1, inside.bottom() - 1);
    }
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(255, 0, 0));
}

void CalendarViewDayGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int32_t M = CCalendarViewDayLayout::maxItems();
    const int32_t cy = m_rowHeight, tbw = m_timeBarWidth, w = width(), h = M * cy;
    const auto [workFrom, workTo] = CCalendarViewDayLayout::workingSlots(m_workFrom, m_workTo);

    painter.fillRect(event->rect(), QColor(170, 170, 170));
    painter.fillRect(QRect(0, 0, tbw, h), QColor(248, 248, 248));
    const QRect grid(tbw, 0, w - tbw, h);
    painter.fillRect(QRect(grid.x(), 0, grid.width(), workFrom * cy), ColorCustom::calendarColorNoWork(m_color));
    painter.fillRect(QRect(grid.x(), workFrom * cy, grid.width(), (workTo - workFrom) * cy), ColorCustom::calendarColorkWork(m_color));
    painter.fillRect(QRect(grid.x(), workTo * cy, grid.width(), h - workTo * cy), ColorCustom::calendarColorNoWork(m_color));

    // The band runs across the time bar too, so it has to come before the lines, ticks and labels
    // drawn over it.
    if (m_first >= 0)
        painter.fillRect(QRect(0, m_first * cy, w, (m_last - m_first + 1) * cy), QColor(215, 220, 234));

    for (int32_t v = 0; v <= M; ++v) {
        const CalendarDayGridLine line = CalendarDayGridLineAt(v, m_workFrom, m_workTo);
        const QColor colour = line.work ? (line.hour ? ColorCustom::calendarColorLinHourWork(m_color)
                                                     : ColorCustom::calendarColorLinHalfWork(m_color))
                                        : (line.hour ? ColorCustom::calendarColorLinHourNoWork(m_color)
                                                     : ColorCustom::calendarColorLinHalfNoWork(m_color));
        // The day's bottom line would fall at y = h, just below the grid, and is pulled up to h -
        // 1.
        painter.fillRect(QRect(grid.x(), std::min(v * cy, h - 1), grid.width(), 1), colour);
    }

    const int32_t perHour = std::max(M / 24, 1);
    QPainterPath ticks;
    for (int32_t k = 0; k < 24; ++k) {
        ticks.moveTo(3, (k + 1) * perHour * cy);
        ticks.lineTo(tbw - 3, (k + 1) * perHour * cy);
    }
    // Slot ticks cover the right half: with a time bar of 44 they run from 22 to 41, the hour
    // ticks from 3 to 41.
    for (int32_t k = 0; k < M; ++k) {
        ticks.moveTo(3 + (tbw - 6) / 2, (k + 1) * cy);
        ticks.lineTo(tbw - 3, (k + 1) * cy);
    }
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawPath(ticks.translated(-0.5, -0.5));

    QFont hourFont = font();
    hourFont.setBold(true);
    QFont minuteFont = font();
    // A font sized in pixels reports a point size of -1; the lower bound of 6 keeps the value
    // valid.
    minuteFont.setPointSizeF(std::max(font().pointSizeF() * 0.7, 6.0));
    painter.setPen(Qt::black);
    for (int32_t n = 0; n < 24; ++n) {
        const QRect row(2, n * perHour * cy, tbw - 6, cy);
        painter.setFont(hourFont);
        // Measured with the bold font set just before, since the smaller minutes start at this
        // box's right edge.
        const QRect hourBox = painter.boundingRect(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        painter.drawText(hourBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        painter.setFont(minuteFont);
        painter.drawText(QRect(hourBox.right() + 1, row.y() - 1, row.right() - hourBox.right(), cy), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("00"));
    }

    // The boxes of column 0 start at tbw, so this border is drawn before them.
    painter.fillRect(QRect(tbw + 1, 0, 3, h), Qt::white);
    painter.fillRect(QRect(tbw, 0, 1, h), QColor(128, 128, 128));
    painter.fillRect(QRect(tbw + 4, 0, 1, h), QColor(110, 110, 110));

    if (m_days.empty() || !m_days.front())
        return;
    painter.setFont(font());
    // Only the boxes the paint reaches: inside the scroll area that is the visible part.
    const QRect exposed = event->rect();
    for (const CalendarDayGridBox& box : CalendarDayGridBoxes(*m_days.front(), metrics()))
        if (box.frame.intersects(exposed))
            box.entry->drawItem(painter, box.frame, m_context);

    // The marks are placed by the visible part of the widget, which can be larger than the
    // rectangle being repainted.
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        return;
    // With rows 18 high and a visible bottom of 359, the last row is 358 / 18 = 19; the cap
    // matters when the widget is taller than the day.
    const int32_t bottomRow = std::min((visible.bottom() - 1) / cy, M - 1);
    const int32_t topRow = visible.top() / cy;
    if (CCalendarViewDayLayout::itemsBeyondLastVisible(m_days, bottomRow))
        drawMark(painter, QRect(visible.x() + tbw - 12, visible.bottom() - 8, 11, 8), true);
    if (CCalendarViewDayLayout::itemsBeforeFirstVisible(m_days, topRow))
        drawMark(painter, QRect(visible.x() + tbw - 12, visible.top() + 1, 11, 8), false);
}
