/*
 * Keeps a row of shared elements, places and paints them, and turns pointer events into element
 * state and signals. setButtons() stores the list and resize() then numbers the elements, sets the
 * widget's width and places their frames. Those frames are kept in bottom-left terms, so events
 * pass through bottomLeft() before any hit test and drawing flips each rectangle back for Qt. The
 * methods work on the copy that elements() returns, so the lock is not held while painting or
 * emitting; the elements behind the copied pointers are still the shared ones.
 */
#include "Client/CustomControls/TabSegmentDocumentView.h"

#include "Client/Categories/ColorCustom.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace {

constexpr qreal kImageInset = CTabSegmentElement::kImageInset;
constexpr qreal kImageSide = CTabSegmentElement::kImageSide;
// Must agree with the margin that sizeToFitWidth() reserves between name and count, or the count
// would run past the frame's end.
constexpr qreal kCountGap = 5;
constexpr float kNameGrey = 0.13f;
constexpr float kDisabledAlpha = 0.6f;

QColor deviceGrey(int level)
{
    return ColorCustom::colorWithDevice255(level, level, level, 255);
}

}  // namespace

CTabSegmentDocumentView::CTabSegmentDocumentView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and the highlight under
    // a free pointer would not follow it.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

void CTabSegmentDocumentView::setButtons(const ElementList& elements)
{
    {
        // The scope ends before resize(), which calls elements() and locks again. QMutex is not
        // recursive, so holding it here would deadlock.
        QMutexLocker lock(&m_Lock);
        m_Elements = elements;
    }
    resize();
}

CTabSegmentDocumentView::ElementList CTabSegmentDocumentView::elements() const
{
    QMutexLocker lock(&m_Lock);
    return m_Elements;
}

qreal CTabSegmentDocumentView::layoutWidth(const ElementList& elements)
{
    qreal width = 0;
    for (const ElementPtr& e : elements)
        width += e->mainFrame().width();
    // Widths 40, 50 and 30 give 120 + 2 * 3 = 126. The test keeps an empty list at 0 instead of
    // -3.
    if (elements.size() > 1)
        width += kGap * qreal(elements.size() - 1);
    return width;
}

void CTabSegmentDocumentView::resize()
{
    const ElementList list = elements();
    // The strip reads this index when an element is clicked, so the numbers must match the list
    // order.
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i]->setIndex(int32_t(i));
    QWidget::resize(int(std::ceil(layoutWidth(list))), height());
    // Needed besides resizeEvent(): a new order with the same total width leaves the size as it
    // was and brings no resize event.
    updateTooltips();
}

void CTabSegmentDocumentView::placeElements(const ElementList& list) const
{
    const qreal h = height();
    qreal x = 0;
    for (const ElementPtr& e : list) {
        const qreal w = e->mainFrame().width();
        // Changes the shared elements although the method is const. A view 24 high gives y = 1 and
        // height 22; the width stays as the element measured it.
        e->setMainFrame(QRectF(x, 1, w, h - 2));
        x += w + kGap;
    }
}

void CTabSegmentDocumentView::updateTooltips()
{
    // Tool tips are looked up at the pointer when Qt asks (event()); only the frames need placing.
    placeElements(elements());
}

void CTabSegmentDocumentView::resizeEvent(QResizeEvent*)
{
    updateTooltips();
}

QPointF CTabSegmentDocumentView::bottomLeft(const QPointF& qtPoint) const
{
    return BottomLeft::fromTopLeft(qtPoint, qreal(height()));
}

// Tests the frames as last placed, so a point in the gap between two neighbours gives null.
CTabSegmentDocumentView::ElementPtr CTabSegmentDocumentView::elementAt(const QPointF& point) const
{
    for (const ElementPtr& e : elements())
        if (e->mainFrame().contains(point))
            return e;
    return nullptr;
}

QString CTabSegmentDocumentView::toolTipAt(const QPointF& point) const
{
    const ElementPtr e = elementAt(point);
    return e && e->isIconOnly() ? e->stringName() : QString();
}

bool CTabSegmentDocumentView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(bottomLeft(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::toolTip(tip), this);
        // Reports the event as handled even without a tip, after any tip left from another element
        // has been hidden.
        return true;
    }
    // The base class dispatches to the paint and mouse handlers, so the other events must reach
    // it.
    return QWidget::event(event);
}

void CTabSegmentDocumentView::paintEvent(QPaintEvent*)
{
    const ElementList list = elements();
    // An element whose name or picture has changed has a new width but its old x, so the row is
    // placed again before drawing. The widget's own width follows only with resize().
    placeElements(list);
    QPainter painter(this);
    for (const ElementPtr& e : list)
        drawElement(painter, *e);
}

