/*
 * Runs the ViewCustom helpers on real Qt widgets and compares the result with what Qt itself
 * reports afterwards: focus, geometry, child lists, model sizes and log output. Most tests walk a
 * table of rows, build fresh widgets for each row and name the row with SCOPED_TRACE, so a failure
 * tells which case broke. The tag and focus tests share one small window of tagged edits. Where
 * the outcome depends on the window system or on posted events, the test pumps the event queue
 * before it checks.
 */
#include "Client/Categories/ViewCustom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace ViewCustom;

namespace {

// Pumps events until the condition holds or five seconds have passed, then asks once more, so a
// condition that comes true in the last pass still counts. The condition runs at least twice and
// must be harmless to repeat.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A window of line edits tagged 5, 6 and 9 (9 inside a container), in that focus order.
struct TaggedWindow
{
    TaggedWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        for (int t : {5, 6}) {
            auto* edit = new QLineEdit(&window);
            setTag(edit, t);
            layout->addWidget(edit);
        }
        // The container gets no tag, which the kNoTag check relies on.
        auto* box = new QWidget(&window);
        layout->addWidget(box);
        auto* nested = new QLineEdit(box);
        setTag(nested, 9);
    }

    QWidget* byTag(int t) { return viewWithTag(&window, t); }

    // Presses a key on the widget that has the focus, as the keyboard would.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The window remembers its focus widget even while it is inactive. The target is read
        // once, so the release goes to the widget that got the press even when the press has moved
        // the focus.
        QWidget* target = window.focusWidget();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
    }

    QWidget window;
};

TEST(ViewCustom, TagsAreFoundOnTheRootAndBelowIt)
{
    TaggedWindow w;
    setTag(&w.window, 1);
    EXPECT_EQ(viewWithTag(&w.window, 1), &w.window);
    // Stops here on a failed lookup, because the next lines dereference the result.
    ASSERT_NE(w.byTag(9), nullptr);
    EXPECT_EQ(tag(w.byTag(9)), 9);
    // Two steps up, edit to container to window, so the search must go deeper than direct
    // children.
    EXPECT_EQ(w.byTag(9)->parentWidget()->parentWidget(), &w.window);
    EXPECT_EQ(w.byTag(7), nullptr);
    EXPECT_EQ(viewWithTag(nullptr, 5), nullptr);
    EXPECT_EQ(tag(w.byTag(9)->parentWidget()), kNoTag);
}

