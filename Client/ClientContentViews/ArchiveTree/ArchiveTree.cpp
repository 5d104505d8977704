/*
 * Shows the archive folders as a tree, either for navigation, with server, favourites and contacts
 * roots, or as a flat list for choosing a folder. Rows live in the model and are filled by the
 * loading helper, with a shared worker fetching the data; menu and drop decisions go to the
 * commands helper. Folders are found in two ways: the get methods search only rows already there,
 * while selectByPath opens folders on the way and continues as their children arrive. Because such
 * a walk can be overtaken, each new one takes a ticket, and results with an old ticket are
 * dropped.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCommands.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItemCell.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "Client/Categories/ColorCustom.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {

constexpr uint32_t kRootFlags = NodeFlag::NoMenu | NodeFlag::Standard;
constexpr uint32_t kServerRootFlags = NodeFlag::ClientItem | NodeFlag::NoMenu | NodeFlag::StandardShortcut | NodeFlag::Standard;
constexpr uint32_t kServerRootIcon = 68;
constexpr uint32_t kFavoritesRootIcon = 70;
constexpr uint32_t kContactsRootIcon = 67;
constexpr int kWorkerPriority = 0;

// Builds the top row for the server. It is marked expandable although it has no children yet, so
// that it can be opened and its children fetched then. Without a session its name is empty.
CArchiveTreeLoading::ItemPtr rootItem(CAccount* session, bool serverRoot)
{
    if (!serverRoot)
        return CArchiveTreeLoading::newItem(ArchiveTreeLoad::clientItem());
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    entry.data->setFlags(kServerRootFlags);
    entry.data->setExtendedFlags(NodeAddFlag::NavigatorRoot);
    entry.showName = session ? session->getServerName() : QString();
    entry.data->setShowName(entry.showName);
    entry.icon1 = entry.icon2 = t_archiveIconDesc{kServerRootIcon, 0, 0, 0};
    entry.expandable = true;
    return CArchiveTreeLoading::newItem(entry);
}

// Builds the favourites and contacts rows. The extended flag is what getFavoritesRootItem and
// getContactsRootItem later recognise them by, not the name or the position.
CArchiveTreeLoading::ItemPtr specialRoot(const char* key, uint32_t addFlags, uint32_t image)
{
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    entry.data->setFlags(kRootFlags);
    entry.data->setExtendedFlags(addFlags);
    entry.showName = StringCustom::newWithResourceKey(QString::fromLatin1(key));
    entry.data->setShowName(entry.showName);
    entry.icon1 = entry.icon2 = t_archiveIconDesc{image, 0, 1, 0};
    entry.expandable = true;
    return CArchiveTreeLoading::newItem(entry);
}

}  // namespace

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
    // A double click is reported through archiveTreeDoubleClick instead of toggling the row.
    setExpandsOnDoubleClick(false);
    setItemDelegate(new CArchiveTreeItemCell(this));
    // The rows draw the selection themselves (drawRow).
    QPalette colours = palette();
    // The base class would otherwise paint its own highlight over the one drawRow has filled. The
    // text keeps its normal colour for the same reason.
    colours.setColor(QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::HighlightedText, colours.color(QPalette::Text));
    setPalette(colours);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Records can be dropped on the tree, but its rows can't be dragged.
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    // The helpers keep to this order: the updates helper is handed the loading helper, and both
    // use the worker made in the initialiser list.
    m_loading = new CArchiveTreeLoading(*this, *m_model, *m_worker, m_favorites);
    m_commands = new CArchiveTreeCommands(*this, *m_model);
    m_updates = new CArchiveTreeUpdates(*this, *m_model, *m_worker, *m_loading);
    connect(this, &QTreeView::clicked, this, [this] { Q_EMIT archiveTreeSelectionDidChange(); });
    connect(this, &QTreeView::doubleClicked, this, [this] { Q_EMIT archiveTreeDoubleClick(); });
    QPointer<CArchiveTree> self(this);
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        // The tree's own posts are skipped, so it doesn't react to what it announced itself.
        if (!self || n.sender() == self.data())
            return;
        // Copied out of the notification, because the queued call below runs after this function
        // has returned.
        const int message = n.message();
        const QVariant parameter = n.parameter();
        // A post may come from another thread, where the rows and the selection mustn't be
        // touched. It is then queued to the application's thread; on the tree's own thread it is
        // handled at once.
        if (QThread::currentThread() == self->thread())
            self->internalNotification(message, parameter);
        else
            QMetaObject::invokeMethod(
                qApp,
                [self, message, parameter] {
                    // Tested again, since the tree may have been destroyed while the call was
                    // waiting in the queue.
                    if (self)
                        self->internalNotification(message, parameter);
                },
                Qt::QueuedConnection);
    });
}

CArchiveTree::~CArchiveTree()
{
    // No new notifications may arrive during destruction. The worker goes next, while the model
    // and the helpers that work with it still exist.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_worker.reset();
}

void CArchiveTree::setSession(CAccount* session) { m_worker->setSession(session); }

// Expects the folder's path as a string and ignores anything else. The first message selects the
// folder in the tree; the second looks it up and reports it without moving the selection.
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

void CArchiveTree::deleteAllItems() { m_model->setRootItems({}); }

// Puts up five top rows: the roots at 0, 2 and 4 with separators at 1 and 3. The rows must be in
// the model before the server root is expanded, and the stored tree state is applied last, on top
// of that.
void CArchiveTree::loadItemsForNavigation()
{
    m_loading->setNavigator(true);
    ItemPtr serverRoot = rootItem(session(), true);
    m_model->setRootItems({serverRoot, CArchiveTreeItem::initSeparatorItem(),
                           specialRoot("IDS_LUMIDESKBAR", NodeAddFlag::FavoritesRoot, kFavoritesRootIcon),
                           CArchiveTreeItem::initSeparatorItem(),
                           specialRoot("IDS_ADDRBAR_HL", NodeAddFlag::ContactsRoot, kContactsRootIcon)});
    m_loading->expandItem(serverRoot.get());
    m_loading->loadTreeState();
}

// Empties the tree first, then fills it when the worker answers, so right after the call there are
// no rows to select. loadStarted is matched by one loadEnded, either in the answer or at the end
// when the worker didn't take the job.
void CArchiveTree::loadItemsForArchiveSelection()
{
    m_loading->setNavigator(false);
    m_model->setRootItems({});
    m_loading->loadStarted();
    QPointer<CArchiveTree> self(this);
    // The first function gets the account and just returns entries; rows are made and put into the
    // model in the second, which receives the result.
    const bool started = m_worker->run<std::vector<CArchiveTreeEntry>>(
        kWorkerPriority,
        [](CAccount& s) { return ArchiveTreeLoad::standardShortcuts(s, ArchiveTreeLoad::kChooserShortcuts, false); },
        [this](std::vector<CArchiveTreeEntry> entries) {
            m_loading->loadEnded();
            std::vector<ItemPtr> items;
            for (CArchiveTreeEntry& e : entries)
                items.push_back(CArchiveTreeLoading::newItem(std::move(e)));
            // The vector is moved away here, so the search for the in-box goes through the model's
            // rows.
            m_model->setRootItems(std::move(items));
            // The in-box is chosen first; a user without one starts with no folder chosen.
            for (const ItemPtr& row : m_model->rootItems())
                if (row->archiveData() && (row->archiveData()->flags() & NodeFlag::InBox)) {
                    // selectItem sends no signal, so this first choice isn't announced as a click
                    // would be.
                    selectItem(row.get());
                    break;
                }
            m_loading->finishLoad();
        });
    if (!started)
        m_loading->loadEnded();
}

// ---- Walking and finding ---------------------------------------------------------------------------------------

bool CArchiveTree::isOnTheWay(const QString& rowPath, const QString& path)
{
    if (rowPath.isEmpty() || !path.startsWith(rowPath, Qt::CaseInsensitive))
        return false;
    return path.size() == rowPath.size() || path[rowPath.size()] == u'\\' || rowPath.endsWith(u'\\');
}

// One step of the walks below: a root leads down to its first child, another row to its next
// sibling, and the last sibling to null. A walk therefore covers one level and doesn't enter
// ordinary folders by itself; callers that want to go deeper start a new walk at the first child.
CArchiveTreeItem* CArchiveTree::getNextItem(CArchiveTreeItem* item) const
{
    if (!item)
        return nullptr;
    if (IsArchiveTreeRoot(item))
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
    if (IsArchiveTreeRoot(item))
        return item->getChildAtIndex(0);
    CArchiveTreeItem* parent = item->parentItem();
    if (!parent)
        return nullptr;
    // The child at 2 leads to the one at 1, while those at 0 and 1 have no previous row.
    const uint32_t at = parent->getIndexOfChild(item);
    // The first child is never the previous row.
    return at == CArchiveTreeItem::kNotFound || at < 2 ? nullptr : parent->getChildAtIndex(at - 1);
}

// Null when no top row carries the mark, as before loadItemsForNavigation has run; the searches
// that start here then find nothing.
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

// One shared bit is enough for a match. Property bits are taken out of the mask first, so a mask
// made of them alone finds nothing. The navigator root itself is tested before its children.
CArchiveTreeItem* CArchiveTree::getItemByFlags(uint32_t mask) const
{
    for (CArchiveTreeItem* row = getNavigatorRoot(); row; row = getNextItem(row))
        if (row->archiveData() && (row->archiveData()->flags() & mask & ~NodeFlag::PropertyBits))
            return row;
    return nullptr;
}

// Returns the deepest row on the way that can be reached without opening anything, not necessarily
// the folder asked for. For "A\B\C" with "A" open and "A\B" closed the answer is "A\B", so a
// caller that needs the exact folder must compare the paths. The first row on the way decides; its
// later siblings aren't tried.
CArchiveTreeItem* CArchiveTree::getItemByPathHelper(CArchiveTreeItem* start, const QString& path) const
{
    for (CArchiveTreeItem* row = start; row; row = getNextItem(row)) {
        const auto& data = row->archiveData();
        if (!data || !isOnTheWay(data->archivePath(), path))
            continue;
        if (SameArchivePath(data->archivePath(), path) || !row->isExpanded())
            return row;
        CArchiveTreeItem* below = getItemByPathHelper(row->getChildAtIndex(0), path);
        // Nothing fitting below an open row makes that row the nearest answer.
        return below ? below : row;
    }
    return nullptr;
}

CArchiveTreeItem* CArchiveTree::getItemByPath(const QString& path) const { return getItemByPathHelper(getNavigatorRoot(), path); }

// Starts at the root's first child, so the root itself is never the answer. Null when the tree has
// no such root.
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

// Looks at the direct children already loaded, neither deeper nor by loading more, and wants the
// exact path.
CArchiveTreeItem* CArchiveTree::findChildItem(CArchiveTreeItem* item, const QString& path) const
{
    if (!item)
        return nullptr;
    for (const ItemPtr& child : item->children())
        if (child->archiveData() && SameArchivePath(child->archiveData()->archivePath(), path))
            return child.get();
    return nullptr;
}

// Climbs from the child, so it costs only the depth of the tree. A row doesn't contain itself.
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

// Builds the text from the selected row upwards and stops at the standard shortcut, whose name is
// still included: "Projects" below the shortcut "Archive" becomes "/Projects", then
// "Archive/Projects". A slash is added only when there is a parent, so none stands in front. Empty
// without a selection.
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

// The display type is checked before the flags, so a row with one of the two SQL types is never
// reported as 9. No selection gives the same 34 as an ordinary folder.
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

// Changes the selection without emitting archiveTreeSelectionDidChange; callers that want it known
// emit it themselves. A row that isn't in the model leaves the selection as it was.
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

// Follows the path down from a row, opening folders as needed, and may finish long after it
// returned. It hands `done` the folder itself, the nearest row that can't be opened further, or
// null when this branch has nothing. For "A\B\C" it opens "A", walks its children to "A\B", opens
// that and ends at "A\B\C". `done` must therefore check which row it got.
void CArchiveTree::walkSelect(CArchiveTreeItem* start, const QString& path, bool select,
                              std::function<void(CArchiveTreeItem*)> done)
{
    for (CArchiveTreeItem* row = start; row; row = getNextItem(row)) {
        // A root whose children are still on their way: the walk goes on when they are there.
        if (IsArchiveTreeRoot(row) && !row->childrenLoaded && row->childrenLoading) {
            // Resumes at the same row, which by then no longer counts as loading and so passes
            // this test.
            m_loading->whenLoaded(row, [this, row, path, select, done] { walkSelect(row, path, select, done); });
            return;
        }
        const auto& data = row->archiveData();
        if (data && isOnTheWay(data->archivePath(), path)) {
            if (SameArchivePath(data->archivePath(), path)) {
                // When only looking, the selection stays, but a closed standard shortcut is
                // opened.
                if (select)
                    selectItem(row);
                else if (data->isStandardShortcut() && !row->isExpanded())
                    m_loading->expandItem(row);
                return done(row);
            }
            if (!row->isExpandable())
                return done(row);
            // The remaining siblings aren't tried once a row is on the way: either the target is
            // below it or the branch ends with null, here because there are no children.
            const auto below = [this, row, path, select, done] {
                CArchiveTreeItem* first = row->getChildAtIndex(0);
                if (!first)
                    return done(nullptr);
                walkSelect(first, path, select, done);
            };
            // Loaded children aren't enough, as the row may be closed in the view. It is opened in
            // either case and the walk goes on from the callback.
            if (!row->childrenLoaded || !isExpanded(m_model->indexOf(row))) {
                m_loading->expandItem(row);
                m_loading->whenLoaded(row, below);
                return;
            }
            return below();
        }
        // An empty path stands for the first job list row. The navigator root is passed over even
        // if it has that flag.
        if (path.isEmpty() && data && (data->flags() & NodeFlag::JobList) && !data->isNavigatorRoot()) {
            if (select)
                selectItem(row);
            return done(row);
        }
    }
    done(nullptr);
}

// Tries the top rows one after another until a walk yields a row, and calls `found` with null
// after the last. Separators are skipped: when the root at 0 fails, the search goes on at 1 and
// moves to 2.
void CArchiveTree::selectFromRoot(size_t root, const QString& path, bool select, int ticket,
                                  std::function<void(CArchiveTreeItem*)> found)
{
    const auto& roots = m_model->rootItems();
    while (root < roots.size() && roots[root]->itemType() != CArchiveTreeItem::kNodeRow)
        ++root;
    if (root >= roots.size())
        return found(nullptr);
    walkSelect(roots[root].get(), path, select, [this, root, path, select, ticket, found](CArchiveTreeItem* row) {
        // With ticket 1 still waiting for children when a second call raises the counter to 2, the
        // first neither reports its row nor tries the next root.
        if (ticket != m_selectTicket)
            return;  // a newer selection took over
        if (row)
            found(row);
        else
            selectFromRoot(root + 1, path, select, ticket, found);
    });
}

// Selects the folder and reports the outcome by signal, possibly after it has returned. The
// counter rises even when the tree is empty, so an older walk is outdated in any case.
void CArchiveTree::selectByPath(const QString& path)
{
    const int ticket = ++m_selectTicket;
    if (m_model->rootItems().empty()) {
        clearSelection();
        return;
    }
    selectFromRoot(0, path, true, ticket, [this, path](CArchiveTreeItem* row) {
        const auto data = row ? row->archiveData() : nullptr;
        // The walk may have ended at a mere ancestor, so the path is compared again; an ancestor
        // counts as not found. For an empty path any row will do, and finding none stays silent.
        if (row && (path.isEmpty() || (data && SameArchivePath(data->archivePath(), path)))) {
            Q_EMIT archiveTreeSelectionDidChange();
            return;
        }
        if (!path.isEmpty())
            Q_EMIT pathNotFound(path);
    });
}

// With selectEntry false the row's data goes out by signal instead of the row being selected, and
// that row can be the nearest ancestor. With true the row is selected without a signal, and a
// missing folder isn't reported either way.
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

// ---- Events -------------------------------------------------------------------------------------------------

void CArchiveTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The row under the pointer becomes the selection without telling anybody, for the menu's
        // commands; the row of the folder shown gets its mark back when the menu is gone.
        const QModelIndex index = indexAt(event->position().toPoint());
        // Has to come before the selection changes below, or the row to go back to would be lost.
        m_commands->rememberSelectionForMenu(index);
        if (!index.isValid())
            clearSelection();
        else if (!selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CArchiveTree::contextMenuEvent(QContextMenuEvent* event)
{
    m_commands->runMenu(event->globalPos());
}

// Only the kind of data is judged here; whether the row under the pointer takes it is decided on
// each move.
void CArchiveTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(RecordDrag::kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CArchiveTree::dragMoveEvent(QDragMoveEvent* event)
{
    CArchiveTreeItem* row = m_model->itemAt(indexAt(event->position().toPoint()));
    // Foreign data counts as operation 0, like a row that refuses the drop. The modifier keys are
    // read on every move, so the offered action can change over the same row.
    const uint32_t operation = event->mimeData()->hasFormat(RecordDrag::kMimeType)
                                   ? m_commands->validateDrop(row, RecordDrag::operationsFromDropActions(event->possibleActions()),
                                                  RecordDrag::modifierFlagsFromQt(event->modifiers()))
                                   : 0;
    if (!operation) {
        event->ignore();
        return;
    }
    event->setDropAction(RecordDrag::dropActionFromOperation(operation));
    event->accept();
}

// Validates afresh with the position and keys at the moment of the drop instead of relying on the
// last move. acceptDrop runs only for a valid operation, and if it declines, the source sees the
// drop as ignored.
void CArchiveTree::dropEvent(QDropEvent* event)
{
    CArchiveTreeItem* row = m_model->itemAt(indexAt(event->position().toPoint()));
    const uint32_t modifiers = RecordDrag::modifierFlagsFromQt(event->modifiers());
    const uint32_t operation = m_commands->validateDrop(row, RecordDrag::operationsFromDropActions(event->possibleActions()), modifiers);
    if (!operation || !m_commands->acceptDrop(event->mimeData(), row, operation, modifiers)) {
        event->ignore();
        return;
    }
    event->setDropAction(RecordDrag::dropActionFromOperation(operation));
    event->accept();
}

// ---- Selection -------------------------------------------------------------------------------------------

void CArchiveTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (selectionModel() && selectionModel()->isSelected(index)) {
        const bool active = window() && window()->isActiveWindow() && hasFocus();
        const QRect line(0, option.rect.y(), viewport()->width(), option.rect.height());
        painter->fillRect(line, active ? ColorCustom::layoutSelectionBorder() : ColorCustom::layoutSelectionBorderInactive());
        // Inset by one pixel above and below, so the first fill stays visible as two lines: a row
        // 20 pixels high gets 1 of border, 18 of fill and 1 of border.
        painter->fillRect(line.adjusted(0, 1, 0, -1),
                          active ? ColorCustom::layoutSelection() : ColorCustom::layoutSelectionInactive());
    }
    QTreeView::drawRow(painter, option, index);
}
