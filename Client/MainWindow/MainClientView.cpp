// The main view's construction, its panes and frames, the observers and the teardown.
#include "Client/MainWindow/MainClientView.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Categories/SplitViewCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/PrioritySplitViewDelegate.h"
#include "Client/Dialogs/DialogRestartConnection.h"
#include "Client/Dialogs/RestartConnectionController.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/Reminder.h"
#include "Common/Notification.h"
#include "Client/SessionWorker.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QResizeEvent>
#include <QThread>

namespace {

constexpr int kLeftAreaWidth = 320;
constexpr int kDivider = 1;
constexpr int kGridHeight = 300;
constexpr int kGridWidth = 300;
// Commands the user waits for go before the reading pane's reads on the worker.
constexpr int kCommandPriority = 3;
// A view laid out before it has a size of its own is built for this size.
const QSize kFallbackSize(1000, 640);

}  // namespace

std::vector<MainPaneSlot> MainViewArrangement(bool leftAreaShown, int layoutType, int viewType, bool previewShown)
{
    using P = MainPane;
    const MainPaneSlot left{P::LeftArea, 2, 200};
    std::vector<MainPaneSlot> middle;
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

CMainClientView::CMainClientView(CAccount* session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_TimerController(this, [this](quint32 number) { onTimer(number); }),
      m_worker(std::make_unique<CSessionWorker>()),
      m_restart(std::make_unique<CRestartConnectionController>())
{
    setObjectName(QStringLiteral("mainView"));
    m_worker->setSession(session);
    m_steps = std::make_unique<ServerSteps::Runner>(*m_worker, kCommandPriority);
    mShowTicker = GetProfileInt32("Settings", "RSSWndData", 1) > 0;
    m_fTickerAbove = GetProfileInt32("Settings", "TickerAbove", 1) > 0;
    QPointer<CMainClientView> self(this);
    CMainSplitView::saveSplitViewsHook() = [self] { return self && self->saveSplitViews(); };
    // The drop-down part of the calendar's shared-calendars button opens their dialog.
    CButtonBarController::sharedCalendarsHook() = [self](int tag) {
        if (self)
            self->onDropDownSharedCalendars(tag);
    };
    hookOwner() = this;
}

CMainClientView::~CMainClientView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_TimerController.prepareForDealloc();
    // Only this view's answer goes; a newer view keeps its own.
    if (hookOwner() == this) {
        CMainSplitView::saveSplitViewsHook() = nullptr;
        CButtonBarController::sharedCalendarsHook() = nullptr;
        hookOwner() = nullptr;
    }
    // Commands still waiting for the server end before the worker that would answer them.
    m_steps.reset();
    m_worker.reset();
    // The split views' delegates go before the split views that ask them.
    if (mSplitViewMain)
        mSplitViewMain->setDelegate(nullptr);
}

CMainClientView*& CMainClientView::hookOwner()
{
    static CMainClientView* owner = nullptr;
    return owner;
}

CAccount* CMainClientView::session() const { return m_session ? m_session.data() : GetCurrentAccount(); }

// ---- Frames (bottom-left in the view) -----------------------------------------------------------------------

QRect CMainClientView::getMainFrame() const { return QRect(0, 0, width(), height()); }

QRect CMainClientView::getSplitFrame() const { return QRect(0, 0, width() - kLeftAreaWidth - kDivider, height()); }

QRect CMainClientView::getArchiveFrame() const
{
    return QRect(width() - kLeftAreaWidth, 0, kLeftAreaWidth, height());
}

QRect CMainClientView::getGridFrame() const
{
    if (m_InternalViewType == 1)
        return QRect(0, height() - kGridHeight, width() - kLeftAreaWidth - kDivider, kGridHeight);
    return QRect(0, 0, kGridWidth, height());
}

QRect CMainClientView::getContentFrame() const
{
    if (m_InternalViewType == 1)
        return QRect(0, 0, width() - kLeftAreaWidth - kDivider, height() - kGridHeight);
    return QRect(kGridWidth + kDivider, 0, width() - kGridWidth - 2 * kDivider - kLeftAreaWidth, height());
}

// ---- Building ------------------------------------------------------------------------------------------------

void CMainClientView::initializeContent()
{
    // Built before the window laid the view out: the size the view will most likely get.
    if (width() < kFallbackSize.width() / 2 || height() < kFallbackSize.height() / 2) {
        const QWidget* parent = parentWidget();
        resize(parent && parent->width() >= kFallbackSize.width() / 2 && parent->height() >= kFallbackSize.height() / 2
                   ? parent->size()
                   : kFallbackSize);
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this);
    m_InternalViewType = m_ViewType;
    ++m_arranging;
    initializeSplitViewMain();
    // The navigator first: its tree reads the standard folders from the server while the other panes
    // are made.
    initializeLeftPane();
    initializeNavigatorView();
    initializeSplitViewHorizontal();
    initializeRightPane();
    initializeContentView();
    initializeRssTicker();
    resetDelegateAndViews();
    loadLeftAreaLayout();
    m_Area->adjustSubviews();
    if (m_InternalViewType == 1)
        SplitViewCustom::loadLayoutWithName(mSplitViewHorizontal, kLayoutListPreview);
    mSplitViewMain->adjustSubviews();
    mSplitViewMain->loadMainLayoutWithName(mainLayoutName());
    mSplitViewMain->adjustSubviews();
    if (m_InternalViewType == 2)
        mSplitViewHorizontal->hide();
    --m_arranging;
    checkRSS(true);
    m_contentInitialized = true;

    QPointer<CMainClientView> self(this);
    const auto onMain = [self](auto f) {
        return [self, f](const BusNotification& n) {
            if (self && QThread::currentThread() == self->thread())
                f(*self, n);
        };
    };
    center.addObserver(kNotifyQvApiScan, this, onMain([](CMainClientView& v, const BusNotification&) { v.apiNotification(); }));
    center.addObserver(kNotifyJixInternal, this, onMain([](CMainClientView& v, const BusNotification& n) {
        v.internalNotification(n.message(), n.parameterObject(), n.parameter());
    }));
    center.addObserver(kNotifyEditor, this, onMain([](CMainClientView& v, const BusNotification& n) {
        v.onEditorNotify(n.message(), n.parameter());
    }));
    // The reminder worker counted before the window had rows to show the counts in: the counts are
    // asked for again once the tree's first rows are there, and for every folder row that comes later.
    if (CArchiveTree* tree = m_SubViewNavigator ? m_SubViewNavigator->archiveTree() : nullptr) {
        connect(tree, &CArchiveTree::archiveCountWanted, this, [](const QString& path) { ReminderUpdateArchiveCount(path); });
        connect(tree, &CArchiveTree::allCountsWanted, this, [] { ReminderSendCount(); });
        connect(tree, &CArchiveTree::idle, this, [] { ReminderSendCount(); }, Qt::SingleShotConnection);
    }
}

void CMainClientView::initializeSplitViewMain()
{
    delete mSplitViewMain;
    mSplitViewMain = new CMainSplitView(this);
    mSplitViewMain->setObjectName(QStringLiteral("mainSplit"));
    mSplitViewMain->setVertical(true);
    mSplitViewMain->setHandleWidth(kDivider);
    mSplitViewMain->setChildrenCollapsible(false);
    mSplitViewMain->setStyleSheet(QStringLiteral("QSplitter::handle { background: #b8b8b8; }"));
    mSplitViewMain->setGeometry(BottomLeft::toTopLeft(getMainFrame(), height()));
    mSplitViewMain->show();
}

void CMainClientView::initializeSplitViewHorizontal()
{
    delete mSplitViewHorizontal;
    mSplitViewHorizontal = new CHorizontalSplitView(this);
    mSplitViewHorizontal->setObjectName(QStringLiteral("listPreviewSplit"));
    mSplitViewHorizontal->setGeometry(BottomLeft::toTopLeft(getSplitFrame(), height()));
    mSplitViewHorizontal->setDelegate(this);
    mSplitViewHorizontal->hide();
}

void CMainClientView::initializeRightPane()
{
    delete m_SubViewRightPane;
    m_SubViewRightPane = new CMainClientSubViewRightPane(session(), this);
    m_SubViewRightPane->setGeometry(BottomLeft::toTopLeft(getGridFrame(), height()));
    m_SubViewRightPane->setViewOrder(m_InternalViewType);
    m_SubViewRightPane->initializeContentViews();
    m_SubViewRightPane->setMessageListDelegate(this);
    m_SubViewRightPane->setMessageViewDelegate(this);
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::itemsAction, this, &CMainClientView::onItemsAction);
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::newItemRequested, this, [this](NewItem kind) { newItem(kind); });
    connect(m_SubViewRightPane, &CMainClientSubViewRightPane::printRequested, this, [this] { doPrint(m_SubViewRightPane); });
    // Panes show only inside a split view.
    m_SubViewRightPane->hide();
    if (m_InternalViewType == 1) {
        mSplitViewHorizontal->insertWidget(0, m_SubViewRightPane);
        mSplitViewHorizontal->setCollapsible(0, false);
        m_SubViewRightPane->show();
    }
}

