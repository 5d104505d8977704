// The main view's panes and arrangements: building the panes, the panes of the main split view by the user's choices, the left
// area, the list shown in the right pane, the HTML layout, the divider limits and the stored layouts.
#include "Client/MainWindow/MainClientViewLayout.h"

#include "Client/MainWindow/MainClientView.h"
#include "Client/Application.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Platform/BottomLeft.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientSubViewRightPaneQuickFinder.h"
#include "Client/MainWindow/SplitSubviews.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QLineEdit>

namespace {

// Height limits for the dividers, enforced in constrainMinCoordinate and constrainMaxCoordinate:
// the list above and the preview below in the list-preview split, and either pane of the left
// area.
constexpr int kListMinimum = 80;
constexpr int kPreviewMinimum = 200;
constexpr int kLeftAreaMinimum = 80;
// Without a stored division the ticker gets this part of the left area (a quarter).
constexpr int kTickerShareOfLeftArea = 4;
// Values of the `type` argument of switchToMessageGrid; kAddressView below is a value of its
// `view` argument.
constexpr uint32_t kTaskListType = 5;
constexpr uint32_t kListType = 1;
constexpr uint32_t kAddressView = 1;

// Starting sizes, used until a stored layout is loaded or the user moves a divider.
constexpr int kLeftAreaWidth = 320;
constexpr int kDivider = 1;
constexpr int kGridHeight = 300;
constexpr int kGridWidth = 300;

// Initial frames (bottom-left in the view) for the view type in force.
QRect mainFrame(QSize size) { return QRect(0, 0, size.width(), size.height()); }

// The room beside the left area. In a view 1200 wide this is 1200 - 320 - 1 = 879, and the left
// area begins at 880.
QRect splitFrame(QSize size) { return QRect(0, 0, size.width() - kLeftAreaWidth - kDivider, size.height()); }

QRect archiveFrame(QSize size) { return QRect(size.width() - kLeftAreaWidth, 0, kLeftAreaWidth, size.height()); }

// The origin is the bottom left corner, so in view type 1 the y of height - 300 is a strip along
// the top: a view 700 high puts the list at 400 to 700, above the preview. View type 2 makes it a
// column at the left edge instead.
QRect gridFrame(QSize size, uint32_t viewType)
{
    if (viewType == 1)
        return QRect(0, size.height() - kGridHeight, size.width() - kLeftAreaWidth - kDivider, kGridHeight);
    return QRect(0, 0, kGridWidth, size.height());
}

// The rest beside or below gridFrame. In view type 2 two dividers are taken off: a view 1200 wide
// gives x = 301 and a width of 1200 - 300 - 2 - 320 = 578, which ends at 879, one divider short of
// the left area at 880.
QRect contentFrame(QSize size, uint32_t viewType)
{
    if (viewType == 1)
        return QRect(0, 0, size.width() - kLeftAreaWidth - kDivider, size.height() - kGridHeight);
    return QRect(kGridWidth + kDivider, 0, size.width() - kGridWidth - 2 * kDivider - kLeftAreaWidth, size.height());
}

void writeFlag(const char* key, bool on) { WriteProfileInt32("Settings", key, on ? 1 : 0); }

}  // namespace

// The panes of the main split view from left to right, each with its priority and minimum width.
// It depends on its arguments alone. For example, a shown left area with layout type 2, view type
// 2 and a preview gives LeftArea, List, Preview; another layout type gives List, Preview,
// LeftArea.
std::vector<MainPaneSlot> MainViewArrangement(bool leftAreaShown, int layoutType, int viewType, bool previewShown)
{
    using P = MainPane;
    const MainPaneSlot left{P::LeftArea, 2, 200};
    std::vector<MainPaneSlot> middle;
    // In view type 1 the list and the preview share one slot, the list-preview split.
    // `previewShown` makes no difference here, because the preview comes and goes inside that
    // split.
    if (viewType == 1) {
        middle = {{P::Split, 0, 150}};
    } else if (previewShown) {
        middle = {{P::List, 1, 250}, {P::Preview, 0, 150}};
    } else {
        middle = {{P::List, 1, 250}};
    }
    if (!leftAreaShown)
        return middle;
    if (layoutType == 2)
        middle.insert(middle.begin(), left);
    else
        middle.push_back(left);
    return middle;
}

CMainClientViewLayout::CMainClientViewLayout(CMainClientView& view) : CMainClientViewPart(view) {}

CMainClientViewLayout::~CMainClientViewLayout()
{
    // The split views' delegates go before the split views that ask them.
    if (mSplitViewMain)
        mSplitViewMain->setDelegate(nullptr);
}

// ---- Building ------------------------------------------------------------------------------------------------

