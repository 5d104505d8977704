/*
 * Keeps the rows as shared CAddressListItem objects in the base table and paints, merges, filters,
 * sorts and unfolds them. The add methods build a row with makeRow and place it through append or
 * insertRow, which also update m_SearchArrItems, the full set of rows saved while the finder
 * narrows the list. An unfolded entry and its address rows are tied together by flags and position
 * alone, so code that adds, removes or moves rows has to keep both in step. Unfolding reads the
 * addresses on the session worker and ends in unfold.
 */
#include "Client/Contacts/AddressListView.h"

#include "Client/SessionWorker.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr uint32_t kFoldedCell = 40;
constexpr uint32_t kUnfoldedCell = 41;

struct RowImage
{
    uint32_t sheet;
    uint32_t cell;
};

RowImage imageOfKind(uint32_t kind)
{
    switch (kind) {
    case ADDRROW_LOCAL_USER:
        return {kSheetSymbols, 8};
    case ADDRROW_FOLDER:
        return {kSheetToolbar, 126};
    case ADDRROW_PARENT_FOLDER:
        return {kSheetToolbar, 12};
    default:
        return {kSheetToolbar, 16};
    }
}

class AddressListModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

protected:
    // QObject::parent() is written out because the model's own parent(index) hides it. The model
    // has to be a QObject child of the list; without that, or for another column or role, the
    // value is empty.
    QVariant objectValue(const QVariant& value, int, int column, int role) const override
    {
        const auto row = value.value<AddressListItemPtr>();
        const auto* list = qobject_cast<const CAddressListView*>(QObject::parent());
        if (!row || !list || column != 0 || role != Qt::DisplayRole)
            return {};
        return list->displayText(*row);
    }
};

// Draws a row: its picture and text, an address row indented, the unfold triangle of an entry with
// several addresses at the right edge.
class AddressListItemCell : public CBaseTableDelegate
{
public:
    using CBaseTableDelegate::CBaseTableDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        auto* list = qobject_cast<CAddressListView*>(parent());
        const AddressListItemPtr row = list ? list->rowAt(uint32_t(index.row())) : nullptr;
        if (!row) {
            CBaseTableDelegate::paint(painter, option, index);
            return;
        }
        // Painting may change the row: the multiple-address test is made here if it has not been
        // made yet, so rows need no separate pass after loading.
        CAddressListItem::checkMultipleAddressesAtItem(*row, list->selectionType());
        // The background and selection span the whole row; the content is indented and narrowed.
        CBaseTableDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt(option);
        QRect frame = opt.rect;
        if (row->hasFlag(ADDRROW_ADDRESS))
            frame.setLeft(frame.left() + CAddressListView::kAddressIndent);
        if (row->hasFlag(ADDRROW_MULTIPLE) && row->sendFlag() == ADDRMARK_NONE) {
            // Takes the triangle's strip off the right end. In a cell at x 0 with width 328 the
            // frame shrinks to 308, right() is 307 and the triangle starts at 308, the first
            // position mouseReleaseEvent counts as a click on it.
            frame.setWidth(frame.width() - CAddressListView::kTriangleWidth);
            const QSizeF size = CImageToolbar::getSymbolSize();
            const qreal top = frame.top() + std::floor((frame.height() - size.height()) * 0.5);
            CImageToolbar::drawBitmapInView(*painter, QRectF(QPointF(frame.right() + 1, top), size), kSheetSymbols,
                                            row->hasFlag(ADDRROW_UNFOLDED) ? kUnfoldedCell : kFoldedCell);
        }
        const RowImage image = imageOfKind(row->type());
        const QSizeF picture(16, 16);
        const QRectF pictureRect(frame.left() + 3, frame.top() + (frame.height() - picture.height()) / 2, picture.width(),
                                 picture.height());
        CImageToolbar::drawBitmapInView(*painter, pictureRect, image.sheet, image.cell);
        const QRect textRect = frame.adjusted(int(picture.width()) + 7, 0, -3, 0);
        painter->save();
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          opt.fontMetrics.elidedText(list->displayText(*row), Qt::ElideRight, textRect.width()));
        painter->restore();
    }

protected:
    // The base draws the row's background only; the text is drawn above.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        CBaseTableDelegate::initStyleOption(option, index);
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    }
};

