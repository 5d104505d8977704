/*
 * Tests how split views divide their length among panes, how far a divider can be dragged, and how
 * layouts are written to the settings and read back. PrioritySplitViewDelegate does the sharing
 * from priorities, minimums and an optional maximum share; CMainSplitView asks it once it is set
 * as delegate, and SplitViewCustom stores and loads layouts for split views in general. Pane
 * lengths exclude the dividers, so the tests size a view as the sum of its panes plus one divider
 * thickness per gap. Most of them set the starting lengths first, attach the delegate next and
 * then resize, drag or store.
 */
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "ProfileHome.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "WaitFor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitterHandle>

#include <gtest/gtest.h>

namespace {

// Pane 1 first, then pane 0, then pane 2; minimums 50, 80, 50.
void configure(PrioritySplitViewDelegate& d)
{
    // The pane comes last in both calls: first the priority and then the pane, first the length
    // and then the pane. Lower numbers are served first.
    d.setPriority(0, 1);
    d.setPriority(1, 0);
    d.setPriority(2, 2);
    d.setMinimumLength(50, 0);
    d.setMinimumLength(80, 1);
    d.setMinimumLength(50, 2);
}

TEST(PrioritySharing, GrowthGoesToThePriorityPaneAndShrinkingFollowsThePriorities)
{
    PrioritySplitViewDelegate d;
    configure(d);
    const struct
    {
        int change;
        QList<int> lengths;
        // What no pane could take. From {100, 200, 100} the panes can give 50, 120 and 50,
        // together 220, so a change of -250 leaves -30.
        int left;
    } rows[] = {
        {+60, {100, 260, 100}, 0},
        {-100, {100, 100, 100}, 0},
        {-150, {70, 80, 100}, 0},   // pane 1 down to 80, the rest from pane 0
        {-220, {50, 80, 50}, 0},    // then from pane 2
        {-250, {50, 80, 50}, -30},  // more than all minimums allow
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.change);
        // A pure calculation on the list passed in; no view is involved.
        const auto sharing = d.share({100, 200, 100}, r.change);
        EXPECT_EQ(sharing.lengths, r.lengths);
        EXPECT_EQ(sharing.changeLeft, r.left);
        EXPECT_EQ(sharing.handled, 3);
    }
    // A second pane for the same priority replaces the first; a pane without a priority keeps its length.
    PrioritySplitViewDelegate partial;
    partial.setPriority(5, 1);
    partial.setPriority(5, 2);
    // Priorities need not start at 0 or be consecutive. Here 5 is the lowest and belongs to pane 2
    // after the replacement, so pane 2 takes all 60. Pane 1 has lost its priority, and handled
    // counts only the other two.
    partial.setPriority(7, 0);
    const auto sharing = partial.share({100, 200, 100}, +60);
    EXPECT_EQ(sharing.lengths, QList<int>({100, 200, 160}));
    EXPECT_EQ(sharing.handled, 2);
}

class SplitViewTest : public ::testing::Test
{
protected:
    SplitViewTest()
    {
        // The hook is static and outlives the fixture. It reads the member on each call, so a test
        // may change saveSplitViews at any time.
        CMainSplitView::saveSplitViewsHook() = [this] { return saveSplitViews; };
    }
    // The hook holds this fixture's address and must be cleared before the fixture goes, or a
    // later call would use a dead object.
    ~SplitViewTest() override { CMainSplitView::saveSplitViewsHook() = nullptr; }

    template <class View>
    std::unique_ptr<View> makeSplit(int panes, QSize size, bool vertical = true)
    {
        auto view = std::make_unique<View>();
        view->setVertical(vertical);
        // The split view takes ownership of the panes.
        for (int i = 0; i < panes; ++i)
            view->addWidget(new QWidget);
        view->resize(size);
        view->show();
        // Lets the show and resize events run, so that the lengths are settled before a test reads
        // or sets them.
        QCoreApplication::processEvents();
        return view;
    }

    static QList<int> origins(const SplitView& view)
    {
        QList<int> out;
        // Vertical means that the dividers stand upright and the panes lie side by side, so their
        // start is x; in a stacked view it is y.
        for (int i = 0; i < view.paneCount(); ++i)
            out << (view.isVertical() ? view.widget(i)->x() : view.widget(i)->y());
        return out;
    }

