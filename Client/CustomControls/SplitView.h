#pragma once
// The split view of the toolkit: a QSplitter whose panes a delegate may lay out. The delegate bounds a
// divider while the user drags it, lays the panes out when the split view changes its size, and hears
// of every change of the panes.
//
// Terms: a "vertical" split view places its panes side by side (Qt's horizontal orientation), so that
// lengths along the split axis are widths. Pane frames are in the split view's own coordinates, whose
// origin is its top-left corner (the platform's split view counts from there as well). A pane never
// gets less than its own minimum size (Qt's size hints); a delegate's minimums come on top of that.
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSplitter>

class SplitView;

class ISplitViewDelegate
{
public:
    virtual ~ISplitViewDelegate() = default;
    // Bounds of divider `dividerIndex` (between pane i and pane i + 1) along the split axis.
    virtual int constrainMinCoordinate(SplitView* splitView, int proposed, int dividerIndex)
    {
        return proposed;
    }
    virtual int constrainMaxCoordinate(SplitView* splitView, int proposed, int dividerIndex)
    {
        return proposed;
    }
    // Gives the panes their lengths for the split view's present size, from their lengths in a split
    // view of `oldSize`; false leaves the layout to the split view.
    virtual bool resizeSubviewsWithOldSize(SplitView* splitView, const QSize& oldSize) { return false; }
    // The panes changed their lengths (a resize, a divider drag, a loaded layout).
    virtual void splitViewDidResizeSubviews(SplitView* splitView) {}
};

class SplitView : public QSplitter
{
    Q_OBJECT
public:
    explicit SplitView(QWidget* parent = nullptr);
    ~SplitView() override;

    bool isVertical() const { return orientation() == Qt::Horizontal; }
    void setVertical(bool vertical) { setOrientation(vertical ? Qt::Horizontal : Qt::Vertical); }
    int dividerThickness() const { return handleWidth(); }
    int paneCount() const { return count(); }

    // Not owned; cleared when the delegate (a QObject) goes away.
    void setDelegate(ISplitViewDelegate* delegate);
    ISplitViewDelegate* delegate() const;

    // The split view's length along the split axis, and across it.
    int length() const;
    int crossLength() const;
    // Pane lengths along the split axis, in pane order.
    QList<int> paneLengths() const { return sizes(); }
    // Sets the lengths as they are; they must add up to length() less the dividers.
    void setPaneLengths(const QList<int>& lengths);
    bool isPaneCollapsed(int index) const;
    // The pane's frame in the split view.
    QRect paneFrame(int index) const;

    // Lays the panes out from the given lengths: the standard layout shares the split view's length in
    // proportion to them. adjustSubviews() starts from the present lengths (from the lengths last asked
    // while the panes still have what those came to).
    virtual void adjustSubviews(const QList<int>& lengths);
    void adjustSubviews() { adjustSubviews(shares()); }

    // Whether the user is dragging a divider.
    bool inLiveResize() const { return m_Dragging; }

    // Draws a divider into its rectangle (in the divider's own coordinates); false leaves it to the
    // style.
    virtual bool drawDividerInRect(QPainter& /*painter*/, const QRect& /*rect*/) const { return false; }

Q_SIGNALS:
    // The user let go of a divider.
    void dividerDragFinished();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    // The panes changed their lengths.
    void didResizeSubviews();

private:
    friend class SplitViewHandle;
    void setDragging(bool dragging);

    QPointer<QObject> m_DelegateObject;
    ISplitViewDelegate* m_Delegate = nullptr;
    bool m_DelegateIsObject = false;
    bool m_Dragging = false;
    // The lengths last asked of adjustSubviews and what they came to: while the panes keep them, a
    // resize shares from the lengths asked, so that a layout given before the view had its size (or
    // many resizes) keeps its proportions instead of their rounding.
    QList<int> m_Asked;
    QList<int> m_LaidOut;
    QList<int> shares() const;
};
