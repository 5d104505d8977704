/*
 * Owns the strip's element list and selection and shows the row through a clip widget, scrolling
 * by moving the document view to the left inside it. List changes build a new list and pass
 * through installElements(), which swaps it in under the lock, hands it to the document view and
 * corrects the scroll offset. Clicks come back as signals from the document view, update the
 * selected index and are emitted again for the owner. A press on an arrow area makes one step at
 * once and starts a timer that repeats it until the release.
 */
#include "Client/CustomControls/TabSegmentView.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/CustomControls/TabSegmentDocumentView.h"
#include "Common/MainThread.h"
#include "Platform/BottomLeft.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultGrey = 222;
constexpr float kNameGrey = 0.13f;
constexpr float kCountGrey = 0.5f;
constexpr float kArrowGrey = 0.75f;

CTabSegmentElement::Attributes makeAttributes(qreal pointSize, float grey)
{
    auto a = std::make_shared<TextAttributes>();
    a->font = FontCustom::getDefaultFontWithSize(pointSize).value_or(QFont());
    // The fallback font, or the one returned, may have another size; it is set here so that
    // measuring and drawing use the requested one.
    if (a->font.pointSizeF() != pointSize)
        a->font.setPointSizeF(pointSize);
    a->color = QColor::fromRgbF(grey, grey, grey, 1.0f);
    return a;
}

}  // namespace

CTabSegmentView::CTabSegmentView(QWidget* parent) : QWidget(parent)
{
    // Made before any element exists, because newElement() hands these same two objects to each
    // element.
    m_StrAtts1 = makeAttributes(11, kNameGrey);
    m_StrAtts2 = makeAttributes(10, kCountGrey);
    // The clip area: shows the part of the document view that the scroll offset brings in.
    m_ScrollView = new QWidget(this);
    m_ScrollView->setObjectName(QStringLiteral("scrollView"));
    // As a child of the clip widget the document view is cut off at its edges, which keeps the
    // tabs out of the arrow areas.
    m_DocumentView = new CTabSegmentDocumentView(m_ScrollView);
    m_DocumentView->setObjectName(QStringLiteral("documentView"));
    connect(m_DocumentView, &CTabSegmentDocumentView::elementClicked, this, &CTabSegmentView::elementClicked);
    connect(m_DocumentView, &CTabSegmentDocumentView::elementClickedRight, this,
            &CTabSegmentView::elementClickedRight);
    connect(&m_ScrollTimer, &QTimer::timeout, this, &CTabSegmentView::scrollTimerFunc);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets up the arrow areas and the clip geometry now, without waiting for the first resize
    // event.
    viewFrameChanged();
    // The qualified call only sets a size; the document view's own resize() would give it the
    // empty row's width of 0.
    m_DocumentView->QWidget::resize(m_ScrollView->size());
}

CTabSegmentView::~CTabSegmentView()
{
    stopScrollTimer();
}

// ---- elements --------------------------------------------------------------------------------

CTabSegmentView::ElementPtr CTabSegmentView::newElement() const
{
    return std::make_shared<CTabSegmentElement>(m_StrAtts1, m_StrAtts2);
}

void CTabSegmentView::installElements(const ElementList& list)
{
    {
        // Held only for the swap, so readers on other threads do not wait for the layout that
        // follows.
        QMutexLocker lock(&m_Lock);
        m_Elements = list;
    }
    m_DocumentView->setButtons(list);
    // Must follow setButtons(), which sets the new width. With an offset of 200, a new row of 250
    // and a clip of 100, the offset drops to 150.
    clampScroll();
    update();
}

CTabSegmentView::ElementList CTabSegmentView::elements() const
{
    QMutexLocker lock(&m_Lock);
    return m_Elements;
}

// The element is completed before it joins the list, so the layout sees its final width. It starts
// inactive, whatever the selected index is.
void CTabSegmentView::addElement(const QString& title, uint32_t imageIndex,
                                 std::shared_ptr<CTabSegmentViewDrawObject> object, int32_t flags)
{
    ElementPtr e = newElement();
    e->setName(title);
    e->setImageIndex(imageIndex);
    e->setFlags(flags);
    e->setParamObject(std::move(object));
    ElementList list = elements();
    list.append(e);
    installElements(list);
}

void CTabSegmentView::setElementsByTitle(const QStringList& titles)
{
    const int selected = selectedSegment();
    ElementList list;
    for (const QString& title : titles) {
        ElementPtr e = newElement();
        e->setName(title);
        // The size before the append is the index this element is about to get.
        e->setActive(list.size() == selected);
        list.append(e);
    }
    installElements(list);
}

void CTabSegmentView::removeTab(int index)
{
    ElementList list = elements();
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    installElements(list);
}

