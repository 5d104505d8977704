// The right pane's list operations: forwarding to the list shown, deleting rows with the selection
// repaired, the selection label, and the quick finder with its column menu.
#include "Client/MainWindow/MainClientSubViewRightPane.h"

#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

// ---- Forwarding -------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::selectFirstItem()
{
    // The grid has priority; the calendar is asked only when neither the message list nor the task
    // list is shown.
    if (CMessageGrid* grid = currentGrid())
        grid->selectFirstItem();
    else if (m_CalendarView)
        m_CalendarView->selectFirstItem();
}

std::optional<CArchiveTreeCtrlData> CMainClientSubViewRightPane::archiveData() const
{
    // Two cases give no value: no grid is shown, as with the calendar, or the grid has no folder
    // data yet.
    const CMessageGrid* grid = currentGrid();
    if (!grid || !grid->archiveData())
        return std::nullopt;
    return grid->archiveData()->copyBase();
}

MessageRowPtr CMainClientSubViewRightPane::copySelectedItem()
{
    CMessageGrid* grid = currentGrid();
    return grid ? grid->copySelectedItem() : nullptr;
}

std::shared_ptr<CItem> CMainClientSubViewRightPane::copySelectedEntry()
{
    // Both branches return a CItem, the common base, so a caller can take the selected entry
    // without knowing which view is shown.
    if (CMessageGrid* grid = currentGrid())
        return grid->copySelectedItem();
    return m_CalendarView ? m_CalendarView->copySelectedItem() : nullptr;
}

MessageRowPtr CMainClientSubViewRightPane::copyItemWithRecordRetained(uint32_t position) const
{
    const CMessageGrid* grid = currentGrid();
    return grid ? grid->copyItemWithRecordRetained(position) : nullptr;
}

MessageRowPtr CMainClientSubViewRightPane::copyItemAtIndex(int index)
{
    CMessageGrid* grid = currentGrid();
    return grid ? grid->copyItemAtIndex(index) : nullptr;
}

MessageRowPtr CMainClientSubViewRightPane::getItemWithPosition(uint32_t position, int how, const QString& archive)
{
    CMessageGrid* grid = currentGrid();
    return grid ? grid->getItemWithPosition(position, how, archive) : nullptr;
}

uint32_t CMainClientSubViewRightPane::positionToIndex(uint32_t position, const QString& archive) const
{
    // kNotFound stands for both a missing grid and a missing row. It must be checked before the
    // result is cast to int and used as an index.
    const CMessageGrid* grid = currentGrid();
    return grid ? grid->positionToIndex(position, archive) : CMessageGrid::kNotFound;
}

void CMainClientSubViewRightPane::getSelectedItems(std::vector<MessageRowPtr>& rows) const
{
    if (const CMessageGrid* grid = currentGrid())
        grid->getSelectedItems(rows);
}

void CMainClientSubViewRightPane::updateItem(const MessageRowPtr& row)
{
    if (CMessageGrid* grid = currentGrid())
        grid->updateItem(row);
}

void CMainClientSubViewRightPane::updateItems(const std::vector<MessageRowPtr>& rows)
{
    if (CMessageGrid* grid = currentGrid())
        grid->updateItems(rows);
}

void CMainClientSubViewRightPane::reloadData()
{
    // Repaints the visible rows from the data in memory. Changed records have to go through
    // updateItem or updateEntry before this shows anything new.
    if (CMessageGrid* grid = currentGrid())
        grid->viewport()->update();
    else if (m_CalendarView)
        m_CalendarView->reloadData();
}

int CMainClientSubViewRightPane::getSelectedRow() const
{
    if (const CMessageGrid* grid = currentGrid()) {
        QModelIndexList rows = grid->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return -1;
        // The smallest row number is wanted, while Qt returns the rows in no promised order. The
        // list is known to be non-empty here, so the iterator can be dereferenced.
        return std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
            ->row();
    }
    if (m_CalendarView) {
        const std::vector<int> rows = m_CalendarView->selectedRowIndexes();
        // The calendar's first index is taken as it comes, without a search for the smallest.
        return rows.empty() ? -1 : rows.front();
    }
    return -1;
}

int CMainClientSubViewRightPane::getItemCount() const
{
    if (const CMessageGrid* grid = currentGrid())
        return grid->getItemCount();
    return m_CalendarView ? m_CalendarView->getItemCount() : 0;
}

