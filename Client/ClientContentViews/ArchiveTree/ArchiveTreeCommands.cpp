// The archive tree's context menus, renaming in place and drops of list rows.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCommands.h"

#include "Client/Account.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeDropItem.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/EctConnectSession.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <utility>

namespace {

QIcon toolbarIcon(uint32_t index) { return QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImageFromIndex(index))); }

// Rows that never take dropped records.
bool refusesDrops(const CArchiveTreeCtrlData& d)
{
    // Both validateDrop and acceptDrop ask this, so a row that refuses the drag while it hovers
    // also refuses the records when they land. One matching flag is enough, and a row without a
    // path names no folder to put records in.
    return (d.flags() & (NodeFlag::NoMenu | NodeFlag::NoDrop)) || (d.addFlags() & NodeAddFlag::AddressNode) ||
           d.archivePath().isEmpty();
}

}  // namespace

// The tree becomes the QObject parent and deletes this object with itself, so nobody else may
// delete it.
CArchiveTreeCommands::CArchiveTreeCommands(CArchiveTree& tree, CArchiveTreeModel& model)
    : QObject(&tree), m_tree(tree), m_model(model)
{
}

// ---- Context menus ----------------------------------------------------------------------------------------

QMenu* CArchiveTreeCommands::menuForSelection()
{
    // The menu follows the selection, not the pointer, so the right-clicked row has to be selected
    // before this runs. A row without data gets no menu.
    const CArchiveTreeItem* row = m_tree.getSelectedItem();
    const auto& data = row ? row->archiveData() : nullptr;
    if (!data)
        return nullptr;
    if (data->addFlags() & NodeAddFlag::AddressNode) {
        // The add flag alone does not prove the type: copyBase() keeps the flag but yields a plain
        // base object. The cast then gives null and the row simply has no menu.
        const auto* user = dynamic_cast<const CArchiveTreeCtrlAddress*>(data.get());
        return user ? menuForContacts(*user) : nullptr;
    }
    if (data->addFlags() & NodeAddFlag::FavoriteNode)
        return nullptr;
    return menuForArchive(*data);
}

