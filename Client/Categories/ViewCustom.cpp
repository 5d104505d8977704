/*
 * Gives widgets tags, a Tab order of their own, and helpers for child widgets, tables and scroll
 * areas. Tags live in a dynamic property and are found by searching the widget tree;
 * calculateKeyViewChain uses that search to turn a list of tags into a focus loop. The links of
 * the loop sit in a small filter object owned by each linked widget, so they need no table
 * elsewhere and go away with the widget. The geometry functions work on plain numbers or read the
 * scroll area's present state.
 */
#include "Client/Categories/ViewCustom.h"

#include <QAbstractItemModel>
#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QQueue>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>

namespace ViewCustom {

namespace {

constexpr const char* kTagProperty = "qorvelTag";

// A widget's place in a key-view loop. Qt's focus chain runs through every widget of a window and
// cannot close a loop over a few of them, so each linked widget carries its own links and turns
// Tab and Backtab into a move along them.
class KeyViewLinks : public QObject
{
    Q_OBJECT
public:
    // The view becomes the parent, so it deletes this object, and linksOf can find it among the
    // view's direct children.
    explicit KeyViewLinks(QWidget* view) : QObject(view) { view->installEventFilter(this); }

    // Guarded pointers: when a linked widget is deleted its link reads as null, and Tab falls back
    // to Qt's own focus handling.
    QPointer<QWidget> next;
    QPointer<QWidget> previous;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab with Ctrl, Alt or Meta is left alone, as such combinations commonly have another
        // use, such as switching tabs.
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both mean backwards.
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        QWidget* target = back ? previous.data() : next.data();
        if (!target)
            return false;
        target->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // Answering true consumes the key; otherwise Qt would also move the focus along its own
        // chain.
        return true;
    }
};

KeyViewLinks* linksOf(const QWidget* view)
{
    // Only direct children are searched, as a deeper search could return the links of a nested
    // widget.
    return view ? view->findChild<KeyViewLinks*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

KeyViewLinks* ensureLinks(QWidget* view)
{
    KeyViewLinks* links = linksOf(view);
    // At most one links object is made for a view; a second one would install another filter with
    // links of its own.
    return links ? links : new KeyViewLinks(view);
}

QList<QWidget*> childWidgets(const QWidget* view)
{
    return view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void printTree(const QWidget* view, int depth)
{
    QString line = QStringLiteral("...").repeated(depth);
    // The temporary QDebug ends with this statement, so its text is in the string before the next
    // line logs it.
    QDebug(&line).nospace() << view;
    qInfo().noquote() << line;
    for (const QWidget* child : childWidgets(view))
        printTree(child, depth + 1);
}

}  // namespace

void setTag(QWidget* view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

int tag(const QWidget* view)
{
    if (!view)
        return kNoTag;
    const QVariant value = view->property(kTagProperty);
    // The validity test tells a widget without a tag from one whose tag is 0.
    return value.isValid() ? value.toInt() : kNoTag;
}

QWidget* viewWithTag(QWidget* root, int wanted)
{
    if (!root)
        return nullptr;
    // The queue gives a breadth-first search: of two widgets with the same tag, the one nearer to
    // the root wins. Asking for kNoTag finds the first widget without a tag.
    QQueue<QWidget*> queue;
    queue.enqueue(root);
    while (!queue.isEmpty()) {
        QWidget* view = queue.dequeue();
        if (tag(view) == wanted)
            return view;
        for (QWidget* child : childWidgets(view))
            queue.enqueue(child);
    }
    return nullptr;
}

void setNextKeyView(QWidget* view, QWidget* next)
{
    if (!view)
        return;
    KeyViewLinks* links = ensureLinks(view);
    // A null next clears the forward link and touches no other widget.
    links->next = next;
    if (next)
        ensureLinks(next)->previous = view;
}

QWidget* nextKeyView(const QWidget* view)
{
    const KeyViewLinks* links = linksOf(view);
    return links ? links->next.data() : nullptr;
}

QWidget* previousKeyView(const QWidget* view)
{
    const KeyViewLinks* links = linksOf(view);
    return links ? links->previous.data() : nullptr;
}

void calculateKeyViewChain(QWidget* root, std::span<const int32_t> tags)
{
    QList<QWidget*> found;
    for (int32_t t : tags)
        if (QWidget* view = viewWithTag(root, t))
            found.append(view);
    // The modulo closes the loop: with three widgets found, 0 links to 1, 1 to 2 and 2 back to 0.
    for (qsizetype i = 0; i < found.size(); ++i)
        setNextKeyView(found[i], found[(i + 1) % found.size()]);
}

void removeAllSubViews(QWidget* view)
{
    if (!view)
        return;
    // childWidgets answers a list of its own, so taking children out of the view does not disturb
    // the loop.
    for (QWidget* child : childWidgets(view)) {
        child->setParent(nullptr);
        child->deleteLater();
    }
}

namespace {

// One axis: the change is shared equally by the flexible parts among lower margin, size and upper margin.
void resizeAxis(int& origin, int& length, int delta, bool lowFlexible, bool sizeFlexible, bool highFlexible)
{
    // With a change of 10 and all three parts flexible the share is 3 and the rest 1: the origin
    // moves by 4, the length grows by 3, and the upper margin gets its 3 simply by being what
    // remains. Division truncates towards zero, so a change of -10 gives -3 and -1 in the same
    // way.
    const int parts = int(lowFlexible) + int(sizeFlexible) + int(highFlexible);
    if (parts == 0 || delta == 0)
        return;
    const int share = delta / parts;
    // What the division leaves over goes to the first flexible part.
    int rest = delta - share * parts;
    if (lowFlexible) {
        origin += share + rest;
        rest = 0;
    }
    // The rest is already 0 when the lower margin took it. A shrinking container cannot push the
    // length below 0.
    if (sizeFlexible)
        length = std::max(0, length + share + rest);
}

}  // namespace

QRect autoresizedFrame(const QRect& frame, const QSize& oldSize, const QSize& newSize, unsigned mask)
{
    int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    resizeAxis(x, w, newSize.width() - oldSize.width(), mask & Autoresizing::MinXMargin,
               mask & Autoresizing::WidthSizable, mask & Autoresizing::MaxXMargin);
    resizeAxis(y, h, newSize.height() - oldSize.height(), mask & Autoresizing::MinYMargin,
               mask & Autoresizing::HeightSizable, mask & Autoresizing::MaxYMargin);
    return QRect(x, y, w, h);
}

void printSubViews(const QWidget* view)
{
    if (view)
        printTree(view, 0);
}

QSize contentSizeForScrollView(const QAbstractScrollArea* area)
{
    if (!area)
        return QSize(0, 0);
    const auto barShown = [](const QScrollBar* bar, Qt::ScrollBarPolicy policy, const QWidget* parent) {
        // isVisibleTo asks whether the bar would show once the area does, so the answer also holds
        // before the area is on screen.
        return policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && bar->isVisibleTo(parent));
    };
    const bool aroundContentsOnly = area->style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, area);
    // The gap between frame and bars counts only in styles that draw the frame around the contents
    // alone.
    const int spacing = aroundContentsOnly ? area->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, area) : 0;
    int width = area->width() - 2 * area->frameWidth();
    int height = area->height() - 2 * area->frameWidth();
    // The vertical bar takes from the width and the horizontal one from the height; a very small
    // area ends at 0, not below.
    if (barShown(area->verticalScrollBar(), area->verticalScrollBarPolicy(), area))
        width -= area->verticalScrollBar()->sizeHint().width() + spacing;
    if (barShown(area->horizontalScrollBar(), area->horizontalScrollBarPolicy(), area))
        height -= area->horizontalScrollBar()->sizeHint().height() + spacing;
    return QSize(qMax(width, 0), qMax(height, 0));
}

QRect contentRectForScrollView(const QAbstractScrollArea* area)
{
    return QRect(QPoint(0, 0), contentSizeForScrollView(area));
}

std::unique_ptr<QScrollArea> newDefaultScrollViewWithFrame(const QRect& frame)
{
    // The area has no parent; the caller owns it until it hands it to one.
    auto area = std::make_unique<QScrollArea>();
    area->setGeometry(frame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return area;
}

void removeAllTableColumns(QTableView* table)
{
    // A QTableView has no model until one is set.
    if (!table || !table->model())
        return;
    QAbstractItemModel* model = table->model();
    model->removeColumns(0, model->columnCount());
}

}  // namespace ViewCustom

#include "ViewCustom.moc"
