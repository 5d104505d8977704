#pragma once
// The archive tree of the navigator (and of the archive chooser): the server root with the client
// item and the standard shortcuts, the favourites root and the contacts root. Rows load their children
// from the server when they are expanded and drop them when collapsed; the navigator keeps which rows
// were expanded in the preferences and expands them again in a new tree. Rows are found and selected
// by path, kept current after creations and removals, deleted on the server, and show unread counts.
//
// The tree never waits for the server on the GUI thread: loads run on its worker, and a selection by
// path that has to expand rows on its way completes when their children are there (signals below).
// The session must outlive the tree.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeEntry.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeModel.h"
#include "Client/SessionWorker.h"

#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class CAccount;
class CArchiveTreeCommands;
class CArchiveTreeLoading;
class CArchiveTreeUpdates;
class IArchiveTreeActions;

class CArchiveTree : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kIndentation = 21;
    static constexpr int kRowHeight = 20;
    static constexpr int32_t kWholeArchive = -1;

    // Update kinds of updates().update().
    enum UpdateKind : int {
        Created = 1,
        Reread = 2,
        ShortcutRemoved = 3,
        ShortcutCreated = 4,
        ArchiveRemoved = 5,
        CreatedNoExpand = 6,
        RereadRow = 7,
    };

    explicit CArchiveTree(QWidget* parent = nullptr);
    ~CArchiveTree() override;

    void setSession(CAccount* session);
    CAccount* session() const { return m_worker->session(); }
    CArchiveTreeModel* treeModel() const { return m_model; }
    // The favourites the favourites root lists (the favourites bar's entries); none without it.
    void setFavoritesProvider(std::function<std::vector<CFavoriteTreeEntry>()> provider) { m_favorites = std::move(provider); }

    // ---- Building --------------------------------------------------------------------------------
    void loadItemsForNavigation();
    void loadItemsForArchiveSelection();
    void deleteAllItems();
    // Loading children, expanding, and the saved state of the expanded rows.
    CArchiveTreeLoading& loading() const { return *m_loading; }

    // ---- Walking and finding ---------------------------------------------------------------------------
    CArchiveTreeItem* getNextItem(CArchiveTreeItem* item) const;
    CArchiveTreeItem* getPreviousItem(CArchiveTreeItem* item) const;
    CArchiveTreeItem* getNavigatorRoot() const;
    CArchiveTreeItem* getFavoritesRootItem() const;
    CArchiveTreeItem* getContactsRootItem() const;
    CArchiveTreeItem* getItemByFlags(uint32_t mask) const;
    CArchiveTreeItem* getItemByPath(const QString& path) const;
    CArchiveTreeItem* getItemByPathFromArchiveRoot(const QString& path) const;
    CArchiveTreeItem* getItemByPathFromPersonalRoot(const QString& path) const;
    CArchiveTreeItem* findChildItem(CArchiveTreeItem* item, const QString& path) const;
    bool doesParentItemContainsChild(const CArchiveTreeItem* parent, const CArchiveTreeItem* child) const;
    // Whether a row of the path lies on the way to another path: the other path is that path or
    // lies below it (a case-insensitive prefix that ends at a backslash).
    static bool isOnTheWay(const QString& rowPath, const QString& path);

    // ---- Selection -------------------------------------------------------------------------------------
    CArchiveTreeItem* getSelectedItem() const;
    QString getSelectedPath() const;
    QString getFullSelectedShowPath() const;
    uint32_t getSelectedArchiveFlags() const;
    int32_t getCurrentSAType() const;
    // Selects the row of the path, expanding the rows on its way; tells the delegate once when the
    // row is selected (archiveTreeSelectionDidChange), or that there is none (pathNotFound). An empty
    // tree deselects everything.
    void selectByPath(const QString& path);
    // The same without telling; with `selectEntry` false the row's line is not selected, the row's
    // data goes to archiveSetSelection instead.
    void selectByPath(const QString& path, bool selectEntry);
    void selectItem(CArchiveTreeItem* item);
    bool selectByFlags(uint32_t flags);

    // ---- Updates -------------------------------------------------------------------------------------
    // Rows after changes on the server, folders deleted on it, and unread counts.
    CArchiveTreeUpdates& updates() const { return *m_updates; }

    // ---- Menus, renaming and drops ---------------------------------------------------------------------
    CArchiveTreeCommands& commands() const { return *m_commands; }
    // Who carries out the folder commands, renames and drops (the main view); none: nothing happens.
    void setActions(IArchiveTreeActions* actions) { m_actions = actions; }
    IArchiveTreeActions* actions() const { return m_actions; }

Q_SIGNALS:
    void archiveTreeSelectionDidChange();
    void archiveTreeDoubleClick();
    void archiveSetSelection(const CArchiveTreeCtrlData& data);
    // selectByPath(path) found no row of the path (a folder the tree does not list); the selection
    // stays as it was.
    void pathNotFound(const QString& path);
    // A folder row was added whose unread count the reminder worker may count; all counts asked for.
    void archiveCountWanted(const QString& path);
    void allCountsWanted();
    // Nothing loads any more (after loads of children and restores of the saved state).
    void idle();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    friend class CArchiveTreeCommands;  // the menus ask whether a row is being renamed
    using ItemPtr = std::shared_ptr<CArchiveTreeItem>;

    void walkSelect(CArchiveTreeItem* start, const QString& path, bool select, std::function<void(CArchiveTreeItem*)> done);
    void selectFromRoot(size_t root, const QString& path, bool select, int ticket, std::function<void(CArchiveTreeItem*)> found);
    CArchiveTreeItem* getItemByPathHelper(CArchiveTreeItem* start, const QString& path) const;
    void internalNotification(int message, const QVariant& parameter);

    CArchiveTreeModel* m_model;
    std::unique_ptr<CSessionWorker> m_worker;
    std::function<std::vector<CFavoriteTreeEntry>()> m_favorites;
    CArchiveTreeLoading* m_loading = nullptr;
    CArchiveTreeCommands* m_commands = nullptr;
    CArchiveTreeUpdates* m_updates = nullptr;
    int m_selectTicket = 0;
    IArchiveTreeActions* m_actions = nullptr;
};
