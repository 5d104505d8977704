// The archive tree's context menus, renaming in place, drops of list rows and the selection's look.
#include "Client/Account.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeDropItem.h"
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
    return (d.flags() & (NodeFlag::NoMenu | NodeFlag::NoDrop)) || (d.addFlags() & NodeAddFlag::AddressNode) ||
           d.archivePath().isEmpty();
}

}  // namespace

// ---- Context menus ----------------------------------------------------------------------------------------

QMenu* CArchiveTree::menuForSelection()
{
    const CArchiveTreeItem* row = getSelectedItem();
    const auto& data = row ? row->archiveData() : nullptr;
    if (!data)
        return nullptr;
    if (data->addFlags() & NodeAddFlag::AddressNode) {
        const auto* user = dynamic_cast<const CArchiveTreeCtrlAddress*>(data.get());
        return user ? menuForContacts(*user) : nullptr;
    }
    if (data->addFlags() & NodeAddFlag::FavoriteNode)
        return nullptr;
    return menuForArchive(*data);
}

QMenu* CArchiveTree::menuForArchive(const CArchiveTreeCtrlData& data)
{
    if ((data.flags() & (NodeFlag::JobList | NodeFlag::NoMenu)) || (data.flagsEx() & 0x4000) || data.isBackupArchive() ||
        data.isBackupSessionRoot() || data.isServerBackupSessionRoot())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("archivetree:menu"));
    QPointer<CArchiveTree> self(this);
    const auto command = [self](QAction* item) {
        if (self)
            self->onMenuItem(MenuItemCustom::tag(item));
    };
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
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

QMenu* CArchiveTree::menuForContacts(const CArchiveTreeCtrlAddress& data)
{
    const auto* user = dynamic_cast<const CApiLocalAddress*>(data.address().get());
    if (data.address() && data.address()->copyAddressItem())
        return nullptr;
    const int32_t logins = user ? user->loginCount() : 0;
    const QString extension = user ? user->localExtension() : QString();
    const int32_t id = data.address() ? data.address()->userID() : 0;
    QString name;
    if (data.address())
        data.address()->getDisplayName(name);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("archivetree:usermenu"));
    QPointer<CArchiveTree> self(this);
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
    if (logins != 0 && (!session() || id != session()->getUserID()))
        add("ID__SHORTMESSAGETO", name, kShortMessage, 410);
    return menu;
}

void CArchiveTree::onMenuItem(int tag)
{
    if (!m_actions)
        return;
    switch (tag) {
    case kCreateFolder: m_actions->onArchiveNewFolder(); break;
    case kDeleteFolder: m_actions->onArchiveDelete(); break;
    case kRenameFolder: {
        const QModelIndex index = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
        CArchiveTreeItem* row = getSelectedItem();
        if (row)
            edit(m_model->indexOf(row));
        else if (index.isValid())
            edit(index);
        break;
    }
    default: break;
    }
}

void CArchiveTree::onContactsMenuItem(int tag)
{
    const CArchiveTreeItem* row = getSelectedItem();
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
        if (local && session())
            DoEctConnect(*session(), GetCurrentApplication(), local->localExtension());
    } else if (tag == kShortMessage) {
        if (windows.startChat)
            windows.startChat(user);
    }
}

void CArchiveTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The row under the pointer becomes the selection without telling anybody, for the menu's
        // commands; the row of the folder shown gets its mark back when the menu is gone.
        const QModelIndex index = indexAt(event->position().toPoint());
        const QModelIndexList before = selectionModel()->selectedRows();
        m_selectedBeforeMenu = before.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(before.first());
        m_menuRow = QPersistentModelIndex(index);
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
    QMenu* menu = menuForSelection();
    if (menu && !m_menuRunner) {
        // No wait for the choice: the chosen action runs after the menu hides, and the selection
        // comes back after that.
        const QPointer<CArchiveTree> self(this);
        connect(menu, &QMenu::aboutToHide, menu, [self, menu] {
            menu->deleteLater();
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->restoreSelectionAfterMenu(); }, Qt::QueuedConnection);
        });
        menu->popup(event->globalPos());
        return;
    }
    if (menu) {
        m_menuRunner(menu, event->globalPos());
        menu->deleteLater();
    }
    restoreSelectionAfterMenu();
}

