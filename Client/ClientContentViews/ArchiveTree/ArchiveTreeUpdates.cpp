// The archive tree's rows after changes on the server, and the folders deleted on it.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"

#include <algorithm>

namespace {

using ItemPtr = std::shared_ptr<CArchiveTreeItem>;

// The jobs that this code hands to the session worker share this one priority, so none of them is
// preferred over another.
constexpr int kWorkerPriority = 0;

}  // namespace

// The tree becomes the QObject parent and so destroys this object along with itself. The model,
// worker and loading helper are held as plain references and must outlive it.
CArchiveTreeUpdates::CArchiveTreeUpdates(CArchiveTree& tree, CArchiveTreeModel& model, CSessionWorker& worker,
                                         CArchiveTreeLoading& loading)
    : QObject(&tree), m_tree(tree), m_model(model), m_worker(worker), m_loading(loading)
{
}

// Starts one walk per top-level node row. The walks share `stop`, so a reread that finds its row
// without usable parent data also ends the walks under the remaining roots.
void CArchiveTreeUpdates::update(const QString& path, int kind, int32_t recNo)
{
    bool stop = false;
    // The roots are copied out first because an update can change the model's rows while the loop
    // runs. Each one is looked up in the model again before its walk begins.
    std::vector<CArchiveTreeItem*> roots;
    for (const ItemPtr& r : m_model.rootItems())
        if (r->itemType() == CArchiveTreeItem::kNodeRow)
            roots.push_back(r.get());
    for (CArchiveTreeItem* root : roots)
        if (!stop && m_model.indexOf(root).isValid())
            updateHelper(root, path, kind, recNo, stop);
}

// Follows getNextItem from `start` and recurses into a row's first child until it meets rows with
// the given path. A match is not descended into, but the walk goes on after it, because the same
// path can show in several places. Only rows already in the tree are reached; nothing is loaded
// for the search.
void CArchiveTreeUpdates::updateHelper(CArchiveTreeItem* start, const QString& path, int kind, int32_t recNo, bool& stop)
{
    for (CArchiveTreeItem* row = start; row && !stop;) {
        // The successor is fetched before the row is handled, since handling may remove the row
        // and with it the way onward.
        CArchiveTreeItem* next = m_tree.getNextItem(row);
        const auto& data = row->archiveData();
        // For Reread and ArchiveRemoved each row takes part, even one whose own path does not lead
        // to the target, so branches are searched that the path test would cut off. The other
        // kinds enter only branches on the way to the path.
        const bool takesPart = (data && CArchiveTree::isOnTheWay(data->archivePath(), path)) || kind == CArchiveTree::Reread
                               || kind == CArchiveTree::ArchiveRemoved;
        if (!takesPart || IsArchiveTreeRoot(row)) {
            row = next;
            continue;
        }
        if (!data || !SameArchivePath(data->archivePath(), path)) {
            if (row->childCount() > 0)
                updateHelper(row->getChildAtIndex(0), path, kind, recNo, stop);
            row = next;
            continue;
        }
        // Looks only at direct children that are present in the tree. Null means that the entry
        // has no row here, and the cases below then leave the tree as it is.
        const auto childWith = [row, kind](int32_t n) -> CArchiveTreeItem* {
            for (const ItemPtr& child : row->children())
                if (child->archiveData() && child->archiveData()->position() == n)
                    return child.get();
            (void)kind;
            return nullptr;
        };
        switch (kind) {
        case CArchiveTree::Created:
            updateAfterCreate(row, recNo, false);
            break;
        case CArchiveTree::Reread:
            // A reread addresses the entry by its parent's path plus its position, so a row whose
            // parent has no archive data cannot be read this way. RereadRow below skips this test
            // and never stops the walk.
            if (!row->parentItem() || !row->parentItem()->archiveData()) {
                stop = true;
                return;
            }
            rereadItem(row);
            break;
        case CArchiveTree::ShortcutRemoved:
        case CArchiveTree::ArchiveRemoved:
            // With kWholeArchive the matched row itself goes. With any other number the path names
            // the parent, and the child at that position goes.
            if (recNo == CArchiveTree::kWholeArchive) {
                updateAfterDelete(row);
            } else if (CArchiveTreeItem* child = childWith(recNo)) {
                // `next` was taken before the removal. If it is the very child about to go, the
                // walk steps past it first, or it would lose its place and end early.
                if (next == child)
                    next = m_tree.getNextItem(child);
                updateAfterDelete(child);
            }
            break;
        case CArchiveTree::ShortcutCreated:
            if (CArchiveTreeItem* child = childWith(recNo))
                updateAfterCreate(child, recNo, false);
            break;
        case CArchiveTree::CreatedNoExpand:
            updateAfterCreate(row, recNo, true);
            break;
        case CArchiveTree::RereadRow:
            rereadItem(row);
            break;
        default:
            break;
        }
        // A removed row's next row may have gone with it.
        row = m_model.indexOf(next).isValid() ? next : nullptr;
    }
}

