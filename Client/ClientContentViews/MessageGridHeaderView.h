#pragma once
// The column titles of the message list's single-line layout: a light grey strip with a line below
// and at each title's right edge, the column's header picture and title, and on the sort column a
// bold title with the sort indicator. Rectangles are in the header's own top-left terms.
#include <QHeaderView>
#include <QRect>

#include <cstdint>

class CMessageGridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    static constexpr int kTitlePointSize = 11;

    explicit CMessageGridHeaderView(QWidget* parent = nullptr);

    // The sort column's section (-1 none) and its direction.
    void setSortColumn(int section, bool ascending);
    int sortSection() const { return m_sortSection; }
    bool sortAscending() const { return m_sortAscending; }

    // The picture, title and indicator places within a title's rectangle.
    static QRect imageRectForBounds(const QRect& bounds, bool hasImage);
    static QRect titleRectForBounds(const QRect& bounds, const QRect& imageRect, int titleHeight, bool sortColumn);
    static QRect sortIndicatorRectForBounds(const QRect& bounds);
    // The width a column needs to show its title whole in `font`, also while it is the sort column.
    static int widthForTitle(const QString& title, const QFont& font);
    // Draws one empty title (the strip and its lines), as the corner beside the titles shows.
    static void drawTitleBackground(QPainter& painter, const QRect& rect);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    int m_sortSection = -1;
    bool m_sortAscending = true;
};