void CMainClientViewLayout::build()
{
    // Set before any pane is made: the starting frames, the parents of the list and preview, and
    // the name of the stored layout all depend on it.
    m_InternalViewType = m_choices.viewType;
    // A counter and not a flag, because resetDelegateAndViews raises and lowers it as well; it
    // must stay above zero until the outermost rearrangement is through.
    ++m_arranging;
    initializeSplitViewMain();
    // The navigator first: its tree reads the standard folders from the server while the other panes
    // are made.
    initializeLeftPane();
    // Needs the left pane, which becomes the navigator's parent; the ticker further down needs it
    // too.
    initializeNavigatorView();
    // Must exist before the right pane and the content view, which in view type 1 insert
    // themselves into it at places 0 and 1.
    initializeSplitViewHorizontal();
    initializeRightPane();
    initializeContentView();
    initializeRssTicker();
    // Reads the panes made above through widgetFor, so it has to follow all of them. It also fills
    // the left area, and loadLeftAreaLayout needs that to find its panes.
    resetDelegateAndViews();
    loadLeftAreaLayout();
    m_Area->adjustSubviews();
    if (m_InternalViewType == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->loadMainLayoutWithName(mainLayoutName());
    mSplitViewMain->adjustSubviews();
    // In view type 2 the list and the preview stand directly in the main split view, so the split
    // between them has nothing to show.
    if (m_InternalViewType == 2)
        mSplitViewHorizontal->hide();
    --m_arranging;
    checkRSS(true);
    // Until this is set, splitViewDidResizeSubviews stores nothing, so the sizes passing by during
    // the build can't replace the user's stored division.
    m_contentInitialized = true;
}

void CMainClientViewLayout::initializeSplitViewMain()
{
    // Any earlier split view goes first, so the method can run again; deleting a null pointer does
    // nothing.
    delete mSplitViewMain;
    mSplitViewMain = new CMainSplitView(&view());
    mSplitViewMain->setObjectName(QStringLiteral("mainSplit"));
    mSplitViewMain->setVertical(true);
    mSplitViewMain->setHandleWidth(kDivider);
    mSplitViewMain->setChildrenCollapsible(false);
    // The frame helpers count from the bottom left, Qt from the top left; the conversion needs the
    // height of the view that holds the frame.
    mSplitViewMain->setGeometry(BottomLeft::toTopLeft(mainFrame(view().size()), view().height()));
    mSplitViewMain->show();
}

void CMainClientViewLayout::initializeSplitViewHorizontal()
{
    delete mSplitViewHorizontal;
    mSplitViewHorizontal = new CHorizontalSplitView(&view());
    mSplitViewHorizontal->setObjectName(QStringLiteral("listPreviewSplit"));
    mSplitViewHorizontal->setGeometry(BottomLeft::toTopLeft(splitFrame(view().size()), view().height()));
    // This object answers for the divider limits and hears of resizes here. The main split view
    // gets a PrioritySplitViewDelegate in resetDelegateAndViews instead.
    mSplitViewHorizontal->setDelegate(this);
    mSplitViewHorizontal->hide();
}

void CMainClientViewLayout::initializeRightPane()
{
    delete m_SubViewRightPane;
    m_SubViewRightPane = new CMainClientSubViewRightPane(session(), &view());
    m_SubViewRightPane->setGeometry(BottomLeft::toTopLeft(gridFrame(view().size(), m_InternalViewType), view().height()));
    m_SubViewRightPane->setViewOrder(m_InternalViewType);
    m_SubViewRightPane->initializeContentViews();
    m_SubViewRightPane->setMessageListDelegate(&folders());
    m_SubViewRightPane->setMessageViewDelegate(&items());
    // Made anew for each pane. Qt drops the connections of a deleted pane, so recreating it
    // doesn't make an action run twice.
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::itemsAction, &items(), &CMainClientViewItems::onItemsAction);
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::newItemRequested, this, [this](IMainView::NewItem kind) { commands().newItem(kind); });
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::printRequested, this, [this] { commands().doPrint(m_SubViewRightPane); });
    // Panes show only inside a split view.
    m_SubViewRightPane->hide();
    // In view type 2 the pane stays a hidden child of the view until resetDelegateAndViews puts it
    // into the main split view.
    if (m_InternalViewType == 1) {
        mSplitViewHorizontal->insertWidget(0, m_SubViewRightPane);
        mSplitViewHorizontal->setCollapsible(0, false);
        m_SubViewRightPane->show();
    }
}

