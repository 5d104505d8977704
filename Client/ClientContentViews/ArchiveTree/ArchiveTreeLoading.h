#pragma once
// How the archive tree's rows get their children: loads on the tree's worker when a row expands,
// drops when it collapses, and the navigator's expanded rows kept in the preferences and expanded
// again in a new tree. Counts what is under way, so that the tree can tell when it is idle.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeEntry.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class CArchiveTree;
class CArchiveTreeItem;
class CArchiveTreeModel;
class CSessionWorker;
class QModelIndex;

class CArchiveTreeLoading : public QObject
{
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<CArchiveTreeItem>;
    using Favorites = std::function<std::vector<CFavoriteTreeEntry>()>;

    // The favourites are read when the favourites root loads.
    CArchiveTreeLoading(CArchiveTree& tree, CArchiveTreeModel& model, CSessionWorker& worker, const Favorites& favorites);

    static ItemPtr newItem(CArchiveTreeEntry entry);

    // Only the navigator keeps its expanded rows.
    void setNavigator(bool navigator) { m_navigator = navigator; }
    void expandItem(CArchiveTreeItem* item);
    void collapseItem(CArchiveTreeItem* item);
    // Runs `then` once the row's children are there (at once when they are).
    void whenLoaded(CArchiveTreeItem* item, std::function<void()> then);
    void sortChildrenNoCase(CArchiveTreeItem* item);
    // Whether rows are loading their children (or a saved state is being restored).
    bool isBusy() const { return m_loads > 0 || m_PersistantWork > 0; }
    // Other work of the tree on its worker counts as loading.
    void loadStarted() { ++m_loads; }
    void loadEnded() { --m_loads; }
    // Tells the tree it is idle when nothing is under way.
    void finishLoad();

    void saveTreeState();
    void loadTreeState();
    // The preference key of the saved state: the server's name, a backslash, "ArchiveTreeState".
    QString stateKey() const;

private:
    void requestChildren(CArchiveTreeItem* item);
    void childrenArrived(CArchiveTreeItem* item, std::vector<CArchiveTreeEntry> entries, bool sortThem, bool save);
    void onExpanded(const QModelIndex& index);
    void onCollapsed(const QModelIndex& index);
    QVariantList getSaveData(CArchiveTreeItem* item, int level) const;
    void applyLoadData(const QVariantList& saved, CArchiveTreeItem* item, int level);

    CArchiveTree& m_tree;
    CArchiveTreeModel& m_model;
    CSessionWorker& m_worker;
    const Favorites& m_favorites;
    bool m_navigator = false;
    int m_PersistantWork = 0;  // restores of the saved state under way
    int m_loads = 0;
};