QMenu* CArchiveTreeCommands::menuForArchive(const CArchiveTreeCtrlData& data)
{
    // Each of these conditions alone withholds the whole menu, while the 0x8000 bit tested below
    // only takes away the create entry.
    if ((data.flags() & (NodeFlag::JobList | NodeFlag::NoMenu)) || (data.flagsEx() & 0x4000) || data.isBackupArchive() ||
        data.isBackupSessionRoot() || data.isServerBackupSessionRoot())
        return nullptr;
    auto* menu = new QMenu(&m_tree);
    menu->setObjectName(QStringLiteral("archivetree:menu"));
    // The menu can stay open after runMenu has returned, so its entries hold a guarded pointer and
    // do nothing once this object is gone.
    QPointer<CArchiveTreeCommands> self(this);
    const auto command = [self](QAction* item) {
        if (self)
            self->onMenuItem(MenuItemCustom::tag(item));
    };
    // A folder can be created below a shortcut, but renaming and deleting are offered only on the
    // folder's own row.
    const bool shortcut = data.isStandardShortcut() || data.isShortcut();
    if (!(data.flagsEx() & 0x8000)) {
        QAction* create = MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDM_ARCHIVE_CREATE"), kCreateFolder, command);
        create->setIcon(toolbarIcon(31));
        menu->addAction(create);
    }
    if (!shortcut) {
        menu->addAction(MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDM_ARCHIVE_RENAME"), kRenameFolder, command));
        QAction* remove = MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDM_ARCHIVE_DELETE"), kDeleteFolder, command);
        remove->setIcon(toolbarIcon(19));
        menu->addAction(remove);
    }
    // A shortcut with the 0x8000 bit set passes neither block above and ends with zero actions.
    // The menu is deleted here because the caller receives null and could not free it.
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QMenu* CArchiveTreeCommands::menuForContacts(const CArchiveTreeCtrlAddress& data)
{
    // The cast is null for a missing address and for one that is not a local user. Logins then
    // count as 0 and the extension is empty, which leaves mail as the only entry.
    const auto* user = dynamic_cast<const CApiLocalAddress*>(data.address().get());
    if (data.address() && data.address()->copyAddressItem())
        return nullptr;
    const int32_t logins = user ? user->loginCount() : 0;
    const QString extension = user ? user->localExtension() : QString();
    const int32_t id = data.address() ? data.address()->userID() : 0;
    QString name;
    if (data.address())
        data.address()->getDisplayName(name);
    auto* menu = new QMenu(&m_tree);
    menu->setObjectName(QStringLiteral("archivetree:usermenu"));
    QPointer<CArchiveTreeCommands> self(this);
    // Tags 1 and 2 mean other commands here than in the folder menu, so the two menus must keep
    // separate handlers.
    const auto command = [self](QAction* item) {
        if (self)
            self->onContactsMenuItem(MenuItemCustom::tag(item));
    };
    const auto add = [&](const char* key, const QString& argument, int tag, uint32_t icon) {
        const QString title = StringCustom::stringWithFormat(StringCustom::newWithResourceKey(QString::fromLatin1(key)), argument);
        QAction* item = MenuItemCustom::initWithTitle(menu, title, tag, command, this);
        item->setIcon(toolbarIcon(icon));
        menu->addAction(item);
    };
    add("ID__SENDEMAILTO", name, kSendEmail, 72);
    if (!extension.isEmpty())
        add("ID__CALLLOCAL", extension, kCallLocal, 129);
    // Chat needs a user who is logged in at least once and is not the session's own user. With 2
    // logins and id 7, the entry is missing when the session's user is 7 and present when it is 8.
    // Without a session there is no own id to compare and the entry stays.
    if (logins != 0 && (!m_tree.session() || id != m_tree.session()->getUserID()))
        add("ID__SHORTMESSAGETO", name, kShortMessage, 410);
    // The mail entry is added unconditionally, so this menu needs no check for being empty.
    return menu;
}

void CArchiveTreeCommands::onMenuItem(int tag)
{
    IArchiveTreeActions* actions = m_tree.actions();
    if (!actions)
        return;
    switch (tag) {
    case kCreateFolder: actions->onArchiveNewFolder(); break;
    case kDeleteFolder: actions->onArchiveDelete(); break;
    case kRenameFolder: {
        // Renaming only opens the editor in the row; the actions hear of it later through
        // setObjectValue. The current index serves as a fallback when no row is selected.
        const QModelIndex index = m_tree.selectionModel() ? m_tree.selectionModel()->currentIndex() : QModelIndex();
        CArchiveTreeItem* row = m_tree.getSelectedItem();
        if (row)
            m_tree.edit(m_model.indexOf(row));
        else if (index.isValid())
            m_tree.edit(index);
        break;
    }
    default: break;
    }
}

void CArchiveTreeCommands::onContactsMenuItem(int tag)
{
    // The user is read from the selection when the command runs, not remembered from when the menu
    // was built. The selection must therefore not be put back before this has run.
    const CArchiveTreeItem* row = m_tree.getSelectedItem();
    const auto* data = row ? dynamic_cast<const CArchiveTreeCtrlAddress*>(row->archiveData().get()) : nullptr;
    if (!data || !data->address())
        return;
    const CApiAddress& user = *data->address();
    const MainViewWindows& windows = MainViewWindows::installed();
    if (tag == kSendEmail) {
        QString mail;
        user.getEMail(mail);
        if (!mail.isEmpty() && windows.startEditorNew)
            windows.startEditorNew(0, mail);
    } else if (tag == kCallLocal) {
        const auto* local = dynamic_cast<const CApiLocalAddress*>(&user);
        if (local && m_tree.session())
            DoEctConnect(*m_tree.session(), GetCurrentApplication(), local->localExtension());
    } else if (tag == kShortMessage) {
        if (windows.startChat)
            windows.startChat(user);
    }
}

void CArchiveTreeCommands::rememberSelectionForMenu(const QModelIndex& clicked)
{
    // This reads the old selection, so it must be called before the click selects the new row.
    // Persistent indexes follow their rows when others are inserted or removed, and turn invalid
    // when their own row goes.
    const QModelIndexList before = m_tree.selectionModel()->selectedRows();
    m_selectedBeforeMenu = before.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(before.first());
    m_menuRow = QPersistentModelIndex(clicked);
}

void CArchiveTreeCommands::runMenu(const QPoint& globalPos)
{
    QMenu* menu = menuForSelection();
    if (menu && !m_menuRunner) {
        // No wait for the choice: the chosen action runs after the menu hides, and the selection
        // comes back after that.
        const QPointer<CArchiveTreeCommands> self(this);
        connect(menu, &QMenu::aboutToHide, this, [self] {
            // The menu can announce its hiding before the chosen action is triggered. Queuing the
            // restore lets the command still find the clicked row selected; restoring at once
            // would aim it at the previous row.
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->restoreSelectionAfterMenu(); }, Qt::QueuedConnection);
        });
        MenuCustom::popupOnce(menu, globalPos);
        return;
    }
    if (menu) {
        m_menuRunner(menu, globalPos);
        menu->deleteLater();
    }
    // Reached after an installed runner returns, and also when the row has no menu, so the right
    // click leaves no changed selection behind.
    restoreSelectionAfterMenu();
}

