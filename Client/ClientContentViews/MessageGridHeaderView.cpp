/*
 * Paints the column titles of the message list: a grey cell, an optional image at the left, the
 * title and, on the sort column, an indicator at the right. The static rectangle helpers split a
 * cell from both ends, and paintSection puts their results together with the image and text it
 * asks the model for. The view only shows the sort state handed to setSortColumn and sorts nothing
 * itself.
 */
#include "Client/ClientContentViews/MessageGridHeaderView.h"

#include "Client/ClientContentViews/MessageGridModel.h"
#include "Common/ToolbarImage.h"

#include <QPainter>

namespace {

constexpr uint32_t kAscendingIndicator = 200;
constexpr uint32_t kDescendingIndicator = 199;

QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

}  // namespace

CMessageGridHeaderView::CMessageGridHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setFixedHeight(kHeight);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumSectionSize(8);
}

QSize CMessageGridHeaderView::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), kHeight); }

// The section is a logical index, so the indicator stays with its column when the user drags it
// elsewhere. An index that no section has, such as -1, shows none. The header paints in its
// viewport, so that is what must be updated.
void CMessageGridHeaderView::setSortColumn(int section, bool ascending)
{
    m_sortSection = section;
    m_sortAscending = ascending;
    viewport()->update();
}

QRect CMessageGridHeaderView::imageRectForBounds(const QRect& bounds, bool hasImage)
{
    // The empty rectangle keeps its x, so the title starts 3 pixels from the left edge.
    if (!hasImage)
        return QRect(bounds.x(), bounds.y(), 0, bounds.height());
    const QSize size = CImageToolbar::getBitmapSize(kSheetSymbols).toSize();
    return QRect(bounds.x() + 1, bounds.y() + (bounds.height() - size.height()) / 2, size.width(), size.height());
}

QRect CMessageGridHeaderView::sortIndicatorRectForBounds(const QRect& bounds)
{
    const QSize size = CImageToolbar::getSymbolSize().toSize();
    // QRect::right() is x + width - 1: a cell of 100 at x 0 with a symbol 10 wide gives 99 - 10 -
    // 2 = 87.
    const int x = bounds.right() - size.width() - 2;
    return QRect(x, bounds.y() + (bounds.height() - size.height()) / 2, size.width(), size.height());
}

QRect CMessageGridHeaderView::titleRectForBounds(const QRect& bounds, const QRect& imageRect, int titleHeight, bool sortColumn)
{
    const int left = imageRect.x() + imageRect.width() + 3;
    const int right = sortColumn ? sortIndicatorRectForBounds(bounds).x() : bounds.x() + bounds.width() - 6;
    // Clamped to 0 because a narrow section can leave less room than the image and indicator take.
    return QRect(left, bounds.y() + (bounds.height() - titleHeight) / 2, std::max(0, right - left), titleHeight);
}

void CMessageGridHeaderView::drawTitleBackground(QPainter& painter, const QRect& rect)
{
    painter.fillRect(rect, grey(0.87));
    painter.fillRect(QRect(rect.x(), rect.y() + rect.height() - 2, rect.width(), 1), grey(0.77));
    painter.fillRect(QRect(rect.x() + rect.width() - 1, rect.y(), 1, rect.height()), grey(0.77));
}

// The width at which the title of a sorted column without image just fits. With a text of 60 and a
// symbol of 10 it is 3 + 60 + 12 + 1 = 76; titleRectForBounds then runs from 3 to 63. Bold is
// measured because paintSection uses it for the sort column.
int CMessageGridHeaderView::widthForTitle(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setPointSize(kTitlePointSize);
    bold.setBold(true);
    const int indicator = int(CImageToolbar::getSymbolSize().width()) + 2;
    return 3 + QFontMetrics(bold).horizontalAdvance(title) + indicator + 1;
}

void CMessageGridHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    drawTitleBackground(*painter, rect);
    const QAbstractItemModel* m = model();
    const bool sortColumn = logicalIndex == m_sortSection;
    // An invalid QVariant converts to 0, which counts as an image, so the model has to answer
    // 0x7FFFFFFF for a column without one.
    const uint32_t image = m ? m->headerData(logicalIndex, Qt::Horizontal, CMessageGridModel::HeaderImageRole).toUInt() : 0x7FFFFFFF;
    const bool hasImage = image != 0x7FFFFFFF;
    const QRect imageRect = imageRectForBounds(rect, hasImage);
    if (hasImage)
        CImageToolbar::drawBitmapInView(*painter, imageRect, kSheetSymbols, image);
    QFont font = painter->font();
    font.setPointSize(kTitlePointSize);
    font.setBold(sortColumn);
    painter->setFont(font);
    const QString title = m ? m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    const int titleHeight = QFontMetrics(font).height();
    const QRect titleRect = titleRectForBounds(rect, imageRect, titleHeight, sortColumn);
    painter->setPen(palette().color(QPalette::WindowText));
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(title, Qt::ElideRight, titleRect.width()));
    if (sortColumn)
        CImageToolbar::drawSymbolImageInView(*painter, sortIndicatorRectForBounds(rect),
                                             m_sortAscending ? kAscendingIndicator : kDescendingIndicator);
    painter->restore();
}
