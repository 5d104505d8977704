/*
 * Sorts and filters the message list by way of one background load at a time. A request sets a
 * pending flag and calls startFullLoad, which copies the model's state into a job; the worker
 * fetches what is missing and builds the new row order inside that job. finishFullLoad then brings
 * the results into the model, shows them, and starts again for requests that arrived meanwhile.
 * Two numbers guard against stale results: a changed generation drops the job, and a changed
 * revision keeps the loaded data but runs the ordering again.
 */
#include "Client/ClientContentViews/MessageGridSortFilter.h"

#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridItemJob.h"
#include "Client/ClientContentViews/MessageGridModel.h"

#include <algorithm>

// A load of every row for a sort or a filter: its inputs, taken on the GUI thread, and its results,
// made on the worker.
struct CMessageGridSortFilter::FullLoad
{
    int generation = 0;
    // The model's revision when the lists were copied; a different value at the end means the
    // order was made from outdated lists.
    uint64_t revision = 0;
    bool filtering = false;
    bool sorting = false;
    std::shared_ptr<const CArchiveDescriptor> descriptor;
    TExtGetRecNos query;
    bool numbersDone = true;
    uint32_t numbersAnswered = 0;
    // The most rows the list may hold, counting the known ones and the new ones together.
    uint32_t limit = 0;
    size_t known = 0;
    // Copies of the model's lists as they stood at the start, so the worker does not read vectors
    // that the model may be changing. The row objects themselves are shared.
    std::vector<MessageRowPtr> total;
    std::vector<MessageRowPtr> display;
    std::vector<uint32_t> fields;
    MessageGridLoad::BatchLoader loader;
    RowFillContext settings;
    std::shared_ptr<const CQuickFinderSearch> filter;
    std::vector<uint32_t> filterColumns;
    int32_t sortColumn = -1;
    bool ascending = false;
    // Shared with the model and atomic, because the worker reads it while the load runs.
    std::shared_ptr<std::atomic<int>> live;

    std::vector<MessageRowPtr> newRows;
    std::vector<MessageRowPtr> result;
    // What was read for each row. It is kept beside the rows and put into them by finishFullLoad.
    std::vector<std::pair<MessageRowPtr, MessageGridLoad::LoadedData>> read;

    // Turns false as soon as the live generation moves on, which ends the page loop and is handed
    // to loadAllRows as its stop test.
    bool stillWanted() const { return live->load() == generation; }
};

CMessageGridSortFilter::CMessageGridSortFilter(CMessageGridModel& model) : m_model(model) {}

// Resets the bookkeeping without waiting for the worker. A load still under way delivers its job
// later, and finishFullLoad ignores it only if the model's generation has changed. The filter and
// its columns are kept.
void CMessageGridSortFilter::stop()
{
    m_fullLoadRunning = m_filterRunning = false;
    m_changedDuringLoad.clear();
    m_sortPending = m_filterPending = false;
}

bool CMessageGridSortFilter::matchesFilter(const CMessageGridItem& row) const
{
    return !m_filter || row.data()->matches(*m_filter, m_filterColumns);
}

// Binary search that needs the list already ordered by the header's column and direction. The
// direction goes into compare, so a negative result means "stands before" in either case. With 10,
// 20, 30 ascending and a new 25, the middle 20 moves low to 2, then 30 moves high to 2, and the
// result is 2. Among equal rows it returns the first one it hits, which need not be the first or
// last of them.
size_t CMessageGridSortFilter::findInsertionPoint(const std::vector<MessageRowPtr>& list, const CMessageGridItem& row) const
{
    const int32_t column = m_header ? m_header->sortItem() : -1;
    const CompareFunction compare = column >= 0 ? GetCompareFunction(column) : nullptr;
    // Unsorted, the list is in the server's order, which files a new record after the others: it
    // goes at the end, where the next reading of the folder shows it too.
    if (!compare)
        return list.size();
    const bool ascending = m_header->sortAscending();
    const auto data = row.data();
    size_t low = 0, high = list.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int c = compare(*list[middle]->data(), *data, column, ascending);
        if (c < 0)
            low = middle + 1;
        else if (c == 0)
            return middle;
        else
            high = middle;
    }
    return low;
}

bool CMessageGridSortFilter::sortBy(int32_t subItem, bool ascending)
{
    // Refused before anything is stored, so a failed call leaves an earlier sort request intact,
    // and the worker can count on a comparator.
    if (!GetCompareFunction(subItem))
        return false;
    m_sortColumn = subItem;
    m_sortAscending = ascending;
    m_sortPending = true;
    startFullLoad();
    return true;
}

