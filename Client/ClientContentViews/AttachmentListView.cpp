/*
 * Shows attachments as table rows and passes what the user chooses to a delegate. Each row is a
 * shared CAttachmentListItem kept in the base table as a QVariant; it caches display texts and an
 * icon taken from its attachment, and the model at the top turns these into cells. Filling,
 * adding, updating and deleting work on those rows and keep the modified flag. The context menu
 * and the double click gather the attachments of the selected rows and call the delegate, which
 * may be null. The cached texts do not follow the attachment by themselves: after a change to it,
 * updateAttachments has to be called.
 */
#include "Client/ClientContentViews/AttachmentListView.h"

#include "Client/Categories/ImageCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// One entry per column, found by column number. The entries must therefore stand in the order of
// CAttachmentListView::Column, or headers and widths end up on the wrong cells.
struct ColumnInfo
{
    const char* identifier;
    const char* headerKey;
    int width;
};
constexpr ColumnInfo kColumns[] = {{"alv:name", "IDS_COL_FILENAME", 200},
                                   {"alv:date", "IDS_DATE", 100},
                                   {"alv:time", "IDS_TIME", 100},
                                   {"alv:size", "IDS_COL_SIZE", 100},
                                   {"alv:desc", "IDS_COL_DESCRIPTION", 200}};

// Each object in the base table is one whole row, and the column only selects which of its texts
// is shown.
class AttachmentListModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Row headers and sections outside the table go to the base class, which also keeps
        // kColumns from being read past its end.
        if (orientation != Qt::Horizontal || section < 0 || section >= int(std::size(kColumns)))
            return CBaseTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return StringCustom::newWithResourceKey(QString::fromLatin1(kColumns[section].headerKey));
        // The identifier is a fixed name for the column that does not depend on the translated
        // header text.
        if (role == Qt::UserRole)
            return QString::fromLatin1(kColumns[section].identifier);
        return {};
    }

protected:
    QVariant objectValue(const QVariant& value, int, int column, int role) const override
    {
        const auto row = value.value<AttachmentListItemPtr>();
        if (!row)
            return {};
        // Only the name column has an icon; it is the one role besides the display text that gets
        // an answer.
        if (role == Qt::DecorationRole && column == CAttachmentListView::ColumnName)
            return row->image();
        if (role != Qt::DisplayRole)
            return {};
        switch (column) {
        case CAttachmentListView::ColumnName: return row->strName();
        case CAttachmentListView::ColumnDate: return row->strDate();
        case CAttachmentListView::ColumnTime: return row->strTime();
        case CAttachmentListView::ColumnSize: return row->strSize();
        case CAttachmentListView::ColumnDesc: return row->strDesc();
        default: return {};
        }
    }
};

// Compares the pointers, not the contents: a copy of an attachment with equal data does not match
// its row.
bool contains(const CAttachmentListView::Attachments& list, const std::shared_ptr<CApiAttachment>& attachment)
{
    return std::find(list.begin(), list.end(), attachment) != list.end();
}

}  // namespace

// ---- CAttachmentListItem ----

void CAttachmentListItem::initializeWithAttachment(const std::shared_ptr<CApiAttachment>& attachment)
{
    if (!attachment)
        return;
    m_pObjectValue = attachment;
    refreshStrings();
}

// Copies everything shown from the attachment again. The icon depends on the name, so the name has
// to be read first.
void CAttachmentListItem::refreshStrings()
{
    if (!m_pObjectValue)
        return;
    m_pObjectValue->getDisplayName(m_strName);
    m_pImage = iconForFileName(m_strName);
    // A file time of 0 is a sender that gave none, not the first second of 1970.
    m_strDate.clear();
    // Both texts are emptied before the test, so a row refreshed after its file time became 0 does
    // not keep the old values.
    m_strTime.clear();
    if (m_pObjectValue->slFileTime() != 0) {
        FormatDateTimeStringWithFormat(m_pObjectValue->fileTime(), QStringLiteral("dd.MM.yyyy"), m_strDate);
        FormatDateTimeStringWithFormat(m_pObjectValue->fileTime(), QStringLiteral("HH:mm:ss"), m_strTime);
    }
    m_strDesc = m_pObjectValue->strDescription();
    FormatDatasizeString(m_pObjectValue->fileSize(), m_strSize);
}

QIcon CAttachmentListItem::iconForFileName(const QString& name)
{
    return ImageCustom::fileTypeIcon(name, 16);
}

// ---- CAttachmentListView ----

int CAttachmentListView::heightForContent(int contentHeight)
{
    // For example, a content height of 300 gives 150, while 600 would give 300 and is cut to 200.
    return std::min(contentHeight / 2, kMaxPaneHeight);
}

CAttachmentListView::CAttachmentListView(QWidget* parent) : CBaseTableView(parent, new AttachmentListModel)
{
    setObjectName(QStringLiteral("attachmentList"));
}

// The column count is set before the widths, since a width can only be given to a column that
// exists. The starting width of 700 is the sum of the five columns: 200 + 100 + 100 + 100 + 200.
void CAttachmentListView::initializeList()
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableModel()->setColumnCount(ColumnCount);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, kColumns[c].width);
    verticalHeader()->hide();
    resize(700, 0);
}

// Returns null for an index past the end, and also when the stored value holds no row, so callers
// test the pointer and not the index.
AttachmentListItemPtr CAttachmentListView::rowAt(uint32_t index) const
{
    if (index >= itemCount())
        return nullptr;
    return copyItemAtIndex(index).value_or(QVariant()).value<AttachmentListItemPtr>();
}

