// The main view's arrangements: the nine cases of the main split view, the left area with the news
// ticker and the navigator, the stored split layouts, the divider limits, the preview position and
// the HTML layout.
#include "MainViewFixture.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/SplitSubviews.h"
#include "QVAPI/foundation/ProfileStore.h"

namespace {

using P = MainPane;

// A news ticker that stands still.
class StillTicker : public QWidget, public IMainClientSubViewTicker
{
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    // Loads nothing and counts the calls; the ticker test expects exactly one after the view is
    // built.
    void loadRSS(CAccount*, bool) override { ++loads; }
    void clear() override {}
    void close() override {}
    int loads = 0;
};

// An HTML pane that notes where it was sent.
class NotingHtmlPane : public QWidget, public IHtmlPane
{
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    // Joins the address and the options into one string, so that a single comparison checks both:
    // options 1 gives the address, a blank and "1".
    void setDestination(const QString& url, uint32_t options, const std::shared_ptr<void>&) override
    {
        destinations << QStringLiteral("%1 %2").arg(url).arg(options);
    }
    // Keeps the action instead of running it, so that a test can call it later as the pane's close
    // button would.
    void setCloseAction(std::function<void()> action) override { closeAction = std::move(action); }
    QStringList destinations;
    std::function<void()> closeAction;
};

// Puts the shared factories back to their defaults, also when an ASSERT ends the test early.
// Declare it before the fixture: locals are destroyed in reverse order, so the window goes first
// and the factories are reset after it.
struct InstalledPanes
{
    ~InstalledPanes() { MainViewPaneFactories::installed() = MainViewPaneFactories(); }
};

// Turns frames into the list of strings the tests write to the settings as a layout, one string
// for each pane in the order given.
QVariantList storedFrames(const QList<QRect>& frames)
{
    QVariantList list;
    for (const QRect& r : frames)
        list << CWindow::rectToString(r);
    return list;
}

// The tests read a filled optional as the sign that a layout was written under the key.
std::optional<QList<QRect>> stored(const QString& key) { return SplitViewCustom::storedLayout(key); }

}  // namespace