void CTabSegmentView::removeAllTabs()
{
    installElements({});
}

void CTabSegmentView::sortTabs(const LessThan& lessThan)
{
    // Calling an empty std::function would throw, so without a comparison the order stays as it
    // is.
    if (!lessThan)
        return;
    ElementList list = elements();
    // Sorts a copy, so that readers never meet a half-sorted list. The comparison has to be a
    // strict weak ordering, as the standard library requires.
    std::stable_sort(list.begin(), list.end(),
                     [&](const ElementPtr& a, const ElementPtr& b) { return lessThan(*a, *b); });
    installElements(list);
}

int CTabSegmentView::tabCount() const
{
    QMutexLocker lock(&m_Lock);
    return int(m_Elements.size());
}

// Emits no signal, so a receiver of segmentClicked() can call it without starting a loop.
void CTabSegmentView::setSelectedSegment(int index)
{
    {
        // The index and the active marks change under one lock. An index such as -1 is stored too
        // and leaves no element active.
        QMutexLocker lock(&m_Lock);
        m_Selected = index;
        for (qsizetype i = 0; i < m_Elements.size(); ++i)
            m_Elements[i]->setActive(i == index);
    }
    scrollSelectedIntoView();
    update();
    m_DocumentView->update();
}

int CTabSegmentView::selectedSegment() const
{
    QMutexLocker lock(&m_Lock);
    return m_Selected;
}

// Returns a shared pointer to the strip's own element, so changes made through it show in the
// strip.
CTabSegmentView::ElementPtr CTabSegmentView::copySegmentAtIndex(int index) const
{
    QMutexLocker lock(&m_Lock);
    return index >= 0 && index < m_Elements.size() ? m_Elements.at(index) : nullptr;
}

std::shared_ptr<CTabSegmentViewDrawObject> CTabSegmentView::objectParamAtIndex(int index) const
{
    const ElementPtr e = copySegmentAtIndex(index);
    return e ? e->pObject() : nullptr;
}

void CTabSegmentView::updateElementFrames()
{
    if (!onMainThread()) {
        // Waits until the main thread has done the work. A caller on another thread must not hold
        // m_Lock here, since the main thread needs it in elements(). On the main thread itself
        // this kind of call would deadlock, hence the test above.
        QMetaObject::invokeMethod(this, [this] { updateElementFrames(); }, Qt::BlockingQueuedConnection);
        return;
    }
    const ElementList list = elements();
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i]->setIndex(int32_t(i));
    // Measures the strip's own list, for elements whose widths changed while the list stayed the
    // same.
    const int width = int(std::ceil(CTabSegmentDocumentView::layoutWidth(list)));
    m_DocumentView->QWidget::resize(width, m_DocumentView->height());
    m_DocumentView->updateTooltips();
    clampScroll();
    update();
    m_DocumentView->update();
}

void CTabSegmentView::resizeDocumentView()
{
    if (!onMainThread()) {
        // Queued without waiting: the caller goes on before the width has been recomputed.
        QMetaObject::invokeMethod(this, [this] { resizeDocumentView(); }, Qt::QueuedConnection);
        return;
    }
    m_DocumentView->resize();
    clampScroll();
    update();
}

// ---- clicks ----------------------------------------------------------------------------------

void CTabSegmentView::elementClicked(const ElementPtr& element)
{
    {
        QMutexLocker lock(&m_Lock);
        // The index is the one given at the last numbering. The lock is released before the
        // signal, so receivers run without it.
        m_Selected = element->index();
    }
    Q_EMIT segmentClicked(this);
}

void CTabSegmentView::elementClickedRight(const ElementPtr& element)
{
    Q_EMIT segmentRightClicked(element);
}

// ---- scrolling -------------------------------------------------------------------------------

QRect CTabSegmentView::visibleRect() const
{
    const int docWidth = m_DocumentView->width();
    const int left = std::clamp(m_ScrollOffset, 0, docWidth);
    // With a row of 300, a clip of 100 and an offset of 150 this gives 150 to 250. A row of 60 at
    // offset 0 gives a width of 60, less than the clip.
    const int right = std::min(m_ScrollOffset + m_ScrollView->width(), docWidth);
    return QRect(left, 0, std::max(0, right - left), m_DocumentView->height());
}

// The one place that writes m_ScrollOffset, which keeps it between 0 and the part of the row that
// does not fit. A row of 300 in a clip of 100 allows 0 to 200; a row that fits allows only 0. It
// does not redraw the arrows; callers do that with update().
void CTabSegmentView::scrollToPoint(int x)
{
    const int most = std::max(0, m_DocumentView->width() - m_ScrollView->width());
    m_ScrollOffset = std::clamp(x, 0, most);
    m_DocumentView->move(-m_ScrollOffset, 0);
}

