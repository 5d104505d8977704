#pragma once
// A split view whose panes lie one above the other (a horizontal divider), with a thin divider drawn
// as one line: the list-preview split of the main window and the left area's split.
#include "Client/CustomControls/SplitView.h"

class CHorizontalSplitView : public SplitView
{
    Q_OBJECT
public:
    static constexpr int kThinDivider = 1;
    explicit CHorizontalSplitView(QWidget* parent = nullptr);
};
