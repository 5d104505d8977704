// The archive tree's loads of children, expanding and collapsing, and its saved state.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"

#include "Client/Account.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/ClientContentViews/MessageListSettings.h"
#include "Platform/KeyedArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QPointer>

#include <algorithm>

namespace {

const char* const kSection = "Settings";
const QString kStateName = QStringLiteral("ArchiveTreeState");
// Keys of the stored maps, written by getSaveData and read by applyLoadData. Renaming one cuts off
// the states already stored in the preferences.
const QString kPath = QStringLiteral("carc");
const QString kName = QStringLiteral("cnam");
const QString kLevel = QStringLiteral("clvl");
const QString kChildren = QStringLiteral("cchi");
constexpr int kWorkerPriority = 0;

// The same order as ArchiveTreeLoad::CompareArchiveProc, for rows already in the tree; keep the
// two in step, or a later sort will reorder freshly loaded children. A row without archive data
// sorts by its own shown name.
bool lessByArchiveName(const CArchiveTreeItem& a, const CArchiveTreeItem& b)
{
    const bool la = a.archiveData() && a.archiveData()->isLinkArchive();
    const bool lb = b.archiveData() && b.archiveData()->isLinkArchive();
    if (la != lb)
        return lb;
    const QString na = a.archiveData() ? ArchiveTreeLoad::archiveSortName(*a.archiveData()) : a.showName();
    const QString nb = b.archiveData() ? ArchiveTreeLoad::archiveSortName(*b.archiveData()) : b.showName();
    return na.compare(nb, Qt::CaseInsensitive) < 0;
}

}  // namespace

// Counts a restore of the saved state while its continuation lives (a row that goes away takes its
// continuation with it, and the count goes down all the same).
struct RestoreToken
{
    // Goes null when the tree is destroyed. The callback captures the loader, which is the tree's
    // child, so it must not run after that.
    QPointer<CArchiveTree> tree;
    std::function<void()> finished;
    ~RestoreToken()
    {
        if (tree && finished)
            finished();
    }
};

// Keeps references to its arguments, the favourites function included, so all of them must outlive
// this object. A temporary function would be gone by the time the favourites root loads.
CArchiveTreeLoading::CArchiveTreeLoading(CArchiveTree& tree, CArchiveTreeModel& model, CSessionWorker& worker,
                                         const Favorites& favorites)
    : QObject(&tree), m_tree(tree), m_model(model), m_worker(worker), m_favorites(favorites)
{
    // Expanding by mouse and by code both arrive through these signals, so loading and dropping
    // children is handled in one place.
    connect(&tree, &QTreeView::expanded, this, &CArchiveTreeLoading::onExpanded);
    connect(&tree, &QTreeView::collapsed, this, &CArchiveTreeLoading::onCollapsed);
}

// The overlay is taken from the first icon only; the second contributes its index, colour and
// list.
CArchiveTreeLoading::ItemPtr CArchiveTreeLoading::newItem(CArchiveTreeEntry entry)
{
    auto item = std::make_shared<CArchiveTreeItem>(entry.data);
    item->setShowName(entry.showName);
    item->setIsExpandable(entry.expandable);
    item->setArchiveIconDesc1(entry.icon1.index, entry.icon1.color, entry.icon1.iconlist);
    item->setArchiveIconDesc2(entry.icon2.index, entry.icon2.color, entry.icon2.iconlist);
    item->setOverlayed(entry.icon1.overlay);
    return item;
}

// Emits only when both counters are exactly zero. It does not remember an earlier emission, so
// collapsing a row while nothing loads emits idle again.
void CArchiveTreeLoading::finishLoad()
{
    if (m_loads == 0 && m_PersistantWork == 0)
        Q_EMIT m_tree.idle();
}