void CMainClientView::initializeContentView()
{
    delete m_SubViewContent;
    m_SubViewContent = new CMainClientSubViewContent(this);
    m_SubViewContent->setGeometry(BottomLeft::toTopLeft(getContentFrame(), height()));
    m_SubViewContent->setViewOrder(m_InternalViewType);
    m_SubViewContent->initializeContentViews();
    m_SubViewContent->setMessageViewDelegate(this);
    m_SubViewContent->hide();
    if (m_InternalViewType == 1 && mShowPreview) {
        mSplitViewHorizontal->insertWidget(1, m_SubViewContent);
        mSplitViewHorizontal->setCollapsible(1, false);
        mSplitViewHorizontal->setPaneLengths({kGridHeight, std::max(0, height() - kGridHeight - kDivider)});
        m_SubViewContent->show();
    }
}

void CMainClientView::initializeLeftPane()
{
    delete m_Area;
    m_Area = new CMainClientSubViewLeftPane(this);
    m_Area->setGeometry(BottomLeft::toTopLeft(getArchiveFrame(), height()));
    m_Area->setDelegate(this);
    m_Area->hide();
}

void CMainClientView::initializeRssTicker()
{
    delete m_RssTickerView.data();
    m_RssTicker = nullptr;
    const auto& factory = MainViewPaneFactories::installed().ticker;
    if (!factory)
        return;
    m_RssTicker = factory(m_Area);
    m_RssTickerView = m_RssTicker->widget();
    m_RssTicker->widget()->setGeometry(QRect(QPoint(0, 0), getArchiveFrame().size()));
    m_Area->addSubview(m_RssTicker->widget());
}

