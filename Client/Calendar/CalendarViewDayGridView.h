#pragma once
// The scrolling time grid of the day view: the time bar with hour labels and ticks, the working and
// free time, the slot lines, the selected slots, the boxes of the timed entries and marks when
// entries lie above or below the visible rows. It holds no entries: it draws the slots it is given.
#include "Client/Calendar/CalendarEntryDay.h"
#include "Client/Calendar/CalendarViewDayGrid.h"

#include <QWidget>

class CalendarViewDayGridView : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarViewDayGridView(QWidget* parent = nullptr);

    // One slot list per day column (the first is drawn); none before the first day is shown.
    void setDays(std::vector<const CCalendarDaySlots*> days);
    // The selected slots, first to last; -1 for none.
    void setSelection(int32_t first, int32_t last);
    // Working time in half hours after midnight; a start not before the end falls back to 16 to 36.
    void setWorkingTime(int32_t from, int32_t to);
    void setColorIndex(int index);
    void setRowHeight(int32_t rowHeight);
    void setDrawContext(CCalendarEntryDay::DrawContext context) { m_context = std::move(context); }

    CalendarDayGridMetrics metrics() const;
    CalendarDayGridHit hitTest(QPoint point) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A press in the grid: what it hit.
    void pressed(const CalendarDayGridHit& hit, Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawMark(QPainter& painter, const QRect& box, bool down) const;

    std::vector<const CCalendarDaySlots*> m_days;
    int32_t m_first = -1, m_last = -1;
    int32_t m_workFrom = 16, m_workTo = 36;
    int m_color = 2;
    int32_t m_rowHeight = 18;
    int32_t m_timeBarWidth = 44;
    CCalendarEntryDay::DrawContext m_context;
};
