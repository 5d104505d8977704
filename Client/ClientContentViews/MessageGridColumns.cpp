/*
 * Switches the message list between a row layout with column titles and a compact one with a
 * single stretched column, and keeps the model, the title bar and the current column set in step.
 * A column set passes from setHeader to resetColumns, which builds the model's columns from it;
 * transferHeaderState carries the user's widths and order back. That transfer has to run before
 * another set is installed, because it matches the model's columns against the current set.
 * Sorting starts here but ends later in onSortFinished, with the selected row held in between.
 */
#include "Client/ClientContentViews/MessageGridColumns.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ClientContentViews/MessageGridHeaderView.h"
#include "Client/ClientContentViews/MessageGridMultilineCell.h"
#include "Client/ClientContentViews/MessageGridSingleLineHeader.h"
#include "Client/ClientContentViews/MessageGridSinglelineCell.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"

#include <QScrollBar>

namespace {
// Bits added to the flags of an archive that matchArchivePath recognises: row flags of 0x4 come
// back as 0xF4.
constexpr uint32_t kLayoutFlags = 0xF0;
}  // namespace

CMessageGridColumns::CMessageGridColumns(CMessageGrid& grid, CMessageGridModel& model, CMessageGridHeaderView& headerView)
    : m_grid(grid), m_model(model), m_headerView(headerView)
{
    connect(&m_headerView, &QHeaderView::sectionClicked, this, &CMessageGridColumns::didClickTableColumn);
    connect(&m_model.sortFilter(), &CMessageGridSortFilter::sortFinished, this, &CMessageGridColumns::onSortFinished);
    // Opening an archive does not go through sortByColumn, so the compact order is applied again
    // here. The column comes from m_compactSort, the direction from the current set.
    connect(&m_model, &CMessageGridModel::archiveOpened, this, [this](bool readable) {
        // The compact list keeps the order the user chose for it.
        if (readable && m_compactSort && !m_IsSingleLine && m_CurrentHeader)
            m_model.sortFilter().sortBy(*m_compactSort, m_CurrentHeader->sortAscending());
    });
}

// ---- Layouts ---------------------------------------------------------------------------------------------

void CMessageGridColumns::initSingleLineUsage()
{
    m_IsSingleLine = true;
    m_grid.verticalHeader()->setDefaultSectionSize(CMessageGrid::kSingleLineHeight);
    m_grid.verticalHeader()->setMinimumSectionSize(CMessageGrid::kSingleLineHeight);
    m_grid.setAlternatingRowColors(true);
    m_headerView.setStretchLastSection(false);
    m_grid.setItemDelegate(new CMessageGridSinglelineCell(&m_grid));
    // The corner is created once and kept through later layout changes; it stays hidden until
    // placeCorner finds room for it.
    if (!m_corner) {
        m_corner = new CMessageGridSingleLineHeader(&m_grid);
        m_corner->hide();
    }
}

void CMessageGridColumns::initMultiLineUsage()
{
    m_IsSingleLine = false;
    m_headerView.setFixedHeight(0);
    m_headerView.hide();
    if (m_corner)
        m_corner->hide();
    // The minimum is the lower job height, so that adjustRowHeightForType can switch between 65
    // and 111 pixels.
    m_grid.verticalHeader()->setMinimumSectionSize(CMessageGrid::kMultiLineJobHeight);
    m_grid.verticalHeader()->setDefaultSectionSize(CMessageGrid::kMultiLineHeight);
    m_grid.setAlternatingRowColors(false);
    m_grid.setItemDelegate(new CMessageGridMultilineCell(&m_grid));
    // The large rows are one model column, stretched over the whole width; what they show is
    // decided by the field list and not by columns.
    CMessageGridModel::Column column;
    column.headerKey = QStringLiteral("messagegrid:multi");
    m_model.setColumns({column});
    m_headerView.setStretchLastSection(true);
    m_model.setFieldIDs(multiLineFields(m_grid.recordType()));
}

// Does not save the set it replaces: call transferHeaderState first. The sort filter gets the same
// pointer, so both work from one set.
void CMessageGridColumns::setHeader(CMessageGridHeaderInfo* header)
{
    m_CurrentHeader = header;
    m_model.sortFilter().setHeader(header);
}