void CMessageGridSortFilter::setFilter(std::shared_ptr<const CQuickFinderSearch> search, std::vector<uint32_t> columns)
{
    // An empty search is stored as null, so the rest of the class needs to test only the pointer.
    m_filter = search && !search->isEmpty() ? std::move(search) : nullptr;
    m_filterColumns = std::move(columns);
    if (!m_filter) {
        // Every row again, in the full list's order.
        m_filterPending = false;
        if (!m_fullLoadRunning)
            m_model.applyDisplay(m_model.m_arrTotal, false);
        Q_EMIT filterFinished();
        return;
    }
    m_filterPending = true;
    startFullLoad();
}

void CMessageGridSortFilter::startFullLoad()
{
    // While a load runs the pending flags simply stay set; finishFullLoad calls here again and
    // picks them up.
    if (m_fullLoadRunning || (!m_sortPending && !m_filterPending))
        return;
    if (!m_model.m_descriptor) {
        m_sortPending = m_filterPending = false;
        return;
    }
    // Comes before the revision and the lists are copied, so that whatever it changes is part of
    // the copy.
    m_model.flushPendingRows();
    auto job = std::make_shared<FullLoad>();
    job->generation = m_model.m_generation;
    job->revision = m_model.m_revision;
    job->filtering = m_filterPending;
    job->sorting = m_sortPending;
    job->descriptor = m_model.m_descriptor;
    job->query = m_model.m_query;
    // For an unreadable folder the numbers count as complete, which skips the page loop on the
    // worker.
    job->numbersDone = m_model.m_numbersDone || !m_model.m_readable;
    job->numbersAnswered = m_model.m_numbersAnswered;
    job->limit = m_model.m_limit;
    job->known = m_model.m_arrTotal.size();
    job->total = m_model.m_arrTotal;
    job->display = m_model.m_arrDisplay;
    job->fields = m_model.m_fieldIDs;
    job->loader = m_model.m_rowBatchLoader;
    job->settings = m_model.fillSettings();
    job->filter = m_filter;
    job->filterColumns = m_filterColumns;
    job->sortColumn = m_sortColumn;
    job->ascending = m_sortAscending;
    job->live = m_model.m_liveGeneration;
    // Cleared once copied into the job, so a flag found set later is a new request. A sort and a
    // filter pending together are served by this one load.
    m_sortPending = m_filterPending = false;
    m_fullLoadRunning = true;
    m_filterRunning = job->filtering;
    m_changedDuringLoad.clear();
    // The first function runs on the worker and uses just the session and the job, with no access
    // to this object or the model. The second receives the finished job. The captured shared
    // pointer keeps the job alive in between.
    const bool started = m_model.m_loader->run<std::shared_ptr<FullLoad>>(
        CMessageGridLoader::kBackgroundPriority,
        [job](CAccount& session) {
            // The record numbers still unknown.
            const uint32_t type = uint32_t(job->descriptor->saType);
            while (!job->numbersDone && job->stillWanted()) {
                const MessageGridLoad::NumbersPage page =
                    MessageGridLoad::fetchNumbersPage(session, job->descriptor->strArchivePath, type, job->query);
                job->query = page.query;
                job->numbersAnswered += page.answered;
                for (const uint32_t n : page.numbers) {
                    // With 90 known rows and a limit of 100, the tenth new row is the last one
                    // taken; the condition after the loop then marks the numbers as done.
                    if (job->known + job->newRows.size() >= job->limit)
                        break;
                    job->newRows.push_back(type == uint32_t(CArchiveDescriptor::kJobType)
                                               ? std::make_shared<CMessageGridItemJob>(job->descriptor, n)
                                               : std::make_shared<CMessageGridItem>(job->descriptor, n));
                }
                // Reading ends at the last page, when as many numbers were answered as the query's
                // total, or at the row limit.
                job->numbersDone = page.end || job->numbersAnswered >= job->query.total()
                                   || job->known + job->newRows.size() >= job->limit;
            }
            // Every row the result is made of, loaded.
            std::vector<MessageRowPtr> pool = job->filtering ? job->total : job->display;
            // A filter starts from the full list, since rows hidden by the old search may match
            // the new one; a sort alone starts from the shown rows. The new rows are in neither
            // copy.
            pool.insert(pool.end(), job->newRows.begin(), job->newRows.end());
            job->read = MessageGridLoad::loadAllRows(session, pool, job->fields, job->settings, [job] { return job->stillWanted(); },
                                                     job->loader);
            // The job goes back incomplete here; the generation test in finishFullLoad is what
            // keeps it from being shown.
            if (!job->stillWanted())
                return job;
            // Looks up the fresh data by row. The rows do not receive it until finishFullLoad, so
            // filtering and sorting must take it from here.
            std::unordered_map<const CMessageGridItem*, MessageGridLoad::LoadedData> read;
            for (const auto& [row, data] : job->read)
                read.emplace(row.get(), data);
            const auto dataOf = [&read](const MessageRowPtr& row) { return MessageGridLoad::dataFor(row, read); };
            if (job->filtering) {
                for (const MessageRowPtr& row : pool)
                    if (dataOf(row)->matches(*job->filter, job->filterColumns))
                        job->result.push_back(row);
            } else if (job->filter) {
                // Sorting a filtered list: the shown rows, and the new ones that match.
                job->result = job->display;
                for (const MessageRowPtr& row : job->newRows)
                    if (dataOf(row)->matches(*job->filter, job->filterColumns))
                        job->result.push_back(row);
            } else {
                job->result = std::move(pool);
            }
            if (job->sorting) {
                const CompareFunction compare = GetCompareFunction(job->sortColumn);
                // Pairs each row with its data, so the lookup is done once per row and not in
                // every comparison.
                std::vector<std::pair<std::shared_ptr<const CMessageGridItemData>, MessageRowPtr>> keyed;
                keyed.reserve(job->result.size());
                for (MessageRowPtr& row : job->result)
                    keyed.emplace_back(dataOf(row), std::move(row));
                // Stable, so rows that compare equal keep the order they had before.
                std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
                    return compare(*a.first, *b.first, job->sortColumn, job->ascending) < 0;
                });
                job->result.clear();
                for (auto& [data, row] : keyed)
                    job->result.push_back(std::move(row));
            }
            return job;
        },
        [this](std::shared_ptr<FullLoad> job) { finishFullLoad(std::move(job)); });
    if (!started) {
        // No job will come back to reset these flags, and left set they would block every later
        // load.
        m_fullLoadRunning = m_filterRunning = false;
    }
}