// A null row drops the callback without running it. Otherwise it runs at once or waits in the
// row's queue until childrenArrived, and a collapse in between discards it.
void CArchiveTreeLoading::whenLoaded(CArchiveTreeItem* item, std::function<void()> then)
{
    if (!item)
        return;
    if (item->childrenLoaded) {
        then();
        return;
    }
    // Queued before the request, because favourites and backup rows finish inside requestChildren;
    // the other way round the callback would miss its own load.
    item->whenLoaded.push_back(std::move(then));
    requestChildren(item);
}

// Does nothing for a row that is loaded or loading, so callers may ask repeatedly without starting
// a second load.
void CArchiveTreeLoading::requestChildren(CArchiveTreeItem* item)
{
    if (!item || item->childrenLoaded || item->childrenLoading)
        return;
    const std::shared_ptr<CArchiveTreeCtrlData> data = item->archiveData();
    if (!data || data->isBackupArchive() || data->isBackupSessionRoot() || data->isServerBackupSessionRoot()) {
        // Rows that list nothing of their own (backups are not listed here).
        childrenArrived(item, {}, false, false);
        return;
    }
    if (data->isFavoritesRoot()) {
        std::vector<CArchiveTreeEntry> entries;
        for (const CFavoriteTreeEntry& f : m_favorites ? m_favorites() : std::vector<CFavoriteTreeEntry>()) {
            if ((f.archiveFlags & (NodeFlag::ClientItem | NodeFlag::NoMenu)) || !f.visible)
                continue;
            CArchiveTreeEntry e;
            // f belongs to the temporary list of this loop, so the row gets its own copy.
            e.data = std::make_shared<CArchiveTreeCtrlFavorite>(std::make_shared<CFavoriteTreeEntry>(f));
            e.showName = f.strTitle;
            entries.push_back(std::move(e));
        }
        // Favourites keep the order in which they were supplied: they are neither sorted nor
        // followed by a save of the tree's state.
        childrenArrived(item, std::move(entries), false, false);
        Q_EMIT m_tree.allCountsWanted();
        return;
    }
    item->childrenLoading = true;
    ++m_loads;
    // The ticket ties the result to this request. If it is 3 now and the row collapses, the row
    // moves on to 4 and the result carrying 3 is ignored, even if the row is loading again by
    // then.
    const int ticket = item->loadTicket;
    // A weak pointer lets the row be removed during the load without the result touching a dead
    // item.
    const std::weak_ptr<CArchiveTreeItem> weak = m_model.owner(item);
    const bool contacts = data->isContactsRoot();
    const bool navigator = data->isNavigatorRoot();
    // The preference and filter are read before the work starts and captured by value, so the
    // worker's function needs neither the row nor the tree.
    const bool listUsers = GetProfileInt32(kSection, "AddressBarType", 1) == 1;
    const uint32_t filter = MessageListSettings::fromApplication().displayFilter;
    const bool started = m_worker.run<std::vector<CArchiveTreeEntry>>(
        kWorkerPriority,
        [data, contacts, navigator, listUsers, filter](CAccount& s) {
            if (navigator) {
                std::vector<CArchiveTreeEntry> rows{ArchiveTreeLoad::clientItem()};
                for (CArchiveTreeEntry& e : ArchiveTreeLoad::standardShortcuts(s, ArchiveTreeLoad::kNavigatorShortcuts, true))
                    rows.push_back(std::move(e));
                return rows;
            }
            // With the preference set otherwise the list is empty, but the row still counts as
            // loaded.
            if (contacts)
                return listUsers ? ArchiveTreeLoad::contactsChildren(s) : std::vector<CArchiveTreeEntry>{};
            return ArchiveTreeLoad::archiveChildren(s, data, filter);
        },
        [this, weak, ticket, contacts, navigator](std::vector<CArchiveTreeEntry> entries) {
            // Lowered for dropped results too, since the load itself has ended.
            --m_loads;
            const ItemPtr row = weak.lock();
            // The row must still exist, still wait for this very load and still be in its parent's
            // list. Only archive children are sorted and saved; navigator and contact rows arrive
            // in their final order.
            if (row && row->loadTicket == ticket && m_model.indexOf(row.get()).isValid())
                childrenArrived(row.get(), std::move(entries), !contacts && !navigator, !contacts && !navigator);
            // Comes after childrenArrived, whose callbacks may start further loads; called earlier
            // it could announce idle in the middle of a chain of loads.
            finishLoad();
        });
    // Undoes the bookkeeping when the worker did not take the job, so that a later request can try
    // again.
    if (!started) {
        --m_loads;
        item->childrenLoading = false;
    }
}

