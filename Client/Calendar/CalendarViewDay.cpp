/*
 * Shows one day as a date header, an all-day area painted here and a scrolling grid of timed slots
 * in a child widget. refresh sorts the entry list into slots, from which the top area's height,
 * the grid and the hit tests are fed. The selection consists of a row range, a current entry and a
 * flag for the all-day area; the grid only has a copy, so each change must be followed by
 * syncGrid. The grid's mouse and key events come back through eventFilter and share press and
 * keyPressEvent with the view's own. The day is kept in server time and converted to view time for
 * layout.
 */
#include "Client/Calendar/CalendarViewDay.h"

#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/Calendar/HolidayCache.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kDay = 86400;

// The layout counts slots in view time while m_dayServer is server time, so the day passes through
// here before any slot arithmetic.
int32_t toLocal(int32_t server)
{
    return int32_t(int64_t(std::trunc(DateCustom::convertToLocal(double(server)))));
}

int32_t toServer(int32_t local)
{
    return int32_t(int64_t(std::trunc(DateCustom::convertFromLocal(double(local)))));
}

}  // namespace

CalendarViewDay::CalendarViewDay(QWidget* parent)
    : QWidget(parent), m_slots(std::make_unique<CCalendarDaySlots>()), m_scroll(new QScrollArea(this)),
      m_grid(new CalendarViewDayGridView)
{
    setObjectName(QStringLiteral("calendarDayView"));
    setFocusPolicy(Qt::StrongFocus);
    // Working time is counted in half hours from midnight: 16 is 08:00 and 36 is 18:00. A reversed
    // or out-of-range pair is replaced as a whole, so one bad value also discards the other.
    m_workFrom = GetProfileInt32("Calendar", "CalendarWorkFrom", 16);
    m_workTo = GetProfileInt32("Calendar", "CalendarWorkTo", 36);
    if (m_workFrom >= m_workTo || m_workFrom < 0 || m_workTo > 48) {
        m_workFrom = 16;
        m_workTo = 36;
    }
    // A one-slot entry and an all-day entry hold one whole line inside their borders.
    m_rowHeight = std::max(int(std::ceil(QFontMetricsF(font()).height())) + 4, 12);
    // Provisional; placeChildren computes the real height at the end of the constructor.
    m_topArea = m_rowHeight + (m_rowHeight / 3) * 2;
    m_grid->setRowHeight(m_rowHeight);
    m_grid->setWorkingTime(m_workFrom, m_workTo);
    // The grid covers the scroll area and receives its mouse and key events first; the filter
    // brings them here, so that selection is handled in one place.
    m_grid->installEventFilter(this);
    // The scroll area takes ownership of the grid, which was created without a parent.
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusProxy(m_grid);
    // A range change is the moment when a scroll position that did not fit before may have become
    // reachable.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { applyScrollTarget(); });
    setColorIndex(2);
    placeChildren();
}

CalendarViewDay::~CalendarViewDay() = default;

void CalendarViewDay::setColorIndex(int index)
{
    m_color = index;
    m_grid->setColorIndex(index);
    QPalette p = m_scroll->palette();
    p.setColor(QPalette::Window, ColorCustom::calendarColorAllDay(index));
    m_scroll->setPalette(p);
    update();
}

void CalendarViewDay::setDrawContext(CCalendarEntryDay::DrawContext context)
{
    // Copied for the all-day entries painted here before the original is moved on to the grid; the
    // other order would copy an emptied context.
    m_context = context;
    m_grid->setDrawContext(std::move(context));
    update();
}

// Does not rebuild the slots: they show the former day's entries until refresh runs on the new
// list. No selectionChanged is emitted either.
void CalendarViewDay::setDate(const QDate& date)
{
    m_date = date;
    m_dayServer = int32_t(int64_t(DateCustom::qorvelTime(date.startOfDay())));
    m_first = m_last = m_anchor = -1;
    m_current = nullptr;
    // m_workFrom is in half hours, the grid in slots: 16 becomes row 16 with 48 slots a day and
    // row 32 with 96.
    syncGrid();
    // The working time's first slot at the top.
    const int32_t firstWork = m_workFrom * CCalendarViewDayLayout::maxItems() / 48;
    m_scrollTarget = firstWork * m_rowHeight;
    applyScrollTarget();
    update();
}

void CalendarViewDay::getRange(int32_t& start, int32_t& stop) const
{
    start = m_dayServer;
    // The stop is the day's last second, not the next midnight. Without a day it is -1.
    stop = m_dayServer < 0 ? -1 : m_dayServer + kDay - 1;
}

