#include "Client/Contacts/ContactPopupList.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/Contacts/ContactAnswerPost.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/ToolbarImage.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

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
        const QImage picture = m_list->pictureFor(shared);
        const bool imagePresent = m_list->imagesPresent();
        if (element.containsImage() || element.hasImage()) {
            const QRect square(r.x() + 5, r.y() + int(std::floor((r.height() - kPictureFrame) / 2.0)), kPictureFrame,
                               kPictureFrame);
            if (!picture.isNull())
                painter->drawImage(square.adjusted(1, 1, -1, -1), picture);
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
        painter->drawText(QRect(x, r.y() + 17, w, addressMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                          addressMetrics.elidedText(element.getAddress(), Qt::ElideRight, w));
        painter->fillRect(QRect(r.x() + 1, r.y() + r.height() - 1, r.width() - 2, 1), kLightGrey);
    }

    CContactPopupList* m_list;
};

}  // namespace

// ---- the rows ----

ContactPopupRows PrepareContactPopupRows(const CApiContactElementCollection& collection)
{
    struct Row
    {
        QString name;
        QString address;
        int32_t priority;
        uint32_t index;
    };
    ContactPopupRows out;
    const int32_t count = collection.getCount();
    std::vector<CApiContactElementPtr> elements;
    elements.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        if (CApiContactElementPtr e = collection.copyElementAtIndex(i)) {
            out.imagesPresent = out.imagesPresent || e->containsImage();
            elements.push_back(std::move(e));
        }
    // Keys folded once, rather than on each comparison.
    std::vector<Row> rows;
    rows.reserve(elements.size());
    for (uint32_t i = 0; i < elements.size(); ++i)
        rows.push_back({elements[i]->getDisplayName().toCaseFolded(), elements[i]->getAddress().toCaseFolded(),
                        elements[i]->priority(), i});
    // By name and address; of equal ones the first by priority stays.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (const int c = a.name.compare(b.name); c != 0)
            return c < 0;
        if (const int c = a.address.compare(b.address); c != 0)
            return c < 0;
        return a.priority != b.priority ? a.priority < b.priority : a.index < b.index;
    });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const Row& a, const Row& b) { return a.name == b.name && a.address == b.address; }),
               rows.end());
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.priority < b.priority; });
    out.elements.reserve(rows.size());
    for (const Row& row : rows)
        out.elements.push_back(elements[row.index]);
    return out;
}

// ---- the list ----

class CContactPopupList::ImageReceiver : public IContactManagerImageCallback
{
public:
    ImageReceiver(std::shared_ptr<ContactAnswerPost> post, CContactPopupList* list) : m_post(std::move(post)), m_list(list) {}

    void imageAvailable(const std::shared_ptr<CApiAddressItem>&, const QString&, const QString&, const std::any&) override {}
    void imageDataAvailable(const std::optional<QByteArray>& data, const QString&, const std::any& param) override
    {
        m_post->post([list = m_list, data, param] { list->imageDataAvailable(data, param); });
    }

private:
    std::shared_ptr<ContactAnswerPost> m_post;
    CContactPopupList* m_list;
};

CContactPopupList::CContactPopupList(QWidget* parent)
    : CBaseTableView(parent),
      m_post(std::make_shared<ContactAnswerPost>(this)),
      m_receiver(std::make_shared<ImageReceiver>(m_post, this))
{
}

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
    verticalHeader()->setMinimumSectionSize(kSeparatorRowHeight);
    verticalHeader()->setDefaultSectionSize(kContactRowHeight);
    setObjectName(QStringLiteral("cel:contact"));
    setItemDelegate(new CContactPopupCell(this));
    setColumnWidth(0, kWidth);
    setFrameShape(QFrame::NoFrame);
}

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
    // Contacts only: the rows not of a contact, kept from an earlier filling, get the default height.
    if (m_otherRows) {
        for (int row = 0; row < model()->rowCount(); ++row)
            verticalHeader()->resizeSection(row, kContactRowHeight);
        m_otherRows = 0;
    }
    reloadData();
}

CApiContactElementPtr CContactPopupList::elementAt(int row) const
{
    const std::optional<QVariant> item = copyItemAtIndex(uint32_t(row));
    return item && item->canConvert<CApiContactElementPtr>() ? item->value<CApiContactElementPtr>() : nullptr;
}

int CContactPopupList::getHeightOfRow(int row) const
{
    const std::optional<QVariant> item = copyItemAtIndex(uint32_t(row));
    if (!item || !item->isValid())
        return kSeparatorRowHeight;
    return item->canConvert<CApiContactElementPtr>() ? kContactRowHeight : kOtherRowHeight;
}

int CContactPopupList::getTotalHeight() const
{
    // No space between cells.
    const int count = int(itemCount());
    if (m_otherRows == 0)
        return count * kContactRowHeight;
    int total = 0;
    for (int row = 0; row < count; ++row)
        total += getHeightOfRow(row);
    return total;
}

QImage CContactPopupList::pictureFor(const CApiContactElementPtr& element)
{
    if (!element)
        return {};
    if (const auto found = m_pictures.constFind(element->elementID()); found != m_pictures.constEnd()) {
        element->setHasImage(true);
        return *found;
    }
    if (element->containsImage() && m_pManager) {
        if (!element->hasImage()) {
            element->setHasImage(true);
            m_pManager->getAddressImage(element, true, element->getAddress(), element, m_receiver);
        }
        return {};
    }
    element->setHasImage(true);
    m_fImagesPresent = true;
    m_pictures.insert(element->elementID(), defaultPicture());
    return m_defaultPicture;
}

const QImage& CContactPopupList::defaultPicture()
{
    if (m_defaultPicture.isNull())
        m_defaultPicture = CImageToolbar::newBitmap32FromIndex(kDefaultPicture);
    return m_defaultPicture;
}

void CContactPopupList::imageDataAvailable(const std::optional<QByteArray>& data, const std::any& param)
{
    const auto* element = std::any_cast<CApiContactElementPtr>(&param);
    if (!element || !*element)
        return;
    QImage picture;
    if (data && !data->isEmpty() && picture.loadFromData(*data))
        picture = ImageCustom::imageCroppedToFitSize(picture, QSize(kPictureSize, kPictureSize));
    else
        picture = defaultPicture();
    m_pictures.insert((*element)->elementID(), picture);
    viewport()->update();
}
