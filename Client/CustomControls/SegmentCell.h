#pragma once
// The row of tabs of CTabView: segments side by side along the top edge, each as wide as its label
// plus 14, drawn flat in greys; the selected segment is drawn wider than its slot and joins the page
// area below it. A click on a segment selects it and reports the click. Geometry is in Qt's terms
// (y down), as the row's own drawing is given.
#include "Common/Appearance.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class CCSegmentCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kLabelPadding = 14;
    static constexpr qreal kSegmentHeight = 19;

    explicit CCSegmentCell(QWidget* parent = nullptr);

    int segmentCount() const { return int(m_Labels.size()); }
    // New segments get an empty label and a width of 0; the selection is cleared when it falls off.
    void setSegmentCount(int count);
    // The label, and the segment's width becomes the label's width plus kLabelPadding.
    void setLabel(const QString& label, int segment);
    QString label(int segment) const;
    qreal widthForSegment(int segment) const;
    void setWidth(qreal width, int segment);

    // -1 for none.
    int selectedSegment() const { return m_Selected; }
    void setSelectedSegment(int segment);

    const TextAttributes& fontAttributes() const { return m_FontAttributes; }
    void setFontAttributes(const TextAttributes& attributes);

    // The slot of a segment, and the wider frame the selected segment is drawn in.
    QRectF segmentFrame(int segment) const;
    QRectF selectedFrame(int segment) const;
    // The segment whose slot holds the point; -1 for none.
    int segmentAt(const QPointF& point) const;

Q_SIGNALS:
    // A click chose a segment; selectedSegment() is it.
    void segmentClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawLabel(QPainter& painter, const QString& label, const QRectF& frame, qreal height) const;

    QStringList m_Labels;
    QList<qreal> m_Widths;
    int m_Selected = -1;
    int m_Pressed = -1;
    TextAttributes m_FontAttributes;
};