// Marks the row loaded before anything else, so a callback that calls whenLoaded on the same row
// runs straight away instead of requesting again.
void CArchiveTreeLoading::childrenArrived(CArchiveTreeItem* item, std::vector<CArchiveTreeEntry> entries, bool sortThem, bool save)
{
    item->childrenLoading = false;
    item->childrenLoaded = true;
    if (sortThem)
        std::stable_sort(entries.begin(), entries.end(), ArchiveTreeLoad::CompareArchiveProc);
    std::vector<ItemPtr> children;
    QStringList folders;
    for (CArchiveTreeEntry& e : entries) {
        // The paths are collected before the entry is moved into its item. Links are left out, so
        // no count is asked for them.
        if (save && e.data && !e.data->isLinkArchive())
            folders << e.data->archivePath();
        children.push_back(newItem(std::move(e)));
    }
    m_model.setChildren(item, std::move(children));
    // Sent once the rows are in the model, so a receiver can already find them there.
    for (const QString& folder : folders)
        Q_EMIT m_tree.archiveCountWanted(folder);
    if (save)
        saveTreeState();
    // The queue is emptied into a local first, because a callback may collapse this row or queue
    // another, which would change the list being walked.
    const auto then = std::move(item->whenLoaded);
    item->whenLoaded.clear();
    for (const auto& f : then)
        f();
}

void CArchiveTreeLoading::expandItem(CArchiveTreeItem* item)
{
    if (!item)
        return;
    item->setExpanded();
    if (!item->archiveData())
        return;
    // Requested before the view opens the row. The view's signal then leads to requestChildren
    // again, which returns at once because the row is loading or loaded.
    requestChildren(item);
    m_tree.expand(m_model.indexOf(item));
}

// Only asks the view to close the row; the children are dropped in onCollapsed when the signal
// comes back.
void CArchiveTreeLoading::collapseItem(CArchiveTreeItem* item)
{
    if (item)
        m_tree.collapse(m_model.indexOf(item));
}

void CArchiveTreeLoading::onExpanded(const QModelIndex& index)
{
    if (CArchiveTreeItem* item = m_model.itemAt(index)) {
        item->setExpanded();
        requestChildren(item);
    }
}

void CArchiveTreeLoading::onCollapsed(const QModelIndex& index)
{
    CArchiveTreeItem* item = m_model.itemAt(index);
    if (!item)
        return;
    CArchiveTreeItem* selected = m_tree.getSelectedItem();
    item->setCollapsed();
    // A selection below the row moves up to it before the children are removed, as its own row is
    // about to vanish.
    if (selected && m_tree.doesParentItemContainsChild(item, selected))
        m_tree.selectItem(item);
    // The children go; a load on its way is stale now.
    ++item->loadTicket;
    // m_loads stays as it is: a load already running lowers it itself when its result arrives.
    item->childrenLoading = false;
    item->childrenLoaded = false;
    item->whenLoaded.clear();
    m_model.removeAllChildren(item);
    // Saved after the removal, so the row is stored without children, which is how a closed row is
    // recognised on restore.
    saveTreeState();
    finishLoad();
}

void CArchiveTreeLoading::sortChildrenNoCase(CArchiveTreeItem* item) { m_model.sortChildren(item, lessByArchiveName); }

