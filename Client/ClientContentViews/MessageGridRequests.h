#pragma once
// What the user asks of the message list's rows: its context menus, double clicks and drags. The
// requests go to the list's owner through one signal with the action; the owner carries them out.
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/ClientContentViews/MessageGridMenu.h"

#include <QObject>

#include <functional>
#include <vector>

class CMessageGrid;
class QMenu;
class QMimeData;
class QPoint;
class QWidget;

class CMessageGridRequests : public QObject
{
    Q_OBJECT
public:
    explicit CMessageGridRequests(CMessageGrid& grid);

    // The entries of the context menu for the selection (empty without a selected row).
    std::vector<MessageGridMenuEntry> contextMenuEntries() const;
    // A menu of those entries; choosing one sends its request. The compact list adds its sort menu.
    QMenu* newContextMenu(QWidget* parent);
    // The compact list's sort choices: the column set's columns that sort, the one in force ticked.
    // Choosing one sorts as a click on a column title does, and the compact list keeps that order for
    // the folders it shows next.
    QMenu* newSortMenu(QWidget* parent);
    // How a context menu is shown (tests replace it; the menu runs modally by default).
    void setMenuRunner(std::function<void(QMenu*, const QPoint&)> runner) { m_menuRunner = std::move(runner); }
    // Shows the context menu at the point; false when the selection offers none.
    bool runContextMenu(const QPoint& globalPos);
    // Whether the owner can release held jobs (the job list's menu offers it then).
    void setRemoveUserHoldOffered(bool on) { m_removeUserHold = on; }
    void onTableViewDoubleClick();
    // The drag's pasteboard object for the selected rows, handed to `done` once their records are read
    // from the server on the loader's worker (not when the list is gone first). False when nothing is
    // read: no selection or no session.
    bool newDragData(std::function<void(QMimeData*)> done);

Q_SIGNALS:
    void itemsAction(MessageGridAction action, const std::vector<MessageRowPtr>& rows);

private:
    CMessageGrid& m_grid;
    std::function<void(QMenu*, const QPoint&)> m_menuRunner;
    bool m_removeUserHold = false;
};
