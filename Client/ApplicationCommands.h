#pragma once
// The main menu, the main toolbar with its New drop-down, and the commands both send (by action
// name, to this object).
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QUrl;
class QWidget;

class CApplicationDelegate;
class CMainClientWindow;
class IMainView;
class QAction;
class QMenu;
class QMenuBar;

class CApplicationCommands : public QObject
{
    Q_OBJECT
public:
    // The commands act on the delegate's window, session, preferences and services.
    explicit CApplicationCommands(CApplicationDelegate& app);
    ~CApplicationCommands() override;

    // Built once, before the window.
    void buildMainMenu();
    // The toolbar, the maker's logo and the main menu go into the new window.
    void dressWindow(CMainClientWindow& window);

    QMenuBar* mainMenu() const;
    // The item of the main menu with the tag; null when none.
    QAction* menuItemWithTag(int tag) const;
    void updateMenu();
    // Builds the New drop-down for the kind of folder shown.
    void menuNeedsUpdate(QMenu* menu);
    QMenu* newMenu() const { return m_newMenu; }
    // Opens a web address; a text without a scheme gets "http://". False when no browser took it.
    static bool showWebSiteWithUrl(const QString& text);
    // Hands an address to the desktop's browser; false when there is none.
    static std::function<bool(const QUrl&)>& webSiteOpener();
    // Says that no browser on this computer opens the address.
    static void tellNoBrowser(QWidget* parent, const QString& address);
    static QString webAddressFromText(const QString& text);
    bool isCommandAvailable(const QString& action) const;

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
    IMainView* contentView() const;
    void initializeToolbarItems(CMainClientWindow& window);
    void initializeToolbar(CMainClientWindow& window);
    void initPelquinButton(CMainClientWindow& window);
    void runCommand(const char* action);

    CApplicationDelegate& m_app;
    QPointer<QMenuBar> m_mainMenu;  // the window's once it has one
    QMenu* m_newMenu = nullptr;
};