TEST(ViewCustom, KeyViewChainLinksTheFoundViewsInTagOrder)
{
    const struct
    {
        const char* name;
        std::vector<int32_t> tags;
        // A tag without an entry must end up with no next view. In the first row 7 matches
        // nothing, so 5 links to 9 and 9 wraps to 5, while 6 stays unlinked.
        std::map<int, int> next;  // tag -> tag of its next key view
    } rows[] = {
        {"missing tag skipped", {5, 7, 9}, {{5, 9}, {9, 5}}},
        {"single view links to itself", {5}, {{5, 5}}},
        {"tag order, not number order", {9, 6, 5}, {{9, 6}, {6, 5}, {5, 9}}},
        {"nothing found links nothing", {7, 8}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new window for each row keeps links of the previous row out of this one.
        TaggedWindow w;
        calculateKeyViewChain(&w.window, r.tags);
        for (int t : {5, 6, 9}) {
            SCOPED_TRACE(t);
            const auto link = r.next.find(t);
            EXPECT_EQ(nextKeyView(w.byTag(t)), link == r.next.end() ? nullptr : w.byTag(link->second));
            // The chain must read the same backwards: if 5 leads to 9, the view before 9 is 5.
            if (link != r.next.end()) {
                EXPECT_EQ(previousKeyView(w.byTag(link->second)), w.byTag(t));
            }
        }
    }
}

TEST(ViewCustom, TabFollowsTheKeyViewChain)
{
    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int focusedAfter;  // tag
    };
    // The zeros are placeholders; then() copies the key and modifiers and fills in the expected
    // tag. Going back is tried both as Key_Backtab and as Key_Tab with Shift.
    const Press tab{Qt::Key_Tab, Qt::NoModifier, 0}, backtab{Qt::Key_Backtab, Qt::ShiftModifier, 0},
        shiftTab{Qt::Key_Tab, Qt::ShiftModifier, 0};
    const auto then = [](Press p, int tag) { return Press{p.key, p.modifiers, tag}; };
    const struct
    {
        const char* name;
        std::vector<int32_t> tags;
        std::vector<Press> presses;
    } rows[] = {
        // Qt's own order would go from 5 to 6.
        {"5, missing 7, 9", {5, 7, 9}, {then(tab, 9), then(tab, 5), then(tab, 9), then(backtab, 5), then(shiftTab, 9)}},
        {"single view", {5}, {then(tab, 5), then(backtab, 5)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TaggedWindow w;
        calculateKeyViewChain(&w.window, r.tags);
        w.window.show();
        w.window.activateWindow();
        // QApplication::focusWidget() is null unless a window of the application is active, so the
        // checks below need this wait.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w.window; }));
        w.byTag(5)->setFocus();
        ASSERT_EQ(w.window.focusWidget(), w.byTag(5));
        for (const Press& p : r.presses) {
            w.press(p.key, p.modifiers);
            // The first check reads the window's own record of its focus, the second where
            // keyboard input of the application really goes.
            EXPECT_EQ(w.window.focusWidget(), w.byTag(p.focusedAfter));
            EXPECT_EQ(QApplication::focusWidget(), w.byTag(p.focusedAfter));
        }
    }
}

TEST(ViewCustom, RemoveAllSubViewsTakesOutAndDeletesEveryChildWidget)
{
    QWidget root;
    // A QPointer turns null when its widget is destroyed, so the test can tell a child that is
    // merely taken out from one that is deleted.
    QList<QPointer<QWidget>> children;
    for (int i = 0; i < 3; ++i) {
        children.append(new QLabel(QStringLiteral("child"), &root));
        setTag(children.last(), i + 1);
    }
    // A grandchild, which has to leave with its parent; findChildren below searches recursively
    // and would find it.
    new QLineEdit(children[0]);
    // Linked views go as well, links and all.
    calculateKeyViewChain(&root, std::vector<int32_t>{1, 2, 3});
    removeAllSubViews(&root);
    EXPECT_TRUE(root.findChildren<QWidget*>().isEmpty());
    // The pointers are dereferenced here, so the helper has to postpone the deletion; deleting at
    // once would leave them null.
    for (const auto& child : children)
        EXPECT_FALSE(child->isVisible());
    // Carries out the postponed deletions now, as the test does not return to an event loop that
    // would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& child : children)
        EXPECT_TRUE(child.isNull());
    removeAllSubViews(nullptr);
}

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own.
QStringList g_logged;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message types are dropped, so a stray Qt warning cannot upset the line count.
    if (type == QtInfoMsg)
        g_logged.append(message);
}

TEST(ViewCustom, PrintSubViewsLogsOneLineAViewIndentedByDepth)
{
    QWidget root;
    root.setObjectName(QStringLiteral("root"));
    auto* first = new QWidget(&root);
    first->setObjectName(QStringLiteral("first"));
    auto* inner = new QLabel(first);
    inner->setObjectName(QStringLiteral("inner"));
    auto* second = new QLineEdit(&root);
    second->setObjectName(QStringLiteral("second"));

    g_logged.clear();
    // Installed around the one call only and put back before the checks, so later messages take
    // their usual way.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    printSubViews(&root);
    qInstallMessageHandler(previous);

    // Three dots for each level, a parent before its children and siblings in creation order: the
    // label two levels down gets six dots.
    const struct
    {
        const char* prefix;
        const char* className;
        const char* name;
    } expected[] = {{"", "QWidget", "root"}, {"...", "QWidget", "first"}, {"......", "QLabel", "inner"}, {"...", "QLineEdit", "second"}};
    // Must hold before the loop, which indexes the log by the expected rows. On failure the whole
    // log is printed.
    ASSERT_EQ(g_logged.size(), qsizetype(std::size(expected))) << g_logged.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(g_logged[qsizetype(i)].toStdString());
        const QString prefix = QString::fromLatin1(expected[i].prefix);
        // Matching dots, class name and bracket together pins the depth: a label with only three
        // dots fails, as would one with nine.
        EXPECT_TRUE(g_logged[qsizetype(i)].startsWith(prefix + QLatin1String(expected[i].className) + QLatin1Char('(')));
        EXPECT_TRUE(g_logged[qsizetype(i)].contains(QLatin1String(expected[i].name)));
    }
}

