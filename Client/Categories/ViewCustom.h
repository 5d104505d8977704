#pragma once
// Small helpers on widgets: tags, a key-view loop that Tab follows, removing children and table
// columns, logging a widget tree, and scroll-area geometry.
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <span>

class QAbstractScrollArea;
class QScrollArea;
class QTableView;
class QWidget;

namespace ViewCustom {

// A widget's tag, kept as a dynamic property; -1 when it has none.
inline constexpr int kNoTag = -1;
void setTag(QWidget* view, int tag);
int tag(const QWidget* view);
// The nearest widget carrying the tag: the root itself, then its descendants level by level.
QWidget* viewWithTag(QWidget* root, int tag);

// Links the next key views of the given widgets: Tab on a linked widget moves the focus to its next
// key view, Backtab to its previous one. Linking also makes `next` the previous key view of `view`.
void setNextKeyView(QWidget* view, QWidget* next);
QWidget* nextKeyView(const QWidget* view);
QWidget* previousKeyView(const QWidget* view);

// Links the widgets found under root for the tags into a loop in tag order. A tag without a widget is
// skipped; the last widget found links back to the first, a single one to itself; none found links
// nothing.
void calculateKeyViewChain(QWidget* root, std::span<const int32_t> tags);

// Takes every child widget out of the view at once and deletes it when control returns to the event
// loop, so that a child may clear its own parent from one of its handlers.
void removeAllSubViews(QWidget* view);
// Logs the widget tree with qInfo, one line a widget: "..." once per level below the root, then the
// widget's description.
void printSubViews(const QWidget* view);

// The size left for the content inside the area's frame, its border and the scroll bars it shows or
// always has; zero for no area.
QSize contentSizeForScrollView(const QAbstractScrollArea* area);
// That size at the origin.
QRect contentRectForScrollView(const QAbstractScrollArea* area);
// A new scroll area with that geometry: both scroll bars as needed, the content resized with it, and
// growing in both directions with its parent.
std::unique_ptr<QScrollArea> newDefaultScrollViewWithFrame(const QRect& frame);

// How a view follows its container's size, by the bits of its autoresizing mask: each flexible part
// of an axis (a margin or the size) takes an equal share of the container's change along that axis;
// with no flexible part the left and bottom margins and the size stay.
namespace Autoresizing {
inline constexpr unsigned MinXMargin = 0x01;  // left margin
inline constexpr unsigned WidthSizable = 0x02;
inline constexpr unsigned MaxXMargin = 0x04;  // right margin
inline constexpr unsigned MinYMargin = 0x08;  // bottom margin
inline constexpr unsigned HeightSizable = 0x10;
inline constexpr unsigned MaxYMargin = 0x20;  // top margin
}  // namespace Autoresizing
// The bottom-left frame of a view laid out in a container of `oldSize`, once the container has `newSize`.
QRect autoresizedFrame(const QRect& frame, const QSize& oldSize, const QSize& newSize, unsigned mask);

// Removes every column of the table (its model must allow removing columns, as the models of
// QTableWidget and QStandardItemModel do); the rows stay.
void removeAllTableColumns(QTableView* table);

}  // namespace ViewCustom
