#pragma once
// Replacing the panes of a split view in one go, as the main window rearranges its panes: the new
// panes in their order, each with the length of its present frame along the split axis; a pane that
// leaves is hidden and kept by `keeper` (it is not destroyed).
#include <QList>
#include <QWidget>

class SplitView;

void SetSplitSubviews(SplitView* splitView, const QList<QWidget*>& panes, QWidget* keeper);
QList<QWidget*> SplitSubviews(const SplitView* splitView);