// A row's place in the sort order: the ".." row, the folders, the others; unfolded entries first.
bool lessThan(const CAddressListItem& a, const CAddressListItem& b)
{
    const auto group = [](const CAddressListItem& r) { return r.type() == ADDRROW_PARENT_FOLDER ? 0 : r.type() == ADDRROW_FOLDER ? 1 : 2; };
    if (group(a) != group(b))
        return group(a) < group(b);
    const bool unfoldedA = a.type() != ADDRROW_FOLDER && a.hasFlag(ADDRROW_UNFOLDED);
    const bool unfoldedB = b.type() != ADDRROW_FOLDER && b.hasFlag(ADDRROW_UNFOLDED);
    if (unfoldedA != unfoldedB)
        return unfoldedA;
    return a.strShowName().compare(b.strShowName(), Qt::CaseInsensitive) < 0;
}

}  // namespace

CAddressListView::CAddressListView(QWidget* parent) : CBaseTableView(parent, new AddressListModel)
{
    setItemDelegate(new AddressListItemCell(this));
}

void CAddressListView::initializeList()
{
    tableModel()->setColumnCount(1);
    setColumnWidth(0, kColumnWidth);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setDefaultSectionSize(20);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_SearchArrItems.clear();
    // The selection type falls back to 0 here, so a type set before this call is lost.
    m_selType = 0;
}

QString CAddressListView::displayText(const CAddressListItem& row) const
{
    // The mark's text is put in front at display time and is not stored in the row, so sorting and
    // the finder work on strShowName without it.
    switch (row.sendFlag()) {
    case ADDRMARK_TO:
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_TO")) + row.strShowName();
    case ADDRMARK_CC:
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_CC")) + row.strShowName();
    case ADDRMARK_BCC:
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_BCC")) + row.strShowName();
    default:
        return row.strShowName();
    }
}

AddressListItemPtr CAddressListView::rowAt(uint32_t index) const
{
    if (index >= itemCount())
        return nullptr;
    // An empty QVariant converts to a null pointer, so a missing item gives null just as an index
    // past the end does.
    return copyItemAtIndex(index).value_or(QVariant()).value<AddressListItemPtr>();
}

QList<AddressListItemPtr> CAddressListView::rows() const
{
    QList<AddressListItemPtr> out;
    for (uint32_t i = 0; i < itemCount(); ++i)
        out << rowAt(i);
    return out;
}

// ---- changing the rows ------------------------------------------------------------------------------

void CAddressListView::append(const AddressListItemPtr& row)
{
    items().append(QVariant::fromValue(row));
    // A row that arrives while the finder narrows the list is there when the finder is cleared.
    if (isFiltered())
        m_SearchArrItems.append(row);
    reloadData();
}

void CAddressListView::insertRow(const AddressListItemPtr& row, uint32_t index)
{
    if (index >= itemCount()) {
        append(row);
        return;
    }
    // The saved rows get the new one behind the same neighbour. With A, B, C, D saved and A, C
    // visible, inserting X at 1 finds A in front of it, and the saved rows become A, X, B, C, D.
    // Without a neighbour, X goes to the top.
    if (isFiltered()) {
        const AddressListItemPtr before = index > 0 ? rowAt(index - 1) : nullptr;
        const qsizetype at = before ? m_SearchArrItems.indexOf(before) + 1 : 0;
        m_SearchArrItems.insert(std::clamp<qsizetype>(at, 0, m_SearchArrItems.size()), row);
    }
    insertItem(QVariant::fromValue(row), index);
}

void CAddressListView::forget(const AddressListItemPtr& row)
{
    m_SearchArrItems.removeAll(row);
}

void CAddressListView::clearList()
{
    m_SearchArrItems.clear();
    removeAllItems();
}

void CAddressListView::removeRows(const IndexSet& indexes)
{
    for (const uint32_t index : indexes)
        forget(rowAt(index));
    removeItemsAtIndexes(indexes);
}

AddressListItemPtr CAddressListView::makeRow(const CApiAddressElement& object, uint32_t mark, uint32_t kind) const
{
    auto row = std::make_shared<CAddressListItem>();
    row->initializeWithAddress(object, mark, kind, m_selType);
    return row;
}

void CAddressListView::addEntriesFromAddressbook(const CApiBaseAddressBook* book)
{
    if (!book)
        return;
    // addItem leaves out entries without a usable address for the selection type, so the list may
    // gain fewer rows than the book holds.
    for (uint32_t i = 0; i < book->getCount(); ++i)
        addItem(CApiAddressElement{book->copyItemAtIndex(i), nullptr});
}