TEST(ViewCustom, ContentSizeIsWhatTheScrollAreaLeavesForItsViewport)
{
    const struct
    {
        const char* name;
        QFrame::Shape frame;
        Qt::ScrollBarPolicy bars;
        QSize content;  // size of the scrolled widget
    } rows[] = {
        {"no frame, no bars", QFrame::NoFrame, Qt::ScrollBarAlwaysOff, QSize(50, 50)},
        {"frame, bars always", QFrame::StyledPanel, Qt::ScrollBarAlwaysOn, QSize(50, 50)},
        {"box, bars needed", QFrame::Box, Qt::ScrollBarAsNeeded, QSize(1000, 1000)},
        {"frame, bars not needed", QFrame::StyledPanel, Qt::ScrollBarAsNeeded, QSize(50, 50)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QScrollArea area;
        area.setFrameShape(r.frame);
        area.setHorizontalScrollBarPolicy(r.bars);
        area.setVerticalScrollBarPolicy(r.bars);
        auto* content = new QWidget;
        content->resize(r.content);
        // The area takes ownership of the content and deletes it at the end of the row.
        area.setWidget(content);
        area.resize(200, 120);
        area.show();
        ASSERT_TRUE(waitUntil([&] { return area.isVisible(); }));
        QCoreApplication::processEvents();
        // Compared with the live viewport and not with fixed numbers, since frame width and bar
        // thickness depend on the style.
        EXPECT_EQ(contentSizeForScrollView(&area), area.viewport()->size());
        EXPECT_EQ(contentRectForScrollView(&area), QRect(QPoint(0, 0), area.viewport()->size()));
    }
    // Null gives a real zero size, not the default QSize(), which is -1 x -1.
    EXPECT_EQ(contentSizeForScrollView(nullptr), QSize(0, 0));
    EXPECT_EQ(contentRectForScrollView(nullptr), QRect(0, 0, 0, 0));
}

TEST(ViewCustom, DefaultScrollViewShowsBarsAsNeededAndResizesItsContent)
{
    const std::unique_ptr<QScrollArea> area = newDefaultScrollViewWithFrame(QRect(10, 20, 300, 200));
    EXPECT_EQ(area->geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(area->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    auto* content = new QWidget;
    area->setWidget(content);
    area->show();
    QCoreApplication::processEvents();
    // The content was never given a size, so equality shows that the area resizes it. It then
    // never exceeds the viewport, and no bar is needed.
    EXPECT_EQ(content->size(), area->viewport()->size());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    area->resize(400, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(content->size(), area->viewport()->size());
}

TEST(ViewCustom, RemoveAllTableColumnsKeepsTheRows)
{
    QTableWidget widget(4, 3);
    widget.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QStandardItemModel model(2, 5);
    QTableView view;
    view.setModel(&model);
    const struct
    {
        const char* name;
        // QTableWidget is a QTableView, so a table with its own model and a view on a separate one
        // pass through the same call.
        QTableView* table;
        int rows;
    } rows[] = {{"table widget", &widget, 4}, {"item model", &view, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        removeAllTableColumns(r.table);
        EXPECT_EQ(r.table->model()->columnCount(), 0);
        // The rows must survive with no columns left, 4 and 2 here; clearing the whole model would
        // lose them.
        EXPECT_EQ(r.table->model()->rowCount(), r.rows);
    }
    // A view without a model returns null from model(), and the helper has to cope with that as
    // well as with a null table.
    QTableView empty;
    removeAllTableColumns(&empty);
    removeAllTableColumns(nullptr);
}

// The container grows by 60 across and 30 down, and each axis splits its change evenly among the
// parts its mask marks flexible. With all three horizontal parts flexible each gets 20: x goes
// from 10 to 30 and the width from 30 to 50. With only the two margins, x gets 30 and becomes 40.
// An axis without flexible parts keeps its position and size.
TEST(ViewCustom, AutoresizedFrameSharesTheChangeAmongTheFlexibleParts)
{
    using namespace Autoresizing;
    // A frame at (10, 20, 30, 40) in a 100 x 100 container that grows to 160 x 130.
    const struct
    {
        unsigned mask;
        QRect frame;
    } rows[] = {
        {0, {10, 20, 30, 40}},                                      // left and bottom margins stay
        {MinXMargin | MinYMargin, {70, 50, 30, 40}},                // right and top margins stay
        {WidthSizable | HeightSizable, {10, 20, 90, 70}},           // the size takes it all
        {MinXMargin | MaxXMargin, {40, 20, 30, 40}},                // centred: half to the left margin
        {MinXMargin | WidthSizable | MaxXMargin, {30, 20, 50, 40}}, // a third each
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mask);
        EXPECT_EQ(autoresizedFrame(QRect(10, 20, 30, 40), QSize(100, 100), QSize(160, 130), r.mask), r.frame);
    }
    // Shrinking never makes a negative size.
    EXPECT_EQ(autoresizedFrame(QRect(0, 0, 30, 40), QSize(100, 100), QSize(10, 100), WidthSizable).width(), 0);
}

}  // namespace
