#pragma once
// A split view whose panes lie one above the other, with a 4-point divider drawn as a grey bevel: the
// list-preview split of the main window and the left area's split.
#include "Client/CustomControls/SplitView.h"

class CHorizontalSplitView : public SplitView
{
    Q_OBJECT
public:
    static constexpr int kDividerThickness = 4;
    explicit CHorizontalSplitView(QWidget* parent = nullptr);

    // Four one-point rows, from the bottom up: grey 215, 201, 179 and 151.
    bool drawDividerInRect(QPainter& painter, const QRect& rect) const override;
};