int CMainClientSubViewRightPane::getSelectedCount() const
{
    if (const CMessageGrid* grid = currentGrid())
        return int(grid->selectionModel()->selectedRows().size());
    return m_CalendarView ? int(m_CalendarView->selectedRowIndexes().size()) : 0;
}

int CMainClientSubViewRightPane::getNextSelectedRow(int fallback) const
{
    // Relies on getSelectedRow() returning -1 for no selection, which makes row 0 the next one. In
    // a list of five with row 4 selected, next is 5, which is not below the count, so the fallback
    // is returned.
    const int next = getSelectedRow() + 1;
    return next < getItemCount() ? next : fallback;
}

// Taken from the message list even while the task list or calendar is shown.
uint32_t CMainClientSubViewRightPane::displayType() const { return m_MessageList ? m_MessageList->displayType() : 0; }

void CMainClientSubViewRightPane::addNewItemWithPosition(uint32_t position)
{
    // Adds the record only if the grid finds no row for it, so a repeated call leaves one row.
    if (CMessageGrid* grid = currentGrid(); grid && !grid->getItemWithPosition(position, 1))
        grid->addNewItemWithRecord(position);
}

void CMainClientSubViewRightPane::addNewItemsWithPositions(const std::vector<uint32_t>& positions)
{
    // The calendar is tried first and ends the call; the grid branch is reached only when the
    // calendar is not the current view or is of another type.
    if (auto* calendar = m_CurrentView == Calendar ? dynamic_cast<CCalendarDayFrame*>(m_CalendarView) : nullptr)
        return calendar->addNewItemsWithPositions(positions);
    if (CMessageGrid* grid = currentGrid())
        grid->addNewItemsWithPositions(positions);
}

void CMainClientSubViewRightPane::updateEntry(const QString& archive, uint32_t position)
{
    if (auto* calendar = m_CurrentView == Calendar ? dynamic_cast<CCalendarDayFrame*>(m_CalendarView) : nullptr)
        return calendar->updateEntry(archive, position);
    // A record without a row in the list is passed over; nothing is added for it.
    if (CMessageGrid* grid = currentGrid())
        if (const MessageRowPtr row = grid->getItemWithPosition(position, 1, archive))
            grid->updateItem(row);
}

// ---- Deleting rows ----------------------------------------------------------------------------------------------

std::optional<int> CMainClientSubViewRightPane::rowAfterDeleting(int32_t view, std::optional<int> firstSelected, int rowsLeft)
{
    // An example: rows 5 and 6 of seven go, five are left, and min(4, 4) selects row 4, directly
    // above the gap. No selection, or one starting at row 0, leads to row 0.
    if ((view != MessageList && view != TaskList) || rowsLeft <= 0)
        return std::nullopt;
    if (!firstSelected || *firstSelected <= 0)
        return 0;
    return std::min(*firstSelected - 1, rowsLeft - 1);
}

void CMainClientSubViewRightPane::deleteItems(const std::vector<MessageRowPtr>& rows)
{
    CMessageGrid* grid = currentGrid();
    if (!grid)
        return;
    // Taken before deleteItems, since afterwards the selected rows are gone and their old index
    // could not be found. The -1 for no selection is turned into an empty optional below.
    const int selected = getSelectedRow();
    grid->deleteItems(rows);
    const std::optional<int> next =
        rowAfterDeleting(m_CurrentView, selected >= 0 ? std::optional<int>(selected) : std::nullopt, grid->getItemCount());
    if (!next)
        return;
    // Cleared first, so that just the chosen row ends up selected even if Qt moved the selection
    // to a neighbour during the removal. Scrolling comes last, when the row has its final index.
    grid->clearSelection();
    grid->selectRow(*next);
    grid->scrollTo(grid->model()->index(*next, 0));
}

void CMainClientSubViewRightPane::deleteEntryExact(const QString& archive, uint32_t position)
{
    if (auto* calendar = m_CurrentView == Calendar ? dynamic_cast<CCalendarDayFrame*>(m_CalendarView) : nullptr)
        return calendar->deleteEntry(archive, position);
    CMessageGrid* grid = currentGrid();
    if (!grid)
        return;
    // The row is looked up by position and archive together, so a record with the same position in
    // another archive is not meant.
    const uint32_t row = grid->positionToIndex(position, archive);
    if (row == CMessageGrid::kNotFound)
        return;
    // Qt moves the selection with the rows, so the same item stays selected.
    grid->deleteItemAtIndex(int(row));
}

