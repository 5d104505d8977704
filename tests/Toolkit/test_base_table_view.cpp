/*
 * Exercises the base list on real widgets: item operations, the selection that goes with them,
 * right clicks, colours and fonts. Most tests are tables whose rows each build a fresh TestList,
 * perform one operation and compare the items, what the model shows and often the selection. Items
 * and shown rows are read separately because a sort changes the first but not the second until a
 * reload. The tester in each TestList ends the run when the model breaks Qt's model rules. The
 * colour test reads pixels off the screen, so it needs windows that are really shown and
 * activated.
 */
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/CustomControls/BaseTableView.h"
#include "Client/CustomControls/CustomCells.h"
#include "ProfileHome.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using IndexSet = CBaseTableView::IndexSet;

// A list as a test uses it: the base list over texts, checked by the item-model tester throughout.
struct TestList
{
    // Without a parent the list belongs to owned. With a parent, owned stays null, because the
    // parent deletes its child and a second owner would delete it twice. The members are
    // initialised in the order of their declaration, so view must stay ahead of the two that use
    // it.
    explicit TestList(const QStringList& texts = {}, QWidget* parent = nullptr)
        : view(CBaseTableView::create<CBaseTableView>(parent)),
          owned(parent ? nullptr : view),
          tester(view->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal)
    {
        // The tester is already attached here, so filling the list is checked too.
        for (const QString& t : texts)
            view->addItem(t);
    }

    CBaseTableView* view;
    std::unique_ptr<CBaseTableView> owned;
    // Declared last and so destroyed first, while the model it watches still exists.
    QAbstractItemModelTester tester;
};

