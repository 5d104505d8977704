/*
 * Puts a completion result in order, shows it as table rows and fetches the contacts' pictures
 * while the rows are painted. ContactPopupOrder turns a collection into ContactPopupRows, either
 * the top of a large result or all of it; setElementCollection shows them, and completeRows
 * appends the rest after moreRowsWanted. The cell asks pictureFor for a picture; the engine's
 * answer comes back through ImageReceiver and the post to imageDataAvailable, which stores it by
 * contact and repaints. Appending works because the first rows are in the same order as the start
 * of the full result.
 */
#include "Client/Contacts/ContactPopupList.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/Contacts/ContactAnswerPost.h"
#include "Client/Contacts/ContactManager.h"
#include "Common/ToolbarImage.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// In a row 300 wide the frame covers x 5 to 32 and the text starts at 5 + 35 = 40, which leaves it
// 300 - 10 - 35 = 255 pixels.
constexpr int kPictureFrame = 28;
constexpr int kPictureShift = 35;

const QColor kLightGrey(0xD0, 0xD0, 0xD0);

// Draws one row: a contact with picture, name and address; a text as it is.
class CContactPopupCell : public CBaseTableDelegate
{
public:
    explicit CContactPopupCell(CContactPopupList* list) : CBaseTableDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        if (option.state & QStyle::State_Selected)
            painter->fillRect(r, ColorCustom::layoutSelectionLarge());
        const QVariant item = index.data(Qt::EditRole);
        // A null contact, or an item that is neither contact nor text, leaves the row blank apart
        // from the selection.
        if (item.canConvert<CApiContactElementPtr>() && item.value<CApiContactElementPtr>()) {
            drawContact(painter, option, *item.value<CApiContactElementPtr>(), item.value<CApiContactElementPtr>());
        } else if (item.typeId() == QMetaType::QString) {
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(r.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft, item.toString());
        }
        painter->restore();
    }

private:
    void drawContact(QPainter* painter, const QStyleOptionViewItem& option, const CApiContactElement& element,
                     const CApiContactElementPtr& shared) const
    {
        const QRect r = option.rect;
        // Must come before the flags are read: pictureFor can set the element's hasImage and the
        // list's imagesPresent, and these decide on the frame and the text's indent below.
        const QImage picture = m_list->pictureFor(shared);
        const bool imagePresent = m_list->imagesPresent();
        if (element.containsImage() || element.hasImage()) {
            // In a row 35 high the frame starts floor(3.5) = 3 pixels below the top. The picture
            // is scaled into the 26 by 26 pixels inside it; while the picture is null the frame
            // stands empty.
            const QRect square(r.x() + 5, r.y() + int(std::floor((r.height() - kPictureFrame) / 2.0)), kPictureFrame,
                               kPictureFrame);
            if (!picture.isNull())
                painter->drawImage(square.adjusted(1, 1, -1, -1), picture);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, hence the -1.
            painter->setPen(QPen(kLightGrey, 1));
            painter->drawRect(square.adjusted(0, 0, -1, -1));
        }
        int x = r.x() + 5;
        int w = r.width() - 10;
        if (imagePresent) {
            x += kPictureShift;
            w -= kPictureShift;
        }
        QFont nameFont = option.font;
        nameFont.setBold(true);
        const QFontMetrics nameMetrics(nameFont);
        painter->setFont(nameFont);
        painter->setPen(Qt::black);
        painter->drawText(QRect(x, r.y() + 2, w, nameMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                          nameMetrics.elidedText(element.getDisplayName(), Qt::ElideRight, w));
        const QFontMetrics addressMetrics(option.font);
        painter->setFont(option.font);
        painter->setPen(Qt::gray);
        // contactRowHeight adds up the same 2 pixels and two font heights, plus 1 for the line at
        // the row's bottom; the two have to change together.
        painter->drawText(QRect(x, r.y() + std::max(17, 2 + nameMetrics.height()), w, addressMetrics.height()),
                          Qt::AlignLeft | Qt::AlignTop,
                          addressMetrics.elidedText(element.getAddress(), Qt::ElideRight, w));
        painter->fillRect(QRect(r.x() + 1, r.y() + r.height() - 1, r.width() - 2, 1), kLightGrey);
    }

    CContactPopupList* m_list;
};

}  // namespace

// ---- the rows ----

namespace {

// Head and key are both folded through here, character by character, so comparing heads can never
// contradict comparing keys.
char16_t folded(QChar c)
{
    return ContactOrderFold(c);
}

constexpr uint32_t kNotFolded = UINT32_MAX;

}  // namespace

