#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItemCell.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/ClientContentViews/MessageListSettings.h"
#include "Common/Notification.h"
#include "Platform/KeyedArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

const char* const kSection = "Settings";
const QString kStateName = QStringLiteral("ArchiveTreeState");
const QString kPath = QStringLiteral("carc");
const QString kName = QStringLiteral("cnam");
const QString kLevel = QStringLiteral("clvl");
const QString kChildren = QStringLiteral("cchi");
constexpr uint32_t kRootFlags = NodeFlag::NoMenu | NodeFlag::Standard;
constexpr uint32_t kServerRootFlags = NodeFlag::ClientItem | NodeFlag::NoMenu | NodeFlag::StandardShortcut | NodeFlag::Standard;
constexpr uint32_t kServerRootIcon = 68;
constexpr uint32_t kFavoritesRootIcon = 70;
constexpr uint32_t kContactsRootIcon = 67;
constexpr int kWorkerPriority = 0;

bool isRoot(const CArchiveTreeItem* row)
{
    const auto& d = row ? row->archiveData() : nullptr;
    return d && (d->isNavigatorRoot() || d->isFavoritesRoot() || d->isContactsRoot());
}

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
    QPointer<CArchiveTree> tree;
    std::function<void()> finished;
    ~RestoreToken()
    {
        if (tree && finished)
            finished();
    }
};

CArchiveTree::CArchiveTree(QWidget* parent)
    : QTreeView(parent), m_model(new CArchiveTreeModel(this)), m_worker(std::make_unique<CSessionWorker>())
{
    setObjectName(QStringLiteral("archivetree"));
    setModel(m_model);
    header()->hide();
    header()->setStretchLastSection(true);
    setIndentation(kIndentation);
    setUniformRowHeights(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(kRowHeight));
    setItemDelegate(new CArchiveTreeItemCell(this));
    // The rows draw the selection themselves (drawRow).
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    connect(this, &QTreeView::expanded, this, &CArchiveTree::onExpanded);
    connect(this, &QTreeView::collapsed, this, &CArchiveTree::onCollapsed);
    connect(this, &QTreeView::clicked, this, [this] { Q_EMIT archiveTreeSelectionDidChange(); });
    connect(this, &QTreeView::doubleClicked, this, [this] { Q_EMIT archiveTreeDoubleClick(); });
    QPointer<CArchiveTree> self(this);
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        if (!self || n.sender() == self.data())
            return;
        const int message = n.message();
        const QVariant parameter = n.parameter();
        if (QThread::currentThread() == self->thread())
            self->internalNotification(message, parameter);
        else
            QMetaObject::invokeMethod(
                qApp,
                [self, message, parameter] {
                    if (self)
                        self->internalNotification(message, parameter);
                },
                Qt::QueuedConnection);
    });
}

CArchiveTree::~CArchiveTree()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_worker.reset();
}

void CArchiveTree::setSession(CAccount* session) { m_worker->setSession(session); }

void CArchiveTree::internalNotification(int message, const QVariant& parameter)
{
    if (parameter.typeId() != QMetaType::QString)
        return;
    if (message == JixMessage::SelectFolder)
        selectByPath(parameter.toString());
    else if (message == JixMessage::SelectTreeFolder)
        selectByPath(parameter.toString(), false);
}

// ---- Building ------------------------------------------------------------------------------------------

CArchiveTree::ItemPtr CArchiveTree::newItem(CArchiveTreeEntry entry) const
{
    auto item = std::make_shared<CArchiveTreeItem>(entry.data);
    item->setShowName(entry.showName);
    item->setIsExpandable(entry.expandable);
    item->setArchiveIconDesc1(entry.icon1.index, entry.icon1.color, entry.icon1.iconlist);
    item->setArchiveIconDesc2(entry.icon2.index, entry.icon2.color, entry.icon2.iconlist);
    item->setOverlayed(entry.icon1.overlay);
    return item;
}

