// The delegate's life: start-up, the login flow, the main window, the re-login and the end.
#include "Client/Application.h"

#include "Common/Appearance.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainWindow/MainViewStandIn.h"
#include "Common/Notification.h"
#include "Client/CustomControls/Document.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/EndSignals.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/FileHelpers.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFeeds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QLayout>
#include <QMenuBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<CApplicationDelegate*> g_application{nullptr};

// The main window's content: lays out the content view and the favourites bar on every resize.
class ContentArea : public QWidget
{
public:
    explicit ContentArea(std::function<void()> layout) : m_layout(std::move(layout)) {}

protected:
    void resizeEvent(QResizeEvent*) override { m_layout(); }

private:
    std::function<void()> m_layout;
};

// Closing the main window asks the program to end; a refusal keeps the window open.
class CloseToQuit : public QObject
{
public:
    explicit CloseToQuit(CApplicationDelegate* app) : QObject(app), m_app(app) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close || m_app->isTerminated())
            return false;
        if (!m_app->requestTerminate())
            event->ignore();
        return !event->isAccepted();
    }

private:
    CApplicationDelegate* m_app;
};

}  // namespace

CApplicationDelegate* GetCurrentApplication() { return g_application.load(); }

IMainView* GetMainView()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->getMainView() : nullptr;
}

IFavoritesBar* GetFavBar()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->getFavoriteBar() : nullptr;
}

CApplicationDelegate::CApplicationDelegate(QObject* parent) : QObject(parent), m_pAccount(std::make_unique<CAccount>())
{
    CApplicationDelegate* none = nullptr;
    if (g_application.compare_exchange_strong(none, this))
        SetCurrentAccount(m_pAccount.get());
    m_pAccount->feeds().setMainViewHook([this]() -> QObject* { return m_ContentView ? m_ContentView->widget() : nullptr; });
}

CApplicationDelegate::~CApplicationDelegate()
{
    if (!m_terminated)
        applicationWillTerminate();
    // The views go before the session they use.
    m_Window.reset();
    CApplicationDelegate* self = this;
    if (g_application.compare_exchange_strong(self, nullptr))
        SetCurrentAccount(nullptr);
}

// ---- Start ------------------------------------------------------------------------------------------------

void CApplicationDelegate::applicationWillFinishLaunching()
{
    buildMainMenu();
    InitializeQvApi();
    LoadLayoutInfo();
    if (m_services.initializeGridHeaders)
        m_services.initializeGridHeaders();
    if (m_services.reminderInitialize)
        m_services.reminderInitialize();
    if (!m_observing) {
        m_observing = true;
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [this](const BusNotification& n) {
            internalNotification(n.message(), n.parameterObject());
        });
        CDialogBase::addDialogHook() = [this](CDialogBase* dialog) { addDialog(dialog); };
    }
}

bool CApplicationDelegate::applicationDidFinishLaunching()
{
    if (!initInstance(false))
        return false;
    m_pAccount->events().start(m_ContentView ? m_ContentView->widget() : nullptr);
    updateMenu();
    return true;
}

bool CApplicationDelegate::initInstance(bool force)
{
    if (!m_login.logOnAtStart(force, m_Window.get())) {
        onTerminate();
        return false;
    }
    m_pAccount->contacts().connectContacts();
    m_pAccount->contacts().initChatNotification();
    loadServerSettings();
    loadProfileSettings();
    if (m_services.reminderSetup)
        m_services.reminderSetup();
    if (m_services.checkUpdates && m_services.checkUpdates(false)) {
        onTerminate();
        return false;
    }
    initializeGUI();
    return true;
}

