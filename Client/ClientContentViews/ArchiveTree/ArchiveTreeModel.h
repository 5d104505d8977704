#pragma once
// The rows of the archive tree as an item model: the top-level rows and, below each expanded row,
// its children. The tree changes the rows only through this model, which announces every change.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <memory>
#include <vector>

class CArchiveTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,  // the row (CArchiveTreeItem*)
    };
    using ItemPtr = std::shared_ptr<CArchiveTreeItem>;

    explicit CArchiveTreeModel(QObject* parent = nullptr);

    const std::vector<ItemPtr>& rootItems() const { return m_RootItems; }
    void setRootItems(std::vector<ItemPtr> items);
    void appendRootItem(ItemPtr item);

    QModelIndex indexOf(const CArchiveTreeItem* item) const;
    CArchiveTreeItem* itemAt(const QModelIndex& index) const;
    // The shared pointer that owns a row (null when the row is no longer in the model).
    ItemPtr owner(const CArchiveTreeItem* item) const;

    // Children of a row: all replaced, all removed, one inserted at a place, one removed.
    void setChildren(CArchiveTreeItem* parent, std::vector<ItemPtr> children);
    void removeAllChildren(CArchiveTreeItem* parent);
    void insertChild(CArchiveTreeItem* parent, ItemPtr child, int row);
    // Removes the row from the top level or from its parent.
    void removeItem(CArchiveTreeItem* item);
    // Orders a row's children (stable); selections and expanded rows follow their rows.
    void sortChildren(CArchiveTreeItem* parent, const std::function<bool(const CArchiveTreeItem&, const CArchiveTreeItem&)>& less);
    // The row's name, icons or triangle changed.
    void itemChanged(CArchiveTreeItem* item);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<ItemPtr>& childrenOf(const CArchiveTreeItem* parent) const;
    std::vector<ItemPtr>& childrenOf(CArchiveTreeItem* parent);
    QPixmap iconOf(const t_archiveIconDesc& icon) const;

    std::vector<ItemPtr> m_RootItems;
    mutable QHash<quint64, QPixmap> m_icons;
};