CArchiveTree::ItemPtr CArchiveTree::addRootItem(bool serverRoot)
{
    if (!serverRoot)
        return newItem(ArchiveTreeLoad::clientItem());
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    entry.data->setFlags(kServerRootFlags);
    entry.data->setExtendedFlags(NodeAddFlag::NavigatorRoot);
    entry.showName = session() ? session()->getServerName() : QString();
    entry.data->setShowName(entry.showName);
    entry.icon1 = entry.icon2 = t_archiveIconDesc{kServerRootIcon, 0, 0, 0};
    entry.expandable = true;
    return newItem(entry);
}

CArchiveTree::ItemPtr CArchiveTree::addSpecialRoot(const char* key, uint32_t addFlags, uint32_t image)
{
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    entry.data->setFlags(kRootFlags);
    entry.data->setExtendedFlags(addFlags);
    entry.showName = StringCustom::newWithResourceKey(QString::fromLatin1(key));
    entry.data->setShowName(entry.showName);
    entry.icon1 = entry.icon2 = t_archiveIconDesc{image, 0, 1, 0};
    entry.expandable = true;
    return newItem(entry);
}

void CArchiveTree::deleteAllItems() { m_model->setRootItems({}); }

void CArchiveTree::loadItemsForNavigation()
{
    m_navigator = true;
    ItemPtr serverRoot = addRootItem(true);
    m_model->setRootItems({serverRoot, CArchiveTreeItem::initSeparatorItem(),
                           addSpecialRoot("IDS_LUMIDESKBAR", NodeAddFlag::FavoritesRoot, kFavoritesRootIcon),
                           CArchiveTreeItem::initSeparatorItem(),
                           addSpecialRoot("IDS_ADDRBAR_HL", NodeAddFlag::ContactsRoot, kContactsRootIcon)});
    expandItem(serverRoot.get());
    loadTreeState();
}

void CArchiveTree::loadItemsForArchiveSelection()
{
    m_navigator = false;
    m_model->setRootItems({});
    ++m_loads;
    QPointer<CArchiveTree> self(this);
    const bool started = m_worker->run<std::vector<CArchiveTreeEntry>>(
        kWorkerPriority,
        [](CAccount& s) { return ArchiveTreeLoad::standardShortcuts(s, ArchiveTreeLoad::kChooserShortcuts, false); },
        [this](std::vector<CArchiveTreeEntry> entries) {
            --m_loads;
            std::vector<ItemPtr> items;
            for (CArchiveTreeEntry& e : entries)
                items.push_back(newItem(std::move(e)));
            m_model->setRootItems(std::move(items));
            // The in-box is chosen first; a user without one starts with no folder chosen.
            for (const ItemPtr& row : m_model->rootItems())
                if (row->archiveData() && (row->archiveData()->flags() & NodeFlag::InBox)) {
                    selectItem(row.get());
                    break;
                }
            finishLoad();
        });
    if (!started)
        --m_loads;
}

// ---- Loading children -------------------------------------------------------------------------------------

void CArchiveTree::finishLoad()
{
    if (m_loads == 0 && m_PersistantWork == 0)
        Q_EMIT idle();
}

void CArchiveTree::whenLoaded(CArchiveTreeItem* item, std::function<void()> then)
{
    if (!item)
        return;
    if (item->childrenLoaded) {
        then();
        return;
    }
    item->whenLoaded.push_back(std::move(then));
    requestChildren(item);
}