    ProfileHome home;
    bool saveSplitViews = true;
};

TEST_F(SplitViewTest, ResizingTheWindowSharesTheChangeByPriority)
{
    auto view = makeSplit<CMainSplitView>(3, QSize(408, 300));
    // The thickness is known only once a view exists. It is therefore made at a rough size and
    // then resized so that the panes share exactly 400.
    const int divider = view->dividerThickness();
    view->resize(400 + 2 * divider, 300);
    view->setPaneLengths({100, 200, 100});
    PrioritySplitViewDelegate d;
    configure(d);
    view->setDelegate(&d);

    // 60 more than before, all of it for pane 1, which has the first priority.
    view->resize(460 + 2 * divider, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->paneLengths(), QList<int>({100, 260, 100}));
    // Each pane starts after the panes and dividers before it: pane 2 at 100 + 260 plus two
    // dividers.
    EXPECT_EQ(origins(*view), QList<int>({0, 100 + divider, 360 + 2 * divider}));
    // Across the axis every pane takes the split view's height.
    EXPECT_EQ(view->widget(2)->height(), 300);

    view->resize(250 + 2 * divider, 300);
    QCoreApplication::processEvents();
    // From 460 to 250 the panes lose 210. Pane 1 gives 180 down to its minimum of 80, and pane 0
    // gives the other 30.
    EXPECT_EQ(view->paneLengths(), QList<int>({70, 80, 100}));

    // Stacked panes share heights the same way.
    auto stacked = makeSplit<CMainSplitView>(3, QSize(300, 400 + 2 * divider), false);
    stacked->setPaneLengths({100, 200, 100});
    stacked->setDelegate(&d);
    stacked->resize(300, 430 + 2 * divider);
    QCoreApplication::processEvents();
    EXPECT_EQ(stacked->paneLengths(), QList<int>({100, 230, 100}));
}

TEST_F(SplitViewTest, SmallerThanTheMinimumsKeepsTheMinimumsAndWarns)
{
    auto view = makeSplit<CMainSplitView>(3, QSize(408, 300));
    const int divider = view->dividerThickness();
    view->resize(400 + 2 * divider, 300);
    view->setPaneLengths({100, 200, 100});
    PrioritySplitViewDelegate d;
    configure(d);
    view->setDelegate(&d);

    // A message handler is a plain function pointer, so the lambda cannot capture; the list has to
    // be static and is emptied first in case the test is repeated.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    // The panes would get 150, but their minimums add up to 50 + 80 + 50 = 180.
    view->resize(150 + 2 * divider, 300);
    QCoreApplication::processEvents();
    // Put back before the assertions, since a failing ASSERT returns at once and would leave this
    // handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'|').toStdString();
    // The minimum: the panes' minimums and the dividers.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("resized smaller than minimum width of %1.").arg(180 + 2 * divider)))
        << warnings[0].toStdString();
    EXPECT_TRUE(view->isVisible());
}

