// The delegate's life: start-up, the login flow, the main window's assembly and the re-login.
#include "Client/Application.h"

#include "Client/ApplicationCommands.h"
#include "Client/ApplicationDocuments.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Common/Appearance.h"
#include "Common/Notification.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/FileHelpers.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFeeds.h"
#include "Client/CustomControls/CustomWindows.h"

#include <QTimer>

#include <atomic>

namespace {

// Runs the client from start-up through logon to the main window, and again for a change of
// server. applicationWillFinishLaunching prepares what needs no session;
// applicationDidFinishLaunching then logs on through initInstance, builds the window and starts
// the events. showConnectDialog repeats dialog and logon until one succeeds or the user gives up,
// then reuses the same window through initializeGUI. The delegate owns the account, preferences,
// window, documents and commands, and the first one created is also reachable through a global
// pointer.
std::atomic<CApplicationDelegate*> g_application{nullptr};

}  // namespace

CApplicationDelegate* GetCurrentApplication() { return g_application.load(); }

IMainView* GetMainView()
{
    // The pointer is null before the first delegate is constructed and after it is destroyed, so
    // callers must expect a null view.
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->window().getMainView() : nullptr;
}

IFavoritesBar* GetFavBar()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->window().getFavoriteBar() : nullptr;
}

CApplicationDelegate::CApplicationDelegate(QObject* parent)
    : QObject(parent),
      m_pAccount(std::make_unique<CAccount>()),
      m_preferences(std::make_unique<CApplicationPreferences>(*m_pAccount)),
      m_window(std::make_unique<CApplicationWindow>(*m_preferences, m_services)),
      m_documents(std::make_unique<CApplicationDocuments>()),
      m_commands(std::make_unique<CApplicationCommands>(*this)),
      m_end(std::make_unique<CApplicationEnd>(*this))
{
    // Only the first delegate registers itself and its account. A further one finds the pointer
    // taken and leaves the current account as it is.
    CApplicationDelegate* none = nullptr;
    if (g_application.compare_exchange_strong(none, this))
        SetCurrentAccount(m_pAccount.get());
    // The hook asks for the view at each call, because the window does not exist yet at this point
    // and may be destroyed later.
    m_pAccount->feeds().setMainViewHook([this]() -> QObject* {
        IMainView* view = m_window->getMainView();
        return view ? view->widget() : nullptr;
    });
    connect(m_preferences.get(), &CApplicationPreferences::menuSettingChanged, m_commands.get(), &CApplicationCommands::updateMenu);
}

CApplicationDelegate::~CApplicationDelegate()
{
    // Destroying a std::thread that is still joinable ends the process, and so does assigning to
    // one; hence the join here and the test before the reader is started.
    if (m_sheetReader.joinable())
        m_sheetReader.join();
    if (!m_end->isTerminated())
        m_end->applicationWillTerminate();
    // The views go before the session they use.
    m_window->destroyWindow();
    // A failed exchange overwrites its expected value, so a local copy of this is passed. A
    // delegate that was not registered leaves the current account alone.
    CApplicationDelegate* self = this;
    if (g_application.compare_exchange_strong(self, nullptr))
        SetCurrentAccount(nullptr);
}

// ---- Start ------------------------------------------------------------------------------------------------

void CApplicationDelegate::applicationWillFinishLaunching()
{
    m_commands->buildMainMenu();
    InitializeQvApi();
    LoadLayoutInfo();
    // Decoding the sheets (long strips of pictures) is the first screen's dearest file work; the main
    // thread waits for the logon meanwhile, and finds them ready.
    if (!m_sheetReader.joinable())
        m_sheetReader = std::thread([] {
            CImageToolbar::getCurrentTB16();
            CImageToolbar::getCurrentTBSymbol();
            CImageToolbar::getCurrentTBBitmap26();
            CImageToolbar::getPelquinButton();
        });
    // The services are optional hooks: one that is not set is skipped, here and in the later
    // steps.
    if (m_services.initializeGridHeaders)
        m_services.initializeGridHeaders();
    if (m_services.reminderInitialize)
        m_services.reminderInitialize();
    m_documents->startObserving();
}

