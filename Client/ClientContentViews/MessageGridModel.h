#pragma once
// The rows of the message list as a table model: every row of the archive that the list knows (the
// full list) and the rows shown after filtering, in display order. Record numbers come a page of 40
// at a time (the first page at once, the rest read in the background, after the rows on screen), and
// the row information only of the rows the view draws, in batches of up to 30. Sorting and filtering
// are its sort-and-filter part (CMessageGridSortFilter).
//
// Everything here runs on the GUI thread; the loader's results arrive by queued calls and are
// dropped when the list has moved on (a new folder, a new sort or filter).
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/ClientContentViews/MessageListSettings.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMessageGridSortFilter;

class CMessageGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1,  // the row (MessageRowPtr); asking for it asks for the row's loading
        SubItemRole,                  // headers and cells: the column's identifier
        HeaderImageRole,              // headers: the picture of the title (0x7FFFFFFF none)
    };

    // One shown column: a row of the column set.
    struct Column
    {
        int32_t subItem = 0;
        int32_t index = 0;  // the row of the column set's table
        int32_t width = 0;
        uint32_t flags = 0;
        int32_t alignment = 0;
        QString headerKey;
        uint32_t headerImage = 0x7FFFFFFF;
    };

    explicit CMessageGridModel(QObject* parent = nullptr);
    ~CMessageGridModel() override;

    // ---- Setup -------------------------------------------------------------------------------------
    void setSession(CAccount* session);
    CAccount* session() const { return m_loader->session(); }
    CMessageGridLoader& loader() { return *m_loader; }
    void setSettings(const MessageListSettings& settings) { m_settings = settings; }
    const MessageListSettings& settings() const { return m_settings; }
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return m_columns; }
    // The fields to ask for each row; the rows already loaded keep their texts until reloaded.
    void setFieldIDs(std::vector<uint32_t> fields) { m_fieldIDs = std::move(fields); }
    const std::vector<uint32_t>& fieldIDs() const { return m_fieldIDs; }
    // How a batch of rows is read on the worker (the server's row information unless set); a list
    // whose rows come from elsewhere (the task list reads whole records) sets its own.
    using RowBatchLoader = MessageGridLoad::BatchLoader;
    void setRowBatchLoader(RowBatchLoader loader) { m_rowBatchLoader = std::move(loader); }

    // ---- A folder ----------------------------------------------------------------------------------
    // Empties both lists and forgets the folder.
    void clear();
    // Starts the load of a folder: with read access (asked of the server unless `readable` decides),
    // the first page of record numbers, shown at once with the rows of its first `screenRows` numbers
    // (a batch at least) read; the following pages are read behind the rows the view asks for and
    // shown together every tenth of a second.
    void loadArchive(std::shared_ptr<const CArchiveDescriptor> descriptor, TExtGetRecNos query, uint32_t limit,
                     std::optional<bool> readable, std::function<bool(CAccount&)> readAccess,
                     size_t screenRows = MessageGridLoad::kRowsPerBatch);
    const std::shared_ptr<const CArchiveDescriptor>& descriptor() const { return m_descriptor; }
    // Whether the folder's first answer is there, and whether every record number is known.
    bool isOpened() const { return m_opened; }
    bool allNumbersKnown() const { return m_numbersDone; }
    // The server's count of matching records (as the last page of numbers said).
    uint32_t serverTotal() const { return m_query.total(); }
    // The generation of the current load; every new folder, sort and filter counts it up.
    int generation() const { return m_generation; }

    // ---- Rows --------------------------------------------------------------------------------------
    const std::vector<MessageRowPtr>& shownRows() const { return m_arrDisplay; }
    const std::vector<MessageRowPtr>& allRows() const { return m_arrTotal; }
    MessageRowPtr rowAt(int index) const;
    // The shown index of the row, or -1.
    int indexOfRow(const CMessageGridItem* row, int hint = 0) const;
    // The shown index of the first row with the position (and the path, when not empty), or -1.
    int indexOfPosition(uint32_t position, const QString& path = QString()) const;
    // Asks for the loading of shown rows (the view asks by drawing them).
    void requestRows(int first, int last);
    // New rows of the folder: each is loaded and takes its sort place in both lists (or the top when
    // the list has no sort column); a filtered list shows it only when it matches. Positions that the
    // full list has already are left out.
    void addPositions(const std::vector<uint32_t>& positions);
    // The new row of the path and position still being read before it takes its place (null if
    // none); a change handed to updateRows meanwhile has it read again.
    MessageRowPtr arrivingRow(uint32_t position, const QString& path) const;
    // Whether a row of the record is listed, shown or not, or on its way.
    bool hasPosition(uint32_t position) const { return m_positions.count(position) != 0; }
    // A change of a record of the path the list has no row for: while the folder opens, the row read
    // with its first numbers may be from before the change, and is read again.
    void recordChanged(uint32_t position, const QString& path);
    void addRow(MessageRowPtr row, bool seek);
    // New rows of the job list (empty path, record type 9) shown beside the folder's own rows, each
    // loaded and placed as addPositions places rows; `placed` runs once they stand in the list (or
    // could not be read).
    void addJobPositions(const std::vector<uint32_t>& positions, std::function<void()> placed = {});
    // The fields job rows beside the folder's own are read with (none: the folder's).
    void setJobFieldIDs(std::vector<uint32_t> fields) { m_jobFieldIDs = std::move(fields); }
    // A job as the job list holds it: its number and the time of its last change of state.
    struct JobState
    {
        uint32_t position = 0;
        uint32_t statusTime = 0;
    };
    // Brings the job rows in line with the jobs read: a row whose job is still there unchanged
    // stays, every other job row leaves both lists, and each job left over comes in as a new row
    // (addJobPositions). `done` hears, once the new rows are placed, whether a row left or came.
    void reconcileJobRows(std::vector<JobState> jobs, std::function<void(bool changed)> done);
    // The server deleted the folder's record (`path` names the folder, or is null for the list's own):
    // a listing read before the deletion (a page of numbers, a sort's or filter's full load) does not
    // bring its row back. The rows themselves are removed by the calls below.
    void holdDeleted(uint32_t position, const QString& path = QString());
    // Removes rows from both lists (a new row still being read does not come); removePosition also
    // holds the folder's record as deleted.
    void removeShownAt(int index);
    void removePosition(uint32_t position);
    void removeRows(const std::vector<MessageRowPtr>& rows);
    // Marks rows for loading again (with their preview texts); the view draws them anew.
    void updateRows(const std::vector<MessageRowPtr>& rows);

    // ---- Sort and filter ---------------------------------------------------------------------------
    // The order and the filter of the shown rows (MessageGridSortFilter.h).
    CMessageGridSortFilter& sortFilter() const { return *m_sortFilter; }

    // ---- QAbstractTableModel -------------------------------------------------------------------------
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;

