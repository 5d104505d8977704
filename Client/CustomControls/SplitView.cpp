/*
 * Extends QSplitter so that a delegate can bound divider drags and lay out the panes, with
 * proportional sharing as the fallback. A drag runs from the handle through the delegate's bounds
 * to moveSplitter(), whose signal leads to the delegate's notification. A resize first offers the
 * layout to the delegate and shares the length itself if that is declined. The lengths last asked
 * for are kept beside what they came to, so that repeated resizes do not pile up rounding.
 */
#include "Client/CustomControls/SplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <numeric>

// A divider that asks the split view's delegate how far it may go.
class SplitViewHandle : public QSplitterHandle
{
public:
    SplitViewHandle(Qt::Orientation orientation, SplitView* parent) : QSplitterHandle(orientation, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        if (!splitView()->drawDividerInRect(painter, rect())) {
            // The base class opens its own painter on this widget, and two may not be active at
            // once.
            painter.end();
            QSplitterHandle::paintEvent(event);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QSplitterHandle::mousePressEvent(event);
        // Where in the handle the press fell. Pressed 2 in, a cursor at 202 in the view means a
        // divider at 200, so the handle does not jump.
        m_Offset = pick(event->position().toPoint());
        splitView()->setDragging(true);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !splitView()->inLiveResize())
            return QSplitterHandle::mouseMoveEvent(event);
        SplitView* view = splitView();
        int pos = pick(view->mapFromGlobal(event->globalPosition().toPoint())) - m_Offset;
        if (ISplitViewDelegate* delegate = view->delegate()) {
            // The handle of pane k is the divider between panes k - 1 and k.
            const int divider = view->indexOf(this) - 1;
            pos = std::max(pos, delegate->constrainMinCoordinate(view, pos, divider));
            // Applied after the minimum, so the maximum wins when the two conflict: bounds of 100
            // and 80 give 80.
            pos = std::min(pos, delegate->constrainMaxCoordinate(view, pos, divider));
        }
        moveSplitter(pos);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !splitView()->inLiveResize())
            return QSplitterHandle::mouseReleaseEvent(event);
        splitView()->setDragging(false);
        event->accept();
    }

private:
    // The cast holds because SplitView::createHandle() builds these handles with the split view as
    // parent.
    SplitView* splitView() const { return static_cast<SplitView*>(splitter()); }
    int pick(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }

    int m_Offset = 0;
};

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    // Covers divider moves; setSizes() does not emit this signal, so adjustSubviews() notifies by
    // itself.
    connect(this, &QSplitter::splitterMoved, this, [this] { didResizeSubviews(); });
}

SplitView::~SplitView() = default;

void SplitView::setDelegate(ISplitViewDelegate* delegate)
{
    m_Delegate = delegate;
    // A delegate that is no QObject cannot be tracked, so it must outlive its use here or be
    // replaced through setDelegate().
    m_DelegateObject = dynamic_cast<QObject*>(delegate);
    m_DelegateIsObject = m_DelegateObject != nullptr;
}

ISplitViewDelegate* SplitView::delegate() const
{
    // A delegate that is a QObject may go away before the split view.
    if (m_DelegateIsObject && !m_DelegateObject)
        return nullptr;
    return m_Delegate;
}

int SplitView::length() const
{
    return isVertical() ? width() : height();
}

int SplitView::crossLength() const
{
    return isVertical() ? height() : width();
}

void SplitView::setPaneLengths(const QList<int>& lengths)
{
    setSizes(lengths);
}

bool SplitView::isPaneCollapsed(int index) const
{
    const QList<int> lengths = sizes();
    return index >= 0 && index < lengths.size() && lengths[index] == 0;
}

QRect SplitView::paneFrame(int index) const
{
    const QWidget* pane = widget(index);
    if (!pane)
        return QRect();
    // Reports a length of 0 along the split axis, whatever geometry the collapsed pane's widget
    // still has.
    if (isPaneCollapsed(index))
        return isVertical() ? QRect(pane->x(), pane->y(), 0, pane->height()) : QRect(pane->x(), pane->y(), pane->width(), 0);
    return pane->geometry();
}

void SplitView::adjustSubviews(const QList<int>& lengths)
{
    if (lengths.isEmpty())
        return;
    const int available = std::max(0, length() - dividerThickness() * int(lengths.size() - 1));
    const qint64 total = std::accumulate(lengths.begin(), lengths.end(), qint64(0));
    QList<int> shared(lengths.size(), 0);
    if (total <= 0) {
        // Nothing to go by: equal shares.
        for (qsizetype i = 0; i < shared.size(); ++i)
            shared[i] = int(available / shared.size());
    } else {
        // The product is taken in 64 bits because two int lengths can overflow an int. The
        // division rounds down, which leaves the rest handled below.
        for (qsizetype i = 0; i < shared.size(); ++i)
            shared[i] = int(qint64(std::max(0, lengths[i])) * available / total);
    }
    // What rounding left goes to the last pane that is not collapsed.
    int rest = available - std::accumulate(shared.begin(), shared.end(), 0);
    // Length 103 with dividers of 1 leaves 101 for three panes; lengths 1, 1, 0 give 50, 50, 0,
    // and the spare 1 goes to the middle pane. Pane 0 takes it if all are 0.
    for (qsizetype i = shared.size() - 1; i >= 0 && rest != 0; --i) {
        if (shared[i] > 0 || i == 0) {
            shared[i] += rest;
            rest = 0;
        }
    }
    setPaneLengths(shared);
    m_Asked = lengths;
    // Read back rather than copied from the shares, since QSplitter may correct them to the panes'
    // minimum sizes.
    m_LaidOut = sizes();
    didResizeSubviews();
}

QList<int> SplitView::shares() const
{
    const QList<int> lengths = sizes();
    // After a drag the sizes differ from the recorded ones, so the present lengths count from then
    // on.
    return lengths == m_LaidOut ? m_Asked : lengths;
}

QSplitterHandle* SplitView::createHandle()
{
    return new SplitViewHandle(orientation(), this);
}

void SplitView::resizeEvent(QResizeEvent* event)
{
    ISplitViewDelegate* d = delegate();
    if (!d || count() == 0) {
        QSplitter::resizeEvent(event);
        if (count() > 0)
            didResizeSubviews();
        return;
    }
    // The panes still have the lengths of the old size: that size is their sum with the dividers.
    const QList<int> lengths = sizes();
    // Panes of 100 and 200 with a divider of 5 give an old length of 305.
    const int old = std::accumulate(lengths.begin(), lengths.end(), 0) + dividerThickness() * int(lengths.size() - 1);
    const QSize oldSize = isVertical() ? QSize(old, crossLength()) : QSize(crossLength(), old);
    // Skips QSplitter's own handler, which would lay the panes out before the delegate sees their
    // old lengths.
    QFrame::resizeEvent(event);
    // adjustSubviews() notifies the delegate itself, so the call is needed just in the other
    // branch.
    if (!d->resizeSubviewsWithOldSize(this, oldSize))
        adjustSubviews(shares());
    else
        didResizeSubviews();
}

void SplitView::didResizeSubviews()
{
    if (ISplitViewDelegate* d = delegate())
        d->splitViewDidResizeSubviews(this);
}

void SplitView::setDragging(bool dragging)
{
    if (m_Dragging == dragging)
        return;
    // Changed before the signal, so that its receivers already see inLiveResize() as false.
    m_Dragging = dragging;
    if (!dragging)
        Q_EMIT dividerDragFinished();
}