void CAddressListView::addItem(const CApiAddressElement& object, uint32_t kind, uint32_t mark, bool merge)
{
    if (!object)
        return;
    if (kind == ADDRROW_ENTRY &&
        (!object.address || AddressSelectionType::usableAddressCount(*object.address, m_selType) == 0))
        return;
    const AddressListItemPtr row = makeRow(object, mark, kind);
    if (merge)
        addItemWithCheck(row);
    else
        append(row);
}

void CAddressListView::addAddressItem(const CAddressListItem& other, uint32_t mark, bool merge)
{
    const AddressListItemPtr row = makeRow(other.objectValue(), mark, other.type());
    // The result of the multiple-address test comes along with the flags. The two bits cleared
    // next describe a place among neighbours in the other list and do not hold here.
    row->setFlags(other.flags());
    row->clearFlags(ADDRROW_UNFOLDED | ADDRROW_ADDRESS);
    if (merge)
        addItemWithCheck(row);
    else
        append(row);
}

void CAddressListView::addArchiveItem(const std::shared_ptr<CApiArchive>& archive, uint32_t mark, uint32_t kind)
{
    if (!archive)
        return;
    append(makeRow(CApiAddressElement{nullptr, archive}, mark, kind));
}

void CAddressListView::addItemWithCheck(const AddressListItemPtr& row)
{
    if (!row)
        return;
    if (row->type() != ADDRROW_ENTRY || !row->objectValue()) {
        append(row);
        return;
    }
    // Flags copied from the other list may say that the test was made; clearing the bit makes it
    // run again with this list's selection type.
    row->clearFlags(ADDRROW_TESTED);
    CAddressListItem::checkMultipleAddressesAtItem(*row, m_selType);
    // The search runs from the top, so for an unfolded entry it meets the entry's own row before
    // the address rows behind it.
    uint32_t found = 0;
    AddressListItemPtr entry;
    for (; found < itemCount(); ++found) {
        const AddressListItemPtr candidate = rowAt(found);
        if (candidate && candidate->type() == ADDRROW_ENTRY && isSameEntry(*candidate, *row)) {
            entry = candidate;
            break;
        }
    }
    if (!entry) {
        append(row);
        return;
    }
    if (row->hasFlag(ADDRROW_MULTIPLE)) {
        // The whole entry comes back: where its entry is unfolded it takes the entry's place.
        if (!entry->hasFlag(ADDRROW_UNFOLDED))
            return;
        // With E unfolded and its address row a below it, the returning row R goes in at E's index
        // and E turns into an address row, which gives R, E, a.
        row->addFlags(ADDRROW_UNFOLDED);
        entry->clearFlags(ADDRROW_MULTIPLE | ADDRROW_UNFOLDED);
        entry->addFlags(ADDRROW_ADDRESS);
        row->setShowName(row->nameWithAddress(m_selType));
        insertRow(row, found);
        return;
    }
    // One address of the entry comes back: it is shown when the entry is unfolded.
    entry->addFlags(ADDRROW_MULTIPLE);
    // A folded entry stands for all its addresses, so the returning row is dropped; the reload
    // repaints the entry, which may now need its triangle.
    if (!entry->hasFlag(ADDRROW_UNFOLDED)) {
        reloadData();
        return;
    }
    row->addFlags(ADDRROW_ADDRESS);
    row->setShowName(row->nameWithAddress(m_selType));
    insertRow(row, found + 1);
}