void CalendarViewDay::getSelectedRange(int32_t& start, int32_t& stop) const
{
    // The range is put together in view time and converted at the end. Rows 18 to 19 with slots of
    // 1800 seconds give 32400 to 36000 after midnight, that is 09:00 to 10:00, the stop being the
    // end of the last row; the all-day range ends on the day's last second instead.
    const int32_t day = toLocal(m_dayServer);
    const int32_t s = CCalendarViewDayLayout::secondsPerSlot();
    if (m_topSelected) {
        start = day;
        stop = day + kDay - 1;
    } else if (m_first >= 0) {
        start = day + m_first * s;
        stop = day + (m_last + 1) * s;
    } else {
        // With no row selected the first working slot is offered. This also applies to an entry
        // chosen through onSelectItem, which sets no rows.
        start = day + m_workFrom * 1800;
        stop = start + s;
    }
    start = toServer(start);
    stop = toServer(stop);
}

void CalendarViewDay::refresh(bool keepSelection)
{
    // Only tested for null below, never dereferenced, because the entry may already be gone.
    const CCalendarEntryDay* before = m_current;
    if (!keepSelection) {
        deselect();
    } else if (m_current) {
        // The entry may have left the list.
        bool kept = false;
        // Compares addresses only, for the same reason: m_current must not be read before it is
        // found in the list.
        for (const auto& e : m_entries ? m_entries->entries() : std::vector<CSortedCalendarEntries::Entry>{})
            kept = kept || e.get() == m_current;
        if (!kept)
            m_current = nullptr;
    }
    // Destroys the old slots, to which the grid was given a pointer, so syncGrid has to hand over
    // the new ones before the grid paints again. placeChildren comes first because the all-day
    // entries decide how much height is left for the grid.
    m_slots = std::make_unique<CCalendarDaySlots>();
    if (m_entries && m_dayServer >= 0)
        CCalendarViewDayLayout::initSlots(*m_entries, *m_slots, toLocal(m_dayServer));
    placeChildren();
    syncGrid();
    update();
    // The selected entry left (deleted, or the day read again): the counter and the reading pane follow.
    if (before && !m_current)
        Q_EMIT selectionChanged(-1);
}

void CalendarViewDay::syncGrid()
{
    // Without a day the grid gets an empty list rather than an empty set of slots.
    m_grid->setDays(m_dayServer >= 0 ? std::vector<const CCalendarDaySlots*>{m_slots.get()}
                                     : std::vector<const CCalendarDaySlots*>{});
    m_grid->setSelection(m_first, m_last);
}

void CalendarViewDay::placeChildren()
{
    const std::vector<const CCalendarDaySlots*> days{m_slots.get()};
    // The top area is computed from the space below the header and is at least one row high, so
    // that there is a place to click even without all-day entries. The grid gets the remainder,
    // which is kept from going negative in a very low window.
    m_topArea = CCalendarViewDayLayout::calcTopArea(double(height() - kHeaderHeight), m_rowHeight, days);
    m_topArea = std::max(m_topArea, m_rowHeight);
    m_scroll->setGeometry(0, kHeaderHeight + m_topArea, width(), std::max(height() - kHeaderHeight - m_topArea, 0));
}

void CalendarViewDay::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void CalendarViewDay::applyScrollTarget()
{
    // Before the scroll area has laid the grid out its range is too short and would cut the target.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // -1 means that no scroll position is pending.
    if (m_scrollTarget < 0)
        return;
    bar->setValue(m_scrollTarget);
    // setValue cuts the value to the current range, so the target is dropped only once it was
    // reachable. Target 288 with a maximum of 100 scrolls to 100 and stays pending; when the
    // maximum grows to 500, the next call reaches 288 and clears it.
    if (bar->maximum() >= m_scrollTarget)
        m_scrollTarget = -1;
}

// ---- Drawing -----------------------------------------------------------------------------------------------

