#pragma once
// The view inside the tab strip's clip area: lays the elements out in a row, draws them, follows the
// pointer over them, and reports clicks on them. Element frames are in this view's bottom-left terms.
#include "Client/CustomControls/TabSegmentElement.h"

#include <QList>
#include <QMutex>
#include <QWidget>

#include <memory>

class CTabSegmentDocumentView : public QWidget
{
    Q_OBJECT
public:
    using ElementPtr = std::shared_ptr<CTabSegmentElement>;
    using ElementList = QList<ElementPtr>;
    // Between two neighbours.
    static constexpr qreal kGap = 3;

    explicit CTabSegmentDocumentView(QWidget* parent = nullptr);

    // Copies the elements into the view's own list, then resize().
    void setButtons(const ElementList& elements);
    ElementList elements() const;
    // Numbers the elements, gives the view the row's width (the height stays) and places the elements.
    using QWidget::resize;
    void resize();
    // The width of a row of these elements: their widths plus kGap between neighbours.
    static qreal layoutWidth(const ElementList& elements);
    // Places the elements from x = 0 in list order, at y = 1 and the view's height less 2.
    void updateTooltips();

    // The first element whose frame holds the bottom-left point; null for none.
    ElementPtr elementAt(const QPointF& bottomLeftPoint) const;
    // The tool tip at a bottom-left point: the name of an icon-only element, else the empty text.
    QString toolTipAt(const QPointF& bottomLeftPoint) const;

Q_SIGNALS:
    // After a left click released over a clickable element, which is active by now.
    void elementClicked(const std::shared_ptr<CTabSegmentElement>& element);
    // After a right press on a clickable element.
    void elementClickedRight(const std::shared_ptr<CTabSegmentElement>& element);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeElements(const ElementList& elements) const;
    void drawElement(QPainter& painter, const CTabSegmentElement& element) const;
    QPointF bottomLeft(const QPointF& qtPoint) const;

    mutable QMutex m_Lock;
    ElementList m_Elements;
};
