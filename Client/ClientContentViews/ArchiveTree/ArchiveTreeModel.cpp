/*
 * Presents shared CArchiveTreeItem rows to Qt views as a model with one column. The model holds
 * the root rows and each row holds its children, while an index carries only a plain pointer to
 * its item. Row numbers are not stored but found by searching the siblings, so parent pointers and
 * child lists must always agree. Changes to the rows are bracketed by Qt's begin and end calls or
 * layout signals, which keep views and persistent indexes in step.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeModel.h"

#include "Common/ToolbarImage.h"

#include <QPainter>

#include <algorithm>

CArchiveTreeModel::CArchiveTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// The reset makes views drop their old indexes. Clearing the parent matters because indexOf
// searches the root list only for items whose parent is null.
void CArchiveTreeModel::setRootItems(std::vector<ItemPtr> items)
{
    beginResetModel();
    m_RootItems = std::move(items);
    for (const ItemPtr& item : m_RootItems)
        item->setParentItem(nullptr);
    endResetModel();
}

void CArchiveTreeModel::appendRootItem(ItemPtr item)
{
    const int row = int(m_RootItems.size());
    beginInsertRows({}, row, row);
    item->setParentItem(nullptr);
    m_RootItems.push_back(std::move(item));
    endInsertRows();
}

// A null parent stands for the root list, which lets the other methods treat top-level and nested
// rows alike.
const std::vector<CArchiveTreeModel::ItemPtr>& CArchiveTreeModel::childrenOf(const CArchiveTreeItem* parent) const
{
    return parent ? parent->children() : m_RootItems;
}

std::vector<CArchiveTreeModel::ItemPtr>& CArchiveTreeModel::childrenOf(CArchiveTreeItem* parent)
{
    return parent ? parent->children() : m_RootItems;
}

// Searches the parent's list, so the cost grows with the number of siblings; the third child gets
// row 2. An item missing from that list gives an invalid index, which the loader uses to recognise
// removed rows.
QModelIndex CArchiveTreeModel::indexOf(const CArchiveTreeItem* item) const
{
    if (!item)
        return {};
    const auto& siblings = childrenOf(item->parentItem());
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == item)
            return createIndex(int(i), 0, const_cast<CArchiveTreeItem*>(item));
    return {};
}

// The pointer in the index does not keep the item alive, so an index must not be used after its
// row is removed.
CArchiveTreeItem* CArchiveTreeModel::itemAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<CArchiveTreeItem*>(index.internalPointer()) : nullptr;
}

// Finds the shared pointer behind a plain one, for callers that need to hold a row or watch it
// weakly.
CArchiveTreeModel::ItemPtr CArchiveTreeModel::owner(const CArchiveTreeItem* item) const
{
    if (!item)
        return nullptr;
    for (const ItemPtr& p : childrenOf(item->parentItem()))
        if (p.get() == item)
            return p;
    return nullptr;
}

void CArchiveTreeModel::setChildren(CArchiveTreeItem* parent, std::vector<ItemPtr> children)
{
    removeAllChildren(parent);
    // Returns before beginInsertRows, which would otherwise be given the range 0 to -1.
    if (children.empty())
        return;
    beginInsertRows(indexOf(parent), 0, int(children.size()) - 1);
    for (const ItemPtr& child : children)
        child->setParentItem(parent);
    childrenOf(parent) = std::move(children);
    endInsertRows();
}

void CArchiveTreeModel::removeAllChildren(CArchiveTreeItem* parent)
{
    auto& list = childrenOf(parent);
    if (list.empty())
        return;
    beginRemoveRows(indexOf(parent), 0, int(list.size()) - 1);
    // The rows stay alive in this local until endRemoveRows has returned, since views may still
    // hold indexes pointing at them during the removal.
    std::vector<ItemPtr> gone = std::move(list);
    list.clear();
    endRemoveRows();
}

void CArchiveTreeModel::insertChild(CArchiveTreeItem* parent, ItemPtr child, int row)
{
    auto& list = childrenOf(parent);
    // Out-of-range positions are pulled in: with 4 children, -1 becomes 0 and 99 becomes 4, which
    // appends.
    row = std::clamp(row, 0, int(list.size()));
    beginInsertRows(indexOf(parent), row, row);
    child->setParentItem(parent);
    list.insert(list.begin() + row, std::move(child));
    endInsertRows();
}

void CArchiveTreeModel::removeItem(CArchiveTreeItem* item)
{
    if (!item)
        return;
    auto& list = childrenOf(item->parentItem());
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() != item)
            continue;
        beginRemoveRows(indexOf(item->parentItem()), int(i), int(i));
        // Holds the row past the erase, so that the item outlives the end of the removal even if
        // the list held its last reference.
        const ItemPtr gone = list[i];
        list.erase(list.begin() + qsizetype(i));
        endRemoveRows();
        return;
    }
}

void CArchiveTreeModel::sortChildren(CArchiveTreeItem* parent,
                                     const std::function<bool(const CArchiveTreeItem&, const CArchiveTreeItem&)>& less)
{
    auto& list = childrenOf(parent);
    if (list.size() < 2)
        return;
    Q_EMIT layoutAboutToBeChanged({indexOf(parent)}, QAbstractItemModel::VerticalSortHint);
    // Qt requires persistent indexes to be remapped between the two layout signals. Each one's
    // item is noted before the sort and looked up afterwards, so an index at row 2 follows its
    // item to row 0. Indexes under other parents come out unchanged.
    const QModelIndexList before = persistentIndexList();
    std::vector<CArchiveTreeItem*> rowsBefore;
    for (const QModelIndex& i : before)
        rowsBefore.push_back(itemAt(i));
    std::stable_sort(list.begin(), list.end(), [&](const ItemPtr& a, const ItemPtr& b) { return less(*a, *b); });
    QModelIndexList after;
    for (size_t i = 0; i < rowsBefore.size(); ++i)
        after.append(rowsBefore[i] ? indexOf(rowsBefore[i]) : QModelIndex());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({indexOf(parent)}, QAbstractItemModel::VerticalSortHint);
}

// An item outside the tree has no valid index and causes no signal.
void CArchiveTreeModel::itemChanged(CArchiveTreeItem* item)
{
    const QModelIndex at = indexOf(item);
    if (at.isValid())
        Q_EMIT dataChanged(at, at);
}

QModelIndex CArchiveTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // The sign is tested here because the later cast to size_t would turn a negative row into a
    // huge one.
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const auto& list = childrenOf(itemAt(parent));
    if (size_t(row) >= list.size())
        return {};
    return createIndex(row, 0, list[size_t(row)].get());
}

// A top-level row has a null parent, for which indexOf returns the invalid index that Qt takes as
// the root.
QModelIndex CArchiveTreeModel::parent(const QModelIndex& child) const
{
    const CArchiveTreeItem* item = itemAt(child);
    return item ? indexOf(item->parentItem()) : QModelIndex();
}

int CArchiveTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(itemAt(parent)).size());
}

int CArchiveTreeModel::columnCount(const QModelIndex&) const { return 1; }

// An expandable row claims children before they are loaded. That makes the view offer to expand
// it, and expanding is what starts the load.
bool CArchiveTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_RootItems.empty();
    const CArchiveTreeItem* item = itemAt(parent);
    return item && (item->isExpandable() || item->childCount() > 0);
}

QPixmap CArchiveTreeModel::iconOf(const t_archiveIconDesc& icon) const
{
    // Packs the icon into one number: overlay in bit 0, list from bit 1, colour from bit 8, index
    // from bit 24. Index 4 in list 1 without colour or overlay gives 67108864 + 2 = 67108866. Keys
    // stay distinct while the list is below 128 and the colour below 65536.
    const quint64 key = (quint64(icon.index) << 24) ^ (quint64(icon.color) << 8) ^ (quint64(icon.iconlist) << 1) ^ icon.overlay;
    const auto cached = m_icons.constFind(key);
    if (cached != m_icons.constEnd())
        return *cached;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    CImageToolbar::drawArchiveImageInView(painter, QRectF(0, 0, 16, 16), icon);
    // Painting has to end before the pixmap is copied into the cache.
    painter.end();
    m_icons.insert(key, pixmap);
    return pixmap;
}

QVariant CArchiveTreeModel::data(const QModelIndex& index, int role) const
{
    const CArchiveTreeItem* item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->itemType() == CArchiveTreeItem::kSeparatorRow ? QString() : item->showName();
    case Qt::DecorationRole: {
        const t_archiveIconDesc& icon = item->getArchiveIconDesc1();
        // Index 0 alone does not mean no icon: it is still drawn when the colour or list is
        // nonzero.
        if (item->itemType() == CArchiveTreeItem::kSeparatorRow || (icon.index == 0 && icon.color == 0 && icon.iconlist == 0))
            return {};
        return iconOf(icon);
    }
    case ItemRole:
        // The item travels as a plain void pointer with const removed, so the reader must cast it
        // back to CArchiveTreeItem and does not own it.
        return QVariant::fromValue(static_cast<void*>(const_cast<CArchiveTreeItem*>(item)));
    default:
        return {};
    }
}

Qt::ItemFlags CArchiveTreeModel::flags(const QModelIndex& index) const
{
    const CArchiveTreeItem* item = itemAt(index);
    // Separators get no flags, so they can be neither selected nor used as a drop target.
    if (!item || item->itemType() == CArchiveTreeItem::kSeparatorRow)
        return Qt::NoItemFlags;
    // Editing starts only through the rename command (the tree has no edit triggers).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
}