void CMainClientView::initializeNavigatorView()
{
    delete m_SubViewNavigator;
    m_SubViewNavigator = new CMainClientSubViewNavigator(session(), m_Area);
    m_SubViewNavigator->setGeometry(QRect(QPoint(0, 0), getArchiveFrame().size()));
    m_SubViewNavigator->setArchiveTreeDelegate(this);
    m_SubViewNavigator->setViewOrder(m_InternalViewType);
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
void CMainClientView::recreateListPanes()
{
    // The split view gives the room of the panes that go to the left area; it keeps its frame.
    const QRect area = m_Area ? m_Area->geometry() : QRect();
    initializeSplitViewHorizontal();
    initializeRightPane();
    initializeContentView();
    if (m_Area)
        m_Area->setGeometry(area);
}

QWidget* CMainClientView::widgetFor(MainPane pane) const
{
    switch (pane) {
    case MainPane::Split: return mSplitViewHorizontal;
    case MainPane::List: return m_SubViewRightPane;
    case MainPane::Preview: return m_SubViewContent;
    case MainPane::LeftArea: return m_Area;
    }
    return nullptr;
}

QString CMainClientView::mainLayoutName() const { return m_InternalViewType == 1 ? kLayoutSplitHor : kLayoutSplitVert; }

void CMainClientView::resizeEvent(QResizeEvent* event)
{
    if (mSplitViewMain)
        mSplitViewMain->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void CMainClientView::resizeContentSubviews()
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

void CMainClientView::adjustMainFrame()
{
    if (mSplitViewMain)
        mSplitViewMain->adjustSubviews();
}

int32_t CMainClientView::viewFolderDisplayType() const
{
    if (!m_strArchive.isEmpty() || (m_SubViewRightPane && m_SubViewRightPane->archiveData()))
        return int32_t(m_GridDisplayType);
    const std::optional<CArchiveTreeCtrlData> selected = getSelectedFolder();
    return selected ? int32_t(selected->getDisplayType()) : FolderDisplayType::None;
}
