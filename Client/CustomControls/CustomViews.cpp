/*
 * Paints small single-purpose views and runs the split views with coloured dividers. The setters
 * of the plain views store a value and ask for a repaint, and paintEvent() reads it. The main
 * split view hands the pane lengths to a priority delegate if it has one, and otherwise to the
 * base class. Storing a layout first asks a hook that the application installs, while loading does
 * not.
 */
#include "Client/CustomControls/CustomViews.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "Common/Appearance.h"
#include "Common/ToolbarImage.h"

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
    // Both values mean that no image is set; the second is the initial one, so a new view draws
    // nothing until it gets a toolbar.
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
    // An accepted press stops here; the base class would ignore it and Qt would offer it to the
    // parent.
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
    // Press, release and double-click are each accepted, since Qt passes every ignored mouse event
    // on to the parent separately.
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

// ---- CMainSplitView --------------------------------------------------------------------------------

CSplitView::CSplitView(QWidget* parent) : SplitView(parent)
{
    applySurface();
}

int CSplitView::dividerThicknessForSurface(uint16_t surface)
{
    return surface <= 1 ? 3 : 5;
}

void CSplitView::applySurface()
{
    // The width is computed only at this call, so it has to be repeated after the surface changes.
    setHandleWidth(dividerThicknessForSurface(GetSurfaceIndex()));
}

bool CSplitView::drawDividerInRect(QPainter& painter, const QRect& rect) const
{
    // The whole divider gets the edge colour first and the inner part is painted over it: a width
    // of 5 leaves 1 + 3 + 1, a width of 3 leaves 1 + 1 + 1.
    painter.fillRect(rect, ColorCustom::programSurfaceFrameShadowLine1());
    // A side-by-side divider keeps a one-point dark edge on each side.
    painter.fillRect(rect.adjusted(1, 0, -1, 0), ColorCustom::programSurfaceBackground());
    return true;
}

CMainSplitView::CMainSplitView(QWidget* parent) : CSplitView(parent) {}

void CMainSplitView::adjustSubviews(const QList<int>& lengths)
{
    auto* priority = dynamic_cast<PrioritySplitViewDelegate*>(delegate());
    if (!priority || lengths.size() < 2) {
        SplitView::adjustSubviews(lengths);
        return;
    }
    int sum = 0;
    for (int length : lengths)
        sum += length;
    // The total includes the dividers, one fewer than the panes: lengths 200 and 300 with a
    // divider of 5 give 505.
    const int old = sum + dividerThickness() * int(lengths.size() - 1);
    // With isVertical() the panes lie side by side, so the total is the width; otherwise it is the
    // height.
    priority->resizeFromLengths(this, lengths, isVertical() ? QSize(old, crossLength()) : QSize(crossLength(), old));
    // This path bypasses SplitView::adjustSubviews(), so the resize is announced here.
    didResizeSubviews();
}

QString CMainSplitView::keyForLayoutName(const QString& name)
{
    return QStringLiteral("Qorvel Main Layout %1").arg(name);
}

std::function<bool()>& CMainSplitView::saveSplitViewsHook()
{
    // Created at the first call and returned by reference, so that a caller can assign the hook or
    // empty it again.
    static std::function<bool()> hook;
    return hook;
}

bool CMainSplitView::saveSplitViews()
{
    const auto& hook = saveSplitViewsHook();
    // The hook is tested first because calling an empty std::function throws.
    return hook && hook();
}

void CMainSplitView::storeMainLayoutWithName(const QString& name)
{
    if (!saveSplitViews())
        return;
    // The signal goes out only after the layout was really stored, so a listener can rely on
    // finding it.
    if (SplitViewCustom::storeLayout(this, keyForLayoutName(name)))
        Q_EMIT layoutStored(name);
}

void CMainSplitView::loadMainLayoutWithName(const QString& name)
{
    // The key is built by the same function as for storing, so a name finds the layout stored
    // under it.
    if (const auto frames = SplitViewCustom::storedLayout(keyForLayoutName(name)))
        SplitViewCustom::applyLayout(this, *frames);
}