void CAddressListView::removeItemAtIndex(uint32_t index)
{
    const AddressListItemPtr row = rowAt(index);
    if (!row)
        return;
    forget(row);
    // When an unfolded entry goes, the row behind it takes over. From E, a, b it is a that becomes
    // the unfolded entry of b; from E, a and an unrelated row, a becomes a plain entry under its
    // own name. The flags are changed before the removal because index + 1 and index + 2 count
    // from the entry's old place.
    if (row->hasFlag(ADDRROW_MULTIPLE) && row->hasFlag(ADDRROW_UNFOLDED) && index + 1 < itemCount()) {
        const AddressListItemPtr next = rowAt(index + 1);
        next->clearFlags(ADDRROW_ADDRESS);
        if (index + 2 < itemCount()) {
            // The first address row becomes the entry of those that remain.
            if (rowAt(index + 2)->hasFlag(ADDRROW_ADDRESS))
                next->addFlags(ADDRROW_MULTIPLE | ADDRROW_UNFOLDED);
            else
                next->setShowName(next->strName());
        }
        // The qualified call reaches the base class; an unqualified one would enter this override
        // again.
        CBaseTableView::removeItemAtIndex(index);
        return;
    }
    if (row->hasFlag(ADDRROW_ADDRESS)) {
        CBaseTableView::removeItemAtIndex(index);
        if (index == 0)
            return;
        // After the removal, the row that followed stands at index, or rowAt gives null at the end
        // of the list. From E, a, b, removing either address row leaves the other beside the gap,
        // so E stays unfolded; from E, a, removing a folds E back to its plain name.
        const AddressListItemPtr above = rowAt(index - 1);
        const AddressListItemPtr below = rowAt(index);
        // The entry stays unfolded while one of its address rows remains.
        if (above->hasFlag(ADDRROW_ADDRESS) || (below && below->hasFlag(ADDRROW_ADDRESS)))
            return;
        above->clearFlags(ADDRROW_MULTIPLE | ADDRROW_UNFOLDED);
        above->setShowName(above->strName());
        reloadData();
        return;
    }
    CBaseTableView::removeItemAtIndex(index);
}

// ---- order and filter ----------------------------------------------------------------------------------

void CAddressListView::sortRows()
{
    // An unfolded entry and its address rows move as one block, ordered by the entry.
    QList<QList<AddressListItemPtr>> blocks;
    // An address row joins the block of the row in front of it; one at the very top starts a block
    // of its own.
    for (const AddressListItemPtr& row : rows()) {
        if (row->hasFlag(ADDRROW_ADDRESS) && !blocks.isEmpty())
            blocks.last().append(row);
        else
            blocks.append({row});
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto& a, const auto& b) { return lessThan(*a.first(), *b.first()); });
    items().clear();
    for (const auto& block : blocks)
        for (const AddressListItemPtr& row : block)
            items().append(QVariant::fromValue(row));
    reloadData();
}

void CAddressListView::checkFilter(QWidget* filterControl)
{
    auto* field = qobject_cast<QLineEdit*>(filterControl);
    if (!field)
        return;
    const QString typed = field->text();
    if (!typed.isEmpty()) {
        // The full list is saved once, at the first typed text, and later texts are matched
        // against the saved rows. With Anna and Bob in the list, typing "an" leaves Anna, and
        // changing it to "b" still finds Bob.
        if (m_SearchArrItems.isEmpty())
            m_SearchArrItems = rows();
        clearSelection();
        items().clear();
        for (const AddressListItemPtr& row : std::as_const(m_SearchArrItems))
            if (row->type() == ADDRROW_PARENT_FOLDER || row->strShowName().contains(typed, Qt::CaseInsensitive))
                items().append(QVariant::fromValue(row));
    } else {
        // No saved rows means that no filter is active: the visible rows are the full list, and
        // clearing them below would lose them.
        if (m_SearchArrItems.isEmpty() && itemCount() > 0) {
            sortRows();
            return;
        }
        clearSelection();
        items().clear();
        for (const AddressListItemPtr& row : std::as_const(m_SearchArrItems))
            items().append(QVariant::fromValue(row));
        m_SearchArrItems.clear();
    }
    sortRows();
}

// ---- unfolding -----------------------------------------------------------------------------------------

void CAddressListView::toggleExpansion(uint32_t index)
{
    const AddressListItemPtr row = rowAt(index);
    if (!row || row->sendFlag() != ADDRMARK_NONE)
        return;
    CAddressListItem::checkMultipleAddressesAtItem(*row, m_selType);
    if (!row->hasFlag(ADDRROW_MULTIPLE))
        return;
    if (row->hasFlag(ADDRROW_UNFOLDED)) {
        // The rows move up as they go, so the next one to remove is again at index + 1. The base
        // class method is needed here: the override would take ADDRROW_MULTIPLE from the entry
        // along with its last address row, and the entry could not be unfolded again.
        while (index + 1 < itemCount() && rowAt(index + 1)->hasFlag(ADDRROW_ADDRESS)) {
            forget(rowAt(index + 1));
            CBaseTableView::removeItemAtIndex(index + 1);
        }
        row->clearFlags(ADDRROW_UNFOLDED);
        row->setShowName(row->strName());
        reloadData();
        return;
    }
    const std::shared_ptr<CApiAddress> object = row->objectValue().address;
    if (!object || m_unfolding.contains(row))
        return;
    if (!m_worker)
        setSession(nullptr);
    // Keeps a second click from starting another read. The answer, the third callback and a run
    // that did not start each take the row off again; a row left here could not be unfolded any
    // more.
    m_unfolding.append(row);
    using Addresses = std::vector<CApiAddressElement>;
    const bool started = m_worker->run<Addresses>(
        0,
        [object](CAccount&) {
            // The worker's part uses the captured address alone and leaves the list and its rows
            // to the callback that receives the result.
            Addresses addresses;
            if (const std::shared_ptr<CApiAddressItem> entry = object->copyAddressItem())
                if (const std::shared_ptr<CApiAddresses> list = entry->copyAddresses())
                    list->getAddresses(addresses);
            return addresses;
        },
        [this, row](Addresses addresses) {
            m_unfolding.removeAll(row);
            unfold(row, addresses);
        },
        [this, row] { m_unfolding.removeAll(row); });
    if (!started)
        m_unfolding.removeAll(row);
}