bool CApplicationDelegate::applicationDidFinishLaunching()
{
    if (!initInstance(false))
        return false;
    IMainView* view = m_window->getMainView();
    // The events start after initInstance because they are given the view's widget, which is
    // created with the window.
    m_pAccount->events().start(view ? view->widget() : nullptr);
    m_commands->updateMenu();
    return true;
}

bool CApplicationDelegate::initInstance(bool force)
{
    // The main thread makes the window's frame while the logon travels on its worker; a start that
    // ends without a session ends without a window.
    const bool framed = m_window->mainWindow() != nullptr;
    const auto dropFrame = [this, framed] {
        if (!framed)
            m_window->destroyWindow();
    };
    // A zero timer fires once events are processed, so the frame can appear while the logon is
    // still waiting. If the logon returns first, initializeGUI makes the frame instead.
    QTimer frame;
    frame.setSingleShot(true);
    frame.callOnTimeout(this, [this] { makeWindowFrame(); });
    frame.start(0);
    const bool loggedOn = m_login.logOnAtStart(force, m_window->mainWindow()).has_value();
    // Stopping the timer keeps a late shot from making a new frame after the failure path has
    // dropped it.
    frame.stop();
    if (!loggedOn) {
        dropFrame();
        m_end->onTerminate();
        return false;
    }
    m_pAccount->contacts().connectContacts();
    m_pAccount->contacts().initChatNotification();
    m_preferences->loadServerSettings();
    m_preferences->loadProfileSettings();
    if (m_services.reminderSetup)
        m_services.reminderSetup();
    // A true answer ends the start the same way as a failed logon: the frame made here is dropped
    // and termination begins, although the session is already connected.
    if (m_services.checkUpdates && m_services.checkUpdates(false)) {
        dropFrame();
        m_end->onTerminate();
        return false;
    }
    initializeGUI();
    return true;
}

void CApplicationDelegate::showConnectDialog()
{
    std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    // The dialog works on last itself, so the profile from before is copied to be compared after a
    // cancel.
    const std::unique_ptr<ServerEntry> preselected = last ? std::make_unique<ServerEntry>(*last) : nullptr;
    ServerEntry use;
    QString notice;
    for (;;) {
        use = ServerEntry();
        const CLoginFlow::DialogOutcome outcome = m_login.runConnectDialog(last, notice);
        if (outcome == CLoginFlow::DialogOutcome::Ended)
            return;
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
        // The contacts are disconnected before each logon attempt. After a failure the loop goes
        // on without them, and they are taken up again below, once a logon has succeeded.
        m_pAccount->contacts().disconnectContacts();
        if (m_login.logOn(use, m_window->mainWindow(), &notice)) {
            // Only a profile accepted in the dialog is remembered; falling back to the one that
            // worked before adds nothing new.
            if (fromDialog)
                CLoginFlow::rememberProfile(use);
            break;
        }
        // The dialog comes back with what was typed; a profile that worked is shown as stored.
        if (!fromDialog)
            last = Settings::copyLastServer();
    }
    // Stored only after a successful logon, so that a cancel in a later dialog has a working
    // profile to return to.
    Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
    m_pAccount->contacts().reconnectChatNotification();
    m_pAccount->contacts().resetContacts();
    if (m_services.reminderSwitchServer)
        m_services.reminderSwitchServer();
    initializeGUI();
}

// ---- The main window -------------------------------------------------------------------------------------

void CApplicationDelegate::makeWindowFrame()
{
    // Both the start timer and initializeGUI come here, and a re-login does so with its window
    // still open; an existing frame is kept.
    if (m_window->mainWindow())
        return;
    // The window comes first because the closing rule and the commands are attached to it; the
    // content area is added last and filled by showContent.
    CMainClientWindow& window = m_window->createWindow();
    m_end->endWhenClosed(window);
    m_commands->dressWindow(window);
    m_window->createContentArea();
}

void CApplicationDelegate::initializeGUI(const QString& startFolder)
{
    makeWindowFrame();
    m_window->showContent();
    // An empty start folder, as in both calls above, means the inbox. It is looked up after the
    // logon, so it belongs to the new session.
    const QString folder = startFolder.isEmpty() ? m_pAccount->specialArchive(SpecialArchive::InBox) : startFolder;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(folder));
}
