/*
 * Places an entry in the slots of a shown day, orders it among the day's entries and paints its
 * box. The calcLayout functions store the window and derive start slot and slot count from it;
 * compare uses these slots once both entries have them. drawItem works from the outside in:
 * border, bar and fill, then the flag and the symbol, each narrowing the space left for the title,
 * which drawTitle lays out and caches.
 */
#include "Client/Calendar/CalendarEntryDay.h"

#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/Categories/ColorCustom.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/calendar/CalendarRanges.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

// The midnight of a view time, on signed seconds so times before 1970 do not wrap.
int64_t dayOf(int64_t t)
{
    return t / kCalendarDay * kCalendarDay;
}

// The lowest byte is red: 0x6968FB gives red 251, green 104, blue 105.
QColor packed(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

struct Slots {
    int32_t start, count;
};

// Both ends are rounded down to a slot of `m` minutes, and the end slot itself is not covered.
// With 30 minutes, 09:00 to 10:30 gives start 18, end 21 and count 3; 09:10 to 09:20 starts and
// ends in slot 18 and still gets count 1.
Slots slotsOf(int64_t s, int64_t e, int64_t day, int32_t m, bool allDay)
{
    // Guards the divisions below against a slot length of zero.
    if (m <= 0)
        m = 30;
    // An all-day entry is given the day's first slot alone, whatever its own times are.
    if (allDay) {
        s = day;
        e = day + int64_t(m) * 60;
    }
    // An entry begun on an earlier day is cut to the shown day and starts in slot 0.
    if (s < dayOf(day))
        s = day;
    const int32_t start = int32_t((s - dayOf(s)) / 60 / m);
    // An end on a later day fills the rest of the day: from 22:00 with 30-minute slots that is 48
    // - 44 = 4. An end at exactly midnight also belongs here; its own slot would be 0 and the
    // count would shrink to 1.
    if (dayOf(e) > day)
        return {start, 1440 / m - start};
    const int32_t end = int32_t((e - dayOf(e)) / 60 / m);
    return {start, end > start ? end - start : 1};
}

}  // namespace

void CCalendarEntryDay::calcLayout(int32_t start, int32_t stop, int32_t day, int32_t slotMinutes)
{
    // The window is stored uncut; only the slots are limited to the shown day.
    m_lSendTime = start;
    m_lStopTime = stop;
    const Slots s = slotsOf(start, stop, day, slotMinutes, isAllDayEvent());
    m_nStartTime = s.start;
    m_nDuration = s.count;
}

void CCalendarEntryDay::calcLayoutDate(const QDateTime& start, const QDateTime& stop, const QDateTime& day,
                                       int32_t slotMinutes)
{
    const int64_t s = start.toSecsSinceEpoch(), e = stop.toSecsSinceEpoch();
    m_lStopTime = int32_t(e);
    m_lSendTime = int32_t(s);
    // `day` may be any time of the day here, as it is reduced to its midnight; calcLayout expects
    // the midnight itself.
    const Slots slots = slotsOf(s, e, dayOf(day.toSecsSinceEpoch()), slotMinutes, isAllDayEvent());
    m_nStartTime = slots.start;
    m_nDuration = slots.count;
}

void CCalendarEntryDay::recalcLayout(int32_t day)
{
    calcLayout(int32_t(m_SendRec.SendTime()), int32_t(m_SendRec.StopTime()), day,
               CCalendarViewDayLayout::minutesPerSlot());
}

int CCalendarEntryDay::compare(const CCalendarEntry& other) const
{
    const auto* day = dynamic_cast<const CCalendarEntryDay*>(&other);
    if (!day)
        return CCalendarEntry::compare(other);
    // Slots are compared only when both entries have them: a list that mixes slots with times of
    // day would have no consistent order.
    if (m_nDuration != 0 && day->m_nDuration != 0) {
        if (m_nStartTime != day->m_nStartTime)
            return m_nStartTime < day->m_nStartTime ? -1 : 1;
    } else {
        // A single timed entry that runs past midnight counts as starting at 0, so 22:00 to 01:00
        // sorts ahead of the day's later entries instead of at 79200. Series and all-day entries
        // keep their own time of day.
        auto timeOfDay = [](const CCalendarEntryDay& e) -> int64_t {
            const TSendRec& r = e.m_SendRec;
            if (!e.isRecurrence() && !e.isAllDayEvent() && dayOf(int32_t(r.StopTime())) > dayOf(int32_t(r.SendTime())))
                return 0;
            return r.SendTime() % kCalendarDay;
        };
        const int64_t a = timeOfDay(*this), b = timeOfDay(*day);
        if (a != b)
            return a < b ? -1 : 1;
    }
    const uint32_t mine = m_SendRec.recno(), theirs = other.getSendRec().recno();
    return mine == theirs ? 0 : (mine < theirs ? -1 : 1);
}

uint32_t CCalendarEntryDay::getLeftColor(const std::function<uint32_t(int32_t)>& calendarColour) const
{
    // The lookup may be an empty function, as it is by default, and calling that would throw.
    if (isSharedEntry() && m_nSymColor != 0 && calendarColour)
        return calendarColour(m_nSymColor);
    return isAllDayEvent() ? kAllDayBarColour : kTimedBarColour;
}

int32_t CCalendarEntryDay::symbolIndex() const
{
    // The order decides for entries of several kinds: a recurring all-day entry gets the all-day
    // symbol.
    if (isAllDayEvent())
        return 94;
    if (isRecurrence())
        return 180;
    if (isLinkedRecurrence())
        return 411;
    return -1;
}