// Brings a new entry below `item` into view. With noExpand it touches only a row that is open and
// loaded; otherwise it may also give the row its triangle and expand it. Calendar and job list
// rows take no part.
void CArchiveTreeUpdates::updateAfterCreate(CArchiveTreeItem* item, int32_t recNo, bool noExpand)
{
    const auto& data = item->archiveData();
    if (!data || (data->flags() & (NodeFlag::Calendar | NodeFlag::JobList)))
        return;
    if (noExpand) {
        if (item->isExpanded() && item->childrenLoaded)
            addChildForEntry(item, recNo);
        return;
    }
    if (!item->isExpandable()) {
        item->setIsExpandable(true);
        m_model.itemChanged(item);
        // Its children were read before and none is left (the last one was deleted): expanding reads
        // nothing again, so the new one is read by itself.
        if (item->childrenLoaded)
            addChildForEntry(item, recNo);
        m_loading.expandItem(item);
    } else if (m_tree.isExpanded(m_model.indexOf(item)) && item->childrenLoaded) {
        addChildForEntry(item, recNo);
    } else {
        m_loading.expandItem(item);
    }
}

// Reads one entry on the worker and inserts it as a child, without reading the siblings again. The
// item must have archive data, which updateAfterCreate has checked. Each loadStarted is matched by
// one loadEnded: in the callback, or right here when run returns false.
void CArchiveTreeUpdates::addChildForEntry(CArchiveTreeItem* item, int32_t recNo)
{
    // The row may be deleted while the worker reads, so the callback gets a weak pointer instead
    // of the raw one. The ticket tells it whether the row's load state is still the one it started
    // from.
    const std::weak_ptr<CArchiveTreeItem> weak = m_model.owner(item);
    const int ticket = item->loadTicket;
    const QString path = item->archiveData()->archivePath();
    m_loading.loadStarted();
    if (!m_worker.run<std::optional<CArchiveTreeEntry>>(
            kWorkerPriority, [path, recNo](CAccount& s) { return ArchiveTreeLoad::archiveEntry(s, path, recNo, false); },
            [this, weak, ticket, recNo](std::optional<CArchiveTreeEntry> entry) {
                m_loading.loadEnded();
                const ItemPtr row = weak.lock();
                if (entry && row && row->loadTicket == ticket && row->childrenLoaded) {
                    // The entry may have arrived meanwhile by another route, such as a second
                    // notice for the same creation. A child that already has this position keeps a
                    // second row from being added.
                    const bool known = std::any_of(row->children().begin(), row->children().end(), [recNo](const ItemPtr& c) {
                        return c->archiveData() && c->archiveData()->position() == recNo;
                    });
                    if (!known) {
                        // The path is copied before the entry is moved into the new row, because
                        // `entry` must not be read after that. It is needed for the count request
                        // at the end.
                        const QString folder = entry->data->archivePath();
                        // The child goes in at the end and the sort then moves it to its place, so
                        // no insert position has to be worked out.
                        m_model.insertChild(row.get(), CArchiveTreeLoading::newItem(std::move(*entry)), int(row->childCount()));
                        m_loading.sortChildrenNoCase(row.get());
                        Q_EMIT m_tree.archiveCountWanted(folder);
                    }
                }
                m_loading.finishLoad();
            }))
        m_loading.loadEnded();
}

// Prefers the next row, then the previous one, then the parent. The result is null for a lone
// top-level row. It must be asked while the item is still in the tree.
CArchiveTreeItem* CArchiveTreeUpdates::rowToSelectAfterRemoving(CArchiveTreeItem* item) const
{
    if (CArchiveTreeItem* next = m_tree.getNextItem(item))
        return next;
    if (CArchiveTreeItem* previous = m_tree.getPreviousItem(item))
        return previous;
    return item->parentItem();
}