void CArchiveTree::requestChildren(CArchiveTreeItem* item)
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
            e.data = std::make_shared<CArchiveTreeCtrlFavorite>(std::make_shared<CFavoriteTreeEntry>(f));
            e.showName = f.strTitle;
            entries.push_back(std::move(e));
        }
        childrenArrived(item, std::move(entries), false, false);
        Q_EMIT allCountsWanted();
        return;
    }
    item->childrenLoading = true;
    ++m_loads;
    const int ticket = item->loadTicket;
    const std::weak_ptr<CArchiveTreeItem> weak = m_model->owner(item);
    const bool contacts = data->isContactsRoot();
    const bool navigator = data->isNavigatorRoot();
    const bool listUsers = GetProfileInt32(kSection, "AddressBarType", 1) == 1;
    const uint32_t filter = MessageListSettings::fromApplication().displayFilter;
    const bool started = m_worker->run<std::vector<CArchiveTreeEntry>>(
        kWorkerPriority,
        [data, contacts, navigator, listUsers, filter](CAccount& s) {
            if (navigator) {
                std::vector<CArchiveTreeEntry> rows{ArchiveTreeLoad::clientItem()};
                for (CArchiveTreeEntry& e : ArchiveTreeLoad::standardShortcuts(s, ArchiveTreeLoad::kNavigatorShortcuts, true))
                    rows.push_back(std::move(e));
                return rows;
            }
            if (contacts)
                return listUsers ? ArchiveTreeLoad::contactsChildren(s) : std::vector<CArchiveTreeEntry>{};
            return ArchiveTreeLoad::archiveChildren(s, data, filter);
        },
        [this, weak, ticket, contacts, navigator](std::vector<CArchiveTreeEntry> entries) {
            --m_loads;
            const ItemPtr row = weak.lock();
            if (row && row->loadTicket == ticket && m_model->indexOf(row.get()).isValid())
                childrenArrived(row.get(), std::move(entries), !contacts && !navigator, !contacts && !navigator);
            finishLoad();
        });
    if (!started) {
        --m_loads;
        item->childrenLoading = false;
    }
}

void CArchiveTree::childrenArrived(CArchiveTreeItem* item, std::vector<CArchiveTreeEntry> entries, bool sortThem, bool save)
{
    item->childrenLoading = false;
    item->childrenLoaded = true;
    if (sortThem)
        std::stable_sort(entries.begin(), entries.end(), ArchiveTreeLoad::CompareArchiveProc);
    std::vector<ItemPtr> children;
    QStringList folders;
    for (CArchiveTreeEntry& e : entries) {
        if (save && e.data && !e.data->isLinkArchive())
            folders << e.data->archivePath();
        children.push_back(newItem(std::move(e)));
    }
    m_model->setChildren(item, std::move(children));
    for (const QString& folder : folders)
        Q_EMIT archiveCountWanted(folder);
    if (save)
        saveTreeState();
    const auto then = std::move(item->whenLoaded);
    item->whenLoaded.clear();
    for (const auto& f : then)
        f();
}

void CArchiveTree::expandItem(CArchiveTreeItem* item)
{
    if (!item)
        return;
    item->setExpanded();
    if (!item->archiveData())
        return;
    requestChildren(item);
    expand(m_model->indexOf(item));
}

void CArchiveTree::collapseItem(CArchiveTreeItem* item)
{
    if (item)
        collapse(m_model->indexOf(item));
}

void CArchiveTree::onExpanded(const QModelIndex& index)
{
    if (CArchiveTreeItem* item = m_model->itemAt(index)) {
        item->setExpanded();
        requestChildren(item);
    }
}

void CArchiveTree::onCollapsed(const QModelIndex& index)
{
    CArchiveTreeItem* item = m_model->itemAt(index);
    if (!item)
        return;
    CArchiveTreeItem* selected = getSelectedItem();
    item->setCollapsed();
    if (selected && doesParentItemContainsChild(item, selected))
        selectItem(item);
    // The children go; a load on its way is stale now.
    ++item->loadTicket;
    item->childrenLoading = false;
    item->childrenLoaded = false;
    item->whenLoaded.clear();
    m_model->removeAllChildren(item);
    saveTreeState();
    finishLoad();
}

void CArchiveTree::sortChildrenNoCase(CArchiveTreeItem* item) { m_model->sortChildren(item, lessByArchiveName); }

// ---- The saved state ----------------------------------------------------------------------------------------

QString CArchiveTree::stateKey() const
{
    return (session() ? session()->getServerName() : QString()) + u'\\' + kStateName;
}

QVariantList CArchiveTree::getSaveData(CArchiveTreeItem* item, int level) const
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

void CArchiveTree::saveTreeState()
{
    // Only the navigator keeps its state: the chooser must not replace it.
    if (!m_navigator || m_model->rootItems().empty() || m_PersistantWork > 0)
        return;
    const QVariantList state = getSaveData(m_model->rootItems().front().get(), 0);
    WriteProfileBinary(kSection, stateKey().toUtf8().constData(), PropertyList::write(state));
}