// Rebuilds the model's columns from the current set; the compact layout keeps its single column.
// Without a set the title bar is still shown, but the columns stay as they were.
void CMessageGridColumns::resetColumns()
{
    if (!m_IsSingleLine)
        return;
    m_headerView.show();
    m_headerView.setFixedHeight(CMessageGridHeaderView::kHeight);
    if (!m_CurrentHeader)
        return;
    std::vector<CMessageGridModel::Column> columns;
    for (const CMessageGridHeaderInfoItem* row : m_CurrentHeader->shownColumns()) {
        CMessageGridModel::Column c;
        c.subItem = row->subItem;
        c.index = row->index;
        c.width = row->width;
        // Every column except sub-item 7 gets the extra bit 0x800.
        c.flags = row->flags | (row->subItem != 7 ? 0x800 : 0);
        c.alignment = row->alignment;
        c.headerKey = QString::fromLatin1(row->headerKey);
        c.headerImage = row->headerImage;
        columns.push_back(c);
    }
    m_model.setColumns(columns);
    // Widths can be applied only now, since the title bar has its sections only after the model
    // has its columns.
    for (int i = 0; i < int(columns.size()); ++i)
        m_headerView.resizeSection(i, columns[size_t(i)].width);
    // Section -1 is no column, so no title is marked as sorted until the next click.
    m_headerView.setSortColumn(-1, true);
    m_CurrentHeader->initMappings();
    m_model.setFieldIDs(m_CurrentHeader->fieldIDs());
    m_grid.updateGeometries();
}

// Reads order and widths from the title bar into the current set, then saves it. In the compact
// layout the title bar says nothing about the set, so it is saved as it stands.
void CMessageGridColumns::transferHeaderState()
{
    if (!m_CurrentHeader)
        return;
    if (m_IsSingleLine && m_model.columnCount() > 0) {
        // Clearing every position first leaves -1 on the columns that are not shown; the loop
        // below then numbers the shown ones.
        for (CMessageGridHeaderInfoItem& row : m_CurrentHeader->infoItem())
            if (!row.isTerminator())
                row.position = -1;
        for (int logical = 0; logical < m_model.columnCount(); ++logical) {
            const int32_t subItem = m_model.columns()[size_t(logical)].subItem;
            if (CMessageGridHeaderInfoItem* row = m_CurrentHeader->rowForSubItem(subItem)) {
                // The logical index stays with the column while the visual index follows a drag:
                // if the third of three columns is dragged to the front, logical 2 gets position
                // 0, logical 0 gets 1 and logical 1 gets 2.
                row->position = m_headerView.visualIndex(logical);
                row->width = m_headerView.sectionSize(logical);
            }
        }
    }
    m_CurrentHeader->save();
}

// Saves the set without reading the title bar, so drags and resizes since the last transfer are
// not included; saveLayout includes them.
void CMessageGridColumns::saveHeader()
{
    if (m_CurrentHeader)
        m_CurrentHeader->save();
}

void CMessageGridColumns::saveLayout()
{
    if (m_CurrentHeader)
        transferHeaderState();
}

void CMessageGridColumns::adjustRowHeightForType(uint32_t type)
{
    if (!m_IsSingleLine)
        m_grid.verticalHeader()->setDefaultSectionSize(type == CArchiveDescriptor::kJobType ? CMessageGrid::kMultiLineJobHeight
                                                                                            : CMessageGrid::kMultiLineHeight);
}

// The order is two common fields, those of the record type, then 0x1C1E002F and a closing 0: 16
// entries for jobs, 9 for other types.
std::vector<uint32_t> CMessageGridColumns::multiLineFields(uint32_t type)
{
    std::vector<uint32_t> fields = {0x2C140000, 0x10030000};
    if (type == uint32_t(CArchiveDescriptor::kJobType))
        fields.insert(fields.end(), {0x10020000, 0x10010000, 0x100C0000, 0x240F0200, 0x10050000, 0x30190000, 0x0C160000,
                                     0x10040000, 0x100B0000, 0x10060000, 0x181D0068, 0x201F000C});
    else
        fields.insert(fields.end(), {0x240F3700, 0x10010000, 0x240F3800, 0x10020000, 0x100C0000});
    fields.insert(fields.end(), {0x1C1E002F, 0});
    return fields;
}

// In the single-line layout the fields belong to the column set and are given to the model by
// resetColumns, so they are left alone here.
void CMessageGridColumns::adjustGsriForType(uint32_t type)
{
    if (!m_IsSingleLine)
        m_model.setFieldIDs(multiLineFields(type));
}