void CMainClientViewLayout::initializeContentView()
{
    delete m_SubViewContent;
    m_SubViewContent = new CMainClientSubViewContent(&view());
    m_SubViewContent->setGeometry(BottomLeft::toTopLeft(contentFrame(view().size(), m_InternalViewType), view().height()));
    m_SubViewContent->setViewOrder(m_InternalViewType);
    m_SubViewContent->initializeContentViews();
    m_SubViewContent->setMessageViewDelegate(&items());
    m_SubViewContent->hide();
    // Without a preview the pane is still made but kept out of the split, ready for
    // changeShowPreview to insert it at place 1.
    if (m_InternalViewType == 1 && m_choices.preview) {
        mSplitViewHorizontal->insertWidget(1, m_SubViewContent);
        mSplitViewHorizontal->setCollapsible(1, false);
        // The list gets its 300 and the preview the rest less the divider: a view 700 high gives
        // 300 and 399. In a view lower than 301 the rest would be negative, so it is held at 0.
        mSplitViewHorizontal->setPaneLengths({kGridHeight, std::max(0, view().height() - kGridHeight - kDivider)});
        m_SubViewContent->show();
    }
}

void CMainClientViewLayout::initializeLeftPane()
{
    delete m_Area;
    m_Area = new CMainClientSubViewLeftPane(&view());
    m_Area->setGeometry(BottomLeft::toTopLeft(archiveFrame(view().size()), view().height()));
    m_Area->setDelegate(this);
    m_Area->hide();
}

void CMainClientViewLayout::initializeRssTicker()
{
    delete m_RssTickerView.data();
    // Cleared before the early return below, so that no pointer to the former ticker stays behind
    // when no factory is installed.
    m_RssTicker = nullptr;
    const auto& factory = MainViewPaneFactories::installed().ticker;
    if (!factory)
        return;
    m_RssTicker = factory(m_Area);
    m_RssTickerView = m_RssTicker->widget();
    // The ticker is a child of the left area, so the frame's size is used but its position in the
    // main view is not. The navigator is placed in the same way.
    m_RssTicker->widget()->setGeometry(QRect(QPoint(0, 0), archiveFrame(view().size()).size()));
    m_Area->addSubview(m_RssTicker->widget());
}

void CMainClientViewLayout::initializeNavigatorView()
{
    delete m_SubViewNavigator;
    m_SubViewNavigator = new CMainClientSubViewNavigator(session(), m_Area);
    m_SubViewNavigator->setGeometry(QRect(QPoint(0, 0), archiveFrame(view().size()).size()));
    m_SubViewNavigator->setArchiveTreeDelegate(&folders());
    m_SubViewNavigator->setViewOrder(m_InternalViewType);
    // The lambda looks up the favorites bar each time it is called, so a bar that is made or
    // changed later is seen. Without a bar of the expected class the cast gives null and the list
    // is empty. Each entry's drawing function keeps its own copy of the item pointer, as it is
    // called after the loop has ended.
    m_SubViewNavigator->setFavoritesProvider([] {
        std::vector<CFavoriteTreeEntry> entries;
        if (const auto* bar = dynamic_cast<const CFavoritesBar*>(GetFavBar()))
            for (const FavoritesBarItemPtr& item : bar->arrItems())
                entries.push_back({item->strTitle(), item->strArchive(), item->archiveFlags(), uint32_t(item->addFlags()),
                                   item->isVisible(),
                                   [item](QPainter& painter, const QRectF& rect) { item->drawSmallIcon(painter, rect); }});
        return entries;
    });
    m_SubViewNavigator->initializeContentViews();
    m_Area->addSubview(m_SubViewNavigator);
}

// The list-preview split and the two panes made anew for the view type in force.
void CMainClientViewLayout::recreateListPanes()
{
    // The split view gives the room of the panes that go to the left area; it keeps its frame.
    const QRect area = m_Area ? m_Area->geometry() : QRect();
    // The same order as in build, since the panes insert themselves into the split. Callers set
    // m_InternalViewType beforehand and call resetDelegateAndViews afterwards; without the latter
    // the new panes don't get into the main split view.
    initializeSplitViewHorizontal();
    initializeRightPane();
    initializeContentView();
    if (m_Area)
        m_Area->setGeometry(area);
}

QWidget* CMainClientViewLayout::widgetFor(MainPane pane) const
{
    switch (pane) {
    case MainPane::Split: return mSplitViewHorizontal;
    case MainPane::List: return m_SubViewRightPane;
    case MainPane::Preview: return m_SubViewContent;
    case MainPane::LeftArea: return m_Area;
    }
    return nullptr;
}

// Each arrangement has its own stored layout, because the number of panes differs: at most two in
// view type 1, at most three otherwise.
QString CMainClientViewLayout::mainLayoutName() const { return m_InternalViewType == 1 ? CMainClientView::kLayoutSplitHor : CMainClientView::kLayoutSplitVert; }

