/*
 * Paints an entry's picture centred in a thin frame, or a stock symbol when no picture is set, and
 * opens the assigned menu on a context request.
 */
#include "Client/Dialogs/ImageAddressButton.h"

#include "Common/ToolbarImage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace {

constexpr uint32_t kDefaultContactCell = 37;

}  // namespace

CImageAddressButton::CImageAddressButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void CImageAddressButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void CImageAddressButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.fillRect(frame, palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(frame);
    const QImage shown = m_image.isNull() ? CImageToolbar::newBitmap32FromIndex(kDefaultContactCell) : m_image;
    if (shown.isNull())
        return;
    QSizeF size = shown.size();
    size.scale(frame.size() - QSizeF(6, 6), Qt::KeepAspectRatio);
    // The stock symbol grows to at most 1.5 times its size. At 96 by 96 the room inside the frame
    // is 88 by 88, yet a 32 by 32 symbol stops at 48 by 48.
    if (m_image.isNull())
        size = size.boundedTo(QSizeF(shown.size()) * 1.5);
    const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    p.drawImage(target, shown);
}

void CImageAddressButton::contextMenuEvent(QContextMenuEvent* event)
{
    // Its actions do the work: no wait for the choice.
    if (m_rightMenu)
        m_rightMenu->popup(event->globalPos());
}
