/*
 * Turns context menus, double clicks and drags on the grid's selection into itemsAction signals or
 * drag data. Menu entries and requests hold their own list of rows, taken when they are created,
 * so a later change of selection does not alter what they act on. Where a send record is needed,
 * the loader runs one function to read it and passes the result to a second one. Either may finish
 * after this object is gone, so callbacks check a QPointer before they use it.
 */
#include "Client/ClientContentViews/MessageGridRequests.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QMenu>
#include <QPointer>

// The grid is kept by reference and must outlive this object.
CMessageGridRequests::CMessageGridRequests(CMessageGrid& grid) : m_grid(grid) {}

std::vector<MessageGridMenuEntry> CMessageGridRequests::contextMenuEntries() const
{
    // The current row need not be selected: a Ctrl-click can deselect row 7 and leave it current
    // while rows 2 and 5 stay selected. The entries are then built for the first row of the
    // selection instead.
    const QModelIndex current = m_grid.selectionModel()->currentIndex();
    std::vector<MessageRowPtr> selection;
    m_grid.getSelectedItems(selection);
    if (selection.empty())
        return {};
    MessageRowPtr selected = current.isValid() && m_grid.selectionModel()->isRowSelected(current.row())
                                 ? m_grid.gridModel()->rowAt(current.row())
                                 : selection.front();
    return MessageGridMenuEntries(*selected, selection, m_grid.recordType() == uint32_t(CArchiveDescriptor::kJobType),
                                  m_removeUserHold);
}

QMenu* CMessageGridRequests::newContextMenu(QWidget* parent)
{
    const std::vector<MessageGridMenuEntry> entries = contextMenuEntries();
    // The compact list has no column titles to click: it sorts from its menu.
    const bool sortable = !m_grid.columns().isSingleLine() && m_grid.columns().currentHeader();
    // Without a selection the compact list still gets a menu, holding just the sort choices.
    if (entries.empty() && !sortable)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("messagegrid:menu"));
    std::vector<MessageRowPtr> all;
    m_grid.getSelectedItems(all);
    const MessageRowPtr selected = m_grid.copySelectedItem();
    QPointer<CMessageGridRequests> self(this);
    for (const MessageGridMenuEntry& e : entries) {
        // An entry acts on the whole selection or on the single selected row, as its allSelected
        // flag says.
        const std::vector<MessageRowPtr> rows = e.allSelected ? all : std::vector<MessageRowPtr>{selected};
        const MessageGridAction action = e.action;
        QAction* item = MenuItemCustom::initWithResourceKey(menu, QString::fromLatin1(e.key), e.tag,
                                                           [self, action, rows](QAction*) {
                                                               if (self)
                                                                   Q_EMIT self->itemsAction(action, rows);
                                                           });
        // A negative icon number means the entry has no icon.
        if (e.icon >= 0)
            item->setIcon(QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImageFromIndex(uint32_t(e.icon)))));
        menu->addAction(item);
        if (e.separatorAfter)
            menu->addSeparator();
    }
    if (sortable) {
        menu->addSeparator();
        menu->addMenu(newSortMenu(menu));
    }
    // Has to follow the last addition: an empty entry list leaves a separator at the top, and a
    // last entry with separatorAfter followed by the sort menu leaves two in a row.
    MenuCustom::checkMenuSeperators(menu);
    return menu;
}

// Without a current header the menu comes back empty rather than null, so a caller can add it
// unchecked.
QMenu* CMessageGridRequests::newSortMenu(QWidget* parent)
{
    auto* menu = new QMenu(StringCustom::newWithResourceKey(QStringLiteral("IDS_SORT_BY")), parent);
    menu->setObjectName(QStringLiteral("messagegrid:sort"));
    CMessageGridHeaderInfo* header = m_grid.columns().currentHeader();
    if (!header)
        return menu;
    QPointer<CMessageGrid> grid(&m_grid);
    for (const CMessageGridHeaderInfoItem& row : header->infoItem()) {
        // Columns without a compare function cannot be sorted by and are left out, as is the row
        // that ends the table.
        if (row.isTerminator() || !GetCompareFunction(row.subItem))
            continue;
        const QString title = StringCustom::newWithResourceKey(QString::fromLatin1(row.headerKey));
        if (title.isEmpty())
            continue;
        // Copied because the action runs long after the loop's row reference has ended.
        const int32_t subItem = row.subItem;
        QAction* item = menu->addAction(title);
        item->setCheckable(true);
        item->setChecked(subItem == header->sortItem());
        item->setData(subItem);
        // With this object as context the connection ends when it is destroyed; the grid is
        // checked separately.
        connect(item, &QAction::triggered, this, [grid, subItem] {
            if (grid)
                grid->columns().sortByColumn(subItem);
        });
    }
    return menu;
}

// True means that a menu was shown, not that something was chosen.
bool CMessageGridRequests::runContextMenu(const QPoint& globalPos)
{
    QMenu* menu = newContextMenu(&m_grid);
    if (!menu)
        return false;
    if (m_menuRunner) {
        m_menuRunner(menu, globalPos);
        // The menu's parent is the grid, so without this each menu shown through the runner would
        // stay until the grid goes. Deferred deletion lets the event in progress finish first.
        menu->deleteLater();
        return true;
    }
    // The actions act on the rows: no wait for the choice.
    MenuCustom::popupOnce(menu, globalPos);
    return true;
}

void CMessageGridRequests::onTableViewDoubleClick()
{
    const MessageRowPtr row = m_grid.copySelectedItem();
    if (!row)
        return;
    // Other kinds of row are decided at once with an empty record, without a trip to the loader.
    // In both paths no action means no signal.
    const bool needsRecord = row->isEMail() || row->isSMS() || row->isDIrov() || row->isFax();
    if (!needsRecord) {
        if (const auto action = DoubleClickAction(*row, TSendRec()))
            Q_EMIT itemsAction(*action, {row});
        return;
    }
    // The record decides between opening and editing; it is read on the loader's worker.
    QPointer<CMessageGridRequests> self(this);
    m_grid.gridModel()->loader().run<TSendRec>(
        CMessageGridLoader::kRowsPriority,
        [row](CAccount&) {
            TSendRec record;
            row->loadSendRec(&record);
            return record;
        },
        [self, row](TSendRec record) {
            // The row was captured by the callback itself, so only this object has to be checked
            // before the signal is sent.
            if (!self)
                return;
            if (const auto action = DoubleClickAction(*row, record))
                Q_EMIT self->itemsAction(*action, {row});
        });
}

// With an empty selection it returns false and done is not called; otherwise the result is whether
// the loader took the request.
bool CMessageGridRequests::newDragData(std::function<void(QMimeData*)> done)
{
    std::vector<MessageRowPtr> rows;
    m_grid.getSelectedItems(rows);
    if (rows.empty())
        return false;
    // The records come from the server on the loader's worker; the list goes on meanwhile.
    QPointer<CMessageGridRequests> self(this);
    // Reads one record per row, in the order of the selection at the time of the call.
    return m_grid.gridModel()->loader().run<std::vector<TSendRec>>(
        CMessageGridLoader::kRowsPriority,
        [rows](CAccount&) {
            std::vector<TSendRec> out;
            for (const MessageRowPtr& row : rows) {
                TSendRec record;
                row->loadSendRec(&record);
                out.push_back(record);
            }
            return out;
        },
        [self, done = std::move(done)](std::vector<TSendRec> records) {
            if (self)
                done(RecordDrag::newMimeData(records));
        });
}