void CApplicationDelegate::showConnectDialog()
{
    std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    const std::unique_ptr<ServerEntry> preselected = last ? std::make_unique<ServerEntry>(*last) : nullptr;
    ServerEntry use;
    QString notice;
    for (;;) {
        use = ServerEntry();
        const CLoginFlow::DialogOutcome outcome = m_login.runConnectDialog(last, notice);
        const bool fromDialog = outcome == CLoginFlow::DialogOutcome::Accepted;
        if (fromDialog) {
            use = *last;
        } else if (outcome == CLoginFlow::DialogOutcome::Cancelled) {
            const std::shared_ptr<ServerEntry> working = Settings::lastWorkingServer();
            // The session stays as it is, unless a failed attempt has already ended it: then the
            // profile that worked last is taken again.
            if (!working || (m_pAccount->isConnected() && preselected && working->same(*preselected)))
                return;
            Settings::setLastServer(working.get());
            use = *working;
        }
        // The reminder worker stops before the old session goes.
        if (m_services.reminderStop)
            m_services.reminderStop();
        m_pAccount->contacts().disconnectContacts();
        if (m_login.logOn(use, m_Window.get(), &notice)) {
            if (fromDialog)
                CLoginFlow::rememberProfile(use);
            break;
        }
        // The dialog comes back with what was typed; a profile that worked is shown as stored.
        if (!fromDialog)
            last = Settings::copyLastServer();
    }
    Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
    m_pAccount->contacts().reconnectChatNotification();
    m_pAccount->contacts().resetContacts();
    if (m_services.reminderSwitchServer)
        m_services.reminderSwitchServer();
    initializeGUI();
}

// ---- The main window -------------------------------------------------------------------------------------

void CApplicationDelegate::initializeGUI(const QString& startFolder)
{
    if (!m_Window) {
        m_Window = std::make_unique<CMainClientWindow>();
        m_Window->installEventFilter(new CloseToQuit(this));
        initializeToolbarItems();
        initializeToolbar();
        initPelquinButton();
        if (m_mainMenu) {
            m_Window->layout()->setMenuBar(m_mainMenu);
            m_Window->resetWindowColors();
        }
        m_contentArea = new ContentArea([this] { layoutWindowContent(); });
        m_contentArea->setObjectName(QStringLiteral("contentArea"));
        m_Window->setContentView(m_contentArea);
    }
    if (!m_ContentView) {
        m_ContentView = m_services.makeMainView ? m_services.makeMainView(m_contentArea) : new CMainViewStandIn(m_contentArea);
        m_ContentView->setViewType(GetProfileInt32("Settings", "PreviewLayoutRight", 1) > 0 ? 2 : 1);
        m_ContentView->setLayoutType(GetProfileInt32("Settings", "LayoutRightLeftHanded", 1) > 0 ? 1 : 2);
        m_ContentView->setShowNavigator(GetProfileInt32("Settings", "NavigatorTab", 1) > 0);
        m_ContentView->setShowPreview(GetProfileInt32("Settings", "DisplayPreview", 1) > 0);
    }
    m_ContentView->initializeContent();
    if (!m_FavoritesBar) {
        m_FavoritesBar = m_services.makeFavoritesBar ? m_services.makeFavoritesBar(m_contentArea)
                                                     : new CFavoritesBarStandIn(m_contentArea);
        // Added last, so that it lies over the content view where the two meet.
        m_FavoritesBar->widget()->raise();
    }
    m_FavoritesBar->loadFavoriteItems();
    layoutWindowContent();
    m_Window->show();
    m_Window->raise();
    m_Window->activateWindow();
    const QString folder = startFolder.isEmpty() ? m_pAccount->specialArchive(SpecialArchive::InBox) : startFolder;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(folder));
}

void CApplicationDelegate::layoutWindowContent()
{
    if (!m_contentArea)
        return;
    const QRect bounds(QPoint(0, 0), m_contentArea->size());
    const int height = bounds.height();
    if (m_ContentView)
        m_ContentView->widget()->setGeometry(BottomLeft::toTopLeft(getContentViewRectFromRect(bounds), height));
    if (m_FavoritesBar)
        m_FavoritesBar->widget()->setGeometry(BottomLeft::toTopLeft(getFavoritesBarRectFromRect(bounds), height));
}

