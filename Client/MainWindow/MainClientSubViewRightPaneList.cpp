/*
 * Carries out row operations on whichever list the pane shows, asking the pane's currentGrid()
 * anew on each call and keeping no state beyond the pane reference. With no grid shown, calls that
 * have a calendar counterpart go to the calendar; the rest do nothing or return an empty result.
 * Records are named by position, in places with an archive, and turned into a row index just
 * before use, since indexes shift as rows come and go. Deleting by item list reads the selection
 * first, removes the rows, then picks a new row; the single-row deletions leave the selection to
 * Qt.
 */
#include "Client/MainWindow/MainClientSubViewRightPaneList.h"

#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace {

using Pane = CMainClientSubViewRightPane;

// The calendar when the pane shows it.
CCalendarDayFrame* calendarShown(const Pane& pane)
{
    // The view type is tested before the cast, so a calendar that exists while another view is
    // shown is not used. Null also results when the calendar is a different ICalendarPane
    // implementation; callers then go on to the grid branch.
    return pane.getViewType() == Pane::Calendar ? dynamic_cast<CCalendarDayFrame*>(pane.calendarView()) : nullptr;
}

}  // namespace

// ---- Reading and updating ---------------------------------------------------------------------------------------

void CMainClientSubViewRightPaneList::selectFirstItem()
{
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->selectFirstItem();
    else if (m_pane.calendarView())
        m_pane.calendarView()->selectFirstItem();
}

std::optional<CArchiveTreeCtrlData> CMainClientSubViewRightPaneList::archiveData() const
{
    const CMessageGrid* grid = m_pane.currentGrid();
    if (!grid || !grid->archiveData())
        return std::nullopt;
    // The caller gets an object of its own rather than a pointer into the grid, so it stays usable
    // after the grid loads another folder.
    return grid->archiveData()->copyBase();
}

MessageRowPtr CMainClientSubViewRightPaneList::copySelectedItem()
{
    CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->copySelectedItem() : nullptr;
}

std::shared_ptr<CItem> CMainClientSubViewRightPaneList::copySelectedEntry()
{
    if (CMessageGrid* grid = m_pane.currentGrid())
        return grid->copySelectedItem();
    return m_pane.calendarView() ? m_pane.calendarView()->copySelectedItem() : nullptr;
}

MessageRowPtr CMainClientSubViewRightPaneList::copyItemWithRecordRetained(uint32_t position) const
{
    const CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->copyItemWithRecordRetained(position) : nullptr;
}

MessageRowPtr CMainClientSubViewRightPaneList::copyItemAtIndex(int index)
{
    CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->copyItemAtIndex(index) : nullptr;
}

MessageRowPtr CMainClientSubViewRightPaneList::getItemWithPosition(uint32_t position, int how, const QString& archive)
{
    CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->getItemWithPosition(position, how, archive) : nullptr;
}

uint32_t CMainClientSubViewRightPaneList::positionToIndex(uint32_t position, const QString& archive) const
{
    const CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->positionToIndex(position, archive) : CMessageGrid::kNotFound;
}

void CMainClientSubViewRightPaneList::getSelectedItems(std::vector<MessageRowPtr>& rows) const
{
    // Rows are handed over through the caller's vector; the calendar branch appends to it and
    // leaves what is already there.
    if (const CMessageGrid* grid = m_pane.currentGrid())
        grid->getSelectedItems(rows);
    // In the calendar the selected entry is the selection (the tool bar's delete, the Delete key).
    else if (const CCalendarDayFrame* calendar = calendarShown(m_pane))
        if (const CCalendarEntryDay* entry = calendar->dayView()->currentEntry())
            rows.push_back(calendar->rowFor(*entry));
}

void CMainClientSubViewRightPaneList::updateItem(const MessageRowPtr& row)
{
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->updateItem(row);
}

void CMainClientSubViewRightPaneList::updateItems(const std::vector<MessageRowPtr>& rows)
{
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->updateItems(rows);
}

void CMainClientSubViewRightPaneList::reloadData()
{
    // A grid is only repainted from the rows it already holds, and update() merely schedules that;
    // nothing is read again here. The calendar does its own reload.
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->viewport()->update();
    else if (m_pane.calendarView())
        m_pane.calendarView()->reloadData();
}