TEST(MainViewLayout, ArrangementTable)
{
    // A slot names the pane, its priority for taking up a change of width, and its minimum length.
    // Layout 1 puts the left area last, layout 2 first. View 1 has one slot for the split holding
    // list and preview, so the preview flag changes nothing there; in view 2 the two are slots of
    // their own and the flag adds or drops the preview.
    const struct
    {
        bool left;
        int layout, view;
        bool preview;
        std::vector<MainPaneSlot> slots;
    } rows[] = {
        {true, 1, 1, true, {{P::Split, 0, 150}, {P::LeftArea, 2, 200}}},
        {true, 1, 1, false, {{P::Split, 0, 150}, {P::LeftArea, 2, 200}}},
        {true, 1, 2, true, {{P::List, 1, 250}, {P::Preview, 0, 150}, {P::LeftArea, 2, 200}}},
        {true, 1, 2, false, {{P::List, 1, 250}, {P::LeftArea, 2, 200}}},
        {true, 2, 1, true, {{P::LeftArea, 2, 200}, {P::Split, 0, 150}}},
        {true, 2, 2, true, {{P::LeftArea, 2, 200}, {P::List, 1, 250}, {P::Preview, 0, 150}}},
        {true, 2, 2, false, {{P::LeftArea, 2, 200}, {P::List, 1, 250}}},
        {false, 2, 1, false, {{P::Split, 0, 150}}},
        {false, 1, 2, true, {{P::List, 1, 250}, {P::Preview, 0, 150}}},
        {false, 2, 2, false, {{P::List, 1, 250}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(QStringLiteral("left %1 layout %2 view %3 preview %4").arg(r.left).arg(r.layout).arg(r.view).arg(r.preview).toStdString());
        EXPECT_EQ(MainViewArrangement(r.left, r.layout, r.view, r.preview), r.slots);
    }
}

TEST(MainViewLayout, TheViewArrangesItsPanesAndGrowsTheFirstPriority)
{
    MainViewFixture f;
    const struct
    {
        bool navigator;
        int layout, view;
        bool preview;
    } rows[] = {{true, 1, 1, true}, {true, 1, 2, true}, {true, 1, 2, false}, {true, 2, 1, false}, {true, 2, 2, true},
                {true, 2, 2, false}, {false, 1, 1, true}, {false, 2, 2, true}, {false, 1, 2, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(QStringLiteral("nav %1 layout %2 view %3 preview %4").arg(r.navigator).arg(r.layout).arg(r.view).arg(r.preview).toStdString());
        CMainClientView& v = f.build(r.view, r.layout, r.navigator, r.preview);
        // The expectation comes from the same function the arrangement table pins down with fixed
        // values, so this test shows that the real view follows it.
        const std::vector<MainPaneSlot> slots = MainViewArrangement(r.navigator, r.layout, r.view, r.preview);
        QList<QWidget*> expected;
        for (const MainPaneSlot& slot : slots)
            expected << (slot.pane == P::Split     ? static_cast<QWidget*>(v.layout().listPreviewSplit())
                         : slot.pane == P::List    ? static_cast<QWidget*>(v.subViewGrid())
                         : slot.pane == P::Preview ? static_cast<QWidget*>(v.subViewContent())
                                                   : static_cast<QWidget*>(v.layout().leftArea()));
        // Fatal on a difference, because the loops below use the slot number as the pane number.
        ASSERT_EQ(SplitSubviews(v.layout().mainSplitView()), expected);
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(v.layout().mainSplitDelegate()->minimumLength(int(i)), slots[i].minimum);
        // In view 2 the list and the preview stand directly in the main split view, so the split
        // that joins them must be hidden.
        EXPECT_EQ(v.layout().listPreviewSplit()->isVisible(), r.view == 1);
        EXPECT_EQ(v.subViewContent()->isVisible(), r.preview);
        // A wider window goes to the pane of priority 0 (or, without one, of the lowest number).
        ASSERT_TRUE(waitFor([&] { return v.layout().mainSplitView()->width() == 1200; }));
        const QList<int> before = v.layout().mainSplitView()->paneLengths();
        // From 1200 to 1300 there are 100 pixels to give away. One pane must take them whole and
        // the others must keep their length.
        f.window->resize(1300, 760);
        ASSERT_TRUE(waitFor([&] { return v.layout().mainSplitView()->width() == 1300; }));
        const QList<int> after = v.layout().mainSplitView()->paneLengths();
        size_t grows = 0;
        // Finds the slot with the lowest priority number. Priorities 1, 0, 2 give index 1, the
        // preview; without a preview 1, 2 gives index 0, the list.
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].priority < slots[grows].priority)
                grows = i;
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(after[int(i)] - before[int(i)], i == grows ? 100 : 0) << i;
    }
}

TEST(MainViewLayout, StoredLayoutsAreLoadedAndStoredWithTheChoices)
{
    MainViewFixture f;
    // Written before the build, which is expected to take the lengths over. The frames leave one
    // pixel for each divider: 420 + 1 + 450 + 1 + 328 = 1200, the width of the window.
    Settings::setObjectValue(storedFrames({QRect(0, 0, 420, 760), QRect(421, 0, 450, 760), QRect(872, 0, 328, 760)}),
                             CMainSplitView::keyForLayoutName(CMainClientView::kLayoutSplitVert));
    const int d = CHorizontalSplitView::kDividerThickness;
    // The two heights and the divider fill the height: 220 + d + (540 - d) = 760.
    Settings::setObjectValue(storedFrames({QRect(0, 0, 878, 220), QRect(0, 220 + d, 878, 540 - d)}),
                             SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutListPreview));
    CMainClientView& v = f.build(2);
    EXPECT_EQ(v.layout().mainSplitView()->paneLengths(), (QList<int>{420, 450, 328}));

    // The navigator off: stored under the name of the view type, with the two panes left.
    v.changeShowNavigator(false);
    // The default passed here is the opposite of the expected value, so a setting that was not
    // written fails the check. The other reads of settings in these tests do the same.
    EXPECT_EQ(GetProfileInt32("Settings", "NavigatorTab", 1), 0);
    ASSERT_TRUE(stored(CMainSplitView::keyForLayoutName(CMainClientView::kLayoutSplitVert)));
    // No ticker is installed, so without the navigator the left area has nothing to show and
    // leaves; the list and the preview remain.
    EXPECT_EQ(stored(CMainSplitView::keyForLayoutName(CMainClientView::kLayoutSplitVert))->size(), 2);
    v.changeShowNavigator(true);
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()).last(), v.layout().leftArea());

    // Preview below: the list-preview split takes its stored layout, the choice is written.
    v.changeViewType(1);
    EXPECT_EQ(GetProfileInt32("Settings", "PreviewLayoutRight", 1), 0);
    // This split stacks its panes, so the lengths are heights: 220 is the height of the first
    // stored frame.
    EXPECT_EQ(v.layout().listPreviewSplit()->paneLengths().first(), 220);
    EXPECT_TRUE(stored(CMainSplitView::keyForLayoutName(CMainClientView::kLayoutSplitHor)));
    // A divider moved by the user is stored.
    const int height = v.layout().listPreviewSplit()->height();
    // Stands in for a drag of the divider. The lengths and the divider must add up to the height:
    // 260 + d + (height - 260 - d).
    v.layout().listPreviewSplit()->adjustSubviews({260, height - 260 - d});
    ASSERT_TRUE(stored(SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutListPreview)));
    EXPECT_EQ(stored(SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutListPreview))->first().height(), 260);
    // At the end every layout is stored.
    Settings::setObjectValue(QVariant(), SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutLeftArea));
    v.checkLayout();
    EXPECT_TRUE(stored(SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutLeftArea)));
}