// Neighbour, parent and old selection are all taken before the deletion, because `item` may be
// destroyed by it and must not be used afterwards.
void CArchiveTreeUpdates::removeAndSelect(CArchiveTreeItem* item)
{
    CArchiveTreeItem* chosen = rowToSelectAfterRemoving(item);
    CArchiveTreeItem* parent = item->parentItem();
    // This may point to the row being deleted, so it is only compared with the new choice and
    // never dereferenced.
    const CArchiveTreeItem* selectedBefore = m_tree.getSelectedItem();
    deleteItem(item);
    // The parent is chosen only when no neighbour was found. If it has no children left it loses
    // its triangle, as there is nothing more to expand.
    if (chosen && chosen == parent && parent->childCount() == 0) {
        parent->setIsExpandable(false);
        m_model.itemChanged(parent);
    }
    if (chosen) {
        m_tree.selectItem(chosen);
        // The folder shown follows the selection, as after a click; otherwise the list would go on
        // showing a folder the tree no longer marks (or one that is gone).
        if (chosen != selectedBefore)
            Q_EMIT m_tree.archiveTreeSelectionDidChange();
    }
}

void CArchiveTreeUpdates::updateAfterDelete(CArchiveTreeItem* item) { removeAndSelect(item); }

void CArchiveTreeUpdates::deleteItem(CArchiveTreeItem* item) { m_model.removeItem(item); }

// Reads the row's entry again in one of two ways: a standard shortcut by its own path, other rows
// by the parent's path and their position. Archive roots are left alone. Both ways update the
// existing row, so its place and children remain.
void CArchiveTreeUpdates::rereadItem(CArchiveTreeItem* item)
{
    const std::shared_ptr<CArchiveTreeCtrlData> data = item->archiveData();
    if (!data || (data->flags() & NodeFlag::ArchiveRoot))
        return;
    const std::weak_ptr<CArchiveTreeItem> weak = m_model.owner(item);
    const QString path = data->archivePath();
    m_loading.loadStarted();
    if (data->isStandardShortcut()) {
        struct Read
        {
            bool found = false;
            TSendRec record;
        };
        if (!m_worker.run<Read>(
                kWorkerPriority,
                [path](CAccount& s) {
                    Read r;
                    // An index of 0 is a valid hit; only a negative one means not found, and the
                    // row then keeps its old data.
                    r.found = s.records().getArchiveEntryIndex(path, &r.record) >= 0;
                    return r;
                },
                [this, weak](Read r) {
                    m_loading.loadEnded();
                    const ItemPtr row = weak.lock();
                    if (r.found && row && row->archiveData()) {
                        CArchiveTreeCtrlData& d = *row->archiveData();
                        // The bits outside PropertyBits say what kind of row this is. They are
                        // saved before setArchivePath takes in the new record and are given back
                        // afterwards with StandardShortcut, so the row stays a shortcut after the
                        // refresh.
                        const uint32_t identity = d.flags() & ~NodeFlag::PropertyBits;
                        r.record.setRecno(0);
                        d.setArchivePath(d.archivePath(), &r.record);
                        d.setCalendarColor(r.record.AktLine());
                        d.setFlags(identity | NodeFlag::StandardShortcut);
                        m_model.itemChanged(row.get());
                    }
                    m_loading.finishLoad();
                }))
            m_loading.loadEnded();
        return;
    }
    CArchiveTreeItem* parent = item->parentItem();
    const QString parentPath = parent && parent->archiveData() ? parent->archiveData()->archivePath() : QString();
    const int32_t position = data->position();
    if (!m_worker.run<std::optional<CArchiveTreeEntry>>(
            kWorkerPriority, [parentPath, position](CAccount& s) { return ArchiveTreeLoad::archiveEntry(s, parentPath, position, true); },
            [this, weak](std::optional<CArchiveTreeEntry> entry) {
                m_loading.loadEnded();
                const ItemPtr row = weak.lock();
                if (entry && row) {
                    // The row shows the entry anew; its children stay.
                    row->setArchiveData(entry->data);
                    row->setShowName(entry->showName);
                    // Children already in the tree keep the row expandable even if the entry read
                    // says otherwise, or they could no longer be reached.
                    row->setIsExpandable(entry->expandable || row->childCount() > 0);
                    row->setArchiveIconDesc1(entry->icon1.index, entry->icon1.color, entry->icon1.iconlist);
                    row->setArchiveIconDesc2(entry->icon2.index, entry->icon2.color, entry->icon2.iconlist);
                    m_model.itemChanged(row.get());
                }
                m_loading.finishLoad();
            }))
        m_loading.loadEnded();
}