void CAddressListView::setSession(CAccount* session)
{
    if (!m_worker)
        m_worker = new CSessionWorker(this);
    m_worker->setSession(session);
}

void CAddressListView::unfold(const AddressListItemPtr& row, const std::vector<CApiAddressElement>& addresses)
{
    // The row is looked up by pointer because sorting, filtering or removal may have moved or
    // dropped it while the addresses were read.
    const qsizetype at = rows().indexOf(row);
    if (at < 0 || row->hasFlag(ADDRROW_UNFOLDED))
        return;
    const uint32_t index = uint32_t(at);
    for (const CApiAddressElement& element : addresses) {
        const std::shared_ptr<CApiAddress>& address = element.address;
        if (!address) {
            row->addFlags(ADDRROW_UNFOLDED);
            continue;
        }
        if (!AddressSelectionType::checkAddressType(address->addressType(), m_selType))
            continue;
        QString preferred;
        address->getPreferredAddress(preferred);
        if (preferred.isEmpty())
            continue;
        // The entry's own row already shows this address, so the entry counts as unfolded without
        // a second row for it.
        if (preferred == row->strAddress()) {
            row->addFlags(ADDRROW_UNFOLDED);
            continue;
        }
        // Each row goes in at index + 1 and pushes the earlier ones down: addresses x, y, z with x
        // on the entry's row appear as entry, z, y.
        const AddressListItemPtr line = makeRow(element, ADDRMARK_NONE, row->type());
        line->addFlags(ADDRROW_ADDRESS);
        line->setAddress(preferred);
        line->setShowName(line->nameWithAddress(m_selType));
        // Every address row goes directly behind the entry.
        insertRow(line, index + 1);
        row->addFlags(ADDRROW_UNFOLDED);
    }
    row->setShowName(row->nameWithAddress(m_selType));
    reloadData();
}

// ---- mouse and keys ------------------------------------------------------------------------------------

void CAddressListView::mousePressEvent(QMouseEvent* event)
{
    // A single click selects when the button goes up; focus goes to the list at once.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void CAddressListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CBaseTableView::mouseReleaseEvent(event);
        return;
    }
    const QPoint where = event->position().toPoint();
    const QModelIndex index = indexAt(where);
    if (!index.isValid()) {
        clearSelection();
        Q_EMIT itemClickedInTable(this);
        return;
    }
    const QRect cell = visualRect(index.siblingAtColumn(0));
    // Clicks at the right edge of rows without a triangle get here too; toggleExpansion turns them
    // away.
    if (where.x() > cell.right() - kTriangleWidth)
        toggleExpansion(uint32_t(index.row()));
    const QItemSelectionModel::SelectionFlags how =
        (event->modifiers() & Qt::ControlModifier) ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect;
    // The index is made anew because toggleExpansion may have changed the model. The row number
    // still holds, as folding and unfolding add or remove rows below the clicked one.
    selectionModel()->setCurrentIndex(model()->index(index.row(), 0), how | QItemSelectionModel::Rows);
    Q_EMIT itemClickedInTable(this);
}

void CAddressListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (indexAt(event->position().toPoint()).isValid())
        Q_EMIT doubleAction(this);
}

void CAddressListView::keyReleaseEvent(QKeyEvent* event)
{
    // The key press has already moved the current row, so the owner finds the new selection when
    // it is told on release.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)
        Q_EMIT itemClickedInTable(this);
    CBaseTableView::keyReleaseEvent(event);
}
