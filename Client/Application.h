#pragma once
// The application delegate: one per process. It owns the session object, the main window with its
// content view and favourites bar, and the list of open documents and modeless dialogs; it answers the
// preference questions of every part of the client from mirrors of the profile store.
#include "Client/Account.h"
#include "Client/LoginFlow.h"
#include "Client/MainViewSeam.h"
#include "Client/ServerBroadcastSearch.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <vector>

class CDialogBase;
class CDocument;
class CMainClientWindow;
class QAction;
class QMenu;
class QMenuBar;
class QTimer;
class ServerEntry;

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
    static constexpr int kFavoritesBarHeight = 54;
    static constexpr uint32_t kDefaultDisplayFilter = 0x301FB;
    static constexpr int kJobUpdateTimeout = 5;

    // The first delegate made becomes the process's; later ones never replace it.
    explicit CApplicationDelegate(QObject* parent = nullptr);
    ~CApplicationDelegate() override;

    CAccount* getAccount() const { return m_pAccount.get(); }
    IMainView* getMainView() const { return m_ContentView; }
    IFavoritesBar* getFavoriteBar() const { return m_FavoritesBar; }
    CMainClientWindow* mainWindow() const { return m_Window.get(); }
    ShellServices& services() { return m_services; }
    // Where the search for servers at the first start sends its request (tests: one host and port).
    void setDiscoveryOptions(const CServerBroadcastSearch::Options& options) { m_login.discoveryOptions = options; }
    // How long the search without a window waits for answers.
    void setDiscoveryWaitMs(int ms) { m_login.discoveryWaitMs = ms; }
    // The port of a profile that names none (the server's own port unless a test chooses another).
    void setDefaultServerPort(uint16_t port) { m_login.defaultPort = port; }

    // ---- Start and end ----------------------------------------------------------------------------------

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
    // Asks every open document (its close question) and then every chat window in turn, stores the
    // layouts, stops every worker in order and ends the event loop with the status. True when the
    // program ended now; false when one refused (the first refusal keeps the rest) or a document is
    // still saving what the user chose to keep: the end follows once it went.
    bool requestTerminate(int status = 0);
    // Ends the program's event loop with the status. Test programs run no such loop and put a stand-in
    // here: an ended loop that never ran makes every later nested loop of the thread return at once.
    static void exitProgram(int status);
    static void setExitAction(std::function<void(int status)> action);
    // The end without questions (a termination signal, the desktop session's end): changed documents
    // are kept as their close would keep them (a composer's draft saved) and the program ends, also
    // when one fails, at most kUnaskedEndLimitMs later.
    void terminateWithoutQuestions();
    // Termination signals and the desktop session's end lead to terminateWithoutQuestions on this
    // thread, while the delegate lives.
    void installEndSignals();
    // The program is asked to end; the event loop ends later (from any thread).
    void onTerminate();
    bool isTerminated() const { return m_terminated; }
    // An end is on its way (documents asked or saving).
    bool isEnding() const { return m_ending; }
    static constexpr int kUnaskedEndLimitMs = 10000;

    // ---- Menus, toolbar and commands -------------------------------------------------------------------

    QMenuBar* mainMenu() const { return m_mainMenu; }
    // The item of the main menu with the tag; null when none.
    QAction* menuItemWithTag(int tag) const;
    void updateMenu();
    // Builds the New drop-down for the kind of folder shown.
    void menuNeedsUpdate(QMenu* menu);
    QMenu* newMenu() const { return m_newMenu; }
    // Opens a web address; a text without a scheme gets "http://".
    static bool showWebSiteWithUrl(const QString& text);
    static QString webAddressFromText(const QString& text);
    bool isCommandAvailable(const QString& action) const;

    void addDocument(CDocument* document);
    void addDialog(CDialogBase* dialog);
    QObject* findOpenDialogByClass(const QMetaObject& type) const;
    int openDocumentCount() const { return int(m_arrDocuments.size()); }

    // ---- Preferences --------------------------------------------------------------------------------

    // Reads every mirrored preference (after each logon at start).
    void loadProfileSettings();
    // Reads the display filter of the current server.
    void loadServerSettings();

    bool isFullEmailNames() const { return m_FullEmailNames; }
    void setFullEmailNames(bool on);
    bool isInputAddressDisplay() const { return m_fAddressDisplay; }
    void setInputAddressDisplay(bool on);
    bool isInputResolveAddress() const { return m_fResolveAddress; }
    void setInputResolveAddress(bool on);
    bool isQueryDeleteEntry() const;
    void setQueryDeleteEntry(bool on);
    bool isAdvancedFlags() const { return m_fAdvancedFlags; }
    void setAdvancedFlags(bool on);
    const QString& ectFrom() const { return m_strECTFrom; }
    void setEctFrom(const QString& number);
    bool isAbsoluteDate() const { return m_fAbsoluteDate; }
    void setAbsoluteDate(bool on);
    uint32_t isFavBarPosition() const { return m_FavBarPosition; }
    void setFavBarPosition(uint32_t position);
    bool isTopBarFlat() const { return m_fIsTopbarFlat; }
    void setTopBarFlat(bool on);
    bool isUseContactManager() const;
    void setUseContactManager(bool on);
    uint32_t getMaximalDisplayEntries() const { return m_nMaxDisplayEntries; }
    bool allEntries() const { return m_fAllEntries; }
    void setMaximalDisplayEntries(uint32_t entries, bool all);
    uint32_t maximalTabCount() const { return m_nMaximalTabCount; }
    int32_t autoUpdate() const { return m_nAutoUpdate; }
    bool isSharedCalendars() const { return m_fSharedCalendars; }
    void setSharedCalendars(bool on);
    bool isPreviewDblClick() const { return m_fPreviewDblClk; }
    void setPreviewDblClick(bool on);
    bool isStoreContactHistory() const { return m_StoreContactHistory; }
    void setStoreContactHistory(bool on);
    bool isStoreSubjectHistory() const { return m_StoreSubjectHistory; }
    void setStoreSubjectHistory(bool on);
    bool isHTMLDefault() const { return m_fHtmlAsDefault; }
    // Changes the mirror only: a new run starts from the stored value again.
    void setHTMLAsDefault(bool on) { m_fHtmlAsDefault = on; }
    uint32_t getDisplayFilter() const { return m_lDisplayFilter; }
    void setDisplayFilter(uint32_t filter);
    int getJobUpdateTimeout() const { return kJobUpdateTimeout; }
    bool isAutoRefresh() const { return true; }

    // Template files on the server; a per-server choice, else the shared templates.
    QString& getEmailTemplate(QString& path) const;
    QString& getQuoteTemplate(QString& path) const;
    QString& getTaskTemplate(QString& path) const;
    QString& getCalendarTemplate(QString& path) const;
    QString& getScreenshotTemplate(QString& path) const;
    QString& getDefaultTemplate(QString& path, const QString& fileName) const;

    // Archive colours 0 to 20 (0x00BBGGRR with marks in bits 31 and 30); another index gives colour 0.
    static uint32_t getArchiveColor(int index);
    // The calendar colour made from the archive colour, derived once per process.
    uint32_t getCalendarArchiveColor(int index);

    // Geometry of the main window's content, bottom-left: the favourites bar and the content view.
    QRect getFavoritesBarRectFromRect(const QRect& content) const;
    QRect getContentViewRectFromRect(const QRect& content) const;
    // Moves the favourites bar and lays the window's content out anew.
    void changeFavoritBarPosition(uint32_t position);