TEST(MainViewLayout, DividerLimits)
{
    MainViewFixture f;
    CMainClientView& v = f.build(1);
    SplitView* list = v.layout().listPreviewSplit();
    SplitView* left = v.layout().leftArea()->splitView();
    const int listHeight = list->height(), leftHeight = left->height();
    // The smallest position for this divider is 80: a proposed 10 is raised to 80, while 90 is
    // already beyond it and stays.
    EXPECT_EQ(v.layout().constrainMinCoordinate(list, 10, 0), 80);
    EXPECT_EQ(v.layout().constrainMinCoordinate(list, 90, 0), 90);
    // The lower limit keeps 200 pixels free below the divider, so a proposed 10000 is cut to the
    // height less 200. The left area's split keeps 80 at either end.
    EXPECT_EQ(v.layout().constrainMaxCoordinate(list, 10000, 0), listHeight - 200);
    EXPECT_EQ(v.layout().constrainMinCoordinate(left, 10, 0), 80);
    EXPECT_EQ(v.layout().constrainMaxCoordinate(left, 10000, 0), leftHeight - 80);
    // These two functions hand back a proposed position of the main split view unchanged; its
    // minimum lengths sit in its delegate.
    EXPECT_EQ(v.layout().constrainMinCoordinate(v.layout().mainSplitView(), 10, 0), 10);
    EXPECT_EQ(v.layout().constrainMaxCoordinate(v.layout().mainSplitView(), 10000, 0), 10000);
}

TEST(MainViewLayout, BackToThePreviewBesideTheListRestoresTheListsWidth)
{
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    QList<int> lengths = v.layout().mainSplitView()->paneLengths();
    // Must come before the list's own length is set, as it uses the old value. Lengths 500 and 400
    // become 437 and 463, with the sum unchanged; in the other order the difference would be 0 and
    // the sum would shrink.
    lengths[1] += lengths[0] - 437;
    lengths[0] = 437;
    v.layout().mainSplitView()->setPaneLengths(lengths);
    // With the preview below, the list lies inside the list-preview split and takes that split's
    // width. The 437 therefore has to be remembered while the list is not a pane of the main split
    // view.
    v.changeViewType(1);
    EXPECT_EQ(v.viewType(), 1);
    v.changeViewType(2);
    EXPECT_EQ(v.subViewGrid()->width(), 437);
    EXPECT_EQ(GetProfileInt32("Settings", "PreviewLayoutRight", 0), 1);
}