void CTabSegmentView::clampScroll()
{
    scrollToPoint(m_ScrollOffset);
}

// A narrower strip, or a tab chosen by the program, would otherwise leave the chosen tab out of sight.
void CTabSegmentView::scrollSelectedIntoView()
{
    const ElementList list = elements();
    const int selected = selectedSegment();
    // The selected index may lie outside the list, for instance after tabs were removed.
    if (selected < 0 || selected >= list.size())
        return;
    const QRectF frame = list[selected]->mainFrame();
    if (frame.width() <= 0)
        return;
    // Taken once, so both tests below judge the position before any move. If both hold, the second
    // scroll wins and the tab's start is shown.
    const QRect visible = visibleRect();
    // A tab from 250 to 300 in a clip of 100 at offset 0 scrolls to 300 - 100 = 200.
    if (frame.x() + frame.width() > visible.x() + m_ScrollView->width())
        scrollToPoint(int(std::ceil(frame.x() + frame.width())) - m_ScrollView->width());
    if (frame.x() < visible.x())
        scrollToPoint(int(std::floor(frame.x())));
}

bool CTabSegmentView::isLeftArrowShown() const
{
    const QRect visible = visibleRect();
    // Adds x and width because QRect::right() is one less than the real edge.
    const bool whollyVisible = visible.x() <= 0 && visible.x() + visible.width() >= m_DocumentView->width();
    return !whollyVisible && visible.x() != 0;
}

bool CTabSegmentView::isRightArrowShown() const
{
    const QRect visible = visibleRect();
    const int docWidth = m_DocumentView->width();
    const bool whollyVisible = visible.x() <= 0 && visible.x() + visible.width() >= docWidth;
    // A row of 300 in a clip of 100 shows the arrow at offset 0 and hides it at 200, where the
    // visible part ends with the row. An empty row shows none.
    return !whollyVisible && docWidth != visible.x() + visible.width() && docWidth > 0;
}

void CTabSegmentView::moveToNextElement()
{
    const QRect visible = visibleRect();
    const qreal rightEdge = visible.x() + visible.width();
    for (const ElementPtr& e : elements()) {
        const qreal elementRight = e->mainFrame().x() + e->mainFrame().width();
        // Elements run from left to right, so the first match is the nearest. With three tabs 40
        // wide and a clip of 100, the third ends at 126 and the offset becomes 26.
        if (elementRight > rightEdge) {
            const qreal target = std::min(elementRight, qreal(m_DocumentView->width()));
            scrollToPoint(int(std::ceil(target)) - visible.width());
            break;
        }
    }
    // The arrows depend on the offset and belong to the strip, so it has to be redrawn as well as
    // the document view moved.
    update();
}

void CTabSegmentView::moveToPreviousElement()
{
    const QRect visible = visibleRect();
    const ElementList list = elements();
    // Goes backwards to find the nearest start before the visible part. With tabs at 0, 43 and 86,
    // an offset of 50 goes to 43 and the next step to 0.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const qreal x = (*it)->mainFrame().x();
        if (x < visible.x()) {
            scrollToPoint(int(std::floor(std::max(x, 0.0))));
            break;
        }
    }
    update();
}

void CTabSegmentView::startScrollTimer(int direction)
{
    // Ends any earlier run first, so its remaining time and direction do not carry over.
    stopScrollTimer();
    QMutexLocker lock(&m_Lock);
    m_ScrollDirection = direction;
    // A previous hold leaves the short interval behind, so the long first pause is set again.
    m_ScrollTimer.setInterval(kScrollFirstDelayMs);
    m_ScrollTimer.start();
}

void CTabSegmentView::stopScrollTimer()
{
    QMutexLocker lock(&m_Lock);
    m_ScrollTimer.stop();
    m_ScrollDirection = 0;
}

void CTabSegmentView::scrollTimerFunc()
{
    // The scroll steps and stopScrollTimer() take the same lock again on this thread, which works
    // because the mutex is recursive.
    QMutexLocker lock(&m_Lock);
    // Skips a call that arrives when the timer has already been stopped.
    if (!m_ScrollTimer.isActive())
        return;
    // After the first pause the timer repeats quickly; at either end it runs on without scrolling.
    if (m_ScrollTimer.interval() != kScrollRepeatMs)
        m_ScrollTimer.setInterval(kScrollRepeatMs);
    switch (m_ScrollDirection) {
    case -1:
        moveToPreviousElement();
        break;
    case 1:
        moveToNextElement();
        break;
    case 0:
        stopScrollTimer();
        break;
    default:
        break;
    }
}

