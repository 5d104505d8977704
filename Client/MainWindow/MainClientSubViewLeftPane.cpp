/*
 * Wraps one split view and passes list, delegate and layout calls on to it, so callers deal with
 * the area alone. The area adds only the inset around the split view and the shadow rows painted
 * in the space left free. Frames are computed bottom-left and flipped to Qt's top-left just before
 * they are set. The inset depends on where the favourites bar sits, so resetFrame has to run when
 * that changes, just as it does on every resize.
 */
#include "Client/MainWindow/MainClientSubViewLeftPane.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/MainClientSubView.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/SplitSubviews.h"
#include "Platform/BottomLeft.h"

#include <QPaintEvent>
#include <QPainter>

CMainClientSubViewLeftPane::CMainClientSubViewLeftPane(QWidget* parent) : QWidget(parent), m_split(new CHorizontalSplitView(this))
{
    setObjectName(QStringLiteral("leftArea"));
    m_split->setObjectName(QStringLiteral("leftArea:split"));
    m_split->setGeometry(BottomLeft::toTopLeft(getLeftFrame(), height()));
}

// The whole list is read, extended and set again; a view already in it keeps its place and is not
// added twice.
void CMainClientSubViewLeftPane::addSubview(QWidget* view)
{
    QList<QWidget*> views = subviews();
    if (!views.contains(view))
        views << view;
    setSubviews(views);
}

void CMainClientSubViewLeftPane::setSubviews(const QList<QWidget*>& views) { SetSplitSubviews(m_split, views, this); }

QList<QWidget*> CMainClientSubViewLeftPane::subviews() const { return SplitSubviews(m_split); }

void CMainClientSubViewLeftPane::setDelegate(ISplitViewDelegate* delegate) { m_split->setDelegate(delegate); }

void CMainClientSubViewLeftPane::loadLayoutWithName(const QString& name) { SplitViewCustom::loadLayoutWithName(m_split, name); }

void CMainClientSubViewLeftPane::storeLayoutWithName(const QString& name) { SplitViewCustom::storeLayoutWithName(m_split, name); }

void CMainClientSubViewLeftPane::adjustSubviews() { m_split->adjustSubviews(); }

QRect CMainClientSubViewLeftPane::getLeftFrame() const
{
    // With a height of 100 the split view covers Qt rows 4 to 99, or 4 to 95 with the bar at the
    // bottom. The max keeps a very low area from yielding a negative height.
    const int w = width(), h = height();
    if (CMainClientSubView::favoritesBarAtBottom())
        return QRect(0, 4, w, std::max(0, h - 8));
    return QRect(0, 0, w, std::max(0, h - 4));
}

void CMainClientSubViewLeftPane::resetFrame() { m_split->setGeometry(BottomLeft::toTopLeft(getLeftFrame(), height())); }

void CMainClientSubViewLeftPane::resizeEvent(QResizeEvent* event)
{
    resetFrame();
    QWidget::resizeEvent(event);
}

void CMainClientSubViewLeftPane::paintEvent(QPaintEvent* event)
{
    const QColor rows[] = {ColorCustom::programSurfaceFrameShadowLine1(), ColorCustom::programSurfaceFrameShadowLine2(),
                           ColorCustom::programSurfaceFrameShadowLine3(), ColorCustom::programSurfaceFrameShadowLine4()};
    const bool bottom = CMainClientSubView::favoritesBarAtBottom();
    QPainter p(this);
    // Row i counts inwards from either edge, so the lower shadow mirrors the upper one: at height
    // 100, i = 0 is rows 0 and 99, i = 3 rows 3 and 96.
    for (int i = 0; i < 4; ++i) {
        const QRect top(0, i, width(), 1);
        if (top.intersects(event->rect()))
            p.fillRect(top, rows[i]);
        const QRect low(0, height() - 1 - i, width(), 1);
        if (bottom && low.intersects(event->rect()))
            p.fillRect(low, rows[i]);
    }
}
