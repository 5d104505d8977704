#pragma once
// The tab strip: a row of custom-drawn tab elements that scrolls sideways when they do not fit, with
// an arrow area at each end (pressing one scrolls by elements, and keeps scrolling while held).
// Geometry in comments and accessors named "BottomLeft" is in the strip's bottom-left terms.
//
// The element list is changed only by replacing it, under the strip's lock, so that readers on other
// threads see a whole list; drawing, layout and scrolling run on the main thread.
#include "Client/CustomControls/TabSegmentElement.h"

#include <QColor>
#include <QList>
#include <QRecursiveMutex>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class CTabSegmentDocumentView;

class CTabSegmentView : public QWidget
{
    Q_OBJECT
public:
    using ElementPtr = std::shared_ptr<CTabSegmentElement>;
    using ElementList = QList<ElementPtr>;
    // Answers whether the first element comes before the second.
    using LessThan = std::function<bool(const CTabSegmentElement&, const CTabSegmentElement&)>;

    static constexpr int kArrowWidth = 17;
    static constexpr int kScrollFirstDelayMs = 500;
    static constexpr int kScrollRepeatMs = 50;

    explicit CTabSegmentView(QWidget* parent = nullptr);
    ~CTabSegmentView() override;

    void addElement(const QString& title, uint32_t imageIndex,
                    std::shared_ptr<CTabSegmentViewDrawObject> object = nullptr, int32_t flags = 0);
    // New elements with these titles (names and counts only); the one at selectedSegment() is active.
    void setElementsByTitle(const QStringList& titles);
    // An index outside the list changes nothing.
    void removeTab(int index);
    void removeAllTabs();
    // A stable sort.
    void sortTabs(const LessThan& lessThan);

    int tabCount() const;
    // Makes exactly the element at the index active (none for an index outside the list).
    void setSelectedSegment(int index);
    int selectedSegment() const;
    // Null outside the list.
    ElementPtr copySegmentAtIndex(int index) const;
    std::shared_ptr<CTabSegmentViewDrawObject> objectParamAtIndex(int index) const;
    ElementList elements() const;

    // Numbers the elements and gives the document view the row's width, then redraws. From another
    // thread it runs on the main thread, and the caller waits for it.
    void updateElementFrames();
    // Lets the document view recompute its width; from another thread it is handed to the main thread.
    void resizeDocumentView();

    // One scroll step: brings in the first element that ends beyond the visible part / the last one
    // that starts before it.
    void moveToNextElement();
    void moveToPreviousElement();
    // Direction -1 towards the start, +1 towards the end.
    void startScrollTimer(int direction);
    void stopScrollTimer();
    bool isScrollTimerRunning() const { return m_ScrollTimer.isActive(); }
    int scrollDirection() const { return m_ScrollDirection; }

    // An invalid colour (the default) paints device grey 222.
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);

    CTabSegmentDocumentView* documentView() const { return m_DocumentView; }
    QWidget* scrollView() const { return m_ScrollView; }
    QRect leftRectBottomLeft() const { return m_LeftRect; }
    QRect rightRectBottomLeft() const { return m_RightRect; }
    // The part of the document view seen through the clip area, in the document view's terms.
    QRect visibleRect() const;
    // How far the document view is scrolled.
    int scrollOffset() const { return m_ScrollOffset; }
    void scrollToPoint(int x);
    bool isLeftArrowShown() const;
    bool isRightArrowShown() const;

Q_SIGNALS:
    // A left click chose an element; selectedSegment() is its index. The receiver makes the selection
    // show (setSelectedSegment), as the tab views do.
    void segmentClicked(CTabSegmentView* strip);
    // A right click on a clickable element.
    void segmentRightClicked(const std::shared_ptr<CTabSegmentElement>& element);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void elementClicked(const ElementPtr& element);
    void elementClickedRight(const ElementPtr& element);
    void installElements(const ElementList& elements);
    ElementPtr newElement() const;
    void viewFrameChanged();
    void clampScroll();
    void scrollSelectedIntoView();
    void scrollTimerFunc();
    void drawArrow(QPainter& painter, const QRect& area, bool left) const;

    mutable QRecursiveMutex m_Lock;
    QRect m_LeftRect;
    QRect m_RightRect;
    QWidget* m_ScrollView = nullptr;
    CTabSegmentDocumentView* m_DocumentView = nullptr;
    CTabSegmentElement::Attributes m_StrAtts1;
    CTabSegmentElement::Attributes m_StrAtts2;
    ElementList m_Elements;
    int m_Selected = 0;
    QTimer m_ScrollTimer;
    int m_ScrollDirection = 0;
    int m_ScrollOffset = 0;
    QColor mBackgroundColor;
};