void CApplicationDelegate::changeFavoritBarPosition(uint32_t position)
{
    setFavBarPosition(position);
    layoutWindowContent();
    if (m_ContentView)
        m_ContentView->resizeContentSubviews();
}

// ---- The end ---------------------------------------------------------------------------------------------------

bool CApplicationDelegate::applicationShouldTerminate()
{
    if (const std::shared_ptr<IChatNotifier> chat = m_pAccount->contacts().getChatNotifier()) {
        for (IChatController* controller : chat->getChatControllers()) {
            if (!controller->checkClose())
                return false;  // the windows closed before stay closed
            controller->closeController();
        }
    }
    if (m_ContentView)
        m_ContentView->checkLayout();
    return true;
}

void CApplicationDelegate::applicationWillTerminate()
{
    m_terminated = true;
    if (m_observing) {
        NotificationCenter::defaultCenter().removeObserver(this, kNotifyJixInternal);
        CDialogBase::addDialogHook() = nullptr;
        m_observing = false;
    }
    // Every worker stops before the session's threads, and those before the API layer. The logoff
    // comes before the event hub's stop: with the connection closed, nothing the hub still does can
    // wait for the server.
    if (m_services.reminderStop)
        m_services.reminderStop();
    m_pAccount->contacts().disconnectContacts();
    m_pAccount->contacts().closeChatNotification();
    m_pAccount->logoff();
    m_pAccount->events().stop();
    UnInitializeQvApi();
}

bool CApplicationDelegate::requestTerminate(int status)
{
    if (m_terminated)
        return true;
    if (m_ending)
        return false;
    m_ending = true;
    m_exitStatus = status;
    m_endAsked.clear();
    return askDocuments() && finishEnd();
}

void CApplicationDelegate::terminateWithoutQuestions()
{
    if (m_terminated)
        return;
    const bool going = m_ending;
    m_endUnasked = true;
    m_ending = true;
    if (!m_endLimit) {
        m_endLimit = new QTimer(this);
        m_endLimit->setSingleShot(true);
        connect(m_endLimit, &QTimer::timeout, this, [this] {
            if (m_terminated)
                return;
            qWarning("qorvel-client: documents not closed in time at the end; ending without them");
            ++m_endStep;
            ModalLoop::abortAll();
            QTimer::singleShot(0, this, [this] { finishEnd(); });
        });
    }
    m_endLimit->start(kUnaskedEndLimitMs);
    // Nobody answers questions now: open ones end (their documents are then asked again unasked).
    ModalLoop::abortAll();
    if (going && m_endWaitingFor)
        return;
    if (!going)
        m_endAsked.clear();
    // After the aborted runs have unwound.
    QTimer::singleShot(0, this, [this] {
        if (!m_terminated && !m_endWaitingFor && askDocuments())
            finishEnd();
    });
}

bool CApplicationDelegate::askDocuments()
{
    for (;;) {
        CDocument* next = nullptr;
        for (const QPointer<QObject>& o : m_arrDocuments) {
            auto* document = qobject_cast<CDocument*>(o.data());
            if (document && std::find(m_endAsked.begin(), m_endAsked.end(), o) == m_endAsked.end()) {
                next = document;
                break;
            }
        }
        if (!next)
            return true;
        m_endAsked.emplace_back(next);
        const quint64 step = ++m_endStep;
        m_endWaitingFor = next;
        m_endStepAsked = !m_endUnasked;
        struct Answer
        {
            bool returned = false, given = false, closed = false;
        };
        auto answer = std::make_shared<Answer>();
        const QPointer<CApplicationDelegate> self(this);
        next->closeAtEnd(!m_endUnasked, [self, step, answer](bool closed) {
            if (!answer->returned) {
                answer->given = true;
                answer->closed = closed;
                return;
            }
            // A later answer goes on outside the document's own call.
            if (self)
                QMetaObject::invokeMethod(self, [self, step, closed] {
                    if (self)
                        self->documentAnswered(step, closed);
                }, Qt::QueuedConnection);
        });
        answer->returned = true;
        if (!answer->given)
            return false;
        m_endWaitingFor = nullptr;
        if (!answer->closed && !m_endUnasked) {
            cancelEnd();
            return false;
        }
        // A question that a signal cut short: the document is asked again, now without one.
        if (!answer->closed && m_endStepAsked)
            std::erase(m_endAsked, QPointer<QObject>(next));
    }
}