void CCalendarEntryDay::drawTitle(QPainter& painter, const QRectF& box, const QString& text)
{
    const QFont& font = painter.font();
    // The box's position is not part of the key, because the line offsets are relative to its
    // corner: a box that merely moved reuses its layout. Nor is the colour, which comes from the
    // painter's pen when the lines are drawn.
    if (m_title.text != text || m_title.size != box.size() || m_title.font != font) {
        m_title.text = text;
        m_title.size = box.size();
        m_title.font = font;
        m_title.lines.clear();
        const QFontMetricsF metrics(font);
        const qreal lineHeight = metrics.height();
        // A box narrower than two characters or lower than a line shows no text rather than a cut one.
        if (box.width() >= 2 * metrics.averageCharWidth() && box.height() >= lineHeight) {
            // Two points are set aside because the lines start 2 below the top: height 50 with
            // lines of 15 holds 48 / 15 = 3. A box just one line high would come out at 0 and is
            // raised to 1.
            const int fitting = std::max(1, int((box.height() - 2) / lineHeight));
            // Plain text is forced, since QStaticText would otherwise take a subject containing
            // tags for rich text.
            const auto line = [](const QString& shown) {
                QStaticText s(shown);
                s.setTextFormat(Qt::PlainText);
                return s;
            };
            if (fitting == 1) {
                // One line, centred in the box.
                m_title.lines.emplace_back(QPointF(0, (box.height() - lineHeight) / 2),
                                           line(metrics.elidedText(text, Qt::ElideRight, box.width())));
            } else {
                QTextLayout layout(text, font);
                QTextOption option(Qt::AlignLeft);
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                std::vector<std::pair<int, int>> spans;
                // Ends when the box is full or the text is used up, so `spans` can hold fewer
                // lines than fit.
                while (int(spans.size()) < fitting) {
                    QTextLine l = layout.createLine();
                    if (!l.isValid())
                        break;
                    l.setLineWidth(box.width());
                    spans.emplace_back(l.textStart(), l.textLength());
                }
                layout.endLayout();
                for (size_t i = 0; i < spans.size(); ++i) {
                    const bool last = i + 1 == spans.size();
                    // The last line that fits takes the rest of the text, elided.
                    QString shown = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
                    shown = shown.trimmed();
                    // The rest may contain line breaks; simplified() turns them into spaces so
                    // that it stays one line.
                    if (last)
                        shown = metrics.elidedText(shown.simplified(), Qt::ElideRight, box.width());
                    m_title.lines.emplace_back(QPointF(0, 2 + qreal(i) * lineHeight), line(shown));
                }
            }
        }
    }
    for (const auto& [offset, shown] : m_title.lines)
        painter.drawStaticText(box.topLeft() + offset, shown);
}

void CCalendarEntryDay::drawItem(QPainter& painter, const QRectF& frame, const DrawContext& context)
{
    QRectF f = frame;
    if (f.width() < 1 || f.height() < 1)
        return;
    // Inside the black outline: the bar (three points), a grey divider and the fill, each only as far
    // as the box reaches. None covers another, so that a day of thousands of slivers costs a few
    // fills a box.
    painter.fillRect(f, Qt::black);
    const QRectF inner = f.adjusted(1, 1, -1, -1);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.fillRect(QRectF(inner.x(), inner.y(), std::min<qreal>(3, inner.width()), inner.height()),
                     packed(getLeftColor(context.calendarColour)));
    if (inner.width() > 3)
        painter.fillRect(QRectF(inner.x() + 3, inner.y(), 1, inner.height()), QColor(128, 128, 128));
    if (inner.width() > 4) {
        // Selection replaces the display colour in the fill only; the left bar keeps its colour.
        const QColor fill = (m_dwFlags & CALENTRY_SELECTED) ? QColor(215, 220, 234) : ColorCustom::calendarColorLableCol(m_SendRec.DisplayAs());
        painter.fillRect(QRectF(inner.x() + 4, inner.y(), inner.width() - 4, inner.height()), fill);
    }

    const int flag = getFlagsIcon(context.advancedFlags);
    // The flag takes 18 points at the right edge. `f` is narrowed even when no image sheet is
    // available, and the title's box is computed from `f` afterwards, so the title never runs
    // under the flag. Flag numbers start at 1, the sheet's images at 0.
    if (flag != 0 && f.width() > 18) {
        if (CImageToolbar::Ptr sheet = CImageToolbar::getTBFlags())
            sheet->drawImageInView(painter, QRectF(QPointF(f.x() + f.width() - 16, f.y()), sheet->imageSize()),
                                   uint32_t(flag - 1));
        f.setWidth(f.width() - 18);
    }
    QColor text = Qt::black;
    if (getPriority() == 1)
        text = QColor(128, 128, 128);
    else if (getPriority() == 2)
        text = QColor(255, 0, 0);

    // The text box lies inside the border: nothing drawn in it reaches past the box.
    QRectF t(f.x() + 7, f.y() + 1, f.width() - 7 - 2, f.height() - 2);
    const int32_t symbol = symbolIndex();
    // symbolIndex has a symbol for all-day entries too, but it is not drawn in the box.
    if (!isAllDayEvent() && symbol >= 0 && t.width() > 18) {
        const QSizeF size = CImageToolbar::getSymbolSize();
        CImageToolbar::drawSymbolImageInView(painter, QRectF(t.x(), t.y() + 1, size.width(), size.height()),
                                             uint32_t(symbol));
        // setX moves the left edge and keeps the right one, so the text box also becomes 18
        // narrower.
        t.setX(t.x() + 18);
    }
    if (t.width() <= 0)
        return;
    painter.setPen(text);
    drawTitle(painter, t, getText(1, context.entry));
}