// ---- The saved state ----------------------------------------------------------------------------------------

QString CArchiveTreeLoading::stateKey() const
{
    // A server named "Office" gives "Office\ArchiveTreeState", so each server name has its own
    // state. Without a session the key starts with the backslash.
    return (m_tree.session() ? m_tree.session()->getServerName() : QString()) + u'\\' + kStateName;
}

// Walks the loaded rows depth first. The item passed in is not stored itself: the children of the
// root get level 0, their children level 1. Collapsed rows have no children in the tree and so
// store an empty list.
QVariantList CArchiveTreeLoading::getSaveData(CArchiveTreeItem* item, int level) const
{
    QVariantList list;
    for (const ItemPtr& child : item->children()) {
        QVariantMap entry;
        entry.insert(kPath, child->archiveData() ? child->archiveData()->archivePath() : QString());
        entry.insert(kName, child->archiveData() ? child->archiveData()->showName() : child->showName());
        entry.insert(kLevel, qlonglong(level));
        entry.insert(kChildren, getSaveData(child.get(), level + 1));
        list.append(entry);
    }
    return list;
}

void CArchiveTreeLoading::saveTreeState()
{
    // Only the navigator keeps its state: the chooser must not replace it.
    if (!m_navigator || m_model.rootItems().empty() || m_PersistantWork > 0)
        return;
    const QVariantList state = getSaveData(m_model.rootItems().front().get(), 0);
    WriteProfileBinary(kSection, stateKey().toUtf8().constData(), PropertyList::write(state));
}

void CArchiveTreeLoading::loadTreeState()
{
    if (m_model.rootItems().empty() || m_PersistantWork > 0)
        return;
    QByteArray stored;
    GetProfileBinary(kSection, stateKey().toUtf8().constData(), stored);
    // A missing, unreadable or differently typed value leaves the tree as it is.
    const std::optional<QVariant> state = stored.isEmpty() ? std::nullopt : PropertyList::read(stored);
    if (!state || state->typeId() != QMetaType::QVariantList)
        return;
    const QVariantList saved = state->toList();
    CArchiveTreeItem* root = m_model.rootItems().front().get();
    ++m_PersistantWork;
    auto token = std::make_shared<RestoreToken>(RestoreToken{&m_tree, [this] {
                                                                 --m_PersistantWork;
                                                                 finishLoad();
                                                             }});
    // Matching can begin only when the root's children exist. The callback waits in the root's own
    // queue, so the plain pointer to it goes when the row does.
    whenLoaded(root, [this, saved, root, token] {
        for (const ItemPtr& child : root->children())
            applyLoadData(saved, child.get(), 0);
    });
}

void CArchiveTreeLoading::applyLoadData(const QVariantList& saved, CArchiveTreeItem* item, int level)
{
    const auto& data = item->archiveData();
    if (!data)
        return;
    for (const QVariant& v : saved) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = v.toMap();
        // Path, name and level must all agree, so a row that was renamed or moved to another depth
        // since the save stays closed.
        if (!SameArchivePath(entry.value(kPath).toString(), data->archivePath()) || !SameArchivePath(entry.value(kName).toString(), data->showName())
            || entry.value(kLevel).toLongLong() != level)
            continue;
        const QVariantList children = entry.value(kChildren).toList();
        // No stored children means the row was closed when the state was saved.
        if (children.isEmpty())
            return;
        ++m_PersistantWork;
        auto token = std::make_shared<RestoreToken>(RestoreToken{&m_tree, [this] {
                                                                     --m_PersistantWork;
                                                                     finishLoad();
                                                                 }});
        // whenLoaded alone would fetch the children without opening the row. The next level is
        // matched only after they arrive, so a restore works its way down one level per load.
        expandItem(item);
        whenLoaded(item, [this, item, children, level, token] {
            for (const ItemPtr& child : item->children())
                applyLoadData(children, child.get(), level + 1);
        });
        return;
    }
}