// Doubled blanks give no empty entries, and a text without words becomes an empty list.
QStringList texts(const char* spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// What the rows show, read through the model as a view reads it.
QStringList shown(const CBaseTableView& view)
{
    QStringList rows;
    const QAbstractItemModel* m = view.model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << m->data(m->index(r, 0)).toString();
    return rows;
}

// Asks the list for its items instead of the model for its display data; after a sort without a
// reload the two differ.
QStringList stored(const CBaseTableView& view)
{
    QList<QVariant> items;
    view.getItems(&items);
    QStringList rows;
    for (const QVariant& v : items)
        rows << v.toString();
    return rows;
}

// Makes exactly these rows the selection: the old one is cleared first, then each row is added
// with Select, which keeps those before it. The current index does not move, unlike with a click.
void select(CBaseTableView& view, const IndexSet& rows)
{
    view.clearSelection();
    for (uint32_t r : rows)
        view.selectionModel()->select(view.model()->index(int(r), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Every signal by which a model tells its views that something changed, in order.
class ModelSignals
{
public:
    explicit ModelSignals(QAbstractItemModel* m)
    {
        // Makes one slot per signal name. The name is copied into the inner lambda because the
        // parameter is gone once note returns, and the slot takes no arguments so that it fits
        // signals of any signature.
        auto note = [this](const char* name) { return [this, name] { seen << QString::fromLatin1(name); }; };
        QObject::connect(m, &QAbstractItemModel::modelReset, &m_context, note("reset"));
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &m_context, note("inserted"));
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &m_context, note("removed"));
        QObject::connect(m, &QAbstractItemModel::rowsMoved, &m_context, note("moved"));
        QObject::connect(m, &QAbstractItemModel::dataChanged, &m_context, note("changed"));
        QObject::connect(m, &QAbstractItemModel::layoutChanged, &m_context, note("layout"));
        QObject::connect(m, &QAbstractItemModel::columnsInserted, &m_context, note("columns"));
        QObject::connect(m, &QAbstractItemModel::columnsRemoved, &m_context, note("columns"));
    }
    QStringList seen;

private:
    // Context object of the connections. It is declared after seen and so destroyed before it,
    // which cuts the connections before the list they append to is gone.
    QObject m_context;
};

TEST(BaseTableView, ItemOperationsShowTheirResultOrLeaveTheListAlone)
{
    // An invalid QVariant stands for no item; adding, inserting or removing it must change nothing
    // and send no signal.
    const QVariant none;
    const struct
    {
        const char* name;
        std::function<void(CBaseTableView&)> op;
        const char* after;
        // The row change comes first, then the reload as "changed". After removing all items no
        // row is left to report as changed, so the removal stands alone.
        QStringList signalsSeen;
    } rows[] = {
        {"no item to add", [&](CBaseTableView& v) { v.addItem(none); }, "a b c", {}},
        {"no item to insert", [&](CBaseTableView& v) { v.insertItem(none, 0); }, "a b c", {}},
        {"insert past the count", [](CBaseTableView& v) { v.insertItem(QStringLiteral("x"), 4); }, "a b c", {}},
        {"empty list to add", [](CBaseTableView& v) { v.addItems({}); }, "a b c", {}},
        {"no item to remove", [&](CBaseTableView& v) { v.removeItem(none); }, "a b c", {}},
        {"remove past the count", [](CBaseTableView& v) { v.removeItemAtIndex(3); }, "a b c", {}},
        {"add", [](CBaseTableView& v) { v.addItem(QStringLiteral("x")); }, "a b c x", {"inserted", "changed"}},
        {"insert first", [](CBaseTableView& v) { v.insertItem(QStringLiteral("x"), 0); }, "x a b c",
         {"inserted", "changed"}},
        {"insert at the count", [](CBaseTableView& v) { v.insertItem(QStringLiteral("x"), 3); }, "a b c x",
         {"inserted", "changed"}},
        {"add two", [](CBaseTableView& v) { v.addItems({QStringLiteral("x"), QStringLiteral("y")}); }, "a b c x y",
         {"inserted", "changed"}},
        {"remove the middle", [](CBaseTableView& v) { v.removeItemAtIndex(1); }, "a c", {"removed", "changed"}},
        {"remove a set", [](CBaseTableView& v) { v.removeItemsAtIndexes({0, 2}); }, "b", {"removed", "changed"}},
        {"remove a set reaching past the count", [](CBaseTableView& v) { v.removeItemsAtIndexes({1, 7}); }, "a c",
         {"removed", "changed"}},
        {"remove all", [](CBaseTableView& v) { v.removeAllItems(); }, "", {"removed"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TestList list(texts("a b c"));
        select(*list.view, {1});
        // Attached after filling and selecting, so that it collects only the signals of the
        // operation.
        ModelSignals spy(list.view->model());
        r.op(*list.view);
        EXPECT_EQ(stored(*list.view), texts(r.after));
        EXPECT_EQ(shown(*list.view), texts(r.after));
        EXPECT_EQ(spy.seen, r.signalsSeen);
        // A reload keeps selected row numbers that still exist; no reload keeps the selection whole.
        const IndexSet kept = texts(r.after).size() > 1 ? IndexSet{1} : IndexSet{};
        // Selection goes by row number, not by item: after "insert first" row 1 is still selected
        // but holds a instead of b. Removing rows 0 and 2 leaves only row 0, so nothing stays
        // selected.
        EXPECT_EQ(list.view->selectedRowIndexes(), kept);
    }
}

struct Country
{
    QString code;
    int population = 0;
    // Both fields count: removing DE with population 1 leaves DE with population 3 in the list.
    bool operator==(const Country& o) const { return code == o.code && population == o.population; }
};

TEST(BaseTableView, RemoveItemRemovesEveryEqualItem)
{
    const struct
    {
        const char* name;
        QList<QVariant> items;
        // Compared by QVariant equality, so the types may differ: removing the int 1 from 1, 2.0,
        // 1.0, 3 also takes out the double 1.0 and leaves 2.0 and 3.
        QVariant removed;
        QList<QVariant> left;
    } rows[] = {
        {"the same text twice", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("a"),
         {QStringLiteral("b")}},
        {"equal values of a list's own type",
         {QVariant::fromValue(Country{QStringLiteral("DE"), 1}), QVariant::fromValue(Country{QStringLiteral("AT"), 2}),
          QVariant::fromValue(Country{QStringLiteral("DE"), 1}), QVariant::fromValue(Country{QStringLiteral("DE"), 3})},
         QVariant::fromValue(Country{QStringLiteral("DE"), 1}),
         {QVariant::fromValue(Country{QStringLiteral("AT"), 2}), QVariant::fromValue(Country{QStringLiteral("DE"), 3})}},
        {"numbers compare by value", {1, 2.0, 1.0, 3}, 1, {2.0, 3}},
        {"nothing equal", {QStringLiteral("a")}, QStringLiteral("z"), {QStringLiteral("a")}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TestList list;
        list.view->addItems(r.items);
        list.view->removeItem(r.removed);
        QList<QVariant> left;
        list.view->getItems(&left);
        EXPECT_EQ(left, r.left);
        // The items alone would not show a model that still reports the removed rows.
        EXPECT_EQ(list.view->model()->rowCount(), r.left.size());
    }
}

TEST(BaseTableView, CopyAndGetItems)
{
    TestList list(texts("a b"));
    EXPECT_EQ(list.view->itemCount(), 2u);
    EXPECT_EQ(list.view->copyItemAtIndex(1), QVariant(QStringLiteral("b")));
    // The count itself is already out of range. The answer is nullopt, so a caller has to test the
    // result before using it.
    EXPECT_EQ(list.view->copyItemAtIndex(2), std::nullopt);

    // The entry already present shows that getItems appends and does not replace.
    QList<QVariant> items{QStringLiteral("before")};
    list.view->getItems(&items);
    EXPECT_EQ(items, (QList<QVariant>{QStringLiteral("before"), QStringLiteral("a"), QStringLiteral("b")}));
    list.view->getItems(nullptr);
}

TEST(BaseTableView, SortShowsNothingUntilTheCallerReloads)
{
    TestList list(texts("c a b"));
    select(*list.view, {0});
    ModelSignals spy(list.view->model());
    list.view->sortTableUsingFunction([](const QVariant& x, const QVariant& y) { return x.toString() < y.toString(); });
    EXPECT_EQ(stored(*list.view), texts("a b c"));
    EXPECT_EQ(shown(*list.view), texts("c a b"));
    // Without a signal no view learns of the new order; reloadData makes it visible, with a single
    // dataChanged.
    EXPECT_TRUE(spy.seen.isEmpty());

    list.view->reloadData();
    EXPECT_EQ(shown(*list.view), texts("a b c"));
    EXPECT_EQ(spy.seen, QStringList{QStringLiteral("changed")});
    // Row 0 held c when it was selected and holds a now: the row number is kept, the item is not
    // followed.
    EXPECT_EQ(list.view->selectedRowIndexes(), IndexSet{0});
}

TEST(BaseTableView, SingleMovesAndSwaps)
{
    const struct
    {
        const char* name;
        std::function<bool(CBaseTableView&)> op;
        const char* before;
        IndexSet selectedBefore;
        // This is the return value, not whether the order differs: wrapping the only item around
        // returns true although the list reads the same.
        bool changed;
        // Wrap-around rotates the list and does not swap its ends: up from row 0 turns a b c into
        // b c a, where a swap would give c b a.
        const char* after;
        // The moved row takes its selection along, while other selected row numbers stay even if
        // their items shift. Wrapping row 0 upwards with rows 0 and 1 selected turns 0 into 2 and
        // keeps 1, hence 1 and 2, although b now stands in row 0.
        IndexSet selectedAfter;
    } rows[] = {
        {"up from the first row", [](CBaseTableView& v) { return v.moveItemUp(0); }, "a b c", {0}, false, "a b c", {0}},
        {"up with wrap-around from the first row", [](CBaseTableView& v) { return v.moveItemUp(0, true); }, "a b c",
         {0}, true, "b c a", {2}},
        {"wrap-around extends the selection", [](CBaseTableView& v) { return v.moveItemUp(0, true); }, "a b c", {0, 1},
         true, "b c a", {1, 2}},
        {"up", [](CBaseTableView& v) { return v.moveItemUp(1); }, "a b c", {1}, true, "b a c", {0}},
        {"up past the count", [](CBaseTableView& v) { return v.moveItemUp(3, true); }, "a b c", {1}, false, "a b c",
         {1}},
        {"down from the last row", [](CBaseTableView& v) { return v.moveItemDown(2); }, "a b c", {2}, false, "a b c",
         {2}},
        {"down with wrap-around from the last row", [](CBaseTableView& v) { return v.moveItemDown(2, true); }, "a b c",
         {2}, true, "c a b", {0}},
        {"down", [](CBaseTableView& v) { return v.moveItemDown(0); }, "a b c", {0, 2}, true, "b a c", {1, 2}},
        {"down past the count", [](CBaseTableView& v) { return v.moveItemDown(3, true); }, "a b c", {}, false, "a b c",
         {}},
        {"wrap-around of a single item", [](CBaseTableView& v) { return v.moveItemDown(0, true); }, "a", {0}, true, "a",
         {0}},
        {"swap to the count", [](CBaseTableView& v) { return v.swapItem(0, 3); }, "a b c", {0}, false, "a b c", {0}},
        {"swap from past the count", [](CBaseTableView& v) { return v.swapItem(5, 0); }, "a b c", {0}, false, "a b c",
         {0}},
        {"swap keeps other selected rows", [](CBaseTableView& v) { return v.swapItem(0, 2); }, "a b c d", {0, 1, 3},
         true, "c b a d", {1, 2, 3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TestList list(texts(r.before));
        select(*list.view, r.selectedBefore);
        EXPECT_EQ(r.op(*list.view), r.changed);
        EXPECT_EQ(stored(*list.view), texts(r.after));
        EXPECT_EQ(shown(*list.view), texts(r.after));
        EXPECT_EQ(list.view->selectedRowIndexes(), r.selectedAfter);
    }
}

TEST(BaseTableView, MultipleMoves)
{
    const struct
    {
        const char* name;
        bool up;
        IndexSet moved;
        bool circleMode;
        bool changed;
        const char* after;
        // Here the selection follows the moved items. Up with wrap-around for rows 0 and 1: a0
        // goes to row 4, which by itself brings a1 from row 1 to row 0, so a1 must not be moved a
        // second time. The selection ends as 0 and 4.
        IndexSet selectedAfter;
    } rows[] = {
        {"up", true, {1, 2}, false, true, "a1 a2 a0 a3 a4", {0, 1}},
        {"up with wrap-around", true, {0, 1}, true, true, "a1 a2 a3 a4 a0", {0, 4}},
        {"down", false, {1, 3}, false, true, "a0 a2 a1 a4 a3", {2, 4}},
        {"down with wrap-around", false, {3, 4}, true, true, "a4 a0 a1 a2 a3", {0, 4}},
        // Without wrap-around the edge row cannot move; the others stay too, and no item is lost.
        {"up from the first row", true, {0, 1}, false, false, "a0 a1 a2 a3 a4", {0, 1}},
        {"down from the last row", false, {3, 4}, false, false, "a0 a1 a2 a3 a4", {3, 4}},
        {"nothing to move", true, {}, true, false, "a0 a1 a2 a3 a4", {}},
        {"an index past the count", false, {2, 5}, true, false, "a0 a1 a2 a3 a4", {2}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TestList list(texts("a0 a1 a2 a3 a4"));
        // For the set 2 and 5 the model has no row 5, so only row 2 becomes selected; the move
        // must then refuse the whole set, not just the bad index.
        select(*list.view, r.moved);
        const bool changed = r.up ? list.view->moveItemsUp(r.moved, r.circleMode)
                                  : list.view->moveItemsDown(r.moved, r.circleMode);
        EXPECT_EQ(changed, r.changed);
        EXPECT_EQ(stored(*list.view), texts(r.after));
        EXPECT_EQ(shown(*list.view), texts(r.after));
        EXPECT_EQ(list.view->selectedRowIndexes(), r.selectedAfter);
    }
}

// A list that says what its two columns show, and counts how often it was set up.
class NameLengthModel : public CBaseTableModel
{
protected:
    QVariant objectValue(const QVariant& item, int row, int column, int role) const override
    {
        // Only the display text outside column 0 is answered here, as the length of the item's
        // text; other roles and column 0 keep the base class's answer.
        if (role != Qt::DisplayRole || column == 0)
            return CBaseTableModel::objectValue(item, row, column, role);
        return int(item.toString().size());
    }
};

class NameLengthList : public CBaseTableView
{
public:
    explicit NameLengthList(QWidget* parent = nullptr) : CBaseTableView(parent, new NameLengthModel) {}
    int setUps = 0;

protected:
    // A virtual call from the base constructor would not reach this override, and setUps would not
    // be initialised yet. The set-up therefore has to wait until the object is complete, which is
    // why lists are made through create.
    void initializeList() override
    {
        ++setUps;
        tableModel()->setColumnCount(2);
        addItem(QStringLiteral("first"));  // the item array exists already
    }
};

TEST(BaseTableView, ListIsSetUpOnceAfterConstructionAndSaysWhatItsCellsShow)
{
    std::unique_ptr<NameLengthList> list(CBaseTableView::create<NameLengthList>());
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(list->setUps, 1);
    // A repeated init must do nothing; otherwise "first" would be in the list twice.
    list->init();
    EXPECT_EQ(list->setUps, 1);

    // Lands in row 1, behind the "first" added during set-up, so column 1 shows 5 and then 2.
    list->addItem(QStringLiteral("ab"));
    const QAbstractItemModel* m = list->model();
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->data(m->index(0, 0)), QVariant(QStringLiteral("first")));
    EXPECT_EQ(m->data(m->index(0, 1)), QVariant(5));
    EXPECT_EQ(m->data(m->index(1, 1)), QVariant(2));
    EXPECT_FALSE(m->data(m->index(1, 0), Qt::ToolTipRole).isValid());
}

// A shown top-level window; the list fills it so that there is empty space below the rows.
QPoint rowCentreInWindow(const CBaseTableView& view, int row)
{
    // visualRect answers in viewport coordinates, but the click is sent to the window, hence the
    // mapping.
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    return view.viewport()->mapTo(view.window(), rect.center());
}

TEST(BaseTableView, RightClickSettlesTheSelectionBeforeTheContextMenu)
{
    const struct
    {
        const char* name;
        int clickedRow;  // -1: below the last row
        Qt::KeyboardModifiers modifiers;
        // A click on an unselected row selects that row alone, even with Control held. A click on
        // a selected row keeps the whole set, so a menu can act on all of it, and a click below
        // the rows clears the selection.
        IndexSet selectedAfter;
    } rows[] = {
        {"an unselected row", 4, Qt::NoModifier, {4}},
        {"an unselected row with Control held", 0, Qt::ControlModifier, {0}},
        {"a selected row", 2, Qt::NoModifier, {1, 2, 3}},
        {"a selected row with Shift held", 3, Qt::ShiftModifier, {1, 2, 3}},
        {"below the last row", -1, Qt::NoModifier, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TestList list(texts("a b c d e f"));
        CBaseTableView& view = *list.view;
        view.resize(240, 400);
        view.setContextMenuPolicy(Qt::CustomContextMenu);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        select(view, {1, 2, 3});

        // Filled inside the signal, because a look after the click could not tell whether the
        // selection was settled before the menu was requested. It stays empty if no request comes.
        std::optional<IndexSet> atMenu;
        QObject::connect(&view, &QWidget::customContextMenuRequested,
                         [&] { atMenu = view.selectedRowIndexes(); });
        QPoint at = r.clickedRow >= 0 ? rowCentreInWindow(view, r.clickedRow) : QPoint(100, 380);
        // The fixed point is only meaningful while no row reaches it, so this is checked before
        // the click; otherwise the case would test a row instead.
        if (r.clickedRow < 0) {
            ASSERT_FALSE(view.indexAt(view.viewport()->mapFrom(&view, at)).isValid());
        }
        // The click goes to the window handle to take the route of real input, on which Qt turns a
        // right press or release into a context menu event. A mouse event sent straight to the
        // widget would produce none.
        QTest::mouseClick(view.windowHandle(), Qt::RightButton, r.modifiers, at);

        ASSERT_TRUE(atMenu.has_value()) << "no context menu request";
        EXPECT_EQ(*atMenu, r.selectedAfter);
        EXPECT_EQ(view.selectedRowIndexes(), r.selectedAfter);
    }
}

// The colour on screen in the middle of a row's last cell, away from its text, once the window has
// repainted what changed (the screen shows the window's backing store, not a fresh rendering).
QColor shownRowColour(CBaseTableView& view, int row)
{
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    const QPoint at = view.viewport()->mapTo(view.window(), QPoint(rect.right() - 4, rect.center().y()));
    // Delivers the pending repaints first; without this the grab could still show the colours from
    // before the focus change.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage screen = view.screen()->grabWindow(view.window()->winId()).toImage();
    return screen.pixelColor(at);
}

TEST(BaseTableView, SelectionColourFollowsTheFocus)
{
    // Setting the theme also stores it, so the test needs a profile store of its own.
    ProfileHome home;
    for (int theme : {0, 3}) {
        SCOPED_TRACE(theme);
        SetCurrentThemeNumber(theme);
        const QColor active = ColorCustom::colorFromRGB(CurrentLayoutInfo().selectionLarge);
        const QColor inactive = ColorCustom::colorFromRGB(CurrentLayoutInfo().selectionLargeInactive);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        // The window is the parent and deletes the view. Since list is declared after window, its
        // tester is gone before that happens.
        TestList list(texts("Anna Bert Clara Dora Emil Frieda"), &window);
        layout->addWidget(list.view);
        window.resize(260, 260);
        window.show();
        window.activateWindow();
        // The active colour needs keyboard focus, which a widget only has while its window is
        // active, so the test waits for the window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        select(*list.view, {1, 2});

        list.view->setFocus();
        ASSERT_TRUE(list.view->hasFocus());
        EXPECT_EQ(shownRowColour(*list.view, 1), active);
        EXPECT_EQ(shownRowColour(*list.view, 2), active);
        // Row 0 is not selected and must show neither selection colour, which also proves that the
        // sampled point tells the states apart.
        EXPECT_NE(shownRowColour(*list.view, 0), active);
        EXPECT_NE(shownRowColour(*list.view, 0), inactive);

        if (theme == 0) {
            const QString dir = qorvelArtefactDir();
            QDir().mkpath(dir);
            EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/base_table_view.png")));
        }

        // The rows stay selected; only the focus leaves the list.
        field->setFocus();
        EXPECT_EQ(shownRowColour(*list.view, 1), inactive);
        EXPECT_EQ(shownRowColour(*list.view, 2), inactive);

        list.view->setFocus();
        EXPECT_EQ(shownRowColour(*list.view, 1), active);

        // Another window in front: the list keeps the focus of its own window but is not active.
        QWidget front;
        front.resize(50, 50);
        front.show();
        front.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
        EXPECT_EQ(shownRowColour(*list.view, 1), inactive);
        // No setFocus follows: the window remembers its focus widget, so activating it must be
        // enough to bring the colour back.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(shownRowColour(*list.view, 1), active);
    }
}

}  // namespace

// Rows of the dialogs' lists and the editors that open in a row or a text cell write in one size.
TEST(BaseTableView, RowsAndTheirEditorsWriteInTheBodyTextSize)
{
    const qreal body = FontCustom::bodyTextFont().pointSizeF();
    // A font sized in pixels reports -1 here, and the comparisons below would then say nothing
    // about point sizes.
    ASSERT_GT(body, 0);
    TestList list(texts("alpha beta"));
    EXPECT_EQ(list.view->font().pointSizeF(), body);
    const QModelIndex first = list.view->model()->index(0, 0);
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    // Deliberately 3 points too large, so an editor that simply took over the option's font would
    // fail.
    option.font.setPointSizeF(body + 3);
    // The editor is a child of the viewport, but it is declared after list and so deleted first,
    // which also takes it off its parent's list of children.
    std::unique_ptr<QWidget> rowEditor(list.view->itemDelegate()->createEditor(list.view->viewport(), option, first));
    ASSERT_NE(rowEditor, nullptr);
    EXPECT_EQ(rowEditor->font().pointSizeF(), body);
    // Used as a delegate by itself, without being installed in the list, and given the same
    // oversized option.
    CTextFieldCell cell;
    std::unique_ptr<QWidget> cellEditor(cell.createEditor(list.view->viewport(), option, first));
    ASSERT_NE(cellEditor, nullptr);
    EXPECT_EQ(cellEditor->font().pointSizeF(), body);
}