void CMainClientViewLayout::resizeContentSubviews()
{
    if (m_SubViewRightPane) {
        m_SubViewRightPane->resetFrame();
        m_SubViewRightPane->update();
    }
    if (m_SubViewContent) {
        m_SubViewContent->resetFrame();
        m_SubViewContent->update();
    }
    if (IHtmlPane* html = htmlPane())
        html->resetFrame();
    if (m_Area)
        m_Area->resetFrame();
}

void CMainClientViewLayout::adjustMainFrame()
{
    if (mSplitViewMain)
        mSplitViewMain->adjustSubviews();
}

void CMainClientViewLayout::fitMainSplit()
{
    if (mSplitViewMain)
        mSplitViewMain->setGeometry(view().rect());
}

// ---- The main split view ---------------------------------------------------------------------------------------

bool CMainClientViewLayout::tickerShown() const
{
    const CAccount* account = session();
    // The user's choice alone isn't enough: there must also be a ticker pane and an account with
    // RSS. Code that arranges panes should ask this method and not m_choices.ticker.
    return m_choices.ticker && ticker() && account && account->isRSSAvailable();
}

// The left area is worth its room as soon as one of its two panes shows.
bool CMainClientViewLayout::showLeftPane() const { return tickerShown() || m_choices.navigator; }

void CMainClientViewLayout::resetDelegateAndViews()
{
    if (!mSplitViewMain)
        return;
    ++m_arranging;
    // The old delegate's priorities and minimums belong to the old pane indexes, so it is taken
    // off before the panes change.
    mSplitViewMain->setDelegate(nullptr);
    auto delegate = std::make_unique<PrioritySplitViewDelegate>();
    delegate->setSaveName(mainLayoutName());
    // Takes the view type in force, not the user's choice, because tasks, addresses and the
    // calendar force view type 1 for as long as they show.
    const std::vector<MainPaneSlot> slots = MainViewArrangement(showLeftPane(), int(m_choices.layoutType), int(m_InternalViewType), m_choices.preview);
    QList<QWidget*> panes;
    for (const MainPaneSlot& slot : slots) {
        QWidget* pane = widgetFor(slot.pane);
        // While the HTML pane stands in for the list, it takes the list's place.
        if (m_fInHtmlLayout && m_htmlView) {
            if (slot.pane == MainPane::Preview)
                continue;
            if (slot.pane == MainPane::Split || slot.pane == MainPane::List)
                pane = m_htmlView;
        }
        // Counts the panes taken so far, not the slots, because the HTML layout skips the preview.
        // List, Preview, LeftArea then becomes HTML pane, LeftArea, and the left area's limits
        // must go to index 1, not 2.
        const int index = int(panes.size());
        delegate->setPriority(slot.priority, index);
        delegate->setMinimumLength(float(slot.minimum), index);
        // In a small window the tree gives way, so the list keeps room for its rows and counter.
        if (slot.pane == MainPane::LeftArea)
            delegate->setMaximumShare(CMainClientView::kLeftAreaMaximumShare, index, CMainClientView::kSmallWindowWidth);
        panes << pane;
    }
    SetSplitSubviews(mSplitViewMain, panes, &view());
    mSplitViewMain->setDelegate(delegate.get());
    // Moving the unique_ptr keeps the delegate at its address, so the pointer just given to the
    // split view stays valid. The former delegate is destroyed here, when nothing asks it any
    // more.
    mSplitViewDelegateCustom = std::move(delegate);
    checkLeftPane();
    --m_arranging;
}

void CMainClientViewLayout::checkLeftPane()
{
    // Puts the ticker, the navigator or both into the left area. With neither shown its content is
    // left as it is, and resetDelegateAndViews leaves the whole area out of the main split view.
    if (!m_Area)
        return;
    const bool ticker = tickerShown();
    QWidget* navigator = m_SubViewNavigator;
    QWidget* tickerView = m_RssTickerView;
    if (ticker && m_choices.navigator) {
        const QList<QWidget*> present = m_Area->subviews();
        // The one about to be added takes the frame of the one there, so the area keeps its size.
        if (present.size() == 1) {
            if (present.front() == tickerView)
                navigator->setGeometry(tickerView->geometry());
            else if (present.front() == navigator)
                tickerView->setGeometry(navigator->geometry());
        }
        // The first in the list is the upper pane. `present` was read before this call, so its
        // size still tells below whether a pane has just joined the other.
        m_Area->setSubviews(m_choices.tickerAbove ? QList<QWidget*>{tickerView, navigator} : QList<QWidget*>{navigator, tickerView});
        // Newly side by side: the user's stored division, or the default one.
        if (present.size() == 1)
            loadLeftAreaLayout();
    } else if (ticker) {
        m_Area->setSubviews({tickerView});
    } else if (m_choices.navigator) {
        m_Area->setSubviews({navigator});
    }
    m_Area->adjustSubviews();
}