void CTabSegmentDocumentView::drawElement(QPainter& painter, const CTabSegmentElement& e) const
{
    const int H = height();
    const QRectF f = e.mainFrame();
    const qreal x = f.x(), y = f.y(), w = f.width(), h = f.height();
    // All geometry below is built with y growing upwards and flipped here at the last moment, so
    // adding to y moves things up.
    auto qt = [H](const QRectF& r) { return BottomLeft::toTopLeft(r, qreal(H)); };

    // The selected tab reaches 3 points higher than the others.
    if (e.active() || (e.isClickable() && e.pressed()))
        painter.fillRect(qt(QRectF(x, y + 2, w, h - 2)), deviceGrey(255));
    else if (e.isClickable() && e.mouseInside())
        painter.fillRect(qt(QRectF(x, y + 2, w, h - 5)), ColorCustom::layoutSelection());
    else
        painter.fillRect(qt(QRectF(x, y + 2, w, h - 5)), deviceGrey(235));

    // With h = 22 and y = 1 the picture spans 3 to 19, one point below the middle.
    const QRectF imageRect(x + kImageInset, y + (h - kImageSide) / 2 - 1, kImageSide, kImageSide);
    // A sheet picture takes precedence over the owner's object; the object draws only when no
    // index is set.
    if (e.imageIndex() != CTabSegmentElement::kNoImage)
        CImageToolbar::drawToolbarImageInView(painter, qt(imageRect), e.imageIndex());
    else if (e.pObject() && e.pObject()->hasImage())
        e.pObject()->drawImage(painter, qt(imageRect));

    if (e.isIconOnly())
        return;
    const auto& nameAtts = e.stringAttribs1();
    const qreal nameWidth = CTabSegmentElement::textWidth(e.stringName(), nameAtts);
    const qreal nameHeight = CTabSegmentElement::textHeight(nameAtts);
    painter.setFont(nameAtts ? nameAtts->font : font());
    // The name takes its grey from the constants here and fades when disabled. The count below
    // uses the colour of its attributes in both states.
    painter.setPen(QColor::fromRgbF(kNameGrey, kNameGrey, kNameGrey, e.enabled() ? 1.0f : kDisabledAlpha));
    const QRectF nameRect(x + e.textInset(), y + std::floor((h - nameHeight) / 2), nameWidth, nameHeight);
    painter.drawText(qt(nameRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, e.stringName());

    if (e.stringCount().isEmpty())
        return;
    const auto& countAtts = e.stringAttribs2();
    const qreal countWidth = CTabSegmentElement::textWidth(e.stringCount(), countAtts);
    const qreal countHeight = CTabSegmentElement::textHeight(countAtts);
    painter.setFont(countAtts ? countAtts->font : font());
    painter.setPen(countAtts ? countAtts->color : QColor(Qt::gray));
    // Starts where sizeToFitWidth() left room for it, and one point higher than plain centring
    // would put it.
    const QRectF countRect(x + e.textInset() + nameWidth + kCountGap, y + std::floor((h - countHeight) / 2) + 1,
                           countWidth, countHeight);
    painter.drawText(qt(countRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, e.stringCount());
}

// A right click counts at the press, while a left press only marks the element and the choice
// waits for the release. The base handler is not called, so the event stays accepted and does not
// go on to the parent widget.
void CTabSegmentDocumentView::mousePressEvent(QMouseEvent* event)
{
    const ElementPtr e = elementAt(bottomLeft(event->position()));
    if (event->button() == Qt::RightButton) {
        if (e && e->isClickable())
            Q_EMIT elementClickedRight(e);
    } else if (event->button() == Qt::LeftButton) {
        if (e && e->isClickable())
            e->setPressed(true);
    }
    update();
}

void CTabSegmentDocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release may come over a different element than the press, so the mark is cleared on all
    // of them.
    for (const ElementPtr& e : elements())
        e->setPressed(false);
    // The element under the release, also when the button went down on another one.
    const ElementPtr e = elementAt(bottomLeft(event->position()));
    if (e && e->isClickable()) {
        // Only the clicked element is touched; the one active before is cleared when the strip's
        // setSelectedSegment() runs. The local pointer keeps the element alive even if a receiver
        // replaces the list.
        e->setActive(true);
        Q_EMIT elementClicked(e);
    }
    update();
}

void CTabSegmentDocumentView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPointF point = bottomLeft(event->position());
    bool changed = false;
    for (const ElementPtr& e : elements()) {
        const bool inside = e->mainFrame().contains(point);
        // Compares before the new state is stored; the other way round no change would ever be
        // seen and nothing repainted.
        changed = changed || inside != e->mouseInside();
        e->setMouseInside(inside);
    }
    if (changed)
        update();
}

// No move events follow once the pointer is outside, so the last element under it would stay
// highlighted without this.
void CTabSegmentDocumentView::leaveEvent(QEvent*)
{
    bool any = false;
    for (const ElementPtr& e : elements()) {
        any = any || e->mouseInside();
        e->setMouseInside(false);
    }
    if (any)
        update();
}