void CAttachmentListView::setAttachments(const Attachments& attachments, FillMode mode)
{
    removeAllItems();
    for (const auto& attachment : attachments) {
        // Null entries are passed over in either mode. Inline parts are listed only with FillAll.
        if (!attachment || ((attachment->flagsN() & kInlineFlag) && mode != FillAll))
            continue;
        // This changes the shared attachment itself, not a copy: flags of 0x0A become 0x02. A
        // later fill with FillWithoutInline will therefore list it too.
        attachment->setFlagsN(attachment->flagsN() & ~kInlineFlag);
        addItem(attachment);
    }
    // Has to come last, because each addItem above sets the flag.
    m_Modified = false;
}

void CAttachmentListView::addItem(const std::shared_ptr<CApiAttachment>& attachment)
{
    if (!attachment)
        return;
    auto row = std::make_shared<CAttachmentListItem>();
    row->initializeWithAttachment(attachment);
    CBaseTableView::addItem(QVariant::fromValue(row));
    m_Modified = true;
}

// Appends to `out` without clearing it, so the caller passes an empty list when it wants only
// these rows.
void CAttachmentListView::getAttachments(Attachments& out) const
{
    for (uint32_t i = 0; i < itemCount(); ++i)
        if (const AttachmentListItemPtr row = rowAt(i); row && row->objectValue())
            out.push_back(row->objectValue());
}

void CAttachmentListView::getAttachments(Attachments& out, const std::set<uint32_t>& indexes) const
{
    for (uint32_t index : indexes) {
        const AttachmentListItemPtr row = rowAt(index);
        // The set is in ascending order, so once one index lies past the end, the ones after it do
        // too.
        if (!row)
            return;
        if (row->objectValue())
            out.push_back(row->objectValue());
    }
}

void CAttachmentListView::updateAttachments(const Attachments& attachments)
{
    for (uint32_t i = 0; i < itemCount(); ++i)
        if (const AttachmentListItemPtr row = rowAt(i); row && contains(attachments, row->objectValue()))
            row->refreshStrings();
    m_Modified = true;
}

// The indexes are gathered first and removed in one call. Removing row by row would shift the
// later rows and make their indexes wrong. The list counts as modified even if nothing matched.
void CAttachmentListView::deleteAttachments(const Attachments& attachments)
{
    IndexSet gone;
    for (uint32_t i = 0; i < itemCount(); ++i)
        if (const AttachmentListItemPtr row = rowAt(i); row && contains(attachments, row->objectValue()))
            gone.insert(i);
    removeItemsAtIndexes(gone);
    m_Modified = true;
}

std::unique_ptr<QMenu> CAttachmentListView::menuForEvent()
{
    const IndexSet selected = selectedRowIndexes();
    if (selected.empty())
        return nullptr;
    Attachments attachments;
    getAttachments(attachments, selected);
    if (attachments.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // The entries carry the attachments as they are selected now. A selection that changes while
    // the menu is open does not alter what the chosen entry acts on.
    const QVariant represented = QVariant::fromValue(attachments);
    const auto entry = [&](const char* key, int tag) {
        menu->addAction(MenuItemCustom::initWithResourceKey(menu.get(), QString::fromLatin1(key), tag,
                                                            MenuItemCustom::slot(this, &CAttachmentListView::onMenuItem),
                                                            this, represented));
    };
    entry("ID_ATTACH_OPEN", MenuOpen);
    entry("ID_ATTACH_SAVE", MenuSave);
    if (mDeleteFromMenu)
        entry("ID_ATTACH_DELETE", MenuDelete);
    menu->addSeparator();
    entry("ID_ATTACH_PROPERTIES", MenuProperties);
    // Relies on Properties being the entry added last; one added after it would be switched on or
    // off in its place.
    menu->actions().constLast()->setEnabled(m_MessageEditDelegate && m_MessageEditDelegate->showsAttachmentProperties());
    return menu;
}

// The delegate is tested again here, as it may have been cleared since the menu was built. An
// unknown tag does nothing.
void CAttachmentListView::onMenuItem(QAction* item)
{
    CMessageEditActions* delegate = m_MessageEditDelegate;
    if (!delegate || !item)
        return;
    const auto attachments = MenuItemCustom::representedObject(item).value<Attachments>();
    switch (MenuItemCustom::tag(item)) {
    case MenuDelete: delegate->onAttachmentsDelete(attachments); break;
    case MenuSave: delegate->onAttachmentsSave(attachments); break;
    case MenuProperties: delegate->onAttachmentsProperties(attachments); break;
    case MenuOpen: delegate->onAttachmentsOpen(attachments); break;
    default: break;
    }
}

void CAttachmentListView::openAttachment()
{
    Attachments attachments;
    getAttachments(attachments, selectedRowIndexes());
    if (m_MessageEditDelegate && !attachments.empty())
        m_MessageEditDelegate->onAttachmentsOpen(attachments);
}

void CAttachmentListView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = menuForEvent();
    if (!menu)
        return;
    // Shown without a nested loop; the menu goes once it closed.
    QMenu* shown = menu.release();
    // popup returns at once, so a menu still held by the unique_ptr would be destroyed before the
    // user could choose. Qt takes over deleting it instead.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

void CAttachmentListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    CBaseTableView::mouseDoubleClickEvent(event);
    // A double click beside the rows or with another button opens nothing. On a row it opens the
    // whole selection, not just the row under the mouse.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        openAttachment();
}
