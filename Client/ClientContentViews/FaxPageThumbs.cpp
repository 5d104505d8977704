/*
 * Lays out fax pages as a grid of thumbnails inside a scroll area and passes a click on one to the
 * delegate. The scroll area has the grid lay itself out again when it is resized. An item keeps
 * the rectangle its page takes up within its cell, and painting, highlighting and clicking work
 * from that same rectangle. Page sizes come first through setPageCount; the images may follow
 * later and in any order.
 */
#include "Client/ClientContentViews/FaxPageThumbs.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/ClientContentViews/FaxPageViewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

void closeWindowOnEscape(QWidget* view, QKeyEvent* event)
{
    if (QWidget* w = view->window(); w && w != view)
        w->close();
    event->accept();
}

}  // namespace

// ---- one thumbnail ----------------------------------------------------------------------------------

void CContentDisplayFaxThumbsItem::setImage(const QImage& image, const QSizeF& displaySize)
{
    m_Image = image;
    m_displaySize = displaySize;
    m_DirtyFrame = true;
}

// Fits the page into its cell and keeps the result until the frame or the image is set again. A
// page of 612 by 792 has q = 0.77, so in a cell of 150 it becomes 115 wide and starts 17 from the
// left. An empty display size has no aspect, so the stored rectangle is returned unchanged.
QRect CContentDisplayFaxThumbsItem::imageFrame()
{
    if (m_DirtyFrame && !m_displaySize.isEmpty()) {
        QRect r = m_Frame;
        const double q = m_displaySize.width() / m_displaySize.height();
        if (q < 1) {
            const int w = int(std::floor(q * m_Frame.width()));
            // setLeft leaves the right edge where it was and so alters the width; setWidth has to
            // come after it.
            r.setLeft(m_Frame.left() + (m_Frame.width() - w) / 2);
            r.setWidth(w);
        } else {
            const int h = int(std::floor(m_Frame.height() / q));
            r.setTop(m_Frame.top() + (m_Frame.height() - h) / 2);
            r.setHeight(h);
        }
        m_ImageFrame = r;
        m_DirtyFrame = false;
    }
    return m_ImageFrame;
}

void CContentDisplayFaxThumbsItem::draw(QPainter& painter)
{
    if (m_displaySize.isEmpty())
        return;
    const QRect frame = imageFrame();
    painter.fillRect(frame, m_Highlighted ? ColorCustom::layoutSelectionLargeBorder() : QColor(Qt::black));
    const QRect inner = frame.adjusted(1, 1, -1, -1);
    if (m_Image.isNull())
        painter.fillRect(inner, Qt::white);
    else
        painter.drawImage(inner, m_Image);
}

// ---- the grid ---------------------------------------------------------------------------------------

CContentDisplayFaxThumbsView::CContentDisplayFaxThumbsView(QScrollArea* scroll) : QWidget(nullptr), m_scroll(scroll)
{
    // Without tracking, move events arrive only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

void CContentDisplayFaxThumbsView::setPageCount(int count, const std::vector<QSizeF>& displaySizes)
{
    // New items replace the old ones, dropping their images and highlights. An item that gets no
    // display size is not drawn.
    m_arrItems.assign(size_t(std::max(0, count)), {});
    for (size_t i = 0; i < m_arrItems.size() && i < displaySizes.size(); ++i)
        m_arrItems[i].setImage(QImage(), displaySizes[i]);
    reorderItemFrames();
}

void CContentDisplayFaxThumbsView::setThumbnail(int index, const QImage& image)
{
    if (index < 0 || size_t(index) >= m_arrItems.size())
        return;
    CContentDisplayFaxThumbsItem& item = m_arrItems[size_t(index)];
    item.setImage(image, item.displaySize());
    const QRect cell = item.frame();
    update(cell);
}

void CContentDisplayFaxThumbsView::reorderItemFrames()
{
    const int n = int(m_arrItems.size());
    if (n == 0) {
        resize(0, 0);
        return;
    }
    const QSize content = m_scroll->viewport()->size();
    const int cw = content.width(), ch = content.height();
    // A viewport 640 wide holds 4 columns, which need 625; the other 15 make 5 gaps of 3, so the
    // cells start at 8, 166, 324 and 482. At least one column is kept because the row count
    // divides by it.
    const int columns = std::max(1, cw / kPitch);
    const int rows = (n + columns - 1) / columns;
    const int height = std::max(ch, rows * kPitch + 5);
    const int minimal = columns * kPitch + 5;
    const int width = std::max(cw, minimal);
    const int gap = (width - minimal) / (columns + 1);
    for (int i = 0; i < n; ++i) {
        // The first row at the top, 5 points below the edge.
        m_arrItems[size_t(i)].setFrame(
            QRect((i % columns) * (gap + kPitch) + gap + 5, (i / columns) * kPitch + 5, kThumbSize, kThumbSize));
    }
    resize(width, height);
    update();
}

void CContentDisplayFaxThumbsView::highlightItemsForPoint(const QPoint& point)
{
    for (CContentDisplayFaxThumbsItem& item : m_arrItems) {
        // The cell's empty margins do not count as the page. Only an item whose state changes is
        // repainted.
        const bool inside = item.imageFrame().contains(point);
        if (inside != item.isHighlighted()) {
            item.setIsHighlighted(inside);
            update(item.frame());
        }
    }
}

void CContentDisplayFaxThumbsView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (CContentDisplayFaxThumbsItem& item : m_arrItems)
        if (item.frame().intersects(event->rect()))
            item.draw(painter);
}

void CContentDisplayFaxThumbsView::mouseMoveEvent(QMouseEvent* event)
{
    highlightItemsForPoint(event->position().toPoint());
}

void CContentDisplayFaxThumbsView::leaveEvent(QEvent*)
{
    highlightItemsForPoint(mapFromGlobal(QCursor::pos()));
}

void CContentDisplayFaxThumbsView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    for (size_t i = 0; i < m_arrItems.size(); ++i) {
        if (m_arrItems[i].imageFrame().contains(at)) {
            // The viewer answers by taking this overview down, but with deleteLater, so this
            // widget still exists when the call returns.
            if (m_Delegate)
                m_Delegate->onThumbnailSelected(uint32_t(i));
            return;
        }
    }
}

void CContentDisplayFaxThumbsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return closeWindowOnEscape(this, event);
    QWidget::keyPressEvent(event);
}

// ---- the overview -----------------------------------------------------------------------------------

CContentDisplayFaxThumbs::CContentDisplayFaxThumbs(QWidget* parent)
    : QScrollArea(parent)
    , m_ThumbsView(new CContentDisplayFaxThumbsView(this))
{
    setFrameShape(QFrame::NoFrame);
    // The grid sets its own size in reorderItemFrames, so the scroll area must not stretch it.
    setWidgetResizable(false);
    setWidget(m_ThumbsView);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CContentDisplayFaxThumbs::setDelegate(CContentDisplayFaxMessages* delegate)
{
    m_ThumbsView->setDelegate(delegate);
}

void CContentDisplayFaxThumbs::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_ThumbsView->reorderItemFrames();
}

void CContentDisplayFaxThumbs::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return closeWindowOnEscape(this, event);
    QScrollArea::keyPressEvent(event);
}
