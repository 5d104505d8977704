#include "Client/CustomControls/CustomViews.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/ToolbarImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

// ---- CImageView ------------------------------------------------------------------------------------

CImageView::CImageView(QWidget* parent) : QLabel(parent) {}

void CImageView::setIconToolbar(uint32_t toolbar, uint32_t index)
{
    m_ImageToolbar = toolbar;
    m_ImageIndex = index;
    update();
}

void CImageView::setImageToolbar(uint32_t toolbar)
{
    m_ImageToolbar = toolbar;
    update();
}

void CImageView::setImageIndex(uint32_t index)
{
    m_ImageIndex = index;
    update();
}

void CImageView::paintEvent(QPaintEvent*)
{
    if (m_ImageToolbar == 0 || m_ImageToolbar == 0x7FFFFFFF)
        return;
    QPainter painter(this);
    CImageToolbar::drawBitmapInView(painter, QRectF(rect()), m_ImageToolbar, m_ImageIndex);
}

// ---- CSimpleBackgroundView --------------------------------------------------------------------------

CSimpleBackgroundView::CSimpleBackgroundView(QWidget* parent) : CSimpleBackgroundView(QColor(Qt::red), parent) {}

CSimpleBackgroundView::CSimpleBackgroundView(const QColor& color, QWidget* parent)
    : QWidget(parent), m_pBgColor(color)
{
}

void CSimpleBackgroundView::setBackgroundColor(const QColor& color)
{
    m_pBgColor = color;
    update();
}

void CSimpleBackgroundView::paintEvent(QPaintEvent* event)
{
    if (!m_pBgColor.isValid())
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), m_pBgColor);
}

void CSimpleBackgroundView::mousePressEvent(QMouseEvent* event)
{
    if (m_catchMouseDown) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- CHideToolbarView --------------------------------------------------------------------------------

CHideToolbarView::CHideToolbarView(QWidget* parent) : QWidget(parent) {}

void CHideToolbarView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), ColorCustom::programSurfaceBackground());
}

void CHideToolbarView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CHideToolbarView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void CHideToolbarView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