public Q_SLOTS:
    // Commands of the main menu and the toolbar; each takes its sender.
    void newDocument(QObject* sender);
    void newMail(QObject* sender);
    void newSMS(QObject* sender);
    void newAddress(QObject* sender);
    void newTask(QObject* sender);
    void newTaskRequest(QObject* sender);
    void newCalendar(QObject* sender);
    void newMeetingRequest(QObject* sender);
    void newAnniversity(QObject* sender);
    void newRecurrence(QObject* sender);
    void newArchive(QObject* sender);
    void newFileNewScreenshot(QObject* sender);
    void newChatConversation(QObject* sender);
    void showFormsDialog(QObject* sender);
    void showAboutDialog(QObject* sender);
    void showSettingsDialog(QObject* sender);
    void changeFilter(QObject* sender);
    void showUninstallerDialog(QObject* sender);
    void openPelquinWeb(QObject* sender);
    void changeViewport(QObject* sender);
    void changeViewportBeside(QObject* sender);
    void changeViewportBelow(QObject* sender);
    void changeLayoutNormal(QObject* sender);
    void changeLayoutLeft(QObject* sender);
    void changeTickerAbove(QObject* sender);
    void changeTickerBelow(QObject* sender);
    void toggleNavigator(QObject* sender);
    void toggleTicker(QObject* sender);
    void togglePreview(QObject* sender);
    void toggleRealDate(QObject* sender);
    void toggleFullEmailName(QObject* sender);
    void onRSSFeedUrl(QObject* sender);
    void onOptionsNewsTicker(QObject* sender);
    void onRSSLocalFolder(QObject* sender);

