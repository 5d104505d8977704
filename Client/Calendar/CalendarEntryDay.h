#pragma once
// A calendar entry as the day view shows it: the time slots of the shown day it covers, its column
// among overlapping entries, the extra columns it spans and its day column; it draws its own box.
#include "Client/Calendar/CalendarEntry.h"

#include <QDateTime>
#include <QFont>
#include <QRectF>
#include <QStaticText>

#include <utility>
#include <vector>

class QPainter;

class CCalendarEntryDay : public CCalendarEntry
{
public:
    CCalendarEntryDay(const TSendRec& record, int32_t archive, int32_t colour = 0)
        : CCalendarEntry(record, archive, 1, colour)
    {
    }

    // Stores the window [start, stop] (view-time seconds) and computes the slots of the day that
    // starts at `day`, slots of `slotMinutes` minutes.
    void calcLayout(int32_t start, int32_t stop, int32_t day, int32_t slotMinutes);
    // The same from dates, on their seconds since 1970 and UTC days.
    void calcLayoutDate(const QDateTime& start, const QDateTime& stop, const QDateTime& day, int32_t slotMinutes);
    // The layout of the record's own times on the day, at the granularity of the day view.
    void recalcLayout(int32_t day);

    // Start slot first; without a layout the time of day of the record's start; ties by ascending
    // record number.
    int compare(const CCalendarEntry& other) const override;

    int32_t getSlot() const { return m_nStartTime; }
    void setSlot(int32_t slot) { m_nStartTime = slot; }
    int32_t startTime() const { return m_nStartTime; }
    int32_t getSlotCount() const { return m_nDuration; }
    int32_t getIndex() const { return m_nIndex; }
    void setIndex(int32_t index) { m_nIndex = index; }
    int32_t getRowSpan() const { return m_nRowSpan; }
    void setRowSpan(int32_t span) { m_nRowSpan = span; }
    int32_t getColumn() const { return m_nColumn; }
    void setColumn(int32_t column) { m_nColumn = column; }

    // 0x00BBGGRR: the shared calendar's colour (looked up by the entry's colour index) for a shared
    // entry with a colour, else the all-day or the timed bar colour.
    uint32_t getLeftColor(const std::function<uint32_t(int32_t)>& calendarColour = {}) const;
    // The kind symbol's index (all-day, recurring, linked to a series), -1 for none.
    int32_t symbolIndex() const;

    // What drawing needs beyond the entry itself.
    struct DrawContext {
        CalendarEntryContext entry;
        std::function<uint32_t(int32_t)> calendarColour;
        bool advancedFlags = false;
    };
    // Draws the box into `frame` (widget coordinates, y down).
    void drawItem(QPainter& painter, const QRectF& frame, const DrawContext& context);

private:
    // The title's lines as laid out for a box: kept while the text, box size and font stay, so that
    // a repaint only draws them.
    struct TitleLines {
        QString text;
        QSizeF size;
        QFont font;
        std::vector<std::pair<QPointF, QStaticText>> lines;
    };
    void drawTitle(QPainter& painter, const QRectF& box, const QString& text);

    TitleLines m_title;
    int32_t m_nDuration = 0;
    int32_t m_nStartTime = 0;
    int32_t m_nIndex = 0;
    int32_t m_nRowSpan = 0;
    int32_t m_nColumn = 0;
};

// Packed 0x00BBGGRR colours of the left bar.
inline constexpr uint32_t kTimedBarColour = 0x6968FB;
inline constexpr uint32_t kAllDayBarColour = 0xDF4040;