void CMainClientViewLayout::loadLeftAreaLayout()
{
    if (!m_Area)
        return;
    const QList<QWidget*> panes = m_Area->subviews();
    // -1 when the ticker isn't in the area, which leads to the stored layout below just as a
    // single pane does.
    const int ticker = panes.indexOf(m_RssTickerView.data());
    if (ticker < 0 || panes.size() != 2 || SplitViewCustom::storedLayout(SplitViewCustom::keyForLayoutName(CMainClientView::kLayoutLeftArea))) {
        m_Area->loadLayoutWithName(CMainClientView::kLayoutLeftArea);
        return;
    }
    // A strip for the ticker; the tree, which the user works in, takes the rest. Shares, not lengths:
    // the area may not have its size yet, and keeps the shares as it grows.
    QList<int> shares{kTickerShareOfLeftArea - 1, kTickerShareOfLeftArea - 1};
    // Both shares start at 3 and the ticker's becomes 1. With the ticker below the tree that is
    // {3, 1}, a quarter of the area for the ticker, whichever of the two is on top.
    shares[ticker] = 1;
    m_Area->splitView()->adjustSubviews(shares);
}

void CMainClientViewLayout::checkRSS(bool reload)
{
    // Without an account, RSS or a ticker pane the ticker is closed and taken out of the left
    // area, whatever `reload` says. With all three, a call without `reload` changes nothing.
    CAccount* account = session();
    IMainClientSubViewTicker* newsTicker = ticker();
    if (!account || !account->isRSSAvailable() || !newsTicker) {
        if (newsTicker)
            newsTicker->close();
        showRSSWindow(false);
        return;
    }
    if (!reload)
        return;
    m_choices.ticker = GetProfileInt32("Settings", "RSSWndData", 1) > 0;
    newsTicker->clear();
    newsTicker->loadRSS(account, true);
    if (m_choices.navigator)
        showRSSWindow(true);
}

void CMainClientViewLayout::showRSSWindow(bool show)
{
    // Changes the choice in memory and leaves the stored setting alone, unlike changeShowTicker,
    // which also writes it.
    m_choices.ticker = show;
    checkLeftPane();
}

// ---- The user's choices ------------------------------------------------------------------------------------------