void CalendarViewDay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    // Taken from the grid so that the header and the all-day area line up with its time bar.
    const int tbw = m_grid->metrics().timeBarWidth;
    painter.fillRect(rect(), Qt::white);

    // The header line with the date.
    const QRect header(0, 0, w, kHeaderHeight);
    painter.fillRect(header, QColor(222, 222, 222));
    painter.fillRect(QRect(0, kHeaderHeight - 1, w, 1), QColor(110, 110, 110));
    painter.fillRect(QRect(tbw - 1, 0, 1, kHeaderHeight - 1), Qt::white);
    painter.fillRect(QRect(tbw, 0, 1, kHeaderHeight - 1), QColor(160, 160, 160));
    if (m_date.isValid()) {
        QFont f = font();
        f.setPointSizeF(font().pointSizeF() * 11.5 / 12);
        painter.setFont(f);
        painter.setPen(Qt::black);
        // The holiday's name from memory only: the pane reads the years ahead of any paint.
        QString title = QLocale().toString(m_date, QStringLiteral("dddd, dd.MM.yyyy"));
        if (const QString holiday = CHolidays::sharedInstance().getName(m_date); !holiday.isEmpty())
            title += QStringLiteral(" \u2013 ") + holiday;
        painter.drawText(QRect(tbw + 4, 0, w - tbw - 4, kHeaderHeight - 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(title, Qt::ElideRight, w - tbw - 4));
    }

    // The all-day area: the week in the time-bar corner, the background and the entries.
    const int top = kHeaderHeight;
    painter.fillRect(QRect(0, top, tbw, m_topArea), QColor(248, 248, 248));
    if (m_date.isValid()) {
        QFont f = font();
        f.setPointSizeF(font().pointSizeF() * 11 / 12);
        painter.setFont(f);
        // The week number always shows; the word before it gives way when the time bar is narrow.
        const QFontMetrics metrics(f);
        const QString number = QStringLiteral(" %1").arg(m_date.weekNumber());
        // The number's width is set aside first and the word is elided into what remains;
        // trimmed() removes the leading space when nothing of the word is left.
        const int room = tbw - 4 - 1;
        QString label = DialogKit::text("IDS_CALWEEK") + number;
        if (metrics.horizontalAdvance(label) > room)
            label = (metrics.elidedText(DialogKit::text("IDS_CALWEEK"), Qt::ElideRight, room - metrics.horizontalAdvance(number)) + number).trimmed();
        painter.drawText(QRect(4, top, tbw - 4, m_topArea), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
    painter.fillRect(QRect(0, top + m_topArea - 1, tbw, 1), QColor(128, 128, 128));
    painter.fillRect(QRect(tbw, top, 1, m_topArea), QColor(128, 128, 128));
    painter.fillRect(QRect(tbw + 1, top, w - tbw - 1, m_topArea),
                     m_topSelected ? QColor(215, 220, 234) : ColorCustom::calendarColorAllDay(m_color));
    painter.setFont(font());
    // The all-day slot follows the timed ones, so its index equals their number. It is null when
    // the day has no all-day entry.
    if (const CCalendarEntries* cell = m_dayServer >= 0 ? m_slots->objectAtIndex(CCalendarViewDayLayout::maxItems()) : nullptr) {
        const int left = tbw + 5, width = w - 5 - tbw - 3;
        for (int32_t k = 0; k < cell->count(); ++k) {
            CCalendarEntryDay* entry = cell->objectAtIndex(k);
            // Row `k` starts 2 below the area's top plus `k` row heights. allDayHit reverses this
            // formula, so the two must change together.
            const QRect frame(left, top + 2 + k * m_rowHeight, width, m_rowHeight - 2);
            // A free column leaves its row blank, and an entry that would reach past the area is
            // left out entirely rather than cut.
            if (entry && frame.bottom() < top + m_topArea)
                entry->drawItem(painter, frame, m_context);
        }
    }
}

// ---- Selection ---------------------------------------------------------------------------------------------

void CalendarViewDay::deselect()
{
    // Clears the state only; callers emit selectionChanged and call syncGrid themselves. The
    // selected flag sits on the entries, so it is removed from the whole list and not just from
    // m_current.
    m_first = m_last = m_anchor = -1;
    m_current = nullptr;
    m_topSelected = false;
    if (m_entries)
        for (const auto& e : m_entries->entries())
            e->setFlag(0, CALENTRY_SELECTED);
}

void CalendarViewDay::onSelectItem(int index)
{
    deselect();
    // `index` is a position in the sorted list, while the signal carries the entry's own number.
    // An index outside the list clears the selection and reports -1.
    if (m_entries && index >= 0 && size_t(index) < m_entries->count()) {
        m_current = m_entries->objectAtIndex(size_t(index)).get();
        m_current->setFlag(CALENTRY_SELECTED);
        Q_EMIT selectionChanged(m_current->getEntryNumber());
    } else {
        Q_EMIT selectionChanged(-1);
    }
    syncGrid();
    update();
}

void CalendarViewDay::selectHit(const Hit& hit)
{
    deselect();
    // The row pressed becomes the anchor from which a drag extends. A hit in the all-day area has
    // no row, which leaves the anchor negative and disables dragging.
    m_first = m_last = m_anchor = hit.row;
    if (hit.entry) {
        hit.entry->setFlag(CALENTRY_SELECTED);
        m_current = hit.entry;
    }
    // Only the empty part of the all-day area selects the whole day; a hit on an entry there
    // selects that entry.
    if (hit.row < 0 && hit.where == kWhereAllDay && !hit.entry)
        m_topSelected = true;
    Q_EMIT selectionChanged(m_current ? m_current->getEntryNumber() : -1);
    syncGrid();
    update();
}

void CalendarViewDay::ensureVisible(int32_t slot)
{
    // A pending target would otherwise scroll the grid away again at the next range change.
    m_scrollTarget = -1;
    // Aims at the row's middle with a margin just over half a row, so the whole row comes into
    // view: slot 10 with height 18 has its middle at 189, and a margin of 10 covers 180 to 198.
    m_scroll->ensureVisible(0, slot * m_rowHeight + m_rowHeight / 2, 0, m_rowHeight / 2 + 1);
    syncGrid();
    update();
}

void CalendarViewDay::moveBy(int32_t n, bool extend)
{
    const int32_t M = CCalendarViewDayLayout::maxItems();
    // A plain move collapses the range to one row, counted from its first. Extending moves only
    // the edge in the direction of travel: rows 5 to 7 become 5 to 8 for +1 and 4 to 7 for -1.
    if (!extend) {
        m_first = m_last = m_first + n;
    } else if (n <= 0) {
        m_first += n;
    } else {
        m_last += n;
    }
    // The first row is limited before it serves as the lower bound of the last. A plain move by
    // -48 from row 10 gives -38 for both, and both end at 0.
    m_first = std::clamp(m_first, 0, M - 1);
    m_last = std::clamp(std::max(m_last, m_first), 0, M - 1);
    m_anchor = m_first;
    ensureVisible(n > 0 ? m_last : m_first);
}

void CalendarViewDay::takeEntryAt(bool last)
{
    // Turns a selected entry into a row so that the keys can move on from it; when a row is
    // already selected nothing happens.
    if (m_first >= 0 || !m_current)
        return;
    CCalendarEntryDay* entry = m_current;
    deselect();
    // Uses the local pointer because deselect has cleared m_current. An entry at slot 18 with
    // count 3 yields 18, or 20 for its last row; a count of 0 is treated as 1.
    m_first = m_last = last ? entry->getSlot() + std::max(entry->getSlotCount(), 1) - 1 : entry->getSlot();
}

void CalendarViewDay::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool none = m_first < 0 && !m_current;
    const int32_t M = CCalendarViewDayLayout::maxItems();
    // One row less than fits, so that a row of the old page stays in sight: a viewport of 400 with
    // rows of 18 moves by 21. At least 1, so the key still moves in a tiny window.
    const int32_t page = std::max(int32_t(m_scroll->viewport()->height() / std::max(m_rowHeight, 1)) - 1, 1);
    switch (event->key()) {
    case Qt::Key_Up:
        if (none && !m_topSelected)
            return;
        if (m_current && m_first < 0) {
            takeEntryAt(false);
            moveBy(-1, shift);
        } else if (m_first == 0) {
            // Up from the first slot leaves the grid and selects the all-day area; Down from there
            // returns to the first slot.
            m_first = m_last = -1;
            m_topSelected = true;
            syncGrid();
            update();
        } else if (m_first > 0) {
            moveBy(-1, shift);
        }
        break;
    case Qt::Key_Down:
        if (m_first >= 0) {
            m_topSelected = false;
            moveBy(1, shift);
        } else if (m_current) {
            takeEntryAt(true);
            m_topSelected = false;
            moveBy(1, shift);
        } else {
            m_topSelected = false;
            // Starting at -1 makes the move by 1 land on slot 0.
            m_first = m_last = -1;
            moveBy(1, false);
        }
        break;
    case Qt::Key_PageUp:
        if (none)
            return QWidget::keyPressEvent(event);
        takeEntryAt(false);
        moveBy(-page, shift);
        break;
    case Qt::Key_PageDown:
        if (none)
            return;
        takeEntryAt(true);
        moveBy(page, shift);
        break;
    case Qt::Key_Home:
        if (none)
            return;
        takeEntryAt(false);
        // A move by the full number of slots overshoots from any row, and moveBy's limits turn it
        // into the first row here and the last one for the End key. With Shift, rows 10 to 12
        // become 0 to 12.
        moveBy(-M, shift);
        break;
    case Qt::Key_End:
        if (none)
            return;
        takeEntryAt(true);
        moveBy(M, shift);
        break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

// ---- Mouse -------------------------------------------------------------------------------------------------

CalendarViewDay::Hit CalendarViewDay::allDayHit(QPoint point) const
{
    // Left of the entries, over the time bar, the hit still counts as all-day but without an
    // entry, so a click there selects the whole day.
    Hit hit;
    hit.where = kWhereAllDay;
    const int tbw = m_grid->metrics().timeBarWidth;
    if (point.x() <= tbw || m_dayServer < 0)
        return hit;
    // Reverses the row positions of paintEvent. Integer division rounds toward zero, so the two
    // points above the first entry still belong to row 0.
    const int32_t row = (point.y() - kHeaderHeight - 2) / std::max(m_rowHeight, 1);
    if (row >= 0 && row < m_slots->getAllDayEvents())
        if (const CCalendarEntries* cell = m_slots->objectAtIndex(CCalendarViewDayLayout::maxItems()); cell && row < cell->count())
            hit.entry = cell->objectAtIndex(row);
    return hit;
}

CalendarViewDay::Hit CalendarViewDay::gridHit(QPoint gridPoint) const
{
    const CalendarDayGridHit g = m_grid->hitTest(gridPoint);
    Hit hit;
    hit.row = g.row;
    hit.where = g.timeBar ? kWhereTimeBar : kWhereGrid;
    // The time bar reports its row but no entry, so a click there selects the slot alone.
    hit.entry = g.timeBar ? nullptr : g.entry;
    return hit;
}

void CalendarViewDay::press(const Hit& hit, Qt::MouseButton button, int clicks, const QPoint& globalPos)
{
    m_grid->setFocus(Qt::MouseFocusReason);
    if (button == Qt::RightButton) {
        // A right click inside the selected rows, or on an entry that is already selected, keeps
        // the selection so that the menu applies to it. A row outside the range, an unselected
        // entry or the all-day area selects anew first, before the menu is requested.
        const bool keep = hit.row >= 0 && hit.entry && (hit.entry->getFlags() & CALENTRY_SELECTED);
        const bool outside = hit.row >= 0 && (hit.row < m_first || hit.row > m_last);
        if (!keep && (outside || (hit.entry && !(hit.entry->getFlags() & CALENTRY_SELECTED)) || hit.where == kWhereAllDay))
            selectHit(hit);
        Q_EMIT contextMenuRequested(globalPos, hit.where == kWhereTimeBar);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    // A double click opens instead of selecting; the entry passed on is null for an empty slot.
    // The time bar is excluded, and a double click there selects its row like a single one.
    if (clicks >= 2 && ((hit.row >= 0 && hit.where != kWhereTimeBar) || (hit.row < 0 && hit.where == kWhereAllDay))) {
        Q_EMIT executeRequested(hit.entry, hit.where);
        return;
    }
    if (hit.row >= 0 || hit.where == kWhereAllDay)
        selectHit(hit);
    else
        update();
}

void CalendarViewDay::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Only the all-day area is handled here: a click on the date header does nothing.
    if (p.y() >= kHeaderHeight && p.y() < kHeaderHeight + m_topArea)
        press(allDayHit(p), event->button(), 1, event->globalPosition().toPoint());
}

void CalendarViewDay::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (p.y() >= kHeaderHeight && p.y() < kHeaderHeight + m_topArea)
        press(allDayHit(p), event->button(), 2, event->globalPosition().toPoint());
}

bool CalendarViewDay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grid)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The position is in the grid's own coordinates, as gridHit expects, so no scroll offset
        // is added.
        press(gridHit(e->position().toPoint()), e->button(), event->type() == QEvent::MouseButtonDblClick ? 2 : 1,
              e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A drag needs the left button and a row to start from. Other moves are swallowed as well,
        // so the grid does not see them.
        if (!(e->buttons() & Qt::LeftButton) || m_anchor < 0)
            return true;
        const Hit hit = gridHit(e->position().toPoint());
        if (hit.row < 0)
            return true;
        // The edge on the pointer's side of the anchor follows it: from anchor 10 a move to 13
        // gives rows 10 to 13, and coming back to 10 leaves that row alone.
        if (hit.row == m_anchor)
            m_first = m_last = hit.row;
        else if (hit.row > m_anchor)
            m_last = hit.row;
        else
            m_first = hit.row;
        syncGrid();
        update();
        return true;
    }
    case QEvent::KeyPress:
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // Keys that keyPressEvent does not use are passed on to the grid.
        return event->isAccepted();
    default: return false;
    }
}