void CMainClientSubViewRightPane::deleteItem(const MessageRowPtr& row)
{
    CMessageGrid* grid = currentGrid();
    if (!grid || !row)
        return;
    // The item may come from an earlier load, so its position is looked up in the current rows
    // instead of trusting a remembered index; an item no longer listed is ignored.
    const uint32_t at = grid->positionToIndex(row->getPosition(), QString());
    if (at != CMessageGrid::kNotFound)
        grid->deleteItemAtIndex(int(at));
}

void CMainClientSubViewRightPane::deleteItemWithRecord(uint32_t position)
{
    // Goes to the message list whatever view is shown, so that list stays correct while it is in
    // the background.
    if (m_MessageList)
        m_MessageList->deleteItemWithRecord(position);
}

// ---- Selecting --------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::selectItemAtIndex(uint32_t row)
{
    CMessageGrid* grid = currentGrid();
    if (!grid)
        return;
    // An index beyond the last row becomes 0. In an empty list 0 is no valid row either, so the
    // count is checked again before selecting; the old selection is cleared in both cases.
    const int at = int(row) < grid->getItemCount() ? int(row) : 0;
    grid->clearSelection();
    if (grid->getItemCount() > 0)
        grid->selectRow(at);
}

bool CMainClientSubViewRightPane::selectItemsWithArray(const std::vector<MessageRowPtr>& rows, const MessageRowPtr& main)
{
    CMessageGrid* grid = currentGrid();
    if (!grid)
        return false;
    grid->clearSelection();
    QItemSelection selection;
    for (const MessageRowPtr& row : rows) {
        if (!row)
            continue;
        // Null items and items without a row are skipped, so a partly outdated array still selects
        // what is left of it.
        const uint32_t at = grid->positionToIndex(row->getPosition(), QString());
        if (at == CMessageGrid::kNotFound)
            continue;
        const QModelIndex index = grid->model()->index(int(at), 0);
        selection.select(index, index);
    }
    // One call for the whole selection, which spares listeners a change for each row. If no item
    // was found the selection is empty and ClearAndSelect leaves nothing selected.
    grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Without a main item there is nothing to look for and the call counts as done; with one, the
    // result depends on its having a row, not on how many rows were selected.
    if (!main)
        return true;
    return grid->positionToIndex(main->getPosition(), QString()) != CMessageGrid::kNotFound;
}

void CMainClientSubViewRightPane::scrollRowToVisible(int row)
{
    // The check for negative rows lets a caller pass getSelectedRow() straight in, with -1 doing
    // nothing.
    if (CMessageGrid* grid = currentGrid(); grid && row >= 0)
        grid->scrollTo(grid->model()->index(row, 0));
}

void CMainClientSubViewRightPane::deselectAll()
{
    if (CMessageGrid* grid = currentGrid())
        grid->clearSelection();
}

void CMainClientSubViewRightPane::resetArchive(const CArchiveTreeCtrlData& data)
{
    // The flags and display type are read back from the grid and passed in again, so only the
    // folder data changes.
    if (CMessageGrid* grid = currentGrid())
        grid->setArchive(data, grid->archiveFlags(), grid->displayType());
}

void CMainClientSubViewRightPane::rereadJobs()
{
    if (m_MessageList)
        m_MessageList->rereadJobs();
}

void CMainClientSubViewRightPane::saveLayout()
{
    if (m_MessageList)
        m_MessageList->columns().saveLayout();
    // The task list is held by a QPointer, which turns null once the widget is destroyed, so this
    // test is enough.
    if (m_pTaskGrid)
        m_pTaskGrid->columns().saveLayout();
}

// ---- The selection label ------------------------------------------------------------------------------------------