int CMainClientSubViewRightPaneList::getSelectedRow() const
{
    if (const CMessageGrid* grid = m_pane.currentGrid()) {
        QModelIndexList rows = grid->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return -1;
        // Qt promises no order for selectedRows(), which can follow the order of the clicks, so
        // the topmost row is searched for: rows 7, 3 and 5 give 3.
        return std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
            ->row();
    }
    if (m_pane.calendarView()) {
        const std::vector<int> rows = m_pane.calendarView()->selectedRowIndexes();
        return rows.empty() ? -1 : rows.front();
    }
    return -1;
}

int CMainClientSubViewRightPaneList::getItemCount() const
{
    if (const CMessageGrid* grid = m_pane.currentGrid())
        return grid->getItemCount();
    return m_pane.calendarView() ? m_pane.calendarView()->getItemCount() : 0;
}

int CMainClientSubViewRightPaneList::getSelectedCount() const
{
    if (const CMessageGrid* grid = m_pane.currentGrid())
        return int(grid->selectionModel()->selectedRows().size());
    return m_pane.calendarView() ? int(m_pane.calendarView()->selectedRowIndexes().size()) : 0;
}

int CMainClientSubViewRightPaneList::getNextSelectedRow(int fallback) const
{
    // No selection counts as -1, so the next row is then 0. With rows 2 to 4 selected the topmost
    // counts and 3 is returned; on the last row, or in an empty list, the fallback is.
    const int next = getSelectedRow() + 1;
    return next < getItemCount() ? next : fallback;
}

uint32_t CMainClientSubViewRightPaneList::displayType() const { return m_pane.messageList() ? m_pane.messageList()->displayType() : 0; }

void CMainClientSubViewRightPaneList::addNewItemWithPosition(uint32_t position)
{
    // The lookup keeps a record that already has a row from being added twice, as when it is
    // announced more than once.
    if (CMessageGrid* grid = m_pane.currentGrid(); grid && !grid->getItemWithPosition(position, 1))
        grid->addNewItemWithRecord(position);
}

void CMainClientSubViewRightPaneList::addNewItemsWithPositions(const std::vector<uint32_t>& positions)
{
    if (auto* calendar = calendarShown(m_pane))
        return calendar->addNewItemsWithPositions(positions);
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->addNewItemsWithPositions(positions);
}

void CMainClientSubViewRightPaneList::updateEntry(const QString& archive, uint32_t position)
{
    if (auto* calendar = calendarShown(m_pane))
        return calendar->updateEntry(archive, position);
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid)
        return;
    // Three cases, in this order: a row on show is updated in place; a row the list holds but does
    // not show is updated as well; for a record with no row at all, the grid is only told that it
    // changed.
    if (const MessageRowPtr row = grid->getItemWithPosition(position, 1, archive))
        grid->updateItem(row);
    else if (const MessageRowPtr hidden = grid->hiddenItemWithPosition(position, archive))
        grid->updateItem(hidden);  // read again before it shows, not as it was
    else
        grid->recordChanged(position, archive);
}

// ---- Deleting rows ----------------------------------------------------------------------------------------------

std::optional<int> CMainClientSubViewRightPaneList::rowAfterDeleting(int32_t view, std::optional<int> firstSelected, int rowsLeft)
{
    // With rows 3 and 4 of ten deleted, firstSelected is 3 and rowsLeft 8, so min(2, 7) selects
    // row 2. The second bound matters when more rows went than the selection suggests:
    // firstSelected 9 with 3 rows left gives min(8, 2) = 2, the last row. A first selected row of
    // 0 has nothing above it, so row 0 is taken again.
    if ((view != Pane::MessageList && view != Pane::TaskList) || rowsLeft <= 0)
        return std::nullopt;
    if (!firstSelected || *firstSelected <= 0)
        return 0;
    return std::min(*firstSelected - 1, rowsLeft - 1);
}

void CMainClientSubViewRightPaneList::deleteItems(const std::vector<MessageRowPtr>& rows, int selectedWhenAsked)
{
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid)
        return;
    // Must be read before the rows are removed, because the removal changes both the selection and
    // the indexes. If neither this nor selectedWhenAsked gives a row, rowAfterDeleting gets no
    // value and answers row 0.
    int selected = getSelectedRow();
    if (selected < 0)
        selected = selectedWhenAsked;
    grid->deleteItems(rows);
    const std::optional<int> next =
        rowAfterDeleting(m_pane.getViewType(), selected >= 0 ? std::optional<int>(selected) : std::nullopt, grid->getItemCount());
    if (!next)
        return;
    grid->clearSelection();
    grid->selectRow(*next);
    grid->scrollTo(grid->model()->index(*next, 0));
}

