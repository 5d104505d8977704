#pragma once
// What the user does with the archive tree's rows: the context menus of folders and users, renaming
// in place and drops of list rows. The folder commands, renames and drops are carried out by the
// tree's actions (the main view).
#include <QObject>
#include <QPersistentModelIndex>

#include <functional>

class CArchiveTree;
class CArchiveTreeCtrlAddress;
class CArchiveTreeCtrlData;
class CArchiveTreeItem;
class CArchiveTreeModel;
class QMenu;
class QMimeData;
class QPoint;

class CArchiveTreeCommands : public QObject
{
    Q_OBJECT
public:
    // Folder commands by menu tag; the user commands are 1 (mail), 2 (call) and 5 (chat).
    enum FolderCommand : int { kCreateFolder = 1, kRenameFolder = 2, kDeleteFolder = 3 };
    enum UserCommand : int { kSendEmail = 1, kCallLocal = 2, kShortMessage = 5 };

    CArchiveTreeCommands(CArchiveTree& tree, CArchiveTreeModel& model);

    // The context menu of the selected row (owned by the caller); null when it offers none.
    QMenu* menuForSelection();
    QMenu* menuForArchive(const CArchiveTreeCtrlData& data);
    QMenu* menuForContacts(const CArchiveTreeCtrlAddress& data);
    void onMenuItem(int tag);
    void onContactsMenuItem(int tag);
    // How a context menu is shown (tests replace it; the menu runs modally by default).
    void setMenuRunner(std::function<void(QMenu*, const QPoint&)> runner) { m_menuRunner = std::move(runner); }
    // A right click selects the row under the pointer without telling anybody; the row selected
    // before gets its mark back when the menu is gone.
    void rememberSelectionForMenu(const QModelIndex& clicked);
    // Shows the selected row's menu at the point.
    void runMenu(const QPoint& globalPos);
    // The end of a rename in place: the row shows the name and the actions rename on the server.
    void setObjectValue(CArchiveTreeItem* item, const QString& value);
    // A rename the server did not store: the folder's rows show `previous` again, unless the user has
    // renamed the folder once more since.
    void undoRename(const CArchiveTreeCtrlData& data, const QString& refused, const QString& previous);
    // The operation a drag of the source's operations with the keys held gets on the row; 0 refuses.
    uint32_t validateDrop(const CArchiveTreeItem* row, uint32_t sourceOperations, uint32_t modifierFlags) const;
    // Hands records dropped on the row to the actions; whether they were moved, copied or linked.
    bool acceptDrop(const QMimeData* data, CArchiveTreeItem* row, uint32_t operation, uint32_t modifierFlags);

private:
    // After a context menu: the row selected before the right click again, unless a command chose
    // another row or renames one.
    void restoreSelectionAfterMenu();
    // Every row that shows the item's folder, sorted among its siblings, and the saved tree state take
    // the name.
    void showNameOnRows(CArchiveTreeItem* item, const QString& name);

    CArchiveTree& m_tree;
    CArchiveTreeModel& m_model;
    std::function<void(QMenu*, const QPoint&)> m_menuRunner;
    QPersistentModelIndex m_selectedBeforeMenu;
    QPersistentModelIndex m_menuRow;
};
