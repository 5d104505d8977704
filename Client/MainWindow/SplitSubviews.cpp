/*
 * Exchanges the panes of a split view in a fixed order: measure, take out the leaving panes,
 * insert the wanted ones, then set the lengths.
 */
#include "Client/MainWindow/SplitSubviews.h"

#include "Client/CustomControls/SplitView.h"

void SetSplitSubviews(SplitView* splitView, const QList<QWidget*>& panes, QWidget* keeper)
{
    if (!splitView)
        return;
    // The lengths first: the split view gives a leaving pane's room to the others at once.
    QList<int> lengths;
    // With isVertical() the panes stand side by side, so the width is the length along the split.
    for (QWidget* pane : panes)
        lengths << std::max(0, splitView->isVertical() ? pane->width() : pane->height());
    // Runs from the back because giving a pane another parent takes it out and moves the later
    // indexes down.
    for (int i = splitView->count() - 1; i >= 0; --i) {
        QWidget* pane = splitView->widget(i);
        if (!panes.contains(pane)) {
            pane->hide();
            pane->setParent(keeper);
        }
    }
    for (int i = 0; i < panes.size(); ++i) {
        // A pane already in the view is moved to index i, so the final order is that of `panes`.
        splitView->insertWidget(i, panes[i]);
        splitView->setCollapsible(i, false);
        panes[i]->show();
    }
    splitView->setPaneLengths(lengths);
}

QList<QWidget*> SplitSubviews(const SplitView* splitView)
{
    QList<QWidget*> panes;
    if (splitView)
        for (int i = 0; i < splitView->count(); ++i)
            panes << splitView->widget(i);
    return panes;
}
