#pragma once
// The calendar pane: a column of month controls at the right and the day view in the rest. It reads
// the shown day's entries of the calendar folder and of the shared calendars its shortcuts lead to
// on the session's worker, expands recurring appointments into the day's occurrences and keeps the
// entries current when the server reports new, changed or removed records.
#include "Client/Calendar/CalendarDayLoader.h"
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/ClientContentViews/MessageGridMenu.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewSeam.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <set>

class CAccount;
class CSessionWorker;
class CalendarViewDay;
class MonthControl;
class QMenu;

class CCalendarDayFrame : public QWidget, public ICalendarPane
{
    Q_OBJECT
public:
    static constexpr int kMonthControls = 10;
    static constexpr int kMonthControlSize = 170;
    static constexpr int kGranularityMinutes[6] = {5, 6, 10, 15, 30, 60};

    explicit CCalendarDayFrame(CAccount* session, QWidget* parent = nullptr);
    ~CCalendarDayFrame() override;

    // ICalendarPane
    QWidget* widget() override { return this; }
    void setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType, bool update) override;
    void selectFirstItem() override;
    int getItemCount() const override { return int(m_entries.count()); }
    std::vector<int> selectedRowIndexes() const override;
    std::shared_ptr<CItem> copySelectedItem() override;
    void search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t flags) override;
    QDateTime currentDate() const override { return m_date; }
    void setCurrentViewType(int type, const QDateTime& date) override;
    void setColor(int index) override;
    void reloadData() override;
    bool getSelectedRange(int32_t& start, int32_t& stop) const override;
    bool getRange(int32_t& start, int32_t& stop) const override;
    void goToDate(const QDateTime& date) override;
    QString getSelectedItemSharedShowName() const override;
    // Server events on the shown calendars: records added (to the calendar folder), changed, removed.
    void addNewItemsWithPositions(const std::vector<uint32_t>& positions);
    void updateEntry(const QString& archive, uint32_t position);
    void deleteEntry(const QString& archive, uint32_t position);

    // Shows the day (month controls and day view) and reads its entries.
    void setDayViewDate(const QDateTime& date);
    // Reads the shown day's entries again.
    void onUpdateView();
    // The granularity index 0 to 5: writes the profile and lays the day out again.
    void setGranularity(int index);
    // The context menu for the entry (null: a free slot or the all-day area); `timeBar` adds the
    // granularities when no entry was hit. Every action names its text's key as object name.
    QMenu* contextMenu(CCalendarEntryDay* entry, bool timeBar);
    // Gives the selected entry the label 1 to 10 (0 none) on the server, then shows it.
    void setLabel(int label);
    // The row the main view's commands take for an entry.
    MessageRowPtr rowFor(const CCalendarEntryDay& entry) const;

    const CSortedCalendarEntries& arrEntries() const { return m_entries; }
    const std::vector<CalendarSource>& calendars() const { return m_calendars; }
    CalendarViewDay* dayView() const { return m_dayView; }
    MonthControl* monthControl(int i) const { return m_controls.at(size_t(i)); }
    int color() const { return m_color; }
    // Loads finished since the pane was made (tests wait for it).
    int loadsDone() const { return m_loadsDone; }

Q_SIGNALS:
    // Reading the day's entries finished and the view shows them.
    void entriesLoaded();
    // Entries came, changed or went (a load, a new, changed or deleted record, a search).
    void entriesChanged();
    // A double click: open the entry, or create an appointment for the selection (null entry).
    void executeRequested(std::shared_ptr<CItem> item, int where);
    // Commands of the context menu and of a double click for the main view: on entries, and new
    // appointments for the selected range, and printing the selected entry.
    void itemsAction(MessageGridAction action, const std::vector<MessageRowPtr>& rows);
    void newItemRequested(IMainView::NewItem kind);
    void printRequested();

private:
    void startLoad();
    void insertRecords(const std::vector<CalendarDayRecord>& records);
    void renumber();
    int32_t viewDayStart() const;
    int32_t calendarIndexOf(const QString& archive) const;
    void alignControls(int index, const QDate& date, bool select);
    // Reads the holidays of the years the month controls and the day show that were not read yet.
    void readHolidays();
    void showContextMenu(const QPoint& globalPos, bool timeBar);
    std::shared_ptr<CItem> itemFor(const CCalendarEntryDay& entry) const;

    CAccount* m_session;
    CSessionWorker* m_worker;
    CalendarViewDay* m_dayView;
    std::array<MonthControl*, kMonthControls> m_controls{};
    CArchiveTreeCtrlData m_archive;
    std::vector<CalendarSource> m_calendars;
    CSortedCalendarEntries m_entries;
    CSortedCalendarEntries m_allEntries;  // while a quick-finder filter applies
    std::shared_ptr<const CQuickFinderSearch> m_search;
    QDateTime m_date = QDateTime::currentDateTime();
    int m_color = 2;
    uint64_t m_generation = 0;          // of the day's entries
    // Records deleted while reads asked before the deletion were still on their way (calendar index,
    // record number); what those reads bring of them is dropped.
    std::multiset<std::pair<int32_t, uint32_t>> m_deletedBeforeReadsEnd;
    uint64_t m_calendarGeneration = 0;  // of the shared calendars
    int m_loadsDone = 0;
    std::set<int> m_holidayYearsAsked;  // on their way from the server
    QStringList m_labelNames;
};