Q_SIGNALS:
    // The view menu's check marks followed a changed setting.
    void menuStateChanged();

private:
    QString perServerTemplate(const char* key, const char* fallbackFile) const;
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // Asks the open documents in turn; true once none is left, false when one refused or answers later.
    bool askDocuments();
    void documentAnswered(quint64 step, bool closed);
    bool finishEnd();
    void cancelEnd();
    void internalNotification(int message, QObject* parameter);
    void initializeToolbarItems();
    void initializeToolbar();
    void initPelquinButton();
    void buildMainMenu();
    void layoutWindowContent();
    void runCommand(const char* action);

    std::unique_ptr<CAccount> m_pAccount;
    std::unique_ptr<CMainClientWindow> m_Window;
    IMainView* m_ContentView = nullptr;
    IFavoritesBar* m_FavoritesBar = nullptr;
    QWidget* m_contentArea = nullptr;
    QMenuBar* m_mainMenu = nullptr;
    QMenu* m_newMenu = nullptr;
    std::vector<QPointer<QObject>> m_arrDocuments;
    ShellServices m_services;
    CLoginFlow m_login{*m_pAccount};
    bool m_terminated = false;
    bool m_observing = false;
    bool m_ending = false;
    bool m_endUnasked = false;
    int m_exitStatus = 0;
    // Each question of an end has its number: a late answer to an older one is dropped.
    quint64 m_endStep = 0;
    QPointer<CDocument> m_endWaitingFor;
    bool m_endStepAsked = false;
    std::vector<QPointer<QObject>> m_endAsked;
    QTimer* m_endLimit = nullptr;
    std::unique_ptr<QObject> m_endSignals;

    bool m_FullEmailNames = false;
    bool m_fAddressDisplay = true;
    bool m_fResolveAddress = true;
    bool m_fAbsoluteDate = false;
    bool m_fPreviewDblClk = false;
    QString m_strECTFrom;
    uint32_t m_lDisplayFilter = 0;
    uint32_t m_nMaxDisplayEntries = 0;
    uint32_t m_nMaximalTabCount = 0;
    bool m_fAllEntries = false;
    bool m_fSharedCalendars = false;
    bool m_fAdvancedFlags = false;
    bool m_StoreContactHistory = false;
    bool m_StoreSubjectHistory = false;
    bool m_fIsTopbarFlat = false;
    uint32_t m_FavBarPosition = 0;
    int32_t m_nAutoUpdate = 0;
    bool m_fHtmlAsDefault = false;
    std::optional<std::array<uint32_t, 21>> m_calendarColors;
};

// The process's delegate and what it holds; null before the delegate exists (and the views until the
// window is built).
CApplicationDelegate* GetCurrentApplication();
IMainView* GetMainView();
IFavoritesBar* GetFavBar();
