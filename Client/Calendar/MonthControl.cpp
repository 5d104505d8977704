/*
 * Lays out, paints and hit-tests a grid of 42 days below a month title. setMonthValue reduces a
 * date to the first of its month and fills m_cells, which painting, clicks and the shown range
 * then read. All geometry is derived from the current widget size through titleArea and
 * calendarArea, so what is drawn and what cellAt finds stay in step. Clicks run through selectAt
 * and the arrows through changeMonth; both update the state first and emit their signal last.
 */
#include "Client/Calendar/MonthControl.h"

#include "Client/Calendar/HolidayCache.h"
#include "Client/Categories/ColorCustom.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// The control's geometry is given with y growing upwards; these turn it into widget rectangles.
QRectF up(const QRectF& r, qreal height)
{
    return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
}

QRectF integral(const QRectF& r)
{
    return QRectF(r.toAlignedRect());
}

// Monday first, two characters each.
const QStringList& dayNames()
{
    // Built on the first call and then kept, so a later change of the default locale does not
    // reach the weekday row.
    static const QStringList names = [] {
        QStringList list;
        const QLocale locale;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            list << locale.dayName(day, QLocale::ShortFormat).left(2);
        return list;
    }();
    return names;
}

}  // namespace

std::array<MonthControl::Cell, 42> MonthControl::cellsFor(const QDate& month)
{
    const QDate first(month.year(), month.month(), 1);
    const QDate previous = first.addMonths(-1);
    const int firstWeekday = first.dayOfWeek() % 7 + 1;  // 1 Sunday … 7 Saturday
    QDate day = first;
    // Steps back to the Monday on or before the first. 1 May 2024 is a Wednesday (4), so the grid
    // starts on 30 + 3 - 4 = 29 April. 1 September 2024 is a Sunday and needs six days before it:
    // 31 - 5 = 26 August. A month that begins on a Monday starts with its own first day.
    if (firstWeekday == 1)
        day = QDate(previous.year(), previous.month(), previous.daysInMonth() - 5);
    else if (firstWeekday != 2)
        day = QDate(previous.year(), previous.month(), previous.daysInMonth() + 3 - firstWeekday);
    // At most six leading days plus 31 of the month make 37, so 42 cells hold every month whole.
    std::array<Cell, 42> cells;
    for (Cell& cell : cells) {
        cell.date = day;
        cell.inMonth = day.month() == first.month() && day.year() == first.year();
        day = day.addDays(1);
    }
    return cells;
}

MonthControl::MonthControl(QWidget* parent)
    : QWidget(parent),
      m_left(new CCalendarButton(-1, this)),
      m_right(new CCalendarButton(1, this)),
      m_selected(QDate::currentDate()),
      m_today(QDate::currentDate())
{
    // The direction is read at each click, so setButtonDirection also changes where the arrow
    // leads.
    connect(m_left, &QAbstractButton::clicked, this, [this] { changeMonth(m_left->buttonDirection()); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { changeMonth(m_right->buttonDirection()); });
    setMonthValue(QDate::currentDate());
    setMinimumSize(140, 120);
}

void MonthControl::setMonthValue(const QDate& date)
{
    if (!date.isValid())
        return;
    // Keeping the first of the month means addMonths in changeMonth never has to shorten a day
    // such as the 31st.
    m_month = QDate(date.year(), date.month(), 1);
    m_cells = cellsFor(m_month);
    // The grid can reach into a neighbouring year: January 2025 starts on 30 December 2024, so
    // 2024 and 2025 are passed.
    CHolidays::sharedInstance().prepareYears(m_cells.front().date.year(), m_cells.back().date.year());
    update();
}

void MonthControl::setSelectedDate(const QDate& date)
{
    // The shown month stays as it is; a date outside the grid is kept, but no cell is marked for
    // it.
    m_selected = date;
    update();
}

void MonthControl::setColorIndex(int index)
{
    m_colorIndex = index;
    update();
}

void MonthControl::setToday(const QDate& today)
{
    m_today = today;
    update();
}

QRectF MonthControl::titleArea() const
{
    const qreal h = height() / 4.8;
    return QRectF(0, 0, width(), h);
}

QRectF MonthControl::calendarArea() const
{
    const QRectF t = titleArea();
    return QRectF(0, t.height(), width(), height() - t.height());
}

// Unflipped: the title is the top 68 % of the title area, inset by a fourteenth of its width and
// by its height / 3.8; the weekday row is the bottom 32 % moved up by a twentieth of the area.
QRectF MonthControl::monthTitleRect() const
{
    const QRectF t = titleArea();
    const QRectF top(t.x(), t.y(), t.width(), t.height() * 0.68);
    return top.adjusted(top.width() / 14, top.height() / 3.8, -top.width() / 14, -top.height() / 3.8);
}

QRectF MonthControl::weekdayRow() const
{
    const QRectF t = titleArea();
    const qreal h = t.height() * 0.32;
    return QRectF(t.x(), t.bottom() - t.height() / 20 - h, t.width(), h);
}

QRectF MonthControl::cellRect(int index) const
{
    const QRectF c = calendarArea();
    const qreal w = c.width() / 7, h = c.height() / 6;
    return QRectF(c.x() + (index % 7) * w, c.y() + (index / 7) * h, w, h);
}

int MonthControl::cellAt(const QPointF& point) const
{
    const QRectF c = calendarArea();
    if (!c.contains(point))
        return -1;
    // contains() also accepts the right and bottom edges, where the division yields column 7 or
    // row 6; the clamp puts those points in the last column or row.
    const int column = std::clamp(int((point.x() - c.x()) / (c.width() / 7)), 0, 6);
    const int row = std::clamp(int((point.y() - c.y()) / (c.height() / 6)), 0, 5);
    return row * 7 + column;
}

void MonthControl::placeButtons()
{
    const QRectF t = titleArea(), title = monthTitleRect();
    const qreal m = title.x() - t.x();
    const qreal n = t.right() - title.right();
    // Each button is as wide as the margin beside the title and centred on the title's edge. At a
    // width of 140 the margin is 10, so the left one spans 5 to 15 and the right one 125 to 135.
    m_left->setGeometry(QRectF(t.x() + m / 2, title.y(), m, title.height()).toAlignedRect());
    m_right->setGeometry(QRectF(title.right() - n / 2, title.y(), n, title.height()).toAlignedRect());
}

void MonthControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void MonthControl::changeMonth(int direction)
{
    setMonthValue(m_month.addMonths(direction));
    Q_EMIT monthChanged(m_month);
}

void MonthControl::selectAt(const QPointF& point, bool twice)
{
    const int index = cellAt(point);
    if (index < 0)
        return;
    // Copied out before setMonthValue refills m_cells. A day of a neighbouring month moves the
    // grid there without monthChanged, which comes from the arrows alone.
    const QDate day = m_cells[size_t(index)].date;
    setSelectedDate(day);
    setMonthValue(day);
    if (twice)
        Q_EMIT dateActivated(day);
    else
        Q_EMIT dateSelected(day);
}

void MonthControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        selectAt(event->position(), false);
}

void MonthControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers an ordinary press before the double-click, so dateSelected has already been
    // emitted when dateActivated follows.
    if (event->button() == Qt::LeftButton)
        selectAt(event->position(), true);
}

void MonthControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal H = height();
    const QRectF t = titleArea(), c = calendarArea();
    // The same areas with y growing upwards, as the proportions below are given.
    const QRectF tu = up(t, H), cu = up(c, H);

    const qreal half = std::floor(tu.height() / 2);
    // Back in widget coordinates the band begins a tenth of the title area below the top and is
    // half that area high: for a height of 25 it runs from 2.5 to 14.5.
    const QRectF band = integral(up(QRectF(tu.x(), tu.y() + tu.height() - half - tu.height() / 10, tu.width(), half), H));
    painter.fillRect(band, ColorCustom::calendarColorLinHalfNoWork(m_colorIndex));

    const qreal split = cu.x() + 5 * cu.width() / 7;
    // Tints the last two of the seven columns, Saturday and Sunday, from the band downwards, so
    // the tint also lies behind their weekday names.
    painter.fillRect(integral(QRectF(split, band.bottom(), cu.right() - split, H - cu.y() - band.bottom())),
                     QColor(253, 237, 238));

    const qreal rowHeight = cu.height() / 6;
    QPainterPath lines;
    lines.moveTo(split, H - cu.y());
    lines.lineTo(split, H - (cu.y() + cu.height() + rowHeight / 1.5));
    for (int k = 1; k <= 6; ++k) {
        const qreal y = H - (cu.y() + k * rowHeight);
        lines.moveTo(cu.x(), y);
        lines.lineTo(cu.right(), y);
    }
    // The stripes stop at the weekend columns to leave their tint visible, and are filled before
    // the lines are stroked, which they would otherwise cover.
    for (int row : {0, 2, 4})
        painter.fillRect(integral(QRectF(c.x(), c.y() + row * rowHeight, 5 * c.width() / 7, rowHeight)), QColor(241, 242, 248));
    painter.setPen(QPen(QColor(255, 255, 255, 204), 1));
    // The light copy goes one pixel right and down and is drawn first, so the darker lines stay on
    // top and look engraved.
    painter.drawPath(lines.translated(1, 1));
    painter.setPen(QPen(QColor(223, 229, 240), 1));
    painter.drawPath(lines);

    painter.setPen(Qt::NoPen);
    // DrawStringAlignedInFrame takes the text colour from the brush, not from the pen.
    painter.setBrush(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    QFont bold = font();
    bold.setBold(true);
    DrawStringAlignedInFrame(painter, QLocale().toString(m_month, QStringLiteral("MMMM yyyy")), bold, ALIGN_FRAME_CENTER,
                             integral(monthTitleRect()));
    const QRectF row = weekdayRow();
    for (int i = 0; i < 7; ++i)
        DrawStringAlignedInFrame(painter, dayNames().at(i), font(), ALIGN_FRAME_CENTER,
                                 QRectF(row.x() + i * row.width() / 7, row.y(), row.width() / 7, row.height()));

    // One cell object serves all the days, so each pass must set every state again; one left out
    // would carry over from the day before.
    CCalendarControlCell cell;
    const CHolidays& holidays = CHolidays::sharedInstance();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const QDate day = m_cells[i].date;
        cell.setToday(day == m_today);
        cell.setEnabled(m_cells[i].inMonth);
        cell.setHoliday(holidays.isKnownHoliday(day.year(), day.month(), day.day()));
        cell.setSelected(day == m_selected);
        cell.setStringValue(QString::number(day.day()));
        cell.draw(painter, cellRect(int(i)));
    }
}