ContactPopupOrder::ContactPopupOrder(const CApiContactElementCollection& collection)
{
    const int32_t count = collection.getCount();
    m_elements.reserve(size_t(std::max(count, 0)));
    // Null elements are skipped, so a row's index counts in m_elements, not in the collection.
    for (int32_t i = 0; i < count; ++i)
        if (CApiContactElementPtr e = collection.copyElementAtIndex(i)) {
            m_imagesPresent = m_imagesPresent || e->containsImage();
            m_elements.push_back(std::move(e));
        }
    // Each row's key (folded name, NUL, folded address) is folded only when a comparison needs more
    // than its first four characters: the first rows of a large result need few.
    m_keyAt.assign(m_elements.size(), {0, kNotFolded});
    m_rows.resize(m_elements.size());
    for (uint32_t i = 0; i < m_elements.size(); ++i) {
        const QString& name = m_elements[i]->getDisplayName();
        const QString& address = m_elements[i]->getAddress();
        // The first character lands in the highest 16 bits, so comparing two heads as numbers
        // compares their characters in order. Name "Al" with address "x@y" gives the folded A, the
        // folded l, 0 for the NUL and the folded x. The NUL sorts below other characters, which
        // puts "Ann" before "Anna".
        uint64_t head = 0;
        for (qsizetype k = 0; k < 4; ++k) {
            char16_t u = 0;
            if (k < name.size())
                u = folded(name[k]);
            else if (k > name.size() && k - name.size() - 1 < address.size())
                u = folded(address[k - name.size() - 1]);
            head = head << 16 | u;
        }
        m_rows[i] = {head, m_elements[i]->priority(), i};
    }
}

// Folds a row once and remembers where its key lies. Offsets are kept instead of views because
// m_keys may move as it grows; for the same reason a view from key() holds only until the next
// foldKey that appends.
void ContactPopupOrder::foldKey(const Row& row)
{
    auto& [offset, length] = m_keyAt[row.index];
    if (length != kNotFolded)
        return;
    offset = uint32_t(m_keys.size());
    for (const QChar c : m_elements[row.index]->getDisplayName())
        m_keys.push_back(folded(c));
    m_keys.push_back(u'\0');
    for (const QChar c : m_elements[row.index]->getAddress())
        m_keys.push_back(folded(c));
    length = uint32_t(m_keys.size()) - offset;
}

// The row must have been folded: with the kNotFolded length, substr would return the whole of
// m_keys.
std::u16string_view ContactPopupOrder::key(const Row& row) const
{
    const auto& [offset, length] = m_keyAt[row.index];
    return std::u16string_view(m_keys).substr(offset, length);
}

// Priority decides first, then the head, and the whole key only when the heads are equal. The
// index settles full ties, so the order is the same in each sort although std::sort is not stable;
// firstRows and allRows therefore agree on the top rows.
bool ContactPopupOrder::before(const Row& a, const Row& b) const
{
    if (a.priority != b.priority)
        return a.priority < b.priority;
    if (a.head != b.head)
        return a.head < b.head;
    if (const int c = key(a).compare(key(b)); c != 0)
        return c < 0;
    return a.index < b.index;
}

ContactPopupRows ContactPopupOrder::rowsOf(const std::vector<Row>& sorted, bool complete) const
{
    // An element whose name and address came before (by priority, then in order) is left out: of
    // equal ones the first by priority stays.
    ContactPopupRows out;
    out.imagesPresent = m_imagesPresent;
    out.complete = complete;
    out.elements.reserve(sorted.size());
    // Equal keys with different priorities need not be neighbours, so a set is used and not a
    // comparison with the previous row. Its views stay valid because nothing is folded in here.
    std::unordered_set<std::u16string_view> seen;
    seen.reserve(sorted.size());
    for (const Row& row : sorted)
        if (seen.insert(key(row)).second)
            out.elements.push_back(m_elements[row.index]);
    return out;
}

