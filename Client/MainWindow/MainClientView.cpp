// The main view's construction and teardown, its parts, the observers, and the keys and focus of its
// panes.
#include "Client/MainWindow/MainClientView.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Reminder.h"
#include "Common/Notification.h"
#include "Client/SessionWorker.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QThread>

namespace {

// Commands the user waits for go before the reading pane's reads on the worker.
constexpr int kCommandPriority = 3;
// A view laid out before it has a size of its own is built for this size.
const QSize kFallbackSize(1000, 640);

}  // namespace

CMainClientView::CMainClientView(CAccount* session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_TimerController(this, [this](quint32 number) { m_events->onTimer(number); }),
      m_worker(std::make_unique<CSessionWorker>()),
      m_layout(std::make_unique<CMainClientViewLayout>(*this)),
      m_folders(std::make_unique<CMainClientViewFolders>(*this)),
      m_items(std::make_unique<CMainClientViewItems>(*this)),
      m_commands(std::make_unique<CMainClientViewCommands>(*this)),
      m_events(std::make_unique<CMainClientViewEvents>(*this))
{
    setObjectName(QStringLiteral("mainView"));
    m_worker->setSession(session);
    m_steps = std::make_unique<ServerSteps::Runner>(*m_worker, kCommandPriority);
    m_layout->choices().ticker = GetProfileInt32("Settings", "RSSWndData", 1) > 0;
    m_layout->choices().tickerAbove = GetProfileInt32("Settings", "TickerAbove", 1) > 0;
    QPointer<CMainClientView> self(this);
    CMainSplitView::saveSplitViewsHook() = [self] { return self && self->m_layout->saveSplitViews(); };
    // The drop-down part of the calendar's shared-calendars button opens their dialog.
    CButtonBarController::sharedCalendarsHook() = [self](int tag) {
        if (self)
            self->m_commands->onDropDownSharedCalendars(tag);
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
    // The panes go while the parts they report to are still there.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

CMainClientView*& CMainClientView::hookOwner()
{
    static CMainClientView* owner = nullptr;
    return owner;
}

CAccount* CMainClientView::session() const { return m_session ? m_session.data() : GetCurrentAccount(); }

void CMainClientView::updateNavigator(const QString& path, int kind, int32_t recordNo)
{
    if (CMainClientSubViewNavigator* navigator = subViewNavigator())
        navigator->update(path, kind, recordNo);
}

CArchiveTree* CMainClientView::archiveTree() const
{
    return subViewNavigator() ? subViewNavigator()->archiveTree() : nullptr;
}

// ---- What the parts share -----------------------------------------------------------------------------------

CAccount* CMainClientViewPart::session() const { return m_view.session(); }
ServerSteps::Runner& CMainClientViewPart::steps() const { return m_view.steps(); }
CSessionWorker* CMainClientViewPart::worker() const { return m_view.worker(); }
CTimerController& CMainClientViewPart::timers() const { return m_view.timerController(); }
CMainClientViewLayout& CMainClientViewPart::layout() const { return m_view.layout(); }
CMainClientViewFolders& CMainClientViewPart::folders() const { return m_view.folders(); }
CMainClientViewItems& CMainClientViewPart::items() const { return m_view.items(); }
CMainClientViewCommands& CMainClientViewPart::commands() const { return m_view.commands(); }
CMainClientViewEvents& CMainClientViewPart::events() const { return m_view.events(); }
CMainClientSubViewRightPane* CMainClientViewPart::rightPane() const { return m_view.subViewGrid(); }
CMainClientSubViewNavigator* CMainClientViewPart::navigator() const { return m_view.subViewNavigator(); }
CMainClientSubViewContent* CMainClientViewPart::content() const { return m_view.subViewContent(); }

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
    m_layout->build();

    QPointer<CMainClientView> self(this);
    const auto onMain = [self](auto f) {
        return [self, f](const BusNotification& n) {
            if (self && QThread::currentThread() == self->thread())
                f(*self, n);
        };
    };
    center.addObserver(kNotifyQvApiScan, this, onMain([](CMainClientView& v, const BusNotification&) { v.events().apiNotification(); }));
    center.addObserver(kNotifyJixInternal, this, onMain([](CMainClientView& v, const BusNotification& n) {
        v.events().internalNotification(n.message(), n.parameterObject(), n.parameter());
    }));
    center.addObserver(kNotifyEditor, this, onMain([](CMainClientView& v, const BusNotification& n) {
        v.events().onEditorNotify(n.message(), n.parameter());
    }));
    // The reminder worker counted before the window had rows to show the counts in: the counts are
    // asked for again once the tree's first rows are there, and for every folder row that comes later.
    if (CArchiveTree* tree = subViewNavigator() ? subViewNavigator()->archiveTree() : nullptr) {
        connect(tree, &CArchiveTree::archiveCountWanted, this, [](const QString& path) { ReminderUpdateArchiveCount(path); });
        connect(tree, &CArchiveTree::allCountsWanted, this, [] { ReminderSendCount(); });
        connect(tree, &CArchiveTree::idle, this, [] { ReminderSendCount(); }, Qt::SingleShotConnection);
    }
}

void CMainClientView::resizeEvent(QResizeEvent* event)
{
    m_layout->fitMainSplit();
    QWidget::resizeEvent(event);
}

// ---- Keys and focus -------------------------------------------------------------------------------------------

void CMainClientView::keyPressEvent(QKeyEvent* event)
{
    if (!m_items->keyPressed(event))
        QWidget::keyPressEvent(event);
}

void CMainClientView::keyReleaseEvent(QKeyEvent* event)
{
    m_items->keyReleased();
    QWidget::keyReleaseEvent(event);
}

bool CMainClientView::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> panes = m_layout->tabPanes();
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        focus = window()->focusWidget();
    if (panes.empty() || !focus || !isAncestorOf(focus))
        return QWidget::focusNextPrevChild(next);
    const int count = int(panes.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (panes[size_t(i)] == focus || panes[size_t(i)]->isAncestorOf(focus))
            at = i;
    const int to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    panes[size_t(to)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
