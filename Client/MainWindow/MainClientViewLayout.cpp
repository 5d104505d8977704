// The main view's arrangements: the panes of the main split view by the user's choices, the left
// area, the list shown in the right pane, the HTML layout, the divider limits and the stored layouts.
#include "Client/MainWindow/MainClientView.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/SplitSubviews.h"
#include "QVAPI/foundation/ProfileStore.h"

namespace {

constexpr int kListMinimum = 80;
constexpr int kPreviewMinimum = 200;
constexpr int kLeftAreaMinimum = 80;
// Without a stored division the ticker gets this part of the left area (a quarter).
constexpr int kTickerShareOfLeftArea = 4;
constexpr uint32_t kTaskListType = 5;
constexpr uint32_t kListType = 1;
constexpr uint32_t kAddressView = 1;

void writeFlag(const char* key, bool on) { WriteProfileInt32("Settings", key, on ? 1 : 0); }

}  // namespace

// ---- The main split view ---------------------------------------------------------------------------------------

bool CMainClientView::tickerShown() const
{
    const CAccount* account = session();
    return mShowTicker && ticker() && account && account->isRSSAvailable();
}

bool CMainClientView::showLeftPane() const { return tickerShown() || mShowNavigator; }

void CMainClientView::resetDelegateAndViews()
{
    if (!mSplitViewMain)
        return;
    ++m_arranging;
    mSplitViewMain->setDelegate(nullptr);
    auto delegate = std::make_unique<PrioritySplitViewDelegate>();
    delegate->setSaveName(mainLayoutName());
    const std::vector<MainPaneSlot> slots = MainViewArrangement(showLeftPane(), int(m_LayoutType), int(m_InternalViewType), mShowPreview);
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
        const int index = int(panes.size());
        delegate->setPriority(slot.priority, index);
        delegate->setMinimumLength(float(slot.minimum), index);
        // In a small window the tree gives way, so the list keeps room for its rows and counter.
        if (slot.pane == MainPane::LeftArea)
            delegate->setMaximumShare(kLeftAreaMaximumShare, index, kSmallWindowWidth);
        panes << pane;
    }
    SetSplitSubviews(mSplitViewMain, panes, this);
    mSplitViewMain->setDelegate(delegate.get());
    mSplitViewDelegateCustom = std::move(delegate);
    checkLeftPane();
    --m_arranging;
}

void CMainClientView::checkLeftPane()
{
    if (!m_Area)
        return;
    const bool ticker = tickerShown();
    QWidget* navigator = m_SubViewNavigator;
    QWidget* tickerView = m_RssTickerView;
    if (ticker && mShowNavigator) {
        const QList<QWidget*> present = m_Area->subviews();
        // The one about to be added takes the frame of the one there, so the area keeps its size.
        if (present.size() == 1) {
            if (present.front() == tickerView)
                navigator->setGeometry(tickerView->geometry());
            else if (present.front() == navigator)
                tickerView->setGeometry(navigator->geometry());
        }
        m_Area->setSubviews(m_fTickerAbove ? QList<QWidget*>{tickerView, navigator} : QList<QWidget*>{navigator, tickerView});
        // Newly side by side: the user's stored division, or the default one.
        if (present.size() == 1)
            loadLeftAreaLayout();
    } else if (ticker) {
        m_Area->setSubviews({tickerView});
    } else if (mShowNavigator) {
        m_Area->setSubviews({navigator});
    }
    m_Area->adjustSubviews();
}

void CMainClientView::loadLeftAreaLayout()
{
    if (!m_Area)
        return;
    const QList<QWidget*> panes = m_Area->subviews();
    const int ticker = panes.indexOf(m_RssTickerView.data());
    if (ticker < 0 || panes.size() != 2 || SplitViewCustom::storedLayout(SplitViewCustom::keyForLayoutName(kLayoutLeftArea))) {
        m_Area->loadLayoutWithName(kLayoutLeftArea);
        return;
    }
    // A strip for the ticker; the tree, which the user works in, takes the rest. Shares, not lengths:
    // the area may not have its size yet, and keeps the shares as it grows.
    QList<int> shares{kTickerShareOfLeftArea - 1, kTickerShareOfLeftArea - 1};
    shares[ticker] = 1;
    m_Area->splitView()->adjustSubviews(shares);
}

void CMainClientView::checkRSS(bool reload)
{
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
    mShowTicker = GetProfileInt32("Settings", "RSSWndData", 1) > 0;
    newsTicker->clear();
    newsTicker->loadRSS(account, true);
    if (mShowNavigator)
        showRSSWindow(true);
}

void CMainClientView::showRSSWindow(bool show)
{
    mShowTicker = show;
    checkLeftPane();
}

// ---- The user's choices ------------------------------------------------------------------------------------------