// Finds the count-th row by priority and head, then folds and sorts just the rows that do not come
// after it. With one priority, heads A, B, B, B, C and a count of 3, the boundary is B: the four
// rows A to B are sorted by full key and cut to 3, and C is not folded. Rows tied with the
// boundary must all take part, since the head cannot tell which of them comes first.
ContactPopupRows ContactPopupOrder::firstRows(size_t count)
{
    if (count == 0 || count >= m_rows.size())
        return allRows();
    // The rows that can come first by priority and the first four characters, then those in order.
    const auto coarse = [](const Row& a, const Row& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.head < b.head;
    };
    std::vector<Row> rows = m_rows;
    std::nth_element(rows.begin(), rows.begin() + qsizetype(count - 1), rows.end(), coarse);
    const Row boundary = rows[count - 1];
    std::vector<Row> candidates;
    for (const Row& row : m_rows)
        if (!coarse(boundary, row)) {
            foldKey(row);
            candidates.push_back(row);
        }
    std::sort(candidates.begin(), candidates.end(), [this](const Row& a, const Row& b) { return before(a, b); });
    candidates.resize(count);
    return rowsOf(candidates, false);
}

// Rows that firstRows has folded are not folded again. All keys must be there before the sort,
// because before() cannot add them.
ContactPopupRows ContactPopupOrder::allRows()
{
    for (const Row& row : m_rows)
        foldKey(row);
    std::vector<Row> sorted = m_rows;
    std::sort(sorted.begin(), sorted.end(), [this](const Row& a, const Row& b) { return before(a, b); });
    return rowsOf(sorted, true);
}

// ---- the list ----

class CContactPopupList::ImageReceiver : public IContactManagerImageCallback
{
public:
    ImageReceiver(std::shared_ptr<ContactAnswerPost> post, CContactPopupList* list) : m_post(std::move(post)), m_list(list) {}

    void imageAvailable(const std::shared_ptr<CApiAddressItem>&, const QString&, const QString&, const std::any&) override {}
    void imageDataAvailable(const std::optional<QByteArray>& data, const QString&, const std::any& param) override
    {
        // Data and param are captured by value: the references may be gone by the time the posted
        // call runs.
        m_post->post([list = m_list, data, param] { list->imageDataAvailable(data, param); });
    }

private:
    std::shared_ptr<ContactAnswerPost> m_post;
    CContactPopupList* m_list;
};

// The receiver copies m_post, so m_post has to stay declared before m_receiver.
CContactPopupList::CContactPopupList(QWidget* parent)
    : CBaseTableView(parent),
      m_post(std::make_shared<ContactAnswerPost>(this)),
      m_receiver(std::make_shared<ImageReceiver>(m_post, this))
{
}

// The receiver shares the post and holds a bare pointer to this list, and the engine may hold the
// receiver longer than the list lives; the post is therefore detached here.
CContactPopupList::~CContactPopupList()
{
    m_post->detach();
}

void CContactPopupList::initializeList()
{
    horizontalHeader()->hide();
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header does not make a section smaller than its minimum, so the minimum has to go down
    // to the lowest row height.
    verticalHeader()->setMinimumSectionSize(kSeparatorRowHeight);
    verticalHeader()->setDefaultSectionSize(contactRowHeight());
    setObjectName(QStringLiteral("cel:contact"));
    setItemDelegate(new CContactPopupCell(this));
    setColumnWidth(0, kWidth);
    setFrameShape(QFrame::NoFrame);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar* bar = verticalScrollBar();
        // Scrolling goes by pixels, so the values are pixels too. With a page of 500 and 100 rows
        // of 35, maximum is 3500 - 500 = 3000, and the rest is asked for from value 2000 on, when
        // two pages or less remain below. m_moreWanted holds back repeats until the next
        // collection.
        if (m_partial && !m_moreWanted && value + 2 * bar->pageStep() >= bar->maximum()) {
            m_moreWanted = true;
            Q_EMIT moreRowsWanted();
        }
    });
}

// Without rows the whole order is worked out here, on the calling thread; with no collection
// either, the list becomes empty. The stored pictures are kept across collections.
void CContactPopupList::setElementCollection(const CApiContactElementCollectionPtr& collection,
                                             std::shared_ptr<const ContactPopupRows> rows)
{
    if (!rows)
        rows = std::make_shared<const ContactPopupRows>(collection ? PrepareContactPopupRows(*collection)
                                                                   : ContactPopupRows());
    QList<QVariant>& list = items();
    list.clear();
    list.reserve(qsizetype(rows->elements.size()));
    for (const CApiContactElementPtr& element : rows->elements)
        list.append(QVariant::fromValue(element));
    m_fImagesPresent = rows->imagesPresent;
    m_collection = collection;
    m_partial = !rows->complete;
    m_moreWanted = false;
    reloadData();
}