void CArchiveTreeCommands::restoreSelectionAfterMenu()
{
    // Taking both indexes out leaves them empty, so a second call finds nothing to restore.
    const QPersistentModelIndex before = std::exchange(m_selectedBeforeMenu, QPersistentModelIndex());
    const QPersistentModelIndex menuRow = std::exchange(m_menuRow, QPersistentModelIndex());
    // Nothing is restored when no row was selected before, when the click hit the row already
    // selected, or while a name is being edited, since changing the current row would close the
    // editor.
    if (!before.isValid() || before == menuRow || m_tree.state() == QAbstractItemView::EditingState)
        return;
    const QModelIndexList now = m_tree.selectionModel()->selectedRows();
    // With A selected and a right click on B, A comes back if B is still the only selected row or
    // nothing is selected. If the command selected C, C stays.
    if (!now.isEmpty() && (now.size() != 1 || QPersistentModelIndex(now.first()) != menuRow))
        return;
    m_tree.selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- Renaming -------------------------------------------------------------------------------------------

void CArchiveTreeCommands::setObjectValue(CArchiveTreeItem* item, const QString& value)
{
    if (!item || !item->archiveData() || value.isEmpty() || value == item->showName())
        return;
    // Read before the rows change, because the actions receive the old name along with the new one
    // and undoRename needs it to go back.
    const QString previous = item->showName();
    showNameOnRows(item, value);
    CArchiveTreeItem* parent = item->parentItem();
    if (IArchiveTreeActions* actions = m_tree.actions())
        actions->onArchiveRenameFolder(item->archiveData(), value, previous, parent ? parent->archiveData() : nullptr);
    m_tree.selectItem(item);
}

void CArchiveTreeCommands::undoRename(const CArchiveTreeCtrlData& data, const QString& refused, const QString& previous)
{
    CArchiveTreeItem* found = nullptr;
    std::function<void(CArchiveTreeItem*)> walk = [&](CArchiveTreeItem* row) {
        for (const auto& child : row->children()) {
            if (found)
                return;
            // Rows are matched by the identity of their data object, not by path, and the first
            // match ends the search. If the row has been dropped meanwhile, nothing is found and
            // nothing changes.
            if (child->archiveData().get() == &data)
                found = child.get();
            else
                walk(child.get());
        }
    };
    for (const auto& root : m_model.rootItems())
        if (!found)
            walk(root.get());
    // After a rename from A to B and then to C, a late refusal of B finds C on the row and leaves
    // it alone.
    if (found && found->showName() == refused)
        showNameOnRows(found, previous);
}

// The item must have data, which both callers ensure. Rows are collected first, then renamed, then
// sorted, so that no child list is reordered while the walk goes through it.
void CArchiveTreeCommands::showNameOnRows(CArchiveTreeItem* item, const QString& name)
{
    // Its own place, a shortcut, a favourite; the saved tree state keeps the names of the folders' data.
    const QString path = item->archiveData()->archivePath();
    std::vector<CArchiveTreeItem*> rows{item};
    std::function<void(const CArchiveTreeItem*)> walk = [&](const CArchiveTreeItem* row) {
        for (const auto& child : row->children()) {
            const auto& data = child->archiveData();
            // The item is in the list already and is skipped here. With an empty path no other row
            // can be matched, so only the item itself takes the name.
            if (child.get() != item && data && !path.isEmpty() && SameArchivePath(data->archivePath(), path))
                rows.push_back(child.get());
            walk(child.get());
        }
    };
    for (const auto& root : m_model.rootItems())
        walk(root.get());
    for (CArchiveTreeItem* row : rows) {
        // The name is kept twice, on the row and in its data, and both must change together.
        row->setShowName(name);
        if (row->archiveData())
            row->archiveData()->setShowName(name);
        m_model.itemChanged(row);
    }
    // Sorting waits until all rows carry the new name; the tree state is saved last so that it
    // picks the name up.
    for (CArchiveTreeItem* row : rows)
        if (CArchiveTreeItem* above = row->parentItem())
            m_tree.loading().sortChildrenNoCase(above);
    m_tree.loading().saveTreeState();
}

// ---- Drops ------------------------------------------------------------------------------------------------

uint32_t CArchiveTreeCommands::validateDrop(const CArchiveTreeItem* row, uint32_t sourceOperations, uint32_t modifierFlags) const
{
    if (!row || !row->archiveData() || refusesDrops(*row->archiveData()))
        return 0;
    return RecordDrag::usedOperation(sourceOperations, modifierFlags);
}

bool CArchiveTreeCommands::acceptDrop(const QMimeData* data, CArchiveTreeItem* row, uint32_t operation, uint32_t modifierFlags)
{
    // The format of the dragged data is checked only here, not in validateDrop. The bytes are
    // passed on undecoded.
    if (!data || !data->hasFormat(RecordDrag::kMimeType) || !row || !row->archiveData() || refusesDrops(*row->archiveData()))
        return false;
    CArchiveTreeDropItem drop;
    drop.sender = &m_tree;
    drop.destination = row->archiveData();
    drop.data = data->data(RecordDrag::kMimeType);
    drop.operation = operation;
    drop.modifierFlags = modifierFlags;
    IArchiveTreeActions* actions = m_tree.actions();
    // Without actions the drop counts as not carried out.
    return actions && actions->onArchiveTreeDropMessage(drop);
}
