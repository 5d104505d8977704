#pragma once
// How the archive tree follows changes on the server: rows added after a creation, read again, or
// removed with a neighbour selected in their place; folders deleted on the server; and the unread
// counts of the rows of a path.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class CArchiveTree;
class CArchiveTreeItem;
class CArchiveTreeLoading;
class CArchiveTreeModel;
class CSessionWorker;

class CArchiveTreeUpdates : public QObject
{
    Q_OBJECT
public:
    CArchiveTreeUpdates(CArchiveTree& tree, CArchiveTreeModel& model, CSessionWorker& worker, CArchiveTreeLoading& loading);

    // The rows of the path take the change of the kind (CArchiveTree::UpdateKind) of the record.
    void update(const QString& path, int kind, int32_t recNo);
    // The unread count of the path's rows below the navigator root and the favourites root.
    void updateCount(const QString& path, int32_t count);
    void updateCount(CArchiveTreeItem* start, const QString& path, int32_t count);
    // Asks the server to delete the row's entry; the tree changes only when it did. `done` learns the
    // answer.
    void deleteArchive(CArchiveTreeItem* item, bool allChilds, std::function<void(bool)> done = {});
    void deleteItem(CArchiveTreeItem* item);

private:
    void updateHelper(CArchiveTreeItem* start, const QString& path, int kind, int32_t recNo, bool& stop);
    void updateAfterCreate(CArchiveTreeItem* item, int32_t recNo, bool noExpand);
    void addChildForEntry(CArchiveTreeItem* item, int32_t recNo);
    void updateAfterDelete(CArchiveTreeItem* item);
    void rereadItem(CArchiveTreeItem* item);
    CArchiveTreeItem* rowToSelectAfterRemoving(CArchiveTreeItem* item) const;
    void removeAndSelect(CArchiveTreeItem* item);
    void removeOtherRowsOfEntry(const QString& parentPath, int32_t position, bool shortcut);

    CArchiveTree& m_tree;
    CArchiveTreeModel& m_model;
    CSessionWorker& m_worker;
    CArchiveTreeLoading& m_loading;
};