void CApplicationDelegate::documentAnswered(quint64 step, bool closed)
{
    if (step != m_endStep || m_terminated || !m_ending)
        return;
    const QPointer<CDocument> document = m_endWaitingFor;
    m_endWaitingFor = nullptr;
    if (!closed) {
        if (!m_endUnasked) {
            cancelEnd();
            return;
        }
        // A question that a signal cut short: the document is asked again, now without one.
        if (m_endStepAsked && document)
            std::erase(m_endAsked, QPointer<QObject>(document.data()));
    }
    if (askDocuments())
        finishEnd();
}

void CApplicationDelegate::cancelEnd()
{
    m_ending = false;
    m_endWaitingFor = nullptr;
    m_endAsked.clear();
    ++m_endStep;
}

namespace {

std::function<void(int)>& exitAction()
{
    static std::function<void(int)> action = [](int status) { QCoreApplication::exit(status); };
    return action;
}

}  // namespace

void CApplicationDelegate::exitProgram(int status)
{
    if (exitAction())
        exitAction()(status);
}

void CApplicationDelegate::setExitAction(std::function<void(int)> action)
{
    exitAction() = std::move(action);
}

bool CApplicationDelegate::finishEnd()
{
    if (m_terminated)
        return true;
    if (!applicationShouldTerminate() && !m_endUnasked) {
        cancelEnd();
        return false;
    }
    if (m_endLimit)
        m_endLimit->stop();
    applicationWillTerminate();
    if (m_Window)
        m_Window->hide();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [status = m_exitStatus] { exitProgram(status); }, Qt::QueuedConnection);
    return true;
}

void CApplicationDelegate::installEndSignals()
{
    if (m_endSignals)
        return;
    m_endSignals = std::make_unique<CEndSignals>([this] { terminateWithoutQuestions(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { terminateWithoutQuestions(); });
}

void CApplicationDelegate::onTerminate()
{
    QMetaObject::invokeMethod(this, [this] { requestTerminate(); }, Qt::QueuedConnection);
}

void CApplicationDelegate::internalNotification(int message, QObject* parameter)
{
    if (message != JixMessage::WindowFinished || !parameter)
        return;
    auto* document = qobject_cast<CDocument*>(parameter);
    if (!document && !qobject_cast<CDialogBase*>(parameter))
        return;
    const bool kept = std::find(m_arrDocuments.begin(), m_arrDocuments.end(), parameter) != m_arrDocuments.end();
    std::erase_if(m_arrDocuments, [parameter](const QPointer<QObject>& o) { return o.isNull() || o == parameter; });
    // A document we kept goes once its window has closed, and with it its web pages and their
    // renderer processes.
    if (kept && document)
        document->deleteLater();
    // A document that went its own way while the end waited for it counts as closed, so that the end
    // never waits for an answer that cannot come. Outside this call: the document may be closing
    // inside its own answer, which goes on by itself (the step then has moved on).
    if (m_ending && parameter == m_endWaitingFor.data()) {
        const QPointer<CApplicationDelegate> self(this);
        const quint64 step = m_endStep;
        QMetaObject::invokeMethod(this, [self, step] {
            if (self)
                self->documentAnswered(step, true);
        }, Qt::QueuedConnection);
    }
}
