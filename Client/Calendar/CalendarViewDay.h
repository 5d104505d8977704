#pragma once
// The day view of the calendar pane: a header line with the date, the all-day area with the day's
// all-day entries and, below it, the scrolling time grid with the timed entries in their slots and
// columns. It lays out the pane's entries and turns the user's keys and clicks into selections of
// time ranges and entries, and into requests to the pane.
#include "Client/Calendar/CalendarDaySlots.h"
#include "Client/Calendar/CalendarViewDayGrid.h"

#include <QDate>
#include <QWidget>

#include <memory>

class CalendarViewDayGridView;
class QScrollArea;

class CalendarViewDay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 22;
    // Where codes of a press: 0 the entry area, 1 the time bar, 6 the all-day area.
    static constexpr int kWhereGrid = 0, kWhereTimeBar = 1, kWhereAllDay = 6;

    explicit CalendarViewDay(QWidget* parent = nullptr);
    ~CalendarViewDay() override;

    // The pane's entry list, laid out at every refresh; it must outlive the view or be replaced.
    void setEntries(const CSortedCalendarEntries* entries) { m_entries = entries; }
    // Shows the day: clears the selected slots and entry, scrolls the working time to the top. The
    // entries of the day arrive later (`refresh`).
    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    // The day's start in server time (-1 before the first date).
    int32_t dayStart() const { return m_dayServer; }
    // The shown day as server times [start, start + 86399].
    void getRange(int32_t& start, int32_t& stop) const;
    // The selected time range as server times (the working time's first slot without a selection,
    // the whole day with the all-day area selected).
    void getSelectedRange(int32_t& start, int32_t& stop) const;
    // Lays out the entry list again; without `keepSelection` the selection is cleared.
    void refresh(bool keepSelection);
    void setColorIndex(int index);
    void setDrawContext(CCalendarEntryDay::DrawContext context);

    int32_t selectedSlot() const { return m_first; }
    int32_t lastSelectedSlot() const { return m_last; }
    bool isTopSelected() const { return m_topSelected; }
    CCalendarEntryDay* currentEntry() const { return m_current; }
    // Selects the entry of the list at the index (none for an index out of range).
    void onSelectItem(int index);
    int32_t topArea() const { return m_topArea; }
    int32_t rowHeight() const { return m_rowHeight; }
    CalendarViewDayGridView* grid() const { return m_grid; }
    QScrollArea* scrollArea() const { return m_scroll; }
    const CCalendarDaySlots* slots() const { return m_slots.get(); }
    // Moves the selection by `n` slots (with `extend`, only its edge), as the arrow keys do.
    void moveBy(int32_t n, bool extend);

Q_SIGNALS:
    // The selected entry's number in the list, -1 when a slot, the all-day area or nothing is selected.
    void selectionChanged(int entryNumber);
    // A double click: the entry (null for a free slot) and the where code.
    void executeRequested(CCalendarEntryDay* entry, int where);
    // A right click, after the selection was adjusted; `timeBar` when it lies in the time bar.
    void contextMenuRequested(const QPoint& globalPos, bool timeBar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hit {
        int32_t row = -1;
        int where = 0;
        CCalendarEntryDay* entry = nullptr;
    };
    Hit allDayHit(QPoint point) const;
    Hit gridHit(QPoint gridPoint) const;
    void deselect();
    void selectHit(const Hit& hit);
    void press(const Hit& hit, Qt::MouseButton button, int clicks, const QPoint& globalPos);
    void takeEntryAt(bool last);
    void ensureVisible(int32_t slot);
    void placeChildren();
    void applyScrollTarget();
    void syncGrid();

    const CSortedCalendarEntries* m_entries = nullptr;
    std::unique_ptr<CCalendarDaySlots> m_slots;
    QDate m_date;
    int32_t m_dayServer = -1;
    int32_t m_first = -1, m_last = -1, m_anchor = -1;
    bool m_topSelected = false;
    CCalendarEntryDay* m_current = nullptr;
    int32_t m_scrollTarget = -1;  // where setDate scrolls to, kept until the grid is tall enough
    int32_t m_rowHeight = 18;
    int32_t m_topArea = 30;
    int32_t m_workFrom = 16, m_workTo = 36;
    int m_color = 2;
    CCalendarEntryDay::DrawContext m_context;
    QScrollArea* m_scroll;
    CalendarViewDayGridView* m_grid;
};
