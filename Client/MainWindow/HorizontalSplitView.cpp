#include "Client/MainWindow/HorizontalSplitView.h"

CHorizontalSplitView::CHorizontalSplitView(QWidget* parent) : SplitView(parent)
{
    setVertical(false);
    setHandleWidth(kThinDivider);
    setChildrenCollapsible(false);
    setStyleSheet(QStringLiteral("QSplitter::handle { background: #b8b8b8; }"));
}