void CArchiveTree::restoreSelectionAfterMenu()
{
    const QPersistentModelIndex before = std::exchange(m_selectedBeforeMenu, QPersistentModelIndex());
    const QPersistentModelIndex menuRow = std::exchange(m_menuRow, QPersistentModelIndex());
    if (!before.isValid() || before == menuRow || state() == QAbstractItemView::EditingState)
        return;
    const QModelIndexList now = selectionModel()->selectedRows();
    if (!now.isEmpty() && (now.size() != 1 || QPersistentModelIndex(now.first()) != menuRow))
        return;
    selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// ---- Renaming -------------------------------------------------------------------------------------------

void CArchiveTree::setObjectValue(CArchiveTreeItem* item, const QString& value)
{
    if (!item || !item->archiveData() || value.isEmpty() || value == item->showName())
        return;
    // Every row that shows the folder (its own place, a shortcut, a favourite) takes the name, and
    // so does the saved tree state, which keeps the names of the folders' data.
    const QString path = item->archiveData()->archivePath();
    std::vector<CArchiveTreeItem*> rows{item};
    std::function<void(const CArchiveTreeItem*)> walk = [&](const CArchiveTreeItem* row) {
        for (const ItemPtr& child : row->children()) {
            const auto& data = child->archiveData();
            if (child.get() != item && data && !path.isEmpty() && SameArchivePath(data->archivePath(), path))
                rows.push_back(child.get());
            walk(child.get());
        }
    };
    for (const ItemPtr& root : m_model->rootItems())
        walk(root.get());
    for (CArchiveTreeItem* row : rows) {
        row->setShowName(value);
        if (row->archiveData())
            row->archiveData()->setShowName(value);
        m_model->itemChanged(row);
    }
    CArchiveTreeItem* parent = item->parentItem();
    if (m_actions)
        m_actions->onArchiveRenameFolder(item->archiveData(), value, parent ? parent->archiveData() : nullptr);
    for (CArchiveTreeItem* row : rows)
        if (CArchiveTreeItem* above = row->parentItem())
            sortChildrenNoCase(above);
    saveTreeState();
    selectItem(item);
}

// ---- Drops ------------------------------------------------------------------------------------------------

uint32_t CArchiveTree::validateDrop(const CArchiveTreeItem* row, uint32_t sourceOperations, uint32_t modifierFlags) const
{
    if (!row || !row->archiveData() || refusesDrops(*row->archiveData()))
        return 0;
    return RecordDrag::usedOperation(sourceOperations, modifierFlags);
}

bool CArchiveTree::acceptDrop(const QMimeData* data, CArchiveTreeItem* row, uint32_t operation, uint32_t modifierFlags)
{
    if (!data || !data->hasFormat(RecordDrag::kMimeType) || !row || !row->archiveData() || refusesDrops(*row->archiveData()))
        return false;
    CArchiveTreeDropItem drop;
    drop.sender = this;
    drop.destination = row->archiveData();
    drop.data = data->data(RecordDrag::kMimeType);
    drop.operation = operation;
    drop.modifierFlags = modifierFlags;
    return m_actions && m_actions->onArchiveTreeDropMessage(drop);
}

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
    const uint32_t operation = event->mimeData()->hasFormat(RecordDrag::kMimeType)
                                   ? validateDrop(row, RecordDrag::operationsFromDropActions(event->possibleActions()),
                                                  RecordDrag::modifierFlagsFromQt(event->modifiers()))
                                   : 0;
    if (!operation) {
        event->ignore();
        return;
    }
    event->setDropAction(RecordDrag::dropActionFromOperation(operation));
    event->accept();
}

void CArchiveTree::dropEvent(QDropEvent* event)
{
    CArchiveTreeItem* row = m_model->itemAt(indexAt(event->position().toPoint()));
    const uint32_t modifiers = RecordDrag::modifierFlagsFromQt(event->modifiers());
    const uint32_t operation = validateDrop(row, RecordDrag::operationsFromDropActions(event->possibleActions()), modifiers);
    if (!operation || !acceptDrop(event->mimeData(), row, operation, modifiers)) {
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
        painter->fillRect(line.adjusted(0, 1, 0, -1),
                          active ? ColorCustom::layoutSelection() : ColorCustom::layoutSelectionInactive());
    }
    QTreeView::drawRow(painter, option, index);
}