void CMainClientView::changeViewType(int type)
{
    if (m_InternalViewType == 2 && mShowPreview && m_SubViewRightPane) {
        mOldVerticalGridRect = m_SubViewRightPane->geometry();
        m_oldVerticalGridRectKept = true;
    }
    m_ViewType = m_InternalViewType = uint32_t(type);
    mShowPreview = true;
    ++m_arranging;
    recreateListPanes();
    resetDelegateAndViews();
    if (type == 2 && m_oldVerticalGridRectKept) {
        QList<int> lengths = mSplitViewMain->paneLengths();
        const int at = mSplitViewMain->indexOf(m_SubViewRightPane);
        if (at >= 0) {
            lengths[at] = mOldVerticalGridRect.width();
            mSplitViewMain->adjustSubviews(lengths);
        }
    }
    if (type == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    if (type == 2)
        mSplitViewHorizontal->hide();
    loadLeftAreaLayout();
    --m_arranging;
    if (const std::optional<CArchiveTreeCtrlData> selected = getSelectedFolder())
        loadArchive(*selected, selected->getDisplayType());
    writeFlag("PreviewLayoutRight", m_ViewType == 2);
    writeFlag("DisplayPreview", mShowPreview);
    updateToolbarItems();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
}

void CMainClientView::changeLayoutType(int type)
{
    m_LayoutType = uint32_t(type);
    resetDelegateAndViews();
    writeFlag("LayoutRightLeftHanded", m_LayoutType == 1);
}

void CMainClientView::changeShowNavigator(bool on)
{
    mShowNavigator = on;
    resetDelegateAndViews();
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("NavigatorTab", on);
}

void CMainClientView::changeShowTicker(bool on)
{
    mShowTicker = on;
    resetDelegateAndViews();
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("RSSWndData", on);
}

void CMainClientView::changeChangeTickerAbove(bool above)
{
    m_fTickerAbove = above;
    writeFlag("TickerAbove", above);
    checkLeftPane();
}

void CMainClientView::changeShowPreview(bool show)
{
    ++m_arranging;
    if (m_InternalViewType == 1) {
        if (show != mShowPreview) {
            if (show) {
                mSplitViewHorizontal->insertWidget(1, m_SubViewContent);
                mSplitViewHorizontal->setCollapsible(1, false);
                m_SubViewContent->show();
                SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
            } else {
                m_SubViewContent->hide();
                m_SubViewContent->setParent(this);
                mSplitViewHorizontal->adjustSubviews();
            }
        }
        mShowPreview = show;
        resetDelegateAndViews();
    } else if (show && !mShowPreview) {
        const QRect noted = m_SubViewRightPane->geometry();
        mShowPreview = true;
        resetDelegateAndViews();
        // The list keeps its place; the reading pane takes the room beside it.
        QList<int> lengths = mSplitViewMain->paneLengths();
        const int list = mSplitViewMain->indexOf(m_SubViewRightPane);
        const int preview = mSplitViewMain->indexOf(m_SubViewContent);
        if (list >= 0 && preview >= 0) {
            lengths[list] = std::max(0, noted.width() - m_SubViewContent->width());
            lengths[preview] = m_SubViewContent->width();
            mSplitViewMain->adjustSubviews(lengths);
        }
    } else {
        mShowPreview = show;
        resetDelegateAndViews();
    }
    --m_arranging;
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    writeFlag("LayoutRightLeftHanded", m_LayoutType == 1);
    writeFlag("DisplayPreview", mShowPreview);
}

// ---- The list of the right pane --------------------------------------------------------------------------------

void CMainClientView::switchToMessageGrid(const CArchiveTreeCtrlData* descriptor, uint32_t type, bool, uint32_t view)
{
    if (m_fInHtmlLayout)
        restoreOriginalLayout(false);
    if (m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::Calendar && m_SubViewRightPane->calendarView())
        mCurrentCalendarDate = m_SubViewRightPane->calendarView()->currentDate();
    std::optional<CArchiveTreeCtrlData> tasks;
    if (type == kTaskListType && descriptor) {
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
    showList();
    uint32_t newType = m_InternalViewType;
    if (type == kTaskListType || (type == kListType && view == kAddressView))
        newType = 1;
    else if (type == kListType && view == 0)
        newType = m_ViewType;
    if (newType == m_InternalViewType)
        return;
    m_InternalViewType = newType;
    ++m_arranging;
    recreateListPanes();
    resetDelegateAndViews();
    if (newType == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    if (newType == 2)
        mSplitViewHorizontal->hide();
    --m_arranging;
    // The user's choices, never the forced view type.
    writeFlag("PreviewLayoutRight", m_ViewType == 2);
    writeFlag("DisplayPreview", mShowPreview);
    writeFlag("LayoutRightLeftHanded", m_LayoutType == 1);
    writeFlag("NavigatorTab", mShowNavigator);
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    if (newType == 1)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
    m_Area->storeLayoutWithName(kLayoutLeftArea);
    showList();
}

void CMainClientView::switchToAddressView(const CArchiveTreeCtrlData* descriptor, uint32_t)
{
    switchToMessageGrid(descriptor, kListType, true, kAddressView);
}

void CMainClientView::switchToCalenderView()
{
    if (m_InternalViewType != 1) {
        m_InternalViewType = 1;
        ++m_arranging;
        recreateListPanes();
        resetDelegateAndViews();
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
        m_Area->loadLayoutWithName(kLayoutLeftArea);
        mSplitViewMain->adjustSubviews();
        mSplitViewHorizontal->show();
        --m_arranging;
    }
    m_SubViewRightPane->switchToCalenderView();
    setCalendarColor();
    mSplitViewHorizontal->adjustSubviews();
}

bool CMainClientView::isCalendarView() const
{
    return !m_fInHtmlLayout && m_SubViewRightPane && m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::Calendar;
}

// ---- The HTML layout ------------------------------------------------------------------------------------------------

void CMainClientView::openRSSFeed(const std::shared_ptr<void>& item, const QString& url)
{
    setHtmlViewLayout(item, url, true, 0, 0, 1);
}

void CMainClientView::setHtmlViewLayout(const std::shared_ptr<void>& item, const QString& url, bool, uint32_t, uint32_t,
                                        uint32_t paneOptions)
{
    if (!m_fInHtmlLayout) {
        const auto& factory = MainViewPaneFactories::installed().htmlPane;
        // Without an HTML pane the list stays where it is.
        if (!factory)
            return;
        ++m_arranging;
        m_fInHtmlLayout = true;
        QList<QWidget*> panes = SplitSubviews(mSplitViewMain);
        m_panesBeforeHtml = panes;
        m_lengthsBeforeHtml = mSplitViewMain->paneLengths();
        QWidget* first = m_InternalViewType == 1 ? static_cast<QWidget*>(mSplitViewHorizontal) : m_SubViewRightPane;
        const int at = std::max(0, int(panes.indexOf(first)));
        const QRect frame = m_InternalViewType == 1 ? mSplitViewHorizontal->geometry()
                                                    : QRect(0, 0, width() - m_Area->width() - mSplitViewMain->dividerThickness(), height());
        panes.removeAll(mSplitViewHorizontal);
        panes.removeAll(m_SubViewRightPane);
        panes.removeAll(m_SubViewContent);
        m_pHtmlPane = factory(this);
        m_pHtmlPane->setCloseAction([this] { onViewRefresh(); });
        m_htmlView = m_pHtmlPane->widget();
        m_htmlView->setGeometry(frame);
        panes.insert(std::min(at, int(panes.size())), m_htmlView.data());
        SetSplitSubviews(mSplitViewMain, panes, this);
        --m_arranging;
    }
    if (!htmlPane())
        return;
    if (paneOptions & 1)
        m_pHtmlPane->setDestination(url, paneOptions, item);
}

void CMainClientView::restoreOriginalLayout(bool)
{
    if (!m_fInHtmlLayout && !m_htmlView)
        return;
    m_fInHtmlLayout = false;
    delete m_htmlView.data();
    m_pHtmlPane = nullptr;
    resetDelegateAndViews();
    // The columns come back as wide as they were (in proportion, should the window have changed since).
    if (!m_panesBeforeHtml.isEmpty() && SplitSubviews(mSplitViewMain) == m_panesBeforeHtml)
        mSplitViewMain->adjustSubviews(m_lengthsBeforeHtml);
    else
        mSplitViewMain->adjustSubviews();
    m_panesBeforeHtml.clear();
    m_lengthsBeforeHtml.clear();
}

// ---- Divider limits and stored layouts -----------------------------------------------------------------------------

int CMainClientView::constrainMinCoordinate(SplitView* splitView, int proposed, int)
{
    if (splitView == mSplitViewHorizontal)
        return std::max(proposed, kListMinimum);
    if (m_Area && splitView == m_Area->splitView())
        return std::max(proposed, kLeftAreaMinimum);
    return proposed;
}

int CMainClientView::constrainMaxCoordinate(SplitView* splitView, int proposed, int)
{
    if (splitView == mSplitViewHorizontal)
        return std::min(proposed, splitView->height() - kPreviewMinimum);
    if (m_Area && splitView == m_Area->splitView())
        return std::min(proposed, splitView->height() - kLeftAreaMinimum);
    return proposed;
}

void CMainClientView::splitViewDidResizeSubviews(SplitView* splitView)
{
    if (splitView == mSplitViewHorizontal && saveSplitViews() && m_contentInitialized)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
}

void CMainClientView::checkLayout()
{
    if (!m_SubViewRightPane)
        return;
    switchToMessageGrid(nullptr, kListType, true, 0);
    mSplitViewMain->storeMainLayoutWithName(mainLayoutName());
    if (m_InternalViewType == 1)
        SplitViewCustom::storeLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
    m_SubViewRightPane->saveLayout();
    m_Area->storeLayoutWithName(kLayoutLeftArea);
}

// ---- What the reading pane asks -----------------------------------------------------------------------------------

bool CMainClientView::listShowsCalendar() const
{
    return m_SubViewRightPane && m_SubViewRightPane->getViewType() == CMainClientSubViewRightPane::Calendar;
}

ICalendarPane* CMainClientView::listCalendar() const { return m_SubViewRightPane ? m_SubViewRightPane->calendarView() : nullptr; }

MessageRowPtr CMainClientView::listRowOfRecord(uint32_t recordNo) const
{
    return m_SubViewRightPane ? m_SubViewRightPane->copyItemWithRecordRetained(recordNo) : MessageRowPtr();
}