// Appends from the current length on: with 40 rows shown and 1000 given, rows 40 to 999 are added.
// The given rows must therefore begin with the ones shown. The selection is read before reloadData
// and set again after it.
void CContactPopupList::completeRows(const ContactPopupRows& rows, const CApiContactElementCollectionPtr& collection)
{
    if (collection)
        m_collection = collection;
    const CBaseTableView::IndexSet selected = selectedRowIndexes();
    QList<QVariant>& list = items();
    for (size_t i = size_t(list.size()); i < rows.elements.size(); ++i)
        list.append(QVariant::fromValue(rows.elements[i]));
    m_partial = false;
    reloadData();
    // The first rows are the same: the selection keeps its row.
    if (!selected.empty())
        QTableView::selectRow(int(*selected.begin()));
}

CApiContactElementPtr CContactPopupList::elementAt(int row) const
{
    const std::optional<QVariant> item = copyItemAtIndex(uint32_t(row));
    return item && item->canConvert<CApiContactElementPtr>() ? item->value<CApiContactElementPtr>() : nullptr;
}

namespace {

int heightOf(const QVariant& item, int contactRow)
{
    if (!item.isValid())
        return CContactPopupList::kSeparatorRowHeight;
    return item.metaType() == QMetaType::fromType<CApiContactElementPtr>() ? contactRow : CContactPopupList::kOtherRowHeight;
}

}  // namespace

int CContactPopupList::getHeightOfRow(int row) const
{
    const std::optional<QVariant> item = copyItemAtIndex(uint32_t(row));
    return item ? heightOf(*item, contactRowHeight()) : 0;
}

// Bold and normal heights of 14 give 2 + 14 + 14 + 1 = 31, so the least height of 35 holds;
// heights of 20 give 43.
int CContactPopupList::contactRowHeight() const
{
    QFont bold = font();
    bold.setBold(true);
    return std::max(kContactRowHeight, 2 + QFontMetrics(bold).height() + QFontMetrics(font()).height() + 1);
}

int CContactPopupList::getTotalHeight() const
{
    // No space between cells.
    int total = 0;
    // Worked out once ahead of the loop, since it builds font metrics and is the same for all
    // contacts.
    const int contactRow = contactRowHeight();
    for (const QVariant& item : tableModel()->items())
        total += heightOf(item, contactRow);
    return total;
}

// Answers from m_pictures if the contact is there; otherwise it asks the engine for a stored
// picture, or settles on the default one when there is none or no engine is set. It runs during
// painting, so the engine is asked for rows that are drawn.
QImage CContactPopupList::pictureFor(const CApiContactElementPtr& element)
{
    if (!element)
        return {};
    if (const auto found = m_pictures.constFind(element->elementID()); found != m_pictures.constEnd()) {
        element->setHasImage(true);
        // A new result in the open list starts without the flag, but its rows keep their pictures:
        // the texts must still make room for them.
        m_fImagesPresent = true;
        return *found;
    }
    if (element->containsImage() && m_pManager) {
        // hasImage is set before the request and serves as the mark that it was made, so repaints
        // before the answer do not ask again. The element travels along as param, which lets
        // imageDataAvailable find the contact.
        if (!element->hasImage()) {
            element->setHasImage(true);
            m_pManager->getAddressImage(element, true, element->getAddress(), element, m_receiver);
        }
        return {};
    }
    element->setHasImage(true);
    m_fImagesPresent = true;
    // defaultPicture() also fills m_defaultPicture, which the next line returns.
    m_pictures.insert(element->elementID(), defaultPicture());
    return m_defaultPicture;
}

const QImage& CContactPopupList::defaultPicture()
{
    // Drawn once for the program (each typing session makes a new list), once it can be drawn.
    static QImage shared;
    // A picture that is still null is tried again at the next call.
    if (m_defaultPicture.isNull()) {
        if (shared.isNull())
            shared = CImageToolbar::newBitmap32FromIndex(kDefaultPicture);
        m_defaultPicture = shared;
    }
    return m_defaultPicture;
}

void CContactPopupList::imageDataAvailable(const std::optional<QByteArray>& data, const std::any& param)
{
    // The pointer form of any_cast gives null for another type instead of throwing.
    const auto* element = std::any_cast<CApiContactElementPtr>(&param);
    if (!element || !*element)
        return;
    QImage picture;
    if (data && !data->isEmpty() && picture.loadFromData(*data))
        picture = ImageCustom::imageCroppedToFitSize(picture, QSize(kPictureSize, kPictureSize));
    else
        picture = defaultPicture();
    // Stored even when the data was missing or could not be read, so that the default picture
    // replaces the empty frame. The whole viewport is repainted, since several rows can share one
    // contact's ID.
    m_pictures.insert((*element)->elementID(), picture);
    viewport()->update();
}
