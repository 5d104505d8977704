/*
 * Shows the ticker's items in a list view over a flat model and draws the picture of a tab. After
 * setItems or removeItemAt the view asks data for each role of a row; a click or Return emits
 * itemChosen without a row, which selectedRow and copyItemAtIndex supply. Read marks live in the
 * items rather than in the model, so after a change there reloadData has to announce it.
 */
#include "Client/News/RSSTickerBar.h"

#include "Client/News/RSSSource.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QKeyEvent>
#include <cmath>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr uint32_t kVideoSymbolCell = 196;
constexpr uint32_t kFeedSymbolCell = 16;

QImage rowPicture(const CRSSItem& item)
{
    // Tested before the feed case, so a video item of a feed shows the video symbol and not the
    // feed's icon.
    if (item.isVideo())
        return CImageToolbar::newSymbolImageFromIndex(kVideoSymbolCell);
    if (item.isRealRSSItem()) {
        const QImage icon = item.source() ? item.source()->getIcon() : QImage();
        return icon.isNull() ? CImageToolbar::newSymbolImageFromIndex(kFeedSymbolCell) : icon;
    }
    const int32_t cell = item.data()->getDocTypeIcon();
    return cell >= 0 ? CImageToolbar::newSymbolImageFromIndex(uint32_t(cell)) : QImage();
}

}  // namespace

int CRSSTickerBarModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CRSSTickerBarModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    // The pointer is used unchecked, so the list given to setItems must hold no null items.
    const CRSSItem& item = *m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return item.getTitle();
    case Qt::ToolTipRole: {
        const QString age = item.getDurationText(true);
        return PlainText::toolTip(age.isEmpty() ? item.getFeed() : QStringLiteral("%1 – %2").arg(item.getFeed(), age));
    }
    case Qt::DecorationRole: {
        const QImage picture = rowPicture(item);
        // The aspect ratio is kept within 16 by 16: a 32 by 16 picture becomes 16 by 8.
        return picture.isNull() ? QVariant() : QVariant(QPixmap::fromImage(picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    case Qt::ForegroundRole:
        return item.isRead() ? QColor(150, 150, 150) : QColor(0, 0, 0);
    default:
        return {};
    }
}

void CRSSTickerBarModel::setItems(QList<RSSItemPtr> items)
{
    // The reset makes the view drop its selection and current row, so selectedRow gives -1 until a
    // row is chosen again.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void CRSSTickerBarModel::removeItemAt(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void CRSSTickerBarModel::reloadData()
{
    // An empty list has no last row, and index(-1) would be invalid.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

CRSSTickerBar::CRSSTickerBar(QWidget* parent) : QListView(parent), m_model(new CRSSTickerBarModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With uniform sizes the view can measure one row and use its size for the others, which keeps
    // long lists quick to lay out.
    setUniformItemSizes(true);
    setAlternatingRowColors(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex&) { Q_EMIT itemChosen(); });
}

RSSItemPtr CRSSTickerBar::copyItemAtIndex(int row) const
{
    const auto& items = m_model->items();
    return row >= 0 && row < items.size() ? items.at(row) : nullptr;
}

int CRSSTickerBar::selectedRow() const
{
    const QModelIndex current = currentIndex();
    // A current index can exist without being selected, so both are checked.
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

QString CRSSTickerBar::emptyText()
{
    return StringCustom::newWithResourceKey(QStringLiteral("IDS_NEWS_EMPTY"));
}

void CRSSTickerBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Emitted even when no row is selected, so a receiver must be ready for selectedRow to
        // give -1. The key is not passed on to the base class.
        Q_EMIT itemChosen();
        return;
    }
    QListView::keyPressEvent(event);
}

void CRSSTickerBar::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_model->rowCount() != 0)
        return;
    // A scroll area shows its content in the viewport, so the text is painted there and not on the
    // widget itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     emptyText());
}

// ---- CRSSTickerBarTab -----------------------------------------------------------------------------

QImage CRSSTickerBarTab::picture() const
{
    if (!m_oSource)
        return {};
    const QImage tab = m_oSource->tabImage();
    return tab.isNull() ? m_oSource->getIcon() : tab;
}

bool CRSSTickerBarTab::hasImage() const
{
    return !picture().isNull();
}

QSizeF CRSSTickerBarTab::imageSize() const
{
    const QImage p = picture();
    // A default QSizeF is invalid (-1 by -1), not zero.
    return p.isNull() ? QSizeF() : QSizeF(p.size());
}

void CRSSTickerBarTab::drawImage(QPainter& painter, const QRectF& rect)
{
    const QImage p = picture();
    if (p.isNull())
        return;
    // Only the corner is rounded down to whole units; the size stays: x 10.6 with width 16 covers
    // 10 to 26.
    const QRectF target(std::floor(rect.x()), std::floor(rect.y()), rect.width(), rect.height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(target, p);
    painter.restore();
}