// Drags divider `index` of the view to the coordinate along the split axis.
void dragDivider(SplitView& view, int index, int to, int steps = 1)
{
    // QSplitter counts a hidden handle 0 before the first pane, so divider 0 between panes 0 and 1
    // is handle 1.
    QSplitterHandle* handle = view.handle(index + 1);
    const QPoint start = handle->rect().center();
    const QPoint startGlobal = handle->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, startGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    const int from = view.isVertical() ? handle->x() : handle->y();
    for (int s = 1; s <= steps; ++s) {
        // Each step is measured from the start and not added to the last one, so rounding does not
        // build up. From 100 to 200 in 40 steps the offsets are 2, 5, 7 and so on, and the last is
        // exactly 100.
        const int delta = (to - from) * s / steps;
        const QPoint global = startGlobal + (view.isVertical() ? QPoint(delta, 0) : QPoint(0, delta));
        // The handle moves along with the drag, so the local position has to be worked out anew
        // from the global one at each step.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, startGlobal, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

TEST_F(SplitViewTest, GrowingAgainGivesThePanesBackWhatShrinkingTook)
{
    auto view = makeSplit<CMainSplitView>(3, QSize(408, 300));
    const int divider = view->dividerThickness();
    view->resize(400 + 2 * divider, 300);
    view->setPaneLengths({100, 200, 100});
    PrioritySplitViewDelegate d;
    configure(d);
    view->setDelegate(&d);
    // Takes the length for the panes alone and adds the dividers, so the expected lists add up to
    // the argument.
    const auto resizeTo = [&](int length) {
        view->resize(length + 2 * divider, 300);
        QCoreApplication::processEvents();
        return view->paneLengths();
    };

    // 200 less: pane 1 gives 120, pane 0 gives 50, and pane 2 the last 30.
    EXPECT_EQ(resizeTo(200), QList<int>({50, 80, 70}));
    // Back a little: the pane shrinking ate last comes first.
    EXPECT_EQ(resizeTo(230), QList<int>({50, 80, 100}));
    // Pane 2 is back at its 100, so these 30 go to pane 0, the one that shrank before it.
    EXPECT_EQ(resizeTo(260), QList<int>({80, 80, 100}));
    // Back to the old size: the old layout; beyond it the priority pane takes the rest.
    EXPECT_EQ(resizeTo(400), QList<int>({100, 200, 100}));
    // The panes regain their old lengths at 400; the 100 beyond that go to pane 1.
    EXPECT_EQ(resizeTo(500), QList<int>({100, 300, 100}));

    // A drag sets what the panes go back to.
    resizeTo(400);
    dragDivider(*view, 0, 150);
    const QList<int> dragged = view->paneLengths();
    // If the drag had changed nothing, the comparison at the end would pass without showing
    // anything about drags.
    ASSERT_NE(dragged, QList<int>({100, 200, 100}));
    resizeTo(200);
    EXPECT_EQ(resizeTo(400), dragged);
}

TEST_F(SplitViewTest, ASmallerWindowTakesRoomFromAPaneAboveItsShareAndGivesItBack)
{
    auto view = makeSplit<CMainSplitView>(2, QSize(1000, 300));
    const int divider = view->dividerThickness();
    view->resize(900 + divider, 300);
    view->setPaneLengths({600, 300});
    PrioritySplitViewDelegate d;
    d.setPriority(0, 0);
    d.setMinimumLength(150, 0);
    d.setPriority(2, 1);
    d.setMinimumLength(200, 1);
    // The limit is a third for pane 1 while the panes have less than 800. At 750 the priorities
    // alone would give {450, 300}; a third is 250, so 50 more go to pane 0.
    d.setMaximumShare(1.0 / 3.0, 1, 800);
    view->setDelegate(&d);
    const auto resizeTo = [&](int length) {
        view->resize(length + divider, 300);
        QCoreApplication::processEvents();
        return view->paneLengths();
    };
    // Below 800 the second pane keeps at most a third, never less than its minimum; the first takes
    // the rest.
    EXPECT_EQ(resizeTo(750), QList<int>({500, 250}));
    // A third of 450 is 150, less than pane 1's minimum of 200. The minimum wins and pane 0 gets
    // 250.
    EXPECT_EQ(resizeTo(450), QList<int>({250, 200}));
    // Growing again gives it its length back.
    EXPECT_EQ(resizeTo(900), QList<int>({600, 300}));
    // A drag is the user's choice and is not limited.
    dragDivider(*view, 0, 400);
    // A divider at 400 leaves pane 1 about 500 of the 900, up from the 300 it had.
    EXPECT_GT(view->paneLengths()[1], 450);
}

TEST_F(SplitViewTest, DraggingADividerStopsAtBothNeighboursMinimums)
{
    auto view = makeSplit<CMainSplitView>(3, QSize(408, 300));
    const int divider = view->dividerThickness();
    view->resize(400 + 2 * divider, 300);
    view->setPaneLengths({100, 200, 100});
    PrioritySplitViewDelegate d;
    configure(d);
    view->setDelegate(&d);

    dragDivider(*view, 0, 5);
    // Position 5 would leave pane 0 less than its 50, so it stops there and pane 1 takes what was
    // freed.
    EXPECT_EQ(view->paneLengths(), QList<int>({50, 250, 100}));
    dragDivider(*view, 0, 390);
    // Panes 0 and 1 have 300 between them. Pane 1 keeps its 80, so pane 0 stops at 220.
    EXPECT_EQ(view->paneLengths(), QList<int>({220, 80, 100}));
    dragDivider(*view, 1, 1000);
    // Only the two neighbours of the divider change: panes 1 and 2 share 180, pane 2 keeps 50, and
    // pane 0 stays at 220.
    EXPECT_EQ(view->paneLengths(), QList<int>({220, 130, 50}));
}

TEST_F(SplitViewTest, LayoutSurvivesStoreAndRestoreWithACollapsedPane)
{
    PrioritySplitViewDelegate d;
    configure(d);
    {
        auto view = makeSplit<CMainSplitView>(3, QSize(500, 300));
        view->setDelegate(&d);
        const int divider = view->dividerThickness();
        // Length 0 collapses a pane even though its minimum is 50. With the two dividers the
        // lengths fill the 500 exactly.
        view->setPaneLengths({0, 300, 200 - 2 * divider});
        ASSERT_TRUE(view->isPaneCollapsed(0));
        view->storeMainLayoutWithName(QStringLiteral("MainLayoutSplitVert"));
        // The same layout goes out a second time through the general functions, under a name that
        // the plain split view loads below.
        SplitViewCustom::storeLayoutWithName(view.get(), QStringLiteral("Left"));
    }
    const QVariantList stored = Settings::copyObjectValueForKey(QStringLiteral("Qorvel Main Layout MainLayoutSplitVert")).toList();
    ASSERT_EQ(stored.size(), 3);
    // Each pane is stored as text in the form {{x, y}, {width, height}}; a collapsed pane becomes
    // an empty frame.
    EXPECT_EQ(stored[0].toString(), QStringLiteral("{{0, 0}, {0, 0}}"));
    // Splitting at the commas and keeping everything from the third field on leaves just the size.
    // The origin is skipped because it depends on the divider's thickness.
    EXPECT_EQ(stored[1].toString().section(u',', 2).trimmed(), QStringLiteral("{300, 300}}"));

    auto restored = makeSplit<CMainSplitView>(3, QSize(500, 300));
    restored->setDelegate(&d);
    const int divider = restored->dividerThickness();
    restored->loadMainLayoutWithName(QStringLiteral("MainLayoutSplitVert"));
    EXPECT_EQ(restored->paneLengths(), QList<int>({0, 300, 200 - 2 * divider}));
    EXPECT_TRUE(restored->isPaneCollapsed(0));
    // The collapsed pane was stored with height 0, but the restored frame has the view's height
    // again.
    EXPECT_EQ(restored->paneFrame(0).height(), 300);

    auto plain = makeSplit<SplitView>(3, QSize(500, 300));
    SplitViewCustom::loadLayoutWithName(plain.get(), QStringLiteral("Left"));
    // A plain split view draws its own divider: the last pane keeps its stored length and the middle
    // one takes what is left.
    const QList<int> lengths = plain->paneLengths();
    ASSERT_EQ(lengths.size(), 3);
    EXPECT_EQ(lengths[0], 0);
    EXPECT_EQ(lengths[2], 200 - 2 * divider);
    EXPECT_EQ(lengths[1] + lengths[2] + 2 * plain->dividerThickness(), 500);
}

TEST_F(SplitViewTest, FirstLoadGivesTheFirstPaneTwoThirds)
{
    auto view = makeSplit<SplitView>(2, QSize(600, 200));
    SplitViewCustom::loadLayoutWithName(view.get(), QStringLiteral("Never Stored"));
    // Two thirds of the whole 600, divider included, so the divider's thickness is taken from the
    // second pane.
    EXPECT_EQ(view->paneLengths()[0], 400);
    EXPECT_EQ(view->paneLengths()[1], 200 - view->dividerThickness());

    // Stacked: heights.
    auto stacked = makeSplit<SplitView>(2, QSize(200, 300), false);
    SplitViewCustom::loadLayoutWithName(stacked.get(), QStringLiteral("Never Stored"));
    EXPECT_EQ(stacked->paneLengths()[0], 200);
}

TEST_F(SplitViewTest, DamagedStoredLayoutIsIgnored)
{
    // In order: a string instead of a list, a number among the frames, text that is no frame, a
    // negative width, a width far too large for a pane, and an empty list.
    const QVariant damaged[] = {
        QVariant(QStringLiteral("{{0, 0}, {100, 100}}")),
        QVariant(QVariantList{QStringLiteral("{{0, 0}, {100, 100}}"), 42}),
        QVariant(QVariantList{QStringLiteral("{{0, 0}, {100, 100}}"), QStringLiteral("garbage")}),
        QVariant(QVariantList{QStringLiteral("{{0, 0}, {-100, 100}}")}),
        QVariant(QVariantList{QStringLiteral("{{0, 0}, {1e300, 100}}")}),
        QVariant(QVariantList{}),
    };
    for (const QVariant& value : damaged) {
        SCOPED_TRACE(value.toString().toStdString());
        // Stored under both key prefixes, because the two loaders read different ones.
        ASSERT_TRUE(Settings::setObjectValue(value, QStringLiteral("Qorvel Layout Broken")));
        ASSERT_TRUE(Settings::setObjectValue(value, QStringLiteral("Qorvel Main Layout Broken")));

        auto view = makeSplit<SplitView>(2, QSize(600, 200));
        SplitViewCustom::loadLayoutWithName(view.get(), QStringLiteral("Broken"));
        // The plain loader treats damage as if nothing had been stored and falls back to two
        // thirds of 600.
        EXPECT_EQ(view->paneLengths()[0], 400);

        auto main = makeSplit<CMainSplitView>(2, QSize(600, 200));
        // Deliberately far from two thirds, so that a fallback to the default would be noticed.
        // The main view must keep the layout it has.
        main->setPaneLengths({100, 500 - main->dividerThickness()});
        const QList<int> before = main->paneLengths();
        main->loadMainLayoutWithName(QStringLiteral("Broken"));
        EXPECT_EQ(main->paneLengths(), before);
    }
}

TEST_F(SplitViewTest, NothingIsStoredWhileTheMainViewKeepsItsLayout)
{
    saveSplitViews = false;
    PrioritySplitViewDelegate d;
    configure(d);
    // With a save name the delegate stores by itself when the layout changes. The resize below
    // tries that way, the explicit call after it the other, and neither may write.
    d.setSaveName(QStringLiteral("MainLayoutSplitHor"));
    auto view = makeSplit<CMainSplitView>(3, QSize(500, 300));
    view->setDelegate(&d);
    QSignalSpy stored(view.get(), &CMainSplitView::layoutStored);
    view->resize(600, 300);
    QCoreApplication::processEvents();
    view->storeMainLayoutWithName(QStringLiteral("MainLayoutSplitHor"));
    EXPECT_EQ(stored.count(), 0);
    // The signal count alone could miss a silent write, so the settings are checked too.
    EXPECT_FALSE(Settings::copyObjectValueForKey(QStringLiteral("Qorvel Main Layout MainLayoutSplitHor")).isValid());
}

TEST_F(SplitViewTest, LiveDragWritesRarelyAndStoresTheFinalLayout)
{
    PrioritySplitViewDelegate d;
    configure(d);
    d.setSaveName(QStringLiteral("MainLayoutSplitHor"));
    auto view = makeSplit<CMainSplitView>(3, QSize(408, 300));
    const int divider = view->dividerThickness();
    view->resize(400 + 2 * divider, 300);
    view->setPaneLengths({100, 200, 100});
    view->setDelegate(&d);
    // Connected after the set-up, so the first layout is not counted as part of the drag.
    QSignalSpy stored(view.get(), &CMainSplitView::layoutStored);

    // Forty small moves, each of which changes the layout; at most three of them may lead to a
    // write.
    dragDivider(*view, 0, 200, 40);
    const QList<int> final = view->paneLengths();
    ASSERT_EQ(final[0], 200);
    EXPECT_GE(stored.count(), 1);
    EXPECT_LE(stored.count(), 3);
    const QVariantList value = Settings::copyObjectValueForKey(QStringLiteral("Qorvel Main Layout MainLayoutSplitHor")).toList();
    ASSERT_EQ(value.size(), 3);
    // The write that counts is the last one: a layout caught halfway through the drag would have a
    // width below 200.
    EXPECT_EQ(SplitViewCustom::frameFromString(value[0].toString())->width(), 200);

    // Quiet afterwards: no further writes.
    const int count = stored.count();
    // Three store intervals give a write that is still pending time to appear in the count.
    spinFor(3 * PrioritySplitViewDelegate::kStoreIntervalMs);
    EXPECT_EQ(stored.count(), count);
}

}  // namespace