void CArchiveTree::loadTreeState()
{
    if (m_model->rootItems().empty() || m_PersistantWork > 0)
        return;
    QByteArray stored;
    GetProfileBinary(kSection, stateKey().toUtf8().constData(), stored);
    const std::optional<QVariant> state = stored.isEmpty() ? std::nullopt : PropertyList::read(stored);
    if (!state || state->typeId() != QMetaType::QVariantList)
        return;
    const QVariantList saved = state->toList();
    CArchiveTreeItem* root = m_model->rootItems().front().get();
    ++m_PersistantWork;
    auto token = std::make_shared<RestoreToken>(RestoreToken{this, [this] {
                                                                 --m_PersistantWork;
                                                                 finishLoad();
                                                             }});
    whenLoaded(root, [this, saved, root, token] {
        for (const ItemPtr& child : root->children())
            applyLoadData(saved, child.get(), 0);
    });
}

void CArchiveTree::applyLoadData(const QVariantList& saved, CArchiveTreeItem* item, int level)
{
    const auto& data = item->archiveData();
    if (!data)
        return;
    for (const QVariant& v : saved) {
        if (v.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = v.toMap();
        if (!SameArchivePath(entry.value(kPath).toString(), data->archivePath()) || !SameArchivePath(entry.value(kName).toString(), data->showName())
            || entry.value(kLevel).toLongLong() != level)
            continue;
        const QVariantList children = entry.value(kChildren).toList();
        if (children.isEmpty())
            return;
        ++m_PersistantWork;
        auto token = std::make_shared<RestoreToken>(RestoreToken{this, [this] {
                                                                     --m_PersistantWork;
                                                                     finishLoad();
                                                                 }});
        expandItem(item);
        whenLoaded(item, [this, item, children, level, token] {
            for (const ItemPtr& child : item->children())
                applyLoadData(children, child.get(), level + 1);
        });
        return;
    }
}

// ---- Walking and finding ---------------------------------------------------------------------------------------

bool CArchiveTree::isOnTheWay(const QString& rowPath, const QString& path)
{
    if (rowPath.isEmpty() || !path.startsWith(rowPath, Qt::CaseInsensitive))
        return false;
    return path.size() == rowPath.size() || path[rowPath.size()] == u'\\' || rowPath.endsWith(u'\\');
}

CArchiveTreeItem* CArchiveTree::getNextItem(CArchiveTreeItem* item) const
{
    if (!item)
        return nullptr;
    if (isRoot(item))
        return item->getChildAtIndex(0);
    CArchiveTreeItem* parent = item->parentItem();
    if (!parent)
        return nullptr;
    const uint32_t at = parent->getIndexOfChild(item);
    return at == CArchiveTreeItem::kNotFound ? nullptr : parent->getChildAtIndex(at + 1);
}

CArchiveTreeItem* CArchiveTree::getPreviousItem(CArchiveTreeItem* item) const
{
    if (!item)
        return nullptr;
    if (isRoot(item))
        return item->getChildAtIndex(0);
    CArchiveTreeItem* parent = item->parentItem();
    if (!parent)
        return nullptr;
    const uint32_t at = parent->getIndexOfChild(item);
    // The first child is never the previous row.
    return at == CArchiveTreeItem::kNotFound || at < 2 ? nullptr : parent->getChildAtIndex(at - 1);
}

CArchiveTreeItem* CArchiveTree::getNavigatorRoot() const
{
    for (const ItemPtr& r : m_model->rootItems())
        if (r->archiveData() && r->archiveData()->isNavigatorRoot())
            return r.get();
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getFavoritesRootItem() const
{
    for (const ItemPtr& r : m_model->rootItems())
        if (r->archiveData() && r->archiveData()->isFavoritesRoot())
            return r.get();
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getContactsRootItem() const
{
    for (const ItemPtr& r : m_model->rootItems())
        if (r->archiveData() && r->archiveData()->isContactsRoot())
            return r.get();
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getItemByFlags(uint32_t mask) const
{
    for (CArchiveTreeItem* row = getNavigatorRoot(); row; row = getNextItem(row))
        if (row->archiveData() && (row->archiveData()->flags() & mask & ~NodeFlag::PropertyBits))
            return row;
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getItemByPathHelper(CArchiveTreeItem* start, const QString& path) const
{
    for (CArchiveTreeItem* row = start; row; row = getNextItem(row)) {
        const auto& data = row->archiveData();
        if (!data || !isOnTheWay(data->archivePath(), path))
            continue;
        if (SameArchivePath(data->archivePath(), path) || !row->isExpanded())
            return row;
        CArchiveTreeItem* below = getItemByPathHelper(row->getChildAtIndex(0), path);
        return below ? below : row;
    }
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getItemByPath(const QString& path) const { return getItemByPathHelper(getNavigatorRoot(), path); }

CArchiveTreeItem* CArchiveTree::getItemByPathFromArchiveRoot(const QString& path) const
{
    CArchiveTreeItem* root = getItemByFlags(NodeFlag::ArchiveRoot);
    return root && root->archiveData() ? getItemByPathHelper(root->getChildAtIndex(0), path) : nullptr;
}

CArchiveTreeItem* CArchiveTree::getItemByPathFromPersonalRoot(const QString& path) const
{
    CArchiveTreeItem* root = getItemByFlags(NodeFlag::PersonalRoot);
    return root && root->archiveData() ? getItemByPathHelper(root->getChildAtIndex(0), path) : nullptr;
}

CArchiveTreeItem* CArchiveTree::findChildItem(CArchiveTreeItem* item, const QString& path) const
{
    if (!item)
        return nullptr;
    for (const ItemPtr& child : item->children())
        if (child->archiveData() && SameArchivePath(child->archiveData()->archivePath(), path))
            return child.get();
    return nullptr;
}

bool CArchiveTree::doesParentItemContainsChild(const CArchiveTreeItem* parent, const CArchiveTreeItem* child) const
{
    if (!parent || !child)
        return false;
    for (const CArchiveTreeItem* up = child->parentItem(); up; up = up->parentItem())
        if (up == parent)
            return true;
    return false;
}

// ---- Selection ----------------------------------------------------------------------------------------------------

CArchiveTreeItem* CArchiveTree::getSelectedItem() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? nullptr : m_model->itemAt(rows.first());
}

QString CArchiveTree::getSelectedPath() const
{
    const CArchiveTreeItem* item = getSelectedItem();
    return item && item->archiveData() ? item->archiveData()->archivePath() : QString();
}

QString CArchiveTree::getFullSelectedShowPath() const
{
    QString text;
    for (const CArchiveTreeItem* row = getSelectedItem(); row;) {
        text.prepend(row->archiveData() ? row->archiveData()->displayName() : row->showName());
        if (row->archiveData() && row->archiveData()->isStandardShortcut())
            break;
        row = row->parentItem();
        if (row)
            text.prepend(u'/');
    }
    return text;
}

uint32_t CArchiveTree::getSelectedArchiveFlags() const
{
    const CArchiveTreeItem* item = getSelectedItem();
    return item && item->archiveData() ? item->archiveData()->flags() : 0;
}

int32_t CArchiveTree::getCurrentSAType() const
{
    const CArchiveTreeItem* item = getSelectedItem();
    const auto& d = item ? item->archiveData() : nullptr;
    if (!d)
        return 34;
    if (d->getDisplayType() == DisplayType::SQLAddresses)
        return -3;
    if (d->getDisplayType() == DisplayType::SQLOther)
        return -5;
    return (d->flags() & NodeFlag::JobList) ? 9 : 34;
}

void CArchiveTree::selectItem(CArchiveTreeItem* item)
{
    const QModelIndex index = m_model->indexOf(item);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool CArchiveTree::selectByFlags(uint32_t flags)
{
    CArchiveTreeItem* item = getItemByFlags(flags);
    if (!item)
        return false;
    selectItem(item);
    return true;
}

void CArchiveTree::walkSelect(CArchiveTreeItem* start, const QString& path, bool select,
                              std::function<void(CArchiveTreeItem*)> done)
{
    for (CArchiveTreeItem* row = start; row; row = getNextItem(row)) {
        // A root whose children are still on their way: the walk goes on when they are there.
        if (isRoot(row) && !row->childrenLoaded && row->childrenLoading) {
            whenLoaded(row, [this, row, path, select, done] { walkSelect(row, path, select, done); });
            return;
        }
        const auto& data = row->archiveData();
        if (data && isOnTheWay(data->archivePath(), path)) {
            if (SameArchivePath(data->archivePath(), path)) {
                if (select)
                    selectItem(row);
                else if (data->isStandardShortcut() && !row->isExpanded())
                    expandItem(row);
                return done(row);
            }
            if (!row->isExpandable())
                return done(row);
            const auto below = [this, row, path, select, done] {
                CArchiveTreeItem* first = row->getChildAtIndex(0);
                if (!first)
                    return done(nullptr);
                walkSelect(first, path, select, done);
            };
            if (!row->childrenLoaded || !isExpanded(m_model->indexOf(row))) {
                expandItem(row);
                whenLoaded(row, below);
                return;
            }
            return below();
        }
        if (path.isEmpty() && data && (data->flags() & NodeFlag::JobList) && !data->isNavigatorRoot()) {
            if (select)
                selectItem(row);
            return done(row);
        }
    }
    done(nullptr);
}

void CArchiveTree::selectFromRoot(size_t root, const QString& path, bool select, int ticket,
                                  std::function<void(CArchiveTreeItem*)> found)
{
    const auto& roots = m_model->rootItems();
    while (root < roots.size() && roots[root]->itemType() != CArchiveTreeItem::kNodeRow)
        ++root;
    if (root >= roots.size())
        return found(nullptr);
    walkSelect(roots[root].get(), path, select, [this, root, path, select, ticket, found](CArchiveTreeItem* row) {
        if (ticket != m_selectTicket)
            return;  // a newer selection took over
        if (row)
            found(row);
        else
            selectFromRoot(root + 1, path, select, ticket, found);
    });
}

void CArchiveTree::selectByPath(const QString& path)
{
    const int ticket = ++m_selectTicket;
    if (m_model->rootItems().empty()) {
        clearSelection();
        return;
    }
    selectFromRoot(0, path, true, ticket, [this, path](CArchiveTreeItem* row) {
        const auto data = row ? row->archiveData() : nullptr;
        if (row && (path.isEmpty() || (data && SameArchivePath(data->archivePath(), path)))) {
            Q_EMIT archiveTreeSelectionDidChange();
            return;
        }
        if (!path.isEmpty())
            Q_EMIT pathNotFound(path);
    });
}

void CArchiveTree::selectByPath(const QString& path, bool selectEntry)
{
    const int ticket = ++m_selectTicket;
    if (m_model->rootItems().empty()) {
        clearSelection();
        return;
    }
    selectFromRoot(0, path, selectEntry, ticket, [this, selectEntry](CArchiveTreeItem* row) {
        if (row && !selectEntry && row->archiveData())
            Q_EMIT archiveSetSelection(*row->archiveData());
    });
}

// ---- Updates -------------------------------------------------------------------------------------------------

void CArchiveTree::update(const QString& path, int kind, int32_t recNo)
{
    bool stop = false;
    std::vector<CArchiveTreeItem*> roots;
    for (const ItemPtr& r : m_model->rootItems())
        if (r->itemType() == CArchiveTreeItem::kNodeRow)
            roots.push_back(r.get());
    for (CArchiveTreeItem* root : roots)
        if (!stop && m_model->indexOf(root).isValid())
            updateHelper(root, path, kind, recNo, stop);
}

void CArchiveTree::updateHelper(CArchiveTreeItem* start, const QString& path, int kind, int32_t recNo, bool& stop)
{
    for (CArchiveTreeItem* row = start; row && !stop;) {
        CArchiveTreeItem* next = getNextItem(row);
        const auto& data = row->archiveData();
        const bool takesPart = (data && isOnTheWay(data->archivePath(), path)) || kind == Reread || kind == ArchiveRemoved;
        if (!takesPart || isRoot(row)) {
            row = next;
            continue;
        }
        if (!data || !SameArchivePath(data->archivePath(), path)) {
            if (row->childCount() > 0)
                updateHelper(row->getChildAtIndex(0), path, kind, recNo, stop);
            row = next;
            continue;
        }
        const auto childWith = [row, kind](int32_t n) -> CArchiveTreeItem* {
            for (const ItemPtr& child : row->children())
                if (child->archiveData() && child->archiveData()->position() == n)
                    return child.get();
            (void)kind;
            return nullptr;
        };
        switch (kind) {
        case Created:
            updateAfterCreate(row, recNo, false);
            break;
        case Reread:
            if (!row->parentItem() || !row->parentItem()->archiveData()) {
                stop = true;
                return;
            }
            rereadItem(row);
            break;
        case ShortcutRemoved:
        case ArchiveRemoved:
            if (recNo == kWholeArchive) {
                updateAfterDelete(row);
            } else if (CArchiveTreeItem* child = childWith(recNo)) {
                if (next == child)
                    next = getNextItem(child);
                updateAfterDelete(child);
            }
            break;
        case ShortcutCreated:
            if (CArchiveTreeItem* child = childWith(recNo))
                updateAfterCreate(child, recNo, false);
            break;
        case CreatedNoExpand:
            updateAfterCreate(row, recNo, true);
            break;
        case RereadRow:
            rereadItem(row);
            break;
        default:
            break;
        }
        // A removed row's next row may have gone with it.
        row = m_model->indexOf(next).isValid() ? next : nullptr;
    }
}

void CArchiveTree::updateAfterCreate(CArchiveTreeItem* item, int32_t recNo, bool noExpand)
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
        m_model->itemChanged(item);
        expandItem(item);
    } else if (isExpanded(m_model->indexOf(item)) && item->childrenLoaded) {
        addChildForEntry(item, recNo);
    } else {
        expandItem(item);
    }
}

void CArchiveTree::addChildForEntry(CArchiveTreeItem* item, int32_t recNo)
{
    const std::weak_ptr<CArchiveTreeItem> weak = m_model->owner(item);
    const int ticket = item->loadTicket;
    const QString path = item->archiveData()->archivePath();
    ++m_loads;
    if (!m_worker->run<std::optional<CArchiveTreeEntry>>(
            kWorkerPriority, [path, recNo](CAccount& s) { return ArchiveTreeLoad::archiveEntry(s, path, recNo, false); },
            [this, weak, ticket, recNo](std::optional<CArchiveTreeEntry> entry) {
                --m_loads;
                const ItemPtr row = weak.lock();
                if (entry && row && row->loadTicket == ticket && row->childrenLoaded) {
                    const bool known = std::any_of(row->children().begin(), row->children().end(), [recNo](const ItemPtr& c) {
                        return c->archiveData() && c->archiveData()->position() == recNo;
                    });
                    if (!known) {
                        const QString folder = entry->data->archivePath();
                        m_model->insertChild(row.get(), newItem(std::move(*entry)), int(row->childCount()));
                        sortChildrenNoCase(row.get());
                        Q_EMIT archiveCountWanted(folder);
                    }
                }
                finishLoad();
            }))
        --m_loads;
}

CArchiveTreeItem* CArchiveTree::rowToSelectAfterRemoving(CArchiveTreeItem* item) const
{
    if (CArchiveTreeItem* next = getNextItem(item))
        return next;
    if (CArchiveTreeItem* previous = getPreviousItem(item))
        return previous;
    return item->parentItem();
}

void CArchiveTree::removeAndSelect(CArchiveTreeItem* item)
{
    CArchiveTreeItem* chosen = rowToSelectAfterRemoving(item);
    CArchiveTreeItem* parent = item->parentItem();
    deleteItem(item);
    if (chosen && chosen == parent && parent->childCount() == 0) {
        parent->setIsExpandable(false);
        m_model->itemChanged(parent);
    }
    if (chosen)
        selectItem(chosen);
}

void CArchiveTree::updateAfterDelete(CArchiveTreeItem* item) { removeAndSelect(item); }

void CArchiveTree::deleteItem(CArchiveTreeItem* item) { m_model->removeItem(item); }

void CArchiveTree::rereadItem(CArchiveTreeItem* item)
{
    const std::shared_ptr<CArchiveTreeCtrlData> data = item->archiveData();
    if (!data || (data->flags() & NodeFlag::ArchiveRoot))
        return;
    const std::weak_ptr<CArchiveTreeItem> weak = m_model->owner(item);
    const QString path = data->archivePath();
    ++m_loads;
    if (data->isStandardShortcut()) {
        struct Read
        {
            bool found = false;
            TSendRec record;
        };
        if (!m_worker->run<Read>(
                kWorkerPriority,
                [path](CAccount& s) {
                    Read r;
                    r.found = s.records().getArchiveEntryIndex(path, &r.record) >= 0;
                    return r;
                },
                [this, weak](Read r) {
                    --m_loads;
                    const ItemPtr row = weak.lock();
                    if (r.found && row && row->archiveData()) {
                        CArchiveTreeCtrlData& d = *row->archiveData();
                        const uint32_t identity = d.flags() & ~NodeFlag::PropertyBits;
                        r.record.setRecno(0);
                        d.setArchivePath(d.archivePath(), &r.record);
                        d.setCalendarColor(r.record.AktLine());
                        d.setFlags(identity | NodeFlag::StandardShortcut);
                        m_model->itemChanged(row.get());
                    }
                    finishLoad();
                }))
            --m_loads;
        return;
    }
    CArchiveTreeItem* parent = item->parentItem();
    const QString parentPath = parent && parent->archiveData() ? parent->archiveData()->archivePath() : QString();
    const int32_t position = data->position();
    if (!m_worker->run<std::optional<CArchiveTreeEntry>>(
            kWorkerPriority, [parentPath, position](CAccount& s) { return ArchiveTreeLoad::archiveEntry(s, parentPath, position, true); },
            [this, weak](std::optional<CArchiveTreeEntry> entry) {
                --m_loads;
                const ItemPtr row = weak.lock();
                if (entry && row) {
                    // The row shows the entry anew; its children stay.
                    row->setArchiveData(entry->data);
                    row->setShowName(entry->showName);
                    row->setIsExpandable(entry->expandable || row->childCount() > 0);
                    row->setArchiveIconDesc1(entry->icon1.index, entry->icon1.color, entry->icon1.iconlist);
                    row->setArchiveIconDesc2(entry->icon2.index, entry->icon2.color, entry->icon2.iconlist);
                    m_model->itemChanged(row.get());
                }
                finishLoad();
            }))
        --m_loads;
}

void CArchiveTree::deleteArchive(CArchiveTreeItem* item, bool allChilds, std::function<void(bool)> done)
{
    const auto answer = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (!item || !item->archiveData() || !item->parentItem() || !item->parentItem()->archiveData())
        return answer(false);
    const CArchiveTreeCtrlData& d = *item->archiveData();
    const int32_t position = d.isShortcut() ? d.getShortcutPosition() : d.position();
    const QString path = d.isShortcut() ? item->parentItem()->archiveData()->archivePath() : d.archivePath();
    const uint32_t flags = allChilds ? 0xFFFF : (d.isShortcut() ? 1 : 0);
    const std::weak_ptr<CArchiveTreeItem> weak = m_model->owner(item);
    ++m_loads;
    if (!m_worker->run<bool>(
            kWorkerPriority,
            [path, position, flags](CAccount& s) {
                const std::optional<int32_t> result = s.records().Directory(1, path, uint32_t(position), flags);
                return result && *result != 0;
            },
            [this, weak, answer](bool deleted) {
                --m_loads;
                const ItemPtr row = weak.lock();
                if (deleted && row && m_model->indexOf(row.get()).isValid())
                    removeAndSelect(row.get());
                answer(deleted);
                finishLoad();
            })) {
        --m_loads;
        answer(false);
    }
}

void CArchiveTree::updateCount(const QString& path, int32_t count)
{
    updateCount(getNavigatorRoot(), path, count);
    updateCount(getFavoritesRootItem(), path, count);
}

void CArchiveTree::updateCount(CArchiveTreeItem* start, const QString& path, int32_t count)
{
    for (CArchiveTreeItem* row = start; row; row = getNextItem(row)) {
        const auto& data = row->archiveData();
        if (!data || !isOnTheWay(data->archivePath(), path))
            continue;
        if (SameArchivePath(data->archivePath(), path)) {
            data->setUnreadCount(count);
            m_model->itemChanged(row);
        }
        if (row->isExpandable() && row->childCount() > 0)
            updateCount(row->getChildAtIndex(0), path, count);
    }
}
