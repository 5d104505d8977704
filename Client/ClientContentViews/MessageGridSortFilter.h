#pragma once
// The order and the filter of the message list's shown rows. Sorting and filtering need every row of
// the folder: the record numbers still unknown and the rows not yet read are loaded on the list's
// worker, which also makes the new order; the rows come back and show in it. A sort or filter asked
// for meanwhile runs after it; a change of the lists meanwhile makes it run again.
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class CMessageGridHeaderInfo;
class CMessageGridModel;

class CMessageGridSortFilter : public QObject
{
    Q_OBJECT
public:
    explicit CMessageGridSortFilter(CMessageGridModel& model);

    // The column set whose sort column places new rows.
    void setHeader(CMessageGridHeaderInfo* header) { m_header = header; }
    // Loads every shown row (and the record numbers still unknown) on the worker and shows the rows
    // sorted by the column. Nothing when the column has no comparator.
    bool sortBy(int32_t subItem, bool ascending);
    // Shows only the rows that match (every row when the search is empty or null); every row is
    // loaded first.
    void setFilter(std::shared_ptr<const CQuickFinderSearch> search, std::vector<uint32_t> columns);
    const std::shared_ptr<const CQuickFinderSearch>& filter() const { return m_filter; }
    // Whether the row shows under the filter.
    bool matchesFilter(const CMessageGridItem& row) const;
    // Where a row goes in a list by the header's sort column; the end without a comparator.
    size_t findInsertionPoint(const std::vector<MessageRowPtr>& list, const CMessageGridItem& row) const;
    // A load of every row for a sort or filter is running.
    bool isBusy() const { return m_fullLoadRunning; }
    // A search asked for has not yet reached the rows shown.
    bool isFiltering() const { return m_filterPending || m_filterRunning; }
    // The row changed while the load runs: what the load read of it may be older than the change.
    void rowChanged(const CMessageGridItem* row)
    {
        if (m_fullLoadRunning)
            m_changedDuringLoad.insert(row);
    }
    // Forgets the sort and filter asked for and the load running (a new folder).
    void stop();

Q_SIGNALS:
    // A sort or filter finished and the rows show in their new order.
    void sortFinished();
    void filterFinished();

private:
    struct FullLoad;

    void startFullLoad();
    void finishFullLoad(std::shared_ptr<FullLoad> job);

    CMessageGridModel& m_model;
    CMessageGridHeaderInfo* m_header = nullptr;
    std::shared_ptr<const CQuickFinderSearch> m_filter;
    std::vector<uint32_t> m_filterColumns;
    bool m_fullLoadRunning = false;
    bool m_filterRunning = false;  // the running load filters
    std::unordered_set<const CMessageGridItem*> m_changedDuringLoad;
    bool m_sortPending = false;
    bool m_filterPending = false;
    int32_t m_sortColumn = -1;
    bool m_sortAscending = false;
};
