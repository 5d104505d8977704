/*
 * Lays out and paints the strip the header views share. Frames are worked out with the origin at
 * the bottom left and turned into Qt's top-left coordinates before use, so a control's place
 * depends on the header's fixed height, not on the widget's current one.
 */
#include "Client/ClientContentViews/MessagePreviewDetailView.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomControls.h"
#include "Platform/BottomLeft.h"

#include <QPainter>

CMessagePreviewDetailView::CMessagePreviewDetailView(int height, const QColor& background, QWidget* parent)
    : QWidget(parent), m_height(height), m_background(background)
{
    // Follows the pane's width and keeps to its top.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(400, height);
}

QRect CMessagePreviewDetailView::getInformationFrame() const
{
    const QRect bounds = BottomLeft::fromTopLeft(rect(), height());
    return QRect(bounds.x(), bounds.y(), bounds.width(), m_height);
}

QRect CMessagePreviewDetailView::getControlsFrame() const
{
    const QRect bounds = BottomLeft::fromTopLeft(rect(), height());
    return QRect(bounds.x(), bounds.y() + bounds.height(), bounds.width(), 0);
}

QWidget* CMessagePreviewDetailView::viewWithTag(int tag) const
{
    return ViewCustom::viewWithTag(const_cast<CMessagePreviewDetailView*>(this), tag);
}

QRect CMessagePreviewDetailView::frameBelowTop(int x, int bottomBelowTop, int width, int height) const
{
    // The header's height cancels out: in one 98 high, frameBelowTop(5, 25, 10, 20) puts the
    // bottom edge at 98 - 25 = 73, which is a Qt top of 98 - 73 - 20 = 5.
    const int top = m_height;
    return BottomLeft::toTopLeft(QRect(x, top - bottomBelowTop, width, height), m_height);
}

CTruncatingLabel* CMessagePreviewDetailView::addLabel(const QRect& frame, int tag, const QString& text)
{
    // The factory's ownership is given up here and passes to the header as the label's parent.
    CTruncatingLabel* label = CCustomControls::newLabelWithFrame(frame, tag, text).release();
    label->setParent(this);
    return label;
}

void CMessagePreviewDetailView::makeSelectable(CTruncatingLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CMessagePreviewDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect info = BottomLeft::toTopLeft(getInformationFrame(), height());
    painter.fillRect(info, m_background);
    // QRect::bottom() is y + height - 1, so the line takes the strip's last row; painted before
    // the background it would be covered.
    painter.fillRect(QRect(info.x(), info.bottom(), info.width(), 1), bottomLineColor());
}