TEST(MainViewLayout, TickerAndNavigatorShareTheLeftArea)
{
    InstalledPanes reset;
    // Installed before build, as the ticker is expected to exist and to have been loaded once when
    // build returns.
    MainViewPaneFactories::installed().ticker = [](QWidget* parent) { return new StillTicker(parent); };
    MainViewFixture f;
    CMainClientView& v = f.build(1);
    ASSERT_NE(v.layout().ticker(), nullptr);
    QWidget* ticker = v.layout().ticker()->widget();
    QWidget* navigator = v.subViewNavigator();
    EXPECT_EQ(static_cast<StillTicker*>(ticker)->loads, 1);
    EXPECT_EQ(v.layout().leftArea()->subviews(), (QList<QWidget*>{ticker, navigator}));
    // The order of the two panes changes at once and the choice is written. Hiding and showing the
    // ticker below must bring it back under the navigator, not to its first place.
    v.layout().changeChangeTickerAbove(false);
    EXPECT_EQ(v.layout().leftArea()->subviews(), (QList<QWidget*>{navigator, ticker}));
    EXPECT_EQ(GetProfileInt32("Settings", "TickerAbove", 1), 0);
    const int areaWidth = v.layout().leftArea()->width();
    v.changeShowTicker(false);
    EXPECT_EQ(v.layout().leftArea()->subviews(), QList<QWidget*>{navigator});
    v.changeShowTicker(true);
    EXPECT_EQ(v.layout().leftArea()->subviews(), (QList<QWidget*>{navigator, ticker}));
    // Taking the ticker out and putting it back must not change the width the left area has in the
    // main split view.
    EXPECT_EQ(v.layout().leftArea()->width(), areaWidth);
    // Both off: the left area leaves the main split view, and comes back on its side.
    v.changeShowTicker(false);
    v.changeShowNavigator(false);
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), QList<QWidget*>{v.layout().listPreviewSplit()});
    // The side is changed while the left area is away, so its new place can show only when the
    // navigator returns: first in layout 2, where it was last before.
    v.changeLayoutType(2);
    v.changeShowNavigator(true);
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), (QList<QWidget*>{v.layout().leftArea(), v.layout().listPreviewSplit()}));
    EXPECT_EQ(GetProfileInt32("Settings", "LayoutRightLeftHanded", 1), 0);
}

TEST(MainViewLayout, TheHtmlPaneTakesTheListsPlaceUntilAFolderIsLoaded)
{
    InstalledPanes reset;
    NotingHtmlPane* html = nullptr;
    // The factory also hands the new pane to the test, which cannot reach it before the view asks
    // for one.
    MainViewPaneFactories::installed().htmlPane = [&html](QWidget* parent) { return html = new NotingHtmlPane(parent); };
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    v.layout().openRSSFeed(nullptr, QStringLiteral("https://news.example/item"));
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->destinations, QStringList{QStringLiteral("https://news.example/item 1")});
    // The HTML pane replaces both the list and the preview, though the view type has them side by
    // side; the left area stays.
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), (QList<QWidget*>{html, v.layout().leftArea()}));
    // False while the HTML pane is in the split view, and true again at the end of the test, once
    // a folder has brought the usual panes back.
    EXPECT_FALSE(v.layout().saveSplitViews());
    EXPECT_FALSE(v.layout().isCalendarView());
    // A second page goes to the same pane.
    v.layout().openRSSFeed(nullptr, QStringLiteral("https://news.example/other"));
    // A second pane would have replaced the pointer through the factory and would hold one
    // destination, so two entries prove that the first pane was used again.
    EXPECT_EQ(html->destinations.size(), 2);

    // Becomes null when the pane is deleted; the plain pointer must not be used after the folder
    // is selected.
    QPointer<QWidget> gone(html);
    ASSERT_TRUE(f.selectFolder(f.special(SpecialArchive::OutBox)));
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), (QList<QWidget*>{v.subViewGrid(), v.subViewContent(), v.layout().leftArea()}));
    EXPECT_TRUE(v.layout().saveSplitViews());
}