Q_SIGNALS:
    // The folder's first answer arrived (with the server's count); `readable` is false without read access.
    void archiveOpened(bool readable);
    // A page of record numbers was added.
    void numbersArrived();
    // Rows were loaded (their indices were announced as changed).
    void rowsLoaded();

private:
    friend class CMessageGridSortFilter;

    int bumpGeneration()
    {
        m_liveGeneration->store(++m_generation);
        return m_generation;
    }
    // `made`: rows already made for the page's first numbers, in their order.
    void appendNumbers(const MessageGridLoad::NumbersPage& page, int generation, const std::vector<MessageRowPtr>& made = {});
    void requestNumbers(int priority);
    void requestNumbersWhenIdle();
    void flushPendingRows();
    void scheduleDispatch();
    void dispatchWanted();
    void startBatch(std::vector<MessageRowPtr> batch);
    void onBatchLoaded(std::vector<MessageRowPtr> rows, MessageGridLoad::BatchResult result, int generation);
    void applyDisplay(std::vector<MessageRowPtr> display, bool sameRows);
    MessageRowPtr makeRow(uint32_t position) const;
    void readArrivingRows(const std::vector<MessageRowPtr>& rows);
    bool isArriving(const MessageRowPtr& row) const
    {
        return std::find(m_arriving.begin(), m_arriving.end(), row) != m_arriving.end();
    }
    RowFillContext fillSettings() const { return m_settings.fillContext(); }
    void touch() { ++m_revision; }

    std::unique_ptr<CMessageGridLoader> m_loader;
    MessageListSettings m_settings;
    std::vector<Column> m_columns;
    std::vector<uint32_t> m_fieldIDs;
    RowBatchLoader m_rowBatchLoader;

    std::shared_ptr<const CArchiveDescriptor> m_descriptor;
    std::vector<uint32_t> m_jobFieldIDs;
    std::shared_ptr<const CArchiveDescriptor> m_jobDescriptor;  // of job rows shown with the folder's
    std::unordered_set<uint32_t> m_jobsOnTheirWay;              // job rows being read before they show
    std::vector<MessageRowPtr> m_arriving;                      // new rows being read before they show
    std::unordered_set<const CMessageGridItem*> m_changedWhileArriving;
    std::vector<MessageRowPtr> m_arrTotal;
    std::vector<MessageRowPtr> m_arrDisplay;
    std::unordered_set<uint32_t> m_positions;  // of the full list and the rows still to show
    std::unordered_multiset<uint32_t> m_deletedBeforeReadsEnd;  // holdDeleted's, until earlier reads end
    std::unordered_set<uint32_t> m_changedWhileOpening;         // recordChanged's, until the folder opened
    std::vector<MessageRowPtr> m_pendingRows;  // read, to be shown with the next flush
    QTimer m_flushTimer;
    TExtGetRecNos m_query;
    uint32_t m_limit = 0x7FFFFFFF;
    bool m_opened = false;
    bool m_readable = false;
    bool m_numbersAsked = false;
    bool m_numbersDone = true;
    int m_generation = 0;
    uint64_t m_revision = 0;  // counts every change of the two lists

    // Rows the view asked for, by shown index, and rows on their way.
    mutable std::set<int> m_wanted;
    mutable bool m_dispatchScheduled = false;
    std::unordered_set<const CMessageGridItem*> m_inFlight;
    // Rows on their way that changed meanwhile: their answer may have been read before the change.
    std::unordered_set<const CMessageGridItem*> m_changedInFlight;
    std::unordered_map<const CMessageGridItem*, qint64> m_failedAt;  // ms of m_clock
    QElapsedTimer m_clock;

    uint32_t m_numbersAnswered = 0;
    // The newest load generation, read by the worker to give up on a load the list has left.
    std::shared_ptr<std::atomic<int>> m_liveGeneration = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<CMessageGridSortFilter> m_sortFilter;
};

