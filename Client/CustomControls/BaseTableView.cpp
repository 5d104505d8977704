#include "Client/CustomControls/BaseTableView.h"

#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---- CBaseTableModel ----

CBaseTableModel::CBaseTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CBaseTableModel::reload()
{
    const int before = int(m_shown.size());
    const int after = int(m_arrItems.size());
    // Rows are added or taken away at the end first, keeping the rows that stay as they were, so
    // that selection and persistent indexes keep their row numbers; then the rows that stay change.
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_shown.append(m_arrItems.mid(before));
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_shown.resize(after);
        endRemoveRows();
    }
    m_shown = m_arrItems;
    const int kept = std::min(before, after);
    if (kept > 0 && m_columnCount > 0)
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, m_columnCount - 1));
}

void CBaseTableModel::setColumnCount(int count)
{
    count = std::max(count, 0);
    if (count > m_columnCount) {
        beginInsertColumns({}, m_columnCount, count - 1);
        m_columnCount = count;
        endInsertColumns();
    } else if (count < m_columnCount) {
        beginRemoveColumns({}, count, m_columnCount - 1);
        m_columnCount = count;
        endRemoveColumns();
    }
}

int CBaseTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int CBaseTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant CBaseTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return objectValue(m_shown.at(index.row()), index.row(), index.column(), role);
}

QVariant CBaseTableModel::objectValue(const QVariant& item, int, int, int role) const
{
    // A view shows only texts; an item of a list's own type stays available for editing.
    if (role == Qt::EditRole || (role == Qt::DisplayRole && item.canConvert<QString>()))
        return item;
    return {};
}

// ---- CBaseTableDelegate ----

void CBaseTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    opt.state &= ~QStyle::State_HasFocus;
    if (opt.state & QStyle::State_Selected) {
        const auto* list = qobject_cast<const CBaseTableView*>(opt.widget);
        const bool active = list ? list->isSelectionActive()
                                 : (opt.widget && opt.widget->isActiveWindow() && opt.widget->hasFocus());
        const LayoutInfo& theme = CurrentLayoutInfo();
        painter->fillRect(opt.rect,
                          ColorCustom::colorFromRGB(active ? theme.selectionLarge : theme.selectionLargeInactive));
        // The text keeps its normal colour on the light selection.
        opt.state &= ~QStyle::State_Selected;
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

// ---- CBaseTableView ----

CBaseTableView::CBaseTableView(QWidget* parent, CBaseTableModel* model)
    : QTableView(parent), m_model(model ? model : new CBaseTableModel(this))
{
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(new CBaseTableDelegate(this));
    // Rows and the editors that open in them write in the body text's size.
    setFont(FontCustom::bodyTextFont());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlternatingRowColors(true);
    // A flat list: whole rows, several at a time, no row header and no grid; the last column reaches
    // the right edge, so that a selected row is filled across the list's width.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void CBaseTableView::init()
{
    if (m_initialized)
        return;
    m_initialized = true;
    initializeList();
}

void CBaseTableView::initializeList() {}

void CBaseTableView::setUpSingleColumn(QAbstractItemDelegate* cell, int width)
{
    m_model->setColumnCount(1);
    setItemDelegateForColumn(0, cell);
    horizontalHeader()->hide();
    // At least its width; a wider list gives the column all its room.
    horizontalHeader()->setMinimumSectionSize(width);
    setColumnWidth(0, width);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CBaseTableView::checkFilter(QWidget*) {}

void CBaseTableView::reloadData()
{
    m_model->reload();
}

void CBaseTableView::addItem(const QVariant& item)
{
    if (!item.isValid())
        return;
    items().append(item);
    reloadData();
}

void CBaseTableView::insertItem(const QVariant& item, uint32_t index)
{
    if (!item.isValid() || index > itemCount())
        return;
    items().insert(qsizetype(index), item);
    reloadData();
}

void CBaseTableView::addItems(const QList<QVariant>& added)
{
    if (added.isEmpty())
        return;
    items().append(added);
    reloadData();
}

void CBaseTableView::removeItem(const QVariant& item)
{
    if (!item.isValid())
        return;
    items().removeAll(item);
    reloadData();
}

void CBaseTableView::removeItemAtIndex(uint32_t index)
{
    if (index >= itemCount())
        return;
    items().removeAt(qsizetype(index));
    reloadData();
}

void CBaseTableView::removeItemsAtIndexes(const IndexSet& indexes)
{
    // From the highest index down, so that each removal leaves the lower indexes in place.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < itemCount())
            items().removeAt(qsizetype(*it));
    }
    reloadData();
}

void CBaseTableView::removeAllItems()
{
    items().clear();
    reloadData();
}

std::optional<QVariant> CBaseTableView::copyItemAtIndex(uint32_t index) const
{
    if (index >= itemCount())
        return std::nullopt;
    return m_model->items().at(qsizetype(index));
}

void CBaseTableView::getItems(QList<QVariant>* out) const
{
    if (out)
        out->append(m_model->items());
}

void CBaseTableView::sortTableUsingFunction(const LessThan& lessThan)
{
    // A stable sort never reads outside the array, even with a comparison that is not a strict order.
    std::stable_sort(items().begin(), items().end(), lessThan);
}

uint32_t CBaseTableView::itemCount() const
{
    return uint32_t(m_model->items().size());
}

void CBaseTableView::selectRow(uint32_t row, bool selected)
{
    const QModelIndex index = m_model->index(int(row), 0);
    if (index.isValid())
        selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                            | QItemSelectionModel::Rows);
}

bool CBaseTableView::swapItem(uint32_t from, uint32_t to)
{
    const uint32_t count = itemCount();
    if (from >= count || to >= count)
        return false;
    items().swapItemsAt(qsizetype(from), qsizetype(to));
    selectRow(from, false);
    selectRow(to, true);
    reloadData();
    return true;
}

bool CBaseTableView::moveItemUp(uint32_t index, bool circleMode)
{
    const uint32_t count = itemCount();
    if (index >= count)
        return false;
    if (index > 0)
        return swapItem(index, index - 1);
    if (!circleMode)
        return false;
    items().move(0, qsizetype(count - 1));
    selectRow(0, false);
    selectRow(count - 1, true);
    reloadData();
    return true;
}

bool CBaseTableView::moveItemDown(uint32_t index, bool circleMode)
{
    const uint32_t count = itemCount();
    if (index >= count)
        return false;
    if (index + 1 < count)
        return swapItem(index, index + 1);
    if (!circleMode)
        return false;
    items().move(qsizetype(index), 0);
    selectRow(index, false);
    selectRow(0, true);
    reloadData();
    return true;
}

bool CBaseTableView::moveItemsUp(const IndexSet& indexes, bool circleMode)
{
    return moveItems(indexes, circleMode, true);
}

bool CBaseTableView::moveItemsDown(const IndexSet& indexes, bool circleMode)
{
    return moveItems(indexes, circleMode, false);
}

bool CBaseTableView::moveItems(const IndexSet& indexes, bool circleMode, bool up)
{
    const uint32_t count = itemCount();
    if (indexes.empty() || *indexes.rbegin() >= count)
        return false;
    const uint32_t edge = up ? 0 : count - 1;
    // Without wrap-around the edge row has nowhere to go; moving the others would lose an item.
    if (!circleMode && indexes.count(edge))
        return false;

    QList<QVariant> moved;  // the items at the indexes, in ascending order
    for (uint32_t i : indexes)
        moved.append(items().at(qsizetype(i)));
    IndexSet targets;
    qsizetype k = 0;
    for (uint32_t c : indexes) {
        selectRow(c, false);
        if (c != edge) {
            targets.insert(up ? c - 1 : c + 1);
        } else if (up) {
            moved.move(k, moved.size() - 1);
            targets.insert(count - 1);
        } else {
            moved.move(k, 0);
            targets.insert(0);
        }
        ++k;
    }
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        items().removeAt(qsizetype(*it));
    // Ascending, so that each item lands at its target index.
    k = 0;
    for (uint32_t t : targets)
        items().insert(qsizetype(t), moved.at(k++));
    for (uint32_t t : targets)
        selectRow(t, true);
    // Every row between the two ends may show another item now, not only the rows whose selection
    // changed.
    reloadData();
    return true;
}

CBaseTableView::IndexSet CBaseTableView::selectedRowIndexes() const
{
    IndexSet rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(uint32_t(index.row()));
    return rows;
}

bool CBaseTableView::isSelectionActive() const
{
    return isActiveWindow() && hasFocus();
}

void CBaseTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Settled before the context menu (a separate event) asks for it: a click on a selected row
        // keeps every selected row, so that the menu acts on all of them. The table's own handling
        // that follows leaves a selection alone on a right click.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid())
            clearSelection();
        else if (!selectionModel()->isRowSelected(index.row(), index.parent()))
            selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QTableView::mousePressEvent(event);
}
