#pragma once
// The application delegate: one per process. It owns the session object and the parts of the shell
// (preferences, the main window, its menu and commands, the open documents, the end) and leads the
// start and the logons.
#include "Client/Account.h"
#include "Client/LoginFlow.h"
#include "Client/MainViewSeam.h"
#include "Client/ServerBroadcastSearch.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

class CApplicationCommands;
class CApplicationDocuments;
class CApplicationEnd;
class CApplicationPreferences;
class CApplicationWindow;

// What the shell starts and stops of parts that come in their own places; each may be left empty.
struct ShellServices
{
    std::function<void()> initializeGridHeaders;
    std::function<void()> reminderInitialize;
    std::function<void()> reminderSetup;
    std::function<void()> reminderSwitchServer;
    // Stops the reminder worker (before a logoff and at the end, before the API layer goes).
    std::function<void()> reminderStop;
    // Whether an update was started (the program then ends).
    std::function<bool(bool manual)> checkUpdates;
    // The main window's content and favourites bar; plain stand-ins when empty.
    std::function<IMainView*(QWidget* parent)> makeMainView;
    std::function<IFavoritesBar*(QWidget* parent)> makeFavoritesBar;
    // Commands whose windows come in their own places, by action ("showSettingsDialog:"); a command
    // without one is disabled.
    std::map<QString, std::function<void()>> commands;
};

class CApplicationDelegate : public QObject
{
    Q_OBJECT
public:
    // The first delegate made becomes the process's; later ones never replace it.
    explicit CApplicationDelegate(QObject* parent = nullptr);
    ~CApplicationDelegate() override;

    CAccount* getAccount() const { return m_pAccount.get(); }
    ShellServices& services() { return m_services; }
    // The delegate's parts.
    CApplicationPreferences& preferences() const { return *m_preferences; }
    CApplicationWindow& window() const { return *m_window; }
    CApplicationCommands& commands() const { return *m_commands; }
    CApplicationDocuments& documents() const { return *m_documents; }
    CApplicationEnd& end() const { return *m_end; }
    // Where the search for servers at the first start sends its request (tests: one host and port).
    void setDiscoveryOptions(const CServerBroadcastSearch::Options& options) { m_login.discoveryOptions = options; }
    // How long the search without a window waits for answers.
    void setDiscoveryWaitMs(int ms) { m_login.discoveryWaitMs = ms; }
    // The port of a profile that names none (the server's own port unless a test chooses another).
    void setDefaultServerPort(uint16_t port) { m_login.defaultPort = port; }

    // API layer, look, column sets, reminder manager, the bus observer.
    void applicationWillFinishLaunching();
    // Logs on (connect dialog as needed), builds the window, starts the event thread. False when
    // the program is to end (Cancel, or an update was started).
    bool applicationDidFinishLaunching();
    // The login flow: discovery at a first start, the saved profile or the connect dialog, the
    // logon, repeated until it succeeds or the user cancels. True when logged on.
    bool initInstance(bool force);
    // Builds the main window once, refreshes its content and selects the start folder (the in-box
    // when none is given).
    void initializeGUI(const QString& startFolder = QString());
    // Logs on to another server from the running program.
    void showConnectDialog();

private:
    // The window with its menus and toolbar, not yet shown nor filled; once.
    void makeWindowFrame();

    std::unique_ptr<CAccount> m_pAccount;
    ShellServices m_services;
    CLoginFlow m_login{*m_pAccount};
    std::unique_ptr<CApplicationPreferences> m_preferences;
    std::unique_ptr<CApplicationWindow> m_window;
    std::unique_ptr<CApplicationDocuments> m_documents;
    std::unique_ptr<CApplicationCommands> m_commands;
    std::unique_ptr<CApplicationEnd> m_end;
    // Reads the picture sheets the first screen draws while the logon travels.
    std::thread m_sheetReader;
};

// The process's delegate and what it holds; null before the delegate exists (and the views until the
// window is built).
CApplicationDelegate* GetCurrentApplication();
IMainView* GetMainView();
IFavoritesBar* GetFavBar();