void CMainClientViewLayout::changeViewType(int type)
{
    // Noted before recreateListPanes deletes the pane. Without a preview the list fills the whole
    // middle, so its width then says nothing about how the user divided the two.
    if (m_InternalViewType == 2 && m_choices.preview && m_SubViewRightPane) {
        mOldVerticalGridRect = m_SubViewRightPane->geometry();
        m_oldVerticalGridRectKept = true;
    }
    // Both are set, which also ends a view type forced by tasks, addresses or the calendar. A
    // change of view type turns the preview on, too.
    m_choices.viewType = m_InternalViewType = uint32_t(type);
    m_choices.preview = true;
    ++m_arranging;
    recreateListPanes();
    resetDelegateAndViews();
    // Back in view type 2 the list gets the width it had there last. Its place is looked up
    // because the left area may stand before it: with layout type 2 the list is at index 1, not 0.
    if (type == 2 && m_oldVerticalGridRectKept) {
        QList<int> lengths = mSplitViewMain->paneLengths();
        const int at = mSplitViewMain->indexOf(m_SubViewRightPane);
        if (at >= 0) {
            lengths[at] = mOldVerticalGridRect.width();
            mSplitViewMain->adjustSubviews(lengths);
        }
    }
    if (type == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    if (type == 2)
        mSplitViewHorizontal->hide();
    loadLeftAreaLayout();
    --m_arranging;
    // The right pane is a new one and shows nothing yet, so the selected folder is loaded into it
    // again.
    if (const std::optional<CArchiveTreeCtrlData> selected = folders().getSelectedFolder())
        folders().loadArchive(*selected, selected->getDisplayType());
    writeFlag("PreviewLayoutRight", m_choices.viewType == 2);
    writeFlag("DisplayPreview", m_choices.preview);
    folders().updateToolbarItems();
    // m_InternalViewType has changed by now, so this goes under the new arrangement's name and the
    // layout stored for the former one stays.
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
}

void CMainClientViewLayout::changeLayoutType(int type)
{
    // Type 2 puts the left area at the left edge, other values at the right. The stored flag is 1
    // for type 1 and 0 otherwise.
    m_choices.layoutType = uint32_t(type);
    resetDelegateAndViews();
    writeFlag("LayoutRightLeftHanded", m_choices.layoutType == 1);
}

void CMainClientViewLayout::changeShowNavigator(bool on)
{
    m_choices.navigator = on;
    // The main split view is rebuilt and not just the left area, because with the ticker off the
    // whole area comes or goes with the navigator.
    resetDelegateAndViews();
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("NavigatorTab", on);
}

void CMainClientViewLayout::changeShowTicker(bool on)
{
    m_choices.ticker = on;
    resetDelegateAndViews();
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("RSSWndData", on);
}

void CMainClientViewLayout::changeChangeTickerAbove(bool above)
{
    // Only the order within the left area changes, so the main split view isn't rebuilt. If the
    // ticker isn't showing, the choice takes effect once it does.
    m_choices.tickerAbove = above;
    writeFlag("TickerAbove", above);
    checkLeftPane();
}

void CMainClientViewLayout::changeShowPreview(bool show)
{
    ++m_arranging;
    // In view type 1 the preview lives in the list-preview split, so it is inserted and removed
    // here by hand. In view type 2 it is a pane of the main split view, and resetDelegateAndViews
    // does that from m_choices.preview.
    if (m_InternalViewType == 1) {
        if (show != m_choices.preview) {
            if (show) {
                mSplitViewHorizontal->insertWidget(1, m_SubViewContent);
                mSplitViewHorizontal->setCollapsible(1, false);
                m_SubViewContent->show();
                SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
            } else {
                m_SubViewContent->hide();
                // A new parent takes the pane out of the splitter without destroying it, so it can
                // be inserted again later.
                m_SubViewContent->setParent(&view());
                mSplitViewHorizontal->adjustSubviews();
            }
        }
        m_choices.preview = show;
        resetDelegateAndViews();
    } else if (show && !m_choices.preview) {
        // Read before the rearrangement, while the list still has the room that the two are going
        // to share.
        const QRect noted = m_SubViewRightPane->geometry();
        m_choices.preview = true;
        resetDelegateAndViews();
        // The list keeps its place; the reading pane takes the room beside it.
        QList<int> lengths = mSplitViewMain->paneLengths();
        const int list = mSplitViewMain->indexOf(m_SubViewRightPane);
        const int preview = mSplitViewMain->indexOf(m_SubViewContent);
        if (list >= 0 && preview >= 0) {
            // The preview's width comes out of the list's former width: a list 800 wide and a
            // preview of 300 give 500 and 300. If the preview is wider than the list was, the
            // list's length is held at 0.
            lengths[list] = std::max(0, noted.width() - m_SubViewContent->width());
            lengths[preview] = m_SubViewContent->width();
            mSplitViewMain->adjustSubviews(lengths);
        }
    } else {
        // Reached when the preview is switched off, or on while already on; there is no width to
        // share out then.
        m_choices.preview = show;
        resetDelegateAndViews();
    }
    --m_arranging;
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("LayoutRightLeftHanded", m_choices.layoutType == 1);
    writeFlag("DisplayPreview", m_choices.preview);
}

// ---- The list of the right pane --------------------------------------------------------------------------------

void CMainClientViewLayout::switchToMessageGrid(const CArchiveTreeCtrlData* descriptor, uint32_t type, bool, uint32_t view)
{
    // Must come first: as long as the HTML layout is on, resetDelegateAndViews would put the HTML
    // pane in the list's place.
    if (m_fInHtmlLayout)
        restoreOriginalLayout(false);
    // The date is noted while the calendar view is there, since the pane that holds it may be
    // replaced below.
    if (m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::Calendar && m_SubViewRightPane->calendarView())
        mCurrentCalendarDate = m_SubViewRightPane->calendarView()->currentDate();
    std::optional<CArchiveTreeCtrlData> tasks;
    if (type == kTaskListType && descriptor) {
        // A copy, so that the display type can be changed without touching the caller's
        // descriptor. Without a descriptor the task view is given null.
        tasks = descriptor->copyBase();
        tasks->setDisplayType(DisplayType::Tasks);
    }
    // What the right pane shows, set up on the pane there is (and again on a new one).
    const auto showList = [&] {
        if (type == kTaskListType)
            m_SubViewRightPane->switchToTaskView(CMainClientSubViewRightPane::TaskList, tasks ? &*tasks : nullptr);
        else if (type == kListType)
            m_SubViewRightPane->switchToMessageGrid(view == kAddressView ? CMainClientSubViewRightPane::AddressList
                                                                         : CMainClientSubViewRightPane::MessageList);
    };
    // Shown on the present pane first. When the view type stays the same, this is all there is to
    // do.
    showList();
    // Tasks and addresses force view type 1, a plain message list goes back to the user's choice,
    // and any other combination keeps what is in force. With 2 chosen, opening the tasks gives 1,
    // and the next message list gives 2 again.
    uint32_t newType = m_InternalViewType;
    if (type == kTaskListType || (type == kListType && view == kAddressView))
        newType = 1;
    else if (type == kListType && view == 0)
        newType = m_choices.viewType;
    if (newType == m_InternalViewType)
        return;
    // Set before the panes are recreated, since they are built for the type in force.
    // m_choices.viewType stays as it is, so the user's choice survives the forced type.
    m_InternalViewType = newType;
    ++m_arranging;
    recreateListPanes();
    resetDelegateAndViews();
    if (newType == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    if (newType == 2)
        mSplitViewHorizontal->hide();
    --m_arranging;
    // The user's choices, never the forced view type.
    writeFlag("PreviewLayoutRight", m_choices.viewType == 2);
    writeFlag("DisplayPreview", m_choices.preview);
    writeFlag("LayoutRightLeftHanded", m_choices.layoutType == 1);
    writeFlag("NavigatorTab", m_choices.navigator);
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    if (newType == 1)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
    m_Area->storeLayoutWithName(CMainClientView::kLayoutLeftArea);
    // recreateListPanes has replaced the right pane, so what was shown on the old one has to be
    // set up again.
    showList();
}

void CMainClientViewLayout::switchToAddressView(const CArchiveTreeCtrlData* descriptor, uint32_t)
{
    switchToMessageGrid(descriptor, kListType, true, kAddressView);
}

void CMainClientViewLayout::switchToCalenderView()
{
    // The calendar needs view type 1. The user's choice isn't touched, so the next plain message
    // list brings the chosen type back through switchToMessageGrid.
    if (m_InternalViewType != 1) {
        m_InternalViewType = 1;
        ++m_arranging;
        recreateListPanes();
        resetDelegateAndViews();
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
        m_Area->loadLayoutWithName(CMainClientView::kLayoutLeftArea);
        mSplitViewMain->adjustSubviews();
        mSplitViewHorizontal->show();
        --m_arranging;
    }
    m_SubViewRightPane->switchToCalenderView();
    folders().setCalendarColor();
    mSplitViewHorizontal->adjustSubviews();
}

bool CMainClientViewLayout::isCalendarView() const
{
    // During the HTML layout the right pane lives on and may still report the calendar, though it
    // isn't on screen; hence the first test.
    return !m_fInHtmlLayout && m_SubViewRightPane && m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::Calendar;
}

// ---- The HTML layout ------------------------------------------------------------------------------------------------

void CMainClientViewLayout::openRSSFeed(const std::shared_ptr<void>& item, const QString& url)
{
    // The last argument sets bit 1 of the pane options, without which setHtmlViewLayout would make
    // the pane but load no page.
    setHtmlViewLayout(item, url, true, 0, 0, 1);
}

void CMainClientViewLayout::setHtmlViewLayout(const std::shared_ptr<void>& item, const QString& url, bool, uint32_t, uint32_t,
                                        uint32_t paneOptions)
{
    // If the HTML layout is on already, the pane is kept and just gets the new destination below.
    if (!m_fInHtmlLayout) {
        const auto& factory = MainViewPaneFactories::installed().htmlPane;
        // Without an HTML pane the list stays where it is.
        if (!factory)
            return;
        ++m_arranging;
        m_fInHtmlLayout = true;
        QList<QWidget*> panes = SplitSubviews(mSplitViewMain);
        // The panes and their lengths are kept together, so that restoreOriginalLayout can tell
        // whether the lengths still fit.
        m_panesBeforeHtml = panes;
        m_lengthsBeforeHtml = mSplitViewMain->paneLengths();
        QWidget* first = m_InternalViewType == 1 ? static_cast<QWidget*>(mSplitViewHorizontal) : m_SubViewRightPane;
        // The HTML pane goes where the list was. A list not found gives -1, which becomes the
        // first place.
        const int at = std::max(0, int(panes.indexOf(first)));
        const QRect frame = m_InternalViewType == 1 ? mSplitViewHorizontal->geometry()
                                                    : QRect(0, 0, view().width() - m_Area->width() - mSplitViewMain->dividerThickness(), view().height());
        // Taken out of the arrangement but not deleted; restoreOriginalLayout brings them back
        // through resetDelegateAndViews.
        panes.removeAll(mSplitViewHorizontal);
        panes.removeAll(m_SubViewRightPane);
        panes.removeAll(m_SubViewContent);
        m_pHtmlPane = factory(&view());
        m_pHtmlPane->setCloseAction([this] { view().folders().onViewRefresh(); });
        m_htmlView = m_pHtmlPane->widget();
        m_htmlView->setGeometry(frame);
        // `at` was counted before the removal. With LeftArea, List, Preview it is 1, and one pane
        // is left, so the HTML pane goes to the end; the minimum keeps the place within the
        // shortened list.
        panes.insert(std::min(at, int(panes.size())), m_htmlView.data());
        SetSplitSubviews(mSplitViewMain, panes, &view());
        --m_arranging;
    }
    if (!htmlPane())
        return;
    if (paneOptions & 1)
        m_pHtmlPane->setDestination(url, paneOptions, item);
}

void CMainClientViewLayout::restoreOriginalLayout(bool)
{
    if (!m_fInHtmlLayout && !m_htmlView)
        return;
    // Cleared before resetDelegateAndViews, which otherwise would look for the HTML pane once
    // more. The interface pointer is cleared too, as its widget is gone.
    m_fInHtmlLayout = false;
    delete m_htmlView.data();
    m_pHtmlPane = nullptr;
    resetDelegateAndViews();
    // The columns come back as wide as they were (in proportion, should the window have changed since).
    if (!m_panesBeforeHtml.isEmpty() && SplitSubviews(mSplitViewMain) == m_panesBeforeHtml)
        mSplitViewMain->adjustSubviews(m_lengthsBeforeHtml);
    else
        mSplitViewMain->adjustSubviews();
    // Forgotten once used, so that pointers to panes deleted later are not compared in another
    // round.
    m_panesBeforeHtml.clear();
    m_lengthsBeforeHtml.clear();
}

// ---- Divider limits and stored layouts -----------------------------------------------------------------------------

int CMainClientViewLayout::constrainMinCoordinate(SplitView* splitView, int proposed, int)
{
    // The divider can't go higher than the upper pane's minimum. In a left area 600 high, this and
    // constrainMaxCoordinate keep it between 80 and 520. Other split views get the proposed place
    // back unchanged.
    if (splitView == mSplitViewHorizontal)
        return std::max(proposed, kListMinimum);
    if (m_Area && splitView == m_Area->splitView())
        return std::max(proposed, kLeftAreaMinimum);
    return proposed;
}

int CMainClientViewLayout::constrainMaxCoordinate(SplitView* splitView, int proposed, int)
{
    // Measured from the bottom: a split 700 high lets the divider go down to 500, which leaves the
    // preview its 200.
    if (splitView == mSplitViewHorizontal)
        return std::min(proposed, splitView->height() - kPreviewMinimum);
    if (m_Area && splitView == m_Area->splitView())
        return std::min(proposed, splitView->height() - kLeftAreaMinimum);
    return proposed;
}

void CMainClientViewLayout::splitViewDidResizeSubviews(SplitView* splitView)
{
    // Stores the division of the list-preview split alone, and only after build is through and
    // while saveSplitViews allows it, so that sizes set by a rearrangement don't count as the
    // user's.
    if (splitView == mSplitViewHorizontal && saveSplitViews() && m_contentInitialized)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
}

void CMainClientViewLayout::checkLayout()
{
    if (!m_SubViewRightPane)
        return;
    // Goes back to a plain message list first, which ends the HTML layout and any forced view
    // type, so the layouts stored below belong to the user's own choice. The null descriptor does
    // no harm, as only the task list reads it.
    switchToMessageGrid(nullptr, kListType, true, 0);
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    if (m_InternalViewType == 1)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, CMainClientView::kLayoutListPreview);
    m_SubViewRightPane->list().saveLayout();
    m_Area->storeLayoutWithName(CMainClientView::kLayoutLeftArea);
}

void CMainClientViewLayout::switchToCalenderDate(const QDateTime& date)
{
    // Kept even when there is no calendar view to move yet.
    mCurrentCalendarDate = date;
    if (m_SubViewRightPane && m_SubViewRightPane->calendarView())
        m_SubViewRightPane->calendarView()->goToDate(date);
}

std::vector<QWidget*> CMainClientViewLayout::tabPanes() const
{
    std::vector<QWidget*> panes;
    auto add = [&](QWidget* pane) {
        // isVisibleTo asks whether the pane would show if the main view did, so the result is the
        // same while the window itself is hidden. Null, hidden and disabled panes are left out.
        if (pane && pane->isVisibleTo(&view()) && pane->isEnabled())
            panes.push_back(pane);
    };
    // The order of the calls is the order of the result: tree, list, reading pane, search field.
    if (m_SubViewNavigator)
        add(m_SubViewNavigator->archiveTree());
    if (m_SubViewRightPane)
        add(m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::TaskList
                ? m_SubViewRightPane->taskList()
                : m_SubViewRightPane->messageList());
    if (m_SubViewContent && m_SubViewContent->messagePreview())
        add(m_SubViewContent->messagePreview()->widget());
    if (m_SubViewRightPane)
        add(m_SubViewRightPane->quickFinder().searchField());
    return panes;
}