QString CMainClientSubViewRightPane::selectionText(int selectedRow, int itemCount, int selectedCount)
{
    // The resource text is filled in three passes, each working on the result of the one before,
    // so the order must stay row, item count, selected count. Rows count from 0 in the code and
    // from 1 in the label: row 4 is passed as 5, and -1 for no selection as 0.
    QString text = StringCustom::newWithResourceKey(QStringLiteral("IDS_SEL_MARKED"));
    text = StringCustom::stringWithFormat(text, (long long)(selectedRow + 1));
    text = StringCustom::stringWithFormat(text, StringCustom::stringFromNumber(itemCount));
    return StringCustom::stringWithFormat(text, StringCustom::stringFromNumber(selectedCount));
}

void CMainClientSubViewRightPane::fitLabel()
{
    // As wide as its text, but within the pane: a narrow pane elides the counter rather than cut it.
    const int wanted = QFontMetrics(m_LabelInfo->font()).horizontalAdvance(m_LabelInfo->text()) + 4;
    // In a pane 300 wide with the label at x 200, room is 96; a text 120 wide wants 124 and gets
    // 96. The lower bound of 0 covers a pane narrower than the label's own x, where the width
    // would turn negative.
    const int room = std::max(0, width() - m_LabelInfo->x() - 4);
    m_LabelInfo->resize(std::min(wanted, room), m_LabelInfo->height());
}

void CMainClientSubViewRightPane::updateLabel(int selectedRow, int itemCount, int selectedCount)
{
    if (!m_LabelInfo)
        return;
    if (itemCount <= 0) {
        m_LabelInfo->clear();
        return;
    }
    const QString text = selectionText(selectedRow, itemCount, selectedCount);
    // The text must be set before fitLabel(), which measures what the label holds.
    m_LabelInfo->setText(text);
    fitLabel();
    viewFrameChanged();
}

void CMainClientSubViewRightPane::listSelectionDidChange(CMessageGrid* list)
{
    // A list in the background can change its selection too; that must not overwrite the counter
    // of the list shown or reach the main view.
    if (list != currentGrid())
        return;
    updateLabel(getSelectedRow(), list->getItemCount(), getSelectedCount());
    if (m_MessageListDelegate)
        m_MessageListDelegate->onMessageListSelectionDidChanged(list);
}

void CMainClientSubViewRightPane::calendarDidChanged(int selected)
{
    // Same guard for the calendar: a late notice after the pane has switched to a list is dropped.
    if (!m_CalendarView || m_CurrentView != Calendar)
        return;
    updateLabel(selected, m_CalendarView->getItemCount(), int(m_CalendarView->selectedRowIndexes().size()));
    if (m_MessageListDelegate)
        m_MessageListDelegate->onMessageCalendarSelectionDidChanged(m_CalendarView->widget());
}

// ---- Quick finder -------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPane::searchFieldDidChanged()
{
    // The text is kept so that onQuickFinderMenu can repeat the search when the columns change.
    // Without a search field it is empty.
    m_strFilter = m_SearchField ? m_SearchField->text() : QString();
    onGridNotifySearch(m_strFilter, true);
}

void CMainClientSubViewRightPane::onGridNotifySearch(const QString& text, bool)
{
    auto search = std::make_shared<CQuickFinderSearch>(text);
    if (CMessageGrid* grid = currentGrid()) {
        // Set before the search, so that rows which arrive later still get their first one
        // selected; the direct call below serves the rows that are there at once.
        m_selectFirstPending = true;
        grid->search(search, 0);
        grid->selectFirstItem();
    } else if (m_CalendarView) {
        m_CalendarView->search(search, 0);
        m_CalendarView->selectFirstItem();
    }
    // With no hits there is no row to count, so the old counter is removed here instead of waiting
    // for a selection change.
    if (getItemCount() == 0 && m_LabelInfo)
        m_LabelInfo->clear();
}

CMessageGridHeaderInfo* CMainClientSubViewRightPane::currentHeader() const
{
    const CMessageGrid* grid = currentGrid();
    return grid ? grid->columns().currentHeader() : nullptr;
}

