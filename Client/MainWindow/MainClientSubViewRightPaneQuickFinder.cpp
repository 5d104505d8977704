/*
 * Runs the pane's search field and its column menu. A text change stores the text and searches the
 * current grid or, without one, the calendar view. A menu choice changes the option states, which
 * then set the ticks and the grid's filter columns, and a stored text is searched again. The
 * option list is the link between menu and grid, so it has to be built before columns are applied.
 */
#include "Client/MainWindow/MainClientSubViewRightPaneQuickFinder.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

namespace {

constexpr uint32_t kQuickFinderCell = 414;

}  // namespace

// ---- The field ----------------------------------------------------------------------------------------------------

void CMainClientSubViewRightPaneQuickFinder::createField(const QRect& frame)
{
    m_SearchField = CCustomControls::newInlineSearchFieldWithFrame(frame, 0, StringCustom::newWithResourceKey(QStringLiteral("IDS_FIND")))
                        .release();
    // The pointer released above has no owner until this call. From here the pane deletes the
    // field, unless deleteField does so first.
    m_SearchField->setParent(&m_pane);
    m_SearchField->setObjectName(QStringLiteral("quickFinder"));
    m_QuickFinderMenu = new QMenu(m_SearchField);
    m_QuickFinderMenu->setObjectName(QStringLiteral("quickFinder:menu"));
    // The member is set before this call because the ticks are put on through m_QuickFinderMenu,
    // not through the menu passed in.
    buildQuickFinderMenu(m_QuickFinderMenu);
    const QImage find = CImageToolbar::newToolbarImageFromIndex(kQuickFinderCell);
    QAction* menuButton = m_SearchField->addAction(QIcon(QPixmap::fromImage(find)), QLineEdit::LeadingPosition);
    QObject::connect(menuButton, &QAction::triggered, &m_pane, [this] {
        m_QuickFinderMenu->popup(m_SearchField->mapToGlobal(QPoint(0, m_SearchField->height())));
    });
    QObject::connect(m_SearchField, &QLineEdit::textChanged, &m_pane, [this] { searchFieldDidChanged(); });
    m_SearchField->show();
}

void CMainClientSubViewRightPaneQuickFinder::deleteField()
{
    // The menu is a child of the field and is destroyed with it, so its pointer is only reset.
    delete m_SearchField;
    m_SearchField = nullptr;
    m_QuickFinderMenu = nullptr;
}

void CMainClientSubViewRightPaneQuickFinder::clear()
{
    if (m_SearchField) {
        // Without the blocker, clearing the text would emit textChanged and start a search for an
        // empty text.
        const QSignalBlocker quiet(m_SearchField);
        m_SearchField->clear();
    }
    m_strFilter.clear();
}

void CMainClientSubViewRightPaneQuickFinder::rebuildMenu()
{
    if (m_QuickFinderMenu)
        buildQuickFinderMenu(m_QuickFinderMenu);
    // Must follow the build, which refills the options read here.
    applyFilterColumns();
}

// ---- Filtering and the column menu ---------------------------------------------------------------------------------

void CMainClientSubViewRightPaneQuickFinder::searchFieldDidChanged()
{
    m_strFilter = m_SearchField ? m_SearchField->text() : QString();
    onGridNotifySearch(m_strFilter, true);
}

void CMainClientSubViewRightPaneQuickFinder::onGridNotifySearch(const QString& text, bool)
{
    auto search = std::make_shared<CQuickFinderSearch>(text);
    if (CMessageGrid* grid = m_pane.currentGrid()) {
        m_pane.awaitFirstRows();
        grid->search(search, 0);
        grid->selectFirstItem();
    } else if (m_pane.calendarView()) {
        m_pane.calendarView()->search(search, 0);
        m_pane.calendarView()->selectFirstItem();
    }
    if (m_pane.list().getItemCount() == 0 && m_pane.label())
        m_pane.label()->clear();
}

CMessageGridHeaderInfo* CMainClientSubViewRightPaneQuickFinder::currentHeader() const
{
    const CMessageGrid* grid = m_pane.currentGrid();
    return grid ? grid->columns().currentHeader() : nullptr;
}