// ---- mouse, frame and drawing ----------------------------------------------------------------

void CTabSegmentView::mousePressEvent(QMouseEvent* event)
{
    // The arrow areas are stored in bottom-left terms, so the pointer is converted before the
    // test.
    const QPoint point = BottomLeft::fromTopLeft(event->position(), qreal(height())).toPoint();
    if (event->button() == Qt::LeftButton && m_LeftRect.contains(point)) {
        // The first step comes at once; the timer adds the next after 500 ms and then one every 50
        // ms.
        moveToPreviousElement();
        startScrollTimer(-1);
    } else if (event->button() == Qt::LeftButton && m_RightRect.contains(point)) {
        moveToNextElement();
        startScrollTimer(+1);
    } else {
        QWidget::mousePressEvent(event);
    }
}

void CTabSegmentView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that got the press, even with the pointer outside it, so
    // a held arrow stops wherever the button goes up.
    stopScrollTimer();
    QWidget::mouseReleaseEvent(event);
}

void CTabSegmentView::resizeEvent(QResizeEvent*)
{
    viewFrameChanged();
}

void CTabSegmentView::viewFrameChanged()
{
    const int W = width(), H = height();
    m_LeftRect = QRect(0, 0, kArrowWidth, H);
    m_RightRect = QRect(W - kArrowWidth, 0, kArrowWidth, H);
    // A strip 200 wide gets a clip from 17 to 183. Below 34 the two arrow areas leave no room and
    // the width is held at 0.
    const QRect scrollFrame(kArrowWidth, 0, std::max(0, W - 2 * kArrowWidth), H);
    m_ScrollView->setGeometry(BottomLeft::toTopLeft(scrollFrame, H));
    // The element frames and the flipping of y both depend on the height, so the document view has
    // to match the strip. Its width belongs to the row and is kept.
    if (m_DocumentView->height() != H) {
        m_DocumentView->QWidget::resize(m_DocumentView->width(), H);
        m_DocumentView->updateTooltips();
    }
    // A wider clip lowers the largest offset: for a row of 300, growing from 100 to 150 brings it
    // from 200 to 150. This runs first, so that the next call starts from a valid position.
    clampScroll();
    scrollSelectedIntoView();
}

void CTabSegmentView::setBackgroundColor(const QColor& color)
{
    mBackgroundColor = color;
    update();
}

void CTabSegmentView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, mBackgroundColor.isValid()
                                ? mBackgroundColor
                                : ColorCustom::colorWithDevice255(kDefaultGrey, kDefaultGrey, kDefaultGrey, 255));
    // The white line runs along the strip's top edge (only where the strip is redrawn).
    painter.fillRect(QRect(0, 0, width(), 1).intersected(dirty), Qt::white);

    const int H = height();
    // The dirty rectangle is in Qt's top-left terms, so the stored area is converted for this
    // test; drawArrow() gets it unconverted and flips the points itself.
    if (dirty.intersects(BottomLeft::toTopLeft(m_LeftRect, H)) && isLeftArrowShown())
        drawArrow(painter, m_LeftRect, true);
    if (dirty.intersects(BottomLeft::toTopLeft(m_RightRect, H)) && isRightArrowShown())
        drawArrow(painter, m_RightRect, false);
}

void CTabSegmentView::drawArrow(QPainter& painter, const QRect& area, bool left) const
{
    const qreal H = height();
    // The arrow's place is fixed from the area's lower left corner, whatever the height. The left
    // area gives x0 = 6 and y0 = 7, so its tip is at (6, 12.5) and its back reaches from y = 7 to
    // 18.
    const qreal x0 = area.x() + 1 + 5, y0 = area.y() + 1 + 6;
    const QPointF leftPoints[] = {{x0 + 7, y0}, {x0 + 6, y0}, {x0, y0 + 5.5}, {x0 + 6, y0 + 11}, {x0 + 7, y0 + 11}};
    // The left arrow mirrored: the tip is at x0 + 7. The doubled end points make both ends one
    // point wide.
    const QPointF rightPoints[] = {{x0, y0}, {x0 + 1, y0}, {x0 + 7, y0 + 5.5}, {x0 + 1, y0 + 11}, {x0, y0 + 11}};
    const QPointF* points = left ? leftPoints : rightPoints;
    QPainterPath path(BottomLeft::toTopLeft(points[0], H));
    for (int i = 1; i < 5; ++i)
        path.lineTo(BottomLeft::toTopLeft(points[i], H));
    path.closeSubpath();
    // Keeps the antialiasing to this arrow, so that it does not carry over to whatever the painter
    // draws next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor::fromRgbF(kArrowGrey, kArrowGrey, kArrowGrey, 1.0f));
    painter.restore();
}
