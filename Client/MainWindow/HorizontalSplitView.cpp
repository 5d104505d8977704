/*
 * Stacks the panes and paints the divider between them, with handle width and row count taken from
 * one constant.
 */
#include "Client/MainWindow/HorizontalSplitView.h"

#include "Client/Categories/ColorCustom.h"

CHorizontalSplitView::CHorizontalSplitView(QWidget* parent) : SplitView(parent)
{
    setVertical(false);
    setHandleWidth(kDividerThickness);
    setChildrenCollapsible(false);
}

bool CHorizontalSplitView::drawDividerInRect(QPainter& painter, const QRect& rect) const
{
    // Index 0 is the lowest row, because the loop counts upwards from rect.bottom().
    static constexpr int kGreys[kDividerThickness] = {215, 201, 179, 151};
    for (int i = 0; i < kDividerThickness; ++i)
        painter.fillRect(QRect(rect.x(), rect.bottom() - i, rect.width(), 1),
                         ColorCustom::colorWithDevice255(kGreys[i], kGreys[i], kGreys[i], 255));
    return true;
}