void CMessageGridSortFilter::finishFullLoad(std::shared_ptr<FullLoad> job)
{
    if (job->generation != m_model.m_generation)
        return;  // a new folder; its own loads went on meanwhile
    m_fullLoadRunning = m_filterRunning = false;
    // The rows it read take their data here, where the change is announced; a row that changed
    // meanwhile stays to be read again when it is drawn.
    const auto changed = std::move(m_changedDuringLoad);
    // A moved-from set has unspecified contents, so it is emptied explicitly.
    m_changedDuringLoad.clear();
    // A row without data in the job was not filled by the load and is reset instead.
    for (const auto& [row, data] : job->read) {
        if (changed.count(row.get()))
            continue;
        if (data)
            row->setData(data);
        else
            row->zeroInit();
    }
    // An empty display would give a last row of -1, hence the test.
    if (!job->read.empty() && !m_model.m_arrDisplay.empty())
        Q_EMIT m_model.dataChanged(m_model.index(0, 0), m_model.index(m_model.rowCount() - 1, std::max(0, m_model.columnCount() - 1)));
    // Compared before the new rows are added, so that the changes made below do not count as
    // someone else's.
    const bool changedMeanwhile = job->revision != m_model.m_revision;
    // The record numbers it brought belong to the folder whatever else happened.
    m_model.m_query = job->query;
    m_model.m_numbersDone = job->numbersDone;
    m_model.m_numbersAnswered = job->numbersAnswered;
    bool newRows = false;
    for (const MessageRowPtr& row : job->newRows) {
        // Skips numbers deleted in the meantime and those already in the list; insert reports the
        // latter by returning false.
        if (!m_model.m_deletedBeforeReadsEnd.count(row->getPosition()) && m_model.m_positions.insert(row->getPosition()).second) {
            m_model.m_arrTotal.push_back(row);
            newRows = true;
        }
    }
    if (newRows)
        m_model.touch();
    // A search typed or cleared meanwhile: the rows of the old one are not shown.
    const bool searchChanged = job->filtering && job->filter != m_filter;
    if (changedMeanwhile || searchChanged) {
        // Run again over the lists as they are now; the rows are loaded, so only the order is made.
        m_sortPending = m_sortPending || job->sorting;
        // A filter is run again only if one is still set; after the search was cleared, this drops
        // the request.
        m_filterPending = m_filter && (m_filterPending || job->filtering);
        if (searchChanged && !m_filter && !m_filterPending) {
            m_model.applyDisplay(m_model.m_arrTotal, false);
            Q_EMIT filterFinished();
        }
        startFullLoad();
        return;
    }
    // The flag is true only for a plain sort that added no rows, where the shown rows merely
    // change their order.
    m_model.applyDisplay(std::move(job->result), job->sorting && !job->filtering && !newRows);
    if (job->filtering)
        Q_EMIT filterFinished();
    if (job->sorting)
        Q_EMIT sortFinished();
    startFullLoad();  // a sort or filter asked for meanwhile
    m_model.requestNumbers(CMessageGridLoader::kBackgroundPriority);  // when it was stopped before the end
}