// The favourites bar shows folders the tree does not list (the news feeds), so no tree row is
// selected; closing the HTML pane must still bring back the folder that was shown.
TEST(MainViewLayout, ClosingTheHtmlPaneBringsBackAFolderTheTreeDoesNotSelect)
{
    InstalledPanes reset;
    NotingHtmlPane* html = nullptr;
    MainViewPaneFactories::installed().htmlPane = [&html](QWidget* parent) { return html = new NotingHtmlPane(parent); };
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    f.tree().clearSelection();
    ASSERT_FALSE(v.folders().getSelectedFolder());
    v.layout().openRSSFeed(nullptr, QStringLiteral("https://news.example/item"));
    ASSERT_NE(html, nullptr);
    QPointer<QWidget> gone(html);

    // The pane's close button.
    ASSERT_TRUE(html->closeAction);
    // Copied because the pane owns the original: if the pane were deleted during the call, the
    // function being run would be destroyed with it.
    const std::function<void()> close = html->closeAction;
    close();
    // Waits for the deletion, since the pane may outlive the call of its close action.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), (QList<QWidget*>{v.subViewGrid(), v.subViewContent(), v.layout().leftArea()}));
    // Asks for the shown archive because nothing is selected in the tree, as checked above; upper
    // and lower case in the path do not matter.
    EXPECT_EQ(v.folders().shownArchive().compare(f.inbox(), Qt::CaseInsensitive), 0);
}

TEST(MainViewLayout, WithoutAnHtmlPaneTheListStays)
{
    // Installs no factory and relies on the tests before it having put the defaults back, with
    // which no HTML pane is made and the page request leaves the panes alone.
    MainViewFixture f;
    CMainClientView& v = f.build(2);
    const QList<QWidget*> before = SplitSubviews(v.layout().mainSplitView());
    v.layout().openRSSFeed(nullptr, QStringLiteral("https://news.example/item"));
    EXPECT_FALSE(v.layout().isInHtmlLayout());
    EXPECT_EQ(SplitSubviews(v.layout().mainSplitView()), before);
}

// The ticker's and the tree's division of the left area comes back as it was stored at the end.
TEST(MainViewLayout, TheLeftAreaComesBackAsStored)
{
    InstalledPanes reset;
    MainViewPaneFactories::installed().ticker = [](QWidget* parent) { return new StillTicker(parent); };
    const QString key = SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutLeftArea);
    // Two lengths far apart, so a fixed default division of the area could not pass for both.
    for (const int tickerLength : {121, 300}) {
        SCOPED_TRACE(tickerLength);
        int areaLength = 0;
        QVariantList frames;
        {
            MainViewFixture f;
            CMainClientView& v = f.build(2);
            SplitView* area = v.layout().leftArea()->splitView();
            areaLength = area->length();
            // The ticker gets the wanted length and the navigator what is left after the divider,
            // so the sum stays the area's length.
            area->adjustSubviews({tickerLength, areaLength - area->dividerThickness() - tickerLength});
            v.checkLayout();
            ASSERT_TRUE(stored(key));
            // Kept in a local because the first fixture ends with this block; the second one gets
            // the layout written into its settings before it builds.
            frames = storedFrames(*stored(key));
        }
        // The next start, in a window of the same size.
        MainViewFixture f;
        Settings::setObjectValue(frames, key);
        CMainClientView& v = f.build(2);
        SplitView* area = v.layout().leftArea()->splitView();
        // The stored lengths can come back unchanged only in an area of the same length, so that
        // is made sure of first.
        ASSERT_EQ(area->length(), areaLength);
        EXPECT_EQ(area->paneLengths().first(), tickerLength);
    }
}