void CMainClientSubViewRightPaneQuickFinder::buildQuickFinderMenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->clear();
    m_arrFilterOptions.clear();
    // Tested after both clears, so a calendar ends with an empty menu and no options left from an
    // earlier list.
    if (m_pane.getViewType() == CMainClientSubViewRightPane::Calendar)
        return;
    QPointer<CMainClientSubViewRightPane> pane(&m_pane);
    const auto choose = [pane](QAction* item) {
        if (pane)
            pane->quickFinder().onQuickFinderMenu(MenuItemCustom::tag(item));
    };
    QAction* every = MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDC_STATIC_EVERY"), kEveryColumnTag, choose);
    menu->addAction(every);
    menu->addSeparator();
    const CMessageGridHeaderInfo* header = currentHeader();
    if (!header)
        return;
    // This flag overrides the single columns: while it is set, each listed column starts ticked.
    const bool all = header->flags() & CMessageGridHeaderInfo::kSearchAllShown;
    for (const CMessageGridHeaderInfoItem& row : header->infoItem()) {
        if (row.isTerminator())
            break;
        if (row.position == -1 || (row.options & CMessageGridHeaderInfoItem::kNotSearchable))
            continue;
        const QString key = QString::fromLatin1(row.headerKey);
        // The subItem number is the action's tag, the option's tag and the column number given to
        // the grid, so the three can be matched.
        QAction* item = MenuItemCustom::initWithResourceKey(menu, key, row.subItem, choose);
        item->setCheckable(true);
        menu->addAction(item);
        const bool on = all || header->isQuickFinderColumn(uint32_t(row.subItem));
        m_arrFilterOptions.emplace_back(StringCustom::newWithResourceKey(key), row.subItem, on ? 1 : 0);
    }
    configureQuickFinderMenu();
}

void CMainClientSubViewRightPaneQuickFinder::configureQuickFinderMenu()
{
    if (!m_QuickFinderMenu)
        return;
    for (QAction* item : m_QuickFinderMenu->actions()) {
        if (item->isSeparator() || !item->isCheckable())
            continue;
        const int tag = MenuItemCustom::tag(item);
        for (const CQuickFinderSearchOption& option : m_arrFilterOptions)
            if (option.tag() == tag)
                item->setChecked(option.state() == 1);
    }
}

// The "every" tag turns all options on; a tag of zero or more flips its own option. With columns
// 2, 5 and 7 on, choosing 5 sets its state to 0, and the grid gets 2 and 7.
void CMainClientSubViewRightPaneQuickFinder::onQuickFinderMenu(int tag)
{
    CMessageGridHeaderInfo* header = currentHeader();
    if (tag == kEveryColumnTag) {
        for (CQuickFinderSearchOption& option : m_arrFilterOptions)
            option.setState(1);
        if (header)
            header->setFlags(header->flags() | CMessageGridHeaderInfo::kSearchAllShown);
    } else if (tag >= 0) {
        for (CQuickFinderSearchOption& option : m_arrFilterOptions)
            if (option.tag() == tag)
                option.setState(option.state() == 1 ? 0 : 1);
        // Cleared on a single choice, or the next menu build would tick all columns again.
        if (header)
            header->setFlags(header->flags() & ~CMessageGridHeaderInfo::kSearchAllShown);
    }
    // Qt has already toggled the clicked checkable action; the ticks are set again from the option
    // states, which decide.
    configureQuickFinderMenu();
    applyFilterColumns();
    if (!m_strFilter.isEmpty())
        onGridNotifySearch(m_strFilter, true);
}

void CMainClientSubViewRightPaneQuickFinder::applyFilterColumns()
{
    CMessageGrid* grid = m_pane.currentGrid();
    // With no options, as for a calendar or a missing header, the grid's columns stay as they are.
    if (!grid || m_arrFilterOptions.empty())
        return;
    std::vector<uint32_t> columns;
    for (const CQuickFinderSearchOption& option : m_arrFilterOptions)
        if (option.state() == 1)
            columns.push_back(uint32_t(option.tag()));
    grid->columns().setFilterItems(std::move(columns));
}
