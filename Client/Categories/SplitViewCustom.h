#pragma once
// Pane layouts of split views kept in the user defaults: one text per pane, the pane's frame as
// "{{x, y}, {width, height}}" in the split view, or the zero rectangle for a collapsed pane.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class SplitView;

namespace SplitViewCustom {

// "Qorvel Layout <name>".
QString keyForLayoutName(const QString& name);
// Stores the layout under keyForLayoutName(name).
void storeLayoutWithName(SplitView* splitView, const QString& name);
// Gives the panes their stored lengths, and lays the split view out. With no usable stored layout and
// at least two panes, the first pane gets two thirds of the split view's length.
void loadLayoutWithName(SplitView* splitView, const QString& name);

// The texts of the panes' frames.
QStringList layoutOf(const SplitView* splitView);
// The frame of one text; none for a text that is no frame (or one with a negative or absurd size).
std::optional<QRect> frameFromString(const QString& text);
// The frames stored under the key; none when nothing usable is stored there. A stored value that is
// not a list of frame texts counts as damaged and is ignored as a whole.
std::optional<QList<QRect>> storedLayout(const QString& key);
// Stores the layout under the key; whether storing succeeded.
bool storeLayout(const SplitView* splitView, const QString& key);
// The first panes (as many as both have) take the frames' lengths, a frame without area meaning a
// collapsed pane; then the split view lays itself out.
void applyLayout(SplitView* splitView, const QList<QRect>& frames);

}  // namespace SplitViewCustom