void CMessageGridColumns::showColumnsFor(uint32_t type, uint32_t previousType)
{
    CMessageGridHeaderInfo* archives = MessageGridHeaderSet(HeaderIndex::Archives);
    // Equal types are not enough to keep the columns: matchArchivePath can install another set
    // without a display type. Going from type 0 to type 0 with such a set therefore rebuilds the
    // columns, while type 1 after type 1 keeps them and only clears the sort mark.
    if (type != previousType || (type == 0 && previousType == 0 && m_CurrentHeader != archives) || !m_CurrentHeader) {
        transferHeaderState();
        setHeader(MessageGridHeaderSet(HeaderIndexForDisplayType(type)));
        resetColumns();
    } else {
        transferHeaderState();
        m_headerView.setSortColumn(-1, true);
    }
}

// When it returns false, both output values and the shown columns are unchanged.
bool CMessageGridColumns::matchArchivePath(const QString& path, uint32_t& archiveFlags, uint32_t& addInfo)
{
    if (!m_IsSingleLine)
        return false;
    CAccount* account = m_grid.session();
    const auto row = MatchArchivePath(path, [account](uint32_t special) {
        return account ? account->specialArchive(SpecialArchive(special)) : QString();
    });
    if (!row)
        return false;
    archiveFlags = row->archiveFlags | kLayoutFlags;
    addInfo = row->addInfo;
    // The old set must take over its widths and order while the model still has its columns.
    transferHeaderState();
    setHeader(MessageGridHeaderSet(row->headerIndex));
    resetColumns();
    return true;
}

void CMessageGridColumns::setFilterItems(std::vector<uint32_t> columns)
{
    if (m_CurrentHeader)
        m_CurrentHeader->setArrQuickFinder(std::move(columns));
}

// ---- Titles and sorting ----------------------------------------------------------------------------------------

void CMessageGridColumns::didClickTableColumn(int section)
{
    if (!m_CurrentHeader || section < 0 || size_t(section) >= m_model.columns().size())
        return;
    // The section is a logical index, so it finds the right column even after the titles were
    // dragged into another order.
    const int32_t subItem = m_model.columns()[size_t(section)].subItem;
    m_CurrentHeader->clickSortColumn(subItem);
    const bool ascending = m_CurrentHeader->sortAscending();
    m_headerView.setSortColumn(section, ascending);
    // The row is remembered before sorting starts, because its index may be different when
    // onSortFinished runs.
    m_rowSelectedBeforeSort = m_grid.copySelectedItem();
    m_grid.sort(subItem, ascending);
}

void CMessageGridColumns::sortByColumn(int32_t subItem)
{
    if (!m_CurrentHeader)
        return;
    m_CurrentHeader->clickSortColumn(subItem);
    // Remembered for the compact list only, so that the next archive opened there is sorted the
    // same way.
    if (!m_IsSingleLine)
        m_compactSort = subItem;
    m_rowSelectedBeforeSort = m_grid.copySelectedItem();
    m_grid.sort(subItem, m_CurrentHeader->sortAscending());
}

void CMessageGridColumns::onSortFinished()
{
    // Taking the row out means it is restored once; a later sort that no user asked for, such as
    // the one after opening an archive, leaves selection and scroll position alone.
    const MessageRowPtr row = std::exchange(m_rowSelectedBeforeSort, nullptr);
    if (!row)
        return;
    // The row may no longer be in the shown list; then the selection is not touched.
    const int at = m_model.indexOfRow(row.get());
    if (at < 0)
        return;
    m_grid.clearSelection();
    m_grid.selectRow(at);
    m_grid.scrollTo(m_model.index(at, 0));
}

// ---- Geometry -----------------------------------------------------------------------------------------------------

void CMessageGridColumns::placeCorner()
{
    if (!m_corner)
        return;
    const QScrollBar* bar = m_grid.verticalScrollBar();
    // All conditions are needed: the corner fills the gap above the scroll bar, which exists only
    // when both the titles and the bar are visible.
    const bool show = m_IsSingleLine && m_headerView.isVisible() && m_headerView.height() > 0 && bar->isVisible();
    if (show) {
        // QRect::right() is the last column inside the rectangle, so one more is the first pixel
        // beside it: a viewport at x 1 and 600 wide ends at 600, and the corner starts at 601.
        const int left = m_grid.viewport()->geometry().right() + 1;
        m_corner->setGeometry(left, m_grid.frameWidth(), bar->width(), m_headerView.height());
        m_corner->raise();
    }
    m_corner->setVisible(show);
}