void CMainClientSubViewRightPaneList::deleteEntryExact(const QString& archive, uint32_t position)
{
    if (auto* calendar = calendarShown(m_pane))
        return calendar->deleteEntry(archive, position);
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid)
        return;
    // Registered before the lookup, so that the deletion is noted whether the row is shown, hidden
    // or not present yet.
    grid->gridModel()->holdDeleted(position, archive);
    const uint32_t row = grid->positionToIndex(position, archive);
    if (row == CMessageGrid::kNotFound) {
        // Not shown: it must not show when the filter is cleared or once it is read.
        if (const MessageRowPtr hidden = grid->hiddenItemWithPosition(position, archive))
            grid->gridModel()->removeRows({hidden});
        return;
    }
    // Qt moves the selection with the rows, so the same item stays selected.
    grid->deleteItemAtIndex(int(row));
}

void CMainClientSubViewRightPaneList::deleteItem(const MessageRowPtr& row)
{
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid || !row)
        return;
    const uint32_t at = grid->positionToIndex(row->getPosition(), QString());
    if (at != CMessageGrid::kNotFound)
        grid->deleteItemAtIndex(int(at));
}

void CMainClientSubViewRightPaneList::deleteItemWithRecord(uint32_t position)
{
    if (m_pane.messageList())
        m_pane.messageList()->deleteItemWithRecord(position);
}

// ---- Selecting --------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPaneList::selectItemAtIndex(uint32_t row)
{
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid)
        return;
    // An index past the end falls back to the top: 7 in a list of five rows selects row 0.
    const int at = int(row) < grid->getItemCount() ? int(row) : 0;
    grid->clearSelection();
    if (grid->getItemCount() > 0)
        grid->selectRow(at);
}

void CMainClientSubViewRightPaneList::selectInPlaceOf(int removedRow)
{
    CMessageGrid* grid = m_pane.currentGrid();
    // Acts only when nothing is selected any more, so a selection that survived the removal, or
    // one the user has made since, is not overridden. If row 4 of five was removed, four rows are
    // left and min(4, 3) selects row 3; if row 1 was removed, row 1 is selected again, now holding
    // the item that followed.
    if (!grid || removedRow < 0 || getSelectedRow() >= 0 || grid->getItemCount() == 0)
        return;
    grid->selectRow(std::min(removedRow, grid->getItemCount() - 1));
}

bool CMainClientSubViewRightPaneList::selectItemsWithArray(const std::vector<MessageRowPtr>& rows, const MessageRowPtr& main)
{
    CMessageGrid* grid = m_pane.currentGrid();
    if (!grid)
        return false;
    grid->clearSelection();
    QItemSelection selection;
    for (const MessageRowPtr& row : rows) {
        if (!row)
            continue;
        const uint32_t at = grid->positionToIndex(row->getPosition(), QString());
        if (at == CMessageGrid::kNotFound)
            continue;
        const QModelIndex index = grid->model()->index(int(at), 0);
        selection.select(index, index);
    }
    // The rows are gathered first and applied in one step, so the selection changes once rather
    // than row by row. The Rows flag widens each column 0 index to its full row, which
    // selectedRows() needs to count it.
    grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!main)
        return true;
    // Tells whether the main item has a row in the list. It is not selected here unless it is also
    // among the rows.
    return grid->positionToIndex(main->getPosition(), QString()) != CMessageGrid::kNotFound;
}

void CMainClientSubViewRightPaneList::scrollRowToVisible(int row)
{
    if (CMessageGrid* grid = m_pane.currentGrid(); grid && row >= 0)
        grid->scrollTo(grid->model()->index(row, 0));
}

void CMainClientSubViewRightPaneList::deselectAll()
{
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->clearSelection();
}

void CMainClientSubViewRightPaneList::resetArchive(const CArchiveTreeCtrlData& data)
{
    // Sets the folder data again with the grid's own flags and display type, so the way the list
    // is shown carries over.
    if (CMessageGrid* grid = m_pane.currentGrid())
        grid->setArchive(data, grid->archiveFlags(), grid->displayType());
}

void CMainClientSubViewRightPaneList::rereadJobs()
{
    if (m_pane.messageList())
        m_pane.messageList()->rereadJobs();
}

void CMainClientSubViewRightPaneList::saveLayout()
{
    // Both lists are saved, not just the one shown; the task list is skipped while it does not
    // exist.
    if (m_pane.messageList())
        m_pane.messageList()->columns().saveLayout();
    if (m_pane.taskList())
        m_pane.taskList()->columns().saveLayout();
}