void CMainClientSubViewRightPane::buildQuickFinderMenu(QMenu* menu)
{
    if (!menu)
        return;
    // The menu and the options are emptied together, because each column item finds its option by
    // tag. In the calendar both stay empty, as it has no columns to choose.
    menu->clear();
    m_arrFilterOptions.clear();
    if (m_CurrentView == Calendar)
        return;
    // The menu items can outlive the pane; the guarded pointer makes a choice after its
    // destruction do nothing.
    QPointer<CMainClientSubViewRightPane> self(this);
    const auto choose = [self](QAction* item) {
        if (self)
            self->onQuickFinderMenu(MenuItemCustom::tag(item));
    };
    QAction* every = MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDC_STATIC_EVERY"), kEveryColumnTag, choose);
    menu->addAction(every);
    menu->addSeparator();
    const CMessageGridHeaderInfo* header = currentHeader();
    if (!header)
        return;
    // While this flag is set every column counts as on, whatever isQuickFinderColumn says about
    // it.
    const bool all = header->flags() & CMessageGridHeaderInfo::kSearchAllShown;
    for (const CMessageGridHeaderInfoItem& row : header->infoItem()) {
        // The column table ends with a terminator entry, so anything behind it is not read.
        if (row.isTerminator())
            break;
        // Columns at position -1 and those marked as not searchable get neither a menu item nor an
        // option, and so are never in the filter built from the options.
        if (row.position == -1 || (row.options & CMessageGridHeaderInfoItem::kNotSearchable))
            continue;
        const QString key = QString::fromLatin1(row.headerKey);
        QAction* item = MenuItemCustom::initWithResourceKey(menu, key, row.subItem, choose);
        // Also what sets column items apart from the entry for all columns, which
        // configureQuickFinderMenu skips because it is not checkable.
        item->setCheckable(true);
        menu->addAction(item);
        const bool on = all || header->isQuickFinderColumn(uint32_t(row.subItem));
        m_arrFilterOptions.emplace_back(StringCustom::newWithResourceKey(key), row.subItem, on ? 1 : 0);
    }
    configureQuickFinderMenu();
}

void CMainClientSubViewRightPane::configureQuickFinderMenu()
{
    if (!m_QuickFinderMenu)
        return;
    // The options hold the state and the check marks only mirror it. Qt flips a checkable item by
    // itself on a click, so the marks are set again from the options after each choice.
    for (QAction* item : m_QuickFinderMenu->actions()) {
        if (item->isSeparator() || !item->isCheckable())
            continue;
        const int tag = MenuItemCustom::tag(item);
        for (const CQuickFinderSearchOption& option : m_arrFilterOptions)
            if (option.tag() == tag)
                item->setChecked(option.state() == 1);
    }
}

void CMainClientSubViewRightPane::onQuickFinderMenu(int tag)
{
    CMessageGridHeaderInfo* header = currentHeader();
    // Choosing all columns turns each option on and sets the header flag, so the next menu built
    // starts with all of them on.
    if (tag == kEveryColumnTag) {
        for (CQuickFinderSearchOption& option : m_arrFilterOptions)
            option.setState(1);
        if (header)
            header->setFlags(header->flags() | CMessageGridHeaderInfo::kSearchAllShown);
    } else if (tag >= 0) {
        // Only the chosen column flips. With columns 2, 5 and 7 on, choosing 5 leaves 2 and 7;
        // choosing it again brings 5 back.
        for (CQuickFinderSearchOption& option : m_arrFilterOptions)
            if (option.tag() == tag)
                option.setState(option.state() == 1 ? 0 : 1);
        // The flag has to go once a single column was chosen, or the next menu built would show
        // all columns as on again.
        if (header)
            header->setFlags(header->flags() & ~CMessageGridHeaderInfo::kSearchAllShown);
    }
    configureQuickFinderMenu();
    // The columns go to the grid before the search is repeated, so that the search runs with the
    // new choice. With no search text there is nothing to repeat.
    applyFilterColumns();
    if (!m_strFilter.isEmpty())
        onGridNotifySearch(m_strFilter, true);
}

void CMainClientSubViewRightPane::applyFilterColumns()
{
    CMessageGrid* grid = currentGrid();
    // No options means that no column menu was built for this view, so the grid keeps the filter
    // columns it has.
    if (!grid || m_arrFilterOptions.empty())
        return;
    std::vector<uint32_t> columns;
    for (const CQuickFinderSearchOption& option : m_arrFilterOptions)
        if (option.state() == 1)
            columns.push_back(uint32_t(option.tag()));
    // The options' tags are the columns' subItem numbers. If all options are off, an empty list is
    // passed on.
    grid->columns().setFilterItems(std::move(columns));
}