// `done` may be empty. It is called with false before this returns when the row or its parent
// lacks archive data or the worker does not take the job; otherwise it is called once the server
// has answered.
void CArchiveTreeUpdates::deleteArchive(CArchiveTreeItem* item, bool allChilds, std::function<void(bool)> done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!item || !item->archiveData() || !item->parentItem() || !item->parentItem()->archiveData())
        return answer(false);
    const CArchiveTreeCtrlData& d = *item->archiveData();
    // A shortcut is addressed by its shortcut position within the parent's path, a folder by its
    // own position and its own path. Everything the job needs is copied here, as the row may be
    // gone by the time it runs.
    const int32_t position = d.isShortcut() ? d.getShortcutPosition() : d.position();
    const QString path = d.isShortcut() ? item->parentItem()->archiveData()->archivePath() : d.archivePath();
    const uint32_t flags = allChilds ? 0xFFFF : (d.isShortcut() ? 1 : 0);
    const std::weak_ptr<CArchiveTreeItem> weak = m_model.owner(item);
    const QString parentPath = item->parentItem()->archiveData()->archivePath();
    const bool shortcut = d.isShortcut();
    m_loading.loadStarted();
    if (!m_worker.run<bool>(
            kWorkerPriority,
            [path, position, flags](CAccount& s) {
                // No result and a result of 0 both count as not deleted, and the tree then stays
                // unchanged.
                const std::optional<int32_t> result = s.records().Directory(1, path, uint32_t(position), flags);
                return result && *result != 0;
            },
            [this, weak, answer, parentPath, position, shortcut](bool deleted) {
                m_loading.loadEnded();
                const ItemPtr row = weak.lock();
                // A server notice may already have removed this row, so it is looked up again. The
                // other rows of the entry are cleared in either case.
                if (deleted && row && m_model.indexOf(row.get()).isValid())
                    removeAndSelect(row.get());
                if (deleted)
                    removeOtherRowsOfEntry(parentPath, position, shortcut);
                answer(deleted);
                m_loading.finishLoad();
            })) {
        m_loading.loadEnded();
        answer(false);
    }
}

// A folder shows wherever its parent does (a personal folder also below its shortcut): a creation
// reaches every such place, and so must a deletion, or a folder that is gone stays in the tree.
void CArchiveTreeUpdates::removeOtherRowsOfEntry(const QString& parentPath, int32_t position, bool shortcut)
{
    // Rows are collected first and removed afterwards, because removing during the walk would
    // change the child vectors being iterated.
    std::vector<CArchiveTreeItem*> gone;
    std::vector<CArchiveTreeItem*> walk;
    for (const ItemPtr& r : m_model.rootItems())
        walk.push_back(r.get());
    // A stack replaces recursion. A row marked as gone is not walked further, so no collected row
    // lies below another one, and removing the first cannot destroy a later one.
    while (!walk.empty()) {
        CArchiveTreeItem* row = walk.back();
        walk.pop_back();
        const auto& data = row->archiveData();
        const bool showsParent = data && SameArchivePath(data->archivePath(), parentPath);
        for (const ItemPtr& child : row->children()) {
            const auto& c = child->archiveData();
            if (showsParent && c && c->position() == position && c->isShortcut() == shortcut)
                gone.push_back(child.get());
            else
                walk.push_back(child.get());
        }
    }
    // Only the selected row hands its selection to a neighbour. The others are dropped quietly, so
    // the user's selection does not jump because of a copy elsewhere in the tree.
    for (CArchiveTreeItem* row : gone) {
        CArchiveTreeItem* parent = row->parentItem();
        const bool selected = m_tree.getSelectedItem() == row;
        if (selected)
            removeAndSelect(row);
        else
            deleteItem(row);
        // removeAndSelect handles an emptied parent itself; a plain deleteItem does not, so the
        // triangle is taken away here.
        if (!selected && parent && parent->childCount() == 0) {
            parent->setIsExpandable(false);
            m_model.itemChanged(parent);
        }
    }
}

void CArchiveTreeUpdates::updateCount(const QString& path, int32_t count)
{
    updateCount(m_tree.getNavigatorRoot(), path, count);
    updateCount(m_tree.getFavoritesRootItem(), path, count);
}

// A null start does nothing, so a missing root needs no test in the caller. Rows off the way to
// the path are skipped with all their children, and the walk continues after a match so that each
// place showing the path gets the count.
void CArchiveTreeUpdates::updateCount(CArchiveTreeItem* start, const QString& path, int32_t count)
{
    for (CArchiveTreeItem* row = start; row; row = m_tree.getNextItem(row)) {
        const auto& data = row->archiveData();
        if (!data || !CArchiveTree::isOnTheWay(data->archivePath(), path))
            continue;
        if (SameArchivePath(data->archivePath(), path)) {
            data->setUnreadCount(count);
            m_model.itemChanged(row);
        }
        if (row->isExpandable() && row->childCount() > 0)
            updateCount(row->getChildAtIndex(0), path, count);
    }
}
