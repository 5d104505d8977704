// The main menu, the main toolbar with its New drop-down and the commands both send.
#include "Client/ApplicationCommands.h"

#include "Client/Application.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"

#include "Client/Categories/ControlCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Common/ToolbarImage.h"
#include "Common/ClientProcess.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Builds the main menu and the main toolbar and carries out the commands they send. An item holds
// an action name, which sendAction addresses to this object with the item as sender; the command
// then works on the content view, the preferences or a shell service. buildMainMenu has to run
// before dressWindow, which puts the menu into the window only if it exists. Commands that change
// the view's arrangement end in updateMenu, which reads the state back from the view and corrects
// the check marks. The view can be null, so commands test it first.
const QString kMainToolbar = QStringLiteral("APP_MAINTOOLBAR");
const QString kNewItem = QStringLiteral("APP_MAINTOOLBAR_NEW");
// The maker's site; any address of the maker's will do.
const QString kMakerSite = QStringLiteral("https://www.pelquin.example/");

// Tags of the main menu's view items.
enum MenuTag : int {
    // Each tag must be unique, because menuItemWithTag returns the first match, and must not be 0,
    // which the plain commands carry.
    kViewMenu = 700,
    kNavigator = 701,
    kReadingPaneMenu = 702,
    kShowPreview = 721,
    kPreviewBelow = 722,
    kPreviewBeside = 723,
    kLayoutMenu = 703,
    kLayoutNormal = 731,
    kLayoutLeft = 732,
    kTickerAbove = 733,
    kTickerBelow = 734,
    kAbsoluteDate = 706,
    kFullNames = 707,
    kNewsMenu = 708,
    kShowTicker = 782,
};

// Looks up a label by its resource key, so the keys in the menu code are not what the user reads.
QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// The maker's logo at the right end of the toolbar; a click opens the maker's site.
class CPelquinButton : public QAbstractButton
{
public:
    explicit CPelquinButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("pelquinButton"));
        // The fixed size is also the size the logo is drawn at: paintEvent stretches the picture
        // to the whole button.
        setFixedSize(91, 19);
        setCursor(Qt::PointingHandCursor);
        setToolTip(kMakerSite);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Picture 1 is drawn while the button is held down, picture 0 otherwise. A null picture
        // leaves the area unpainted, but the button still takes clicks.
        const QImage logo = CImageToolbar::newPelquinButtonFromIndex(isDown() ? 1 : 0);
        if (!logo.isNull())
            painter.drawImage(rect(), logo);
    }
};

}  // namespace

// Only the reference is stored, so the delegate must outlive this object.
CApplicationCommands::CApplicationCommands(CApplicationDelegate& app) : m_app(app) {}

// m_mainMenu is a QPointer: when the window has already destroyed the menu bar it reads null here,
// so the bar is not deleted twice.
CApplicationCommands::~CApplicationCommands()
{
    // A menu that never went into a window (the program ended before it had one) is still ours.
    if (m_mainMenu && !m_mainMenu->parent())
        delete m_mainMenu;
}

// Null before buildMainMenu, and again once the window that took the menu has destroyed it.
QMenuBar* CApplicationCommands::mainMenu() const { return m_mainMenu; }

// Fetched anew on each call, never cached, so a command run before the window is built gets null
// and one run later gets the current view.
IMainView* CApplicationCommands::contentView() const { return m_app.window().getMainView(); }

// ---- Main menu ---------------------------------------------------------------------------------------------

void CApplicationCommands::buildMainMenu()
{
    // A second call must not build a second bar, since the tags and the window's menu belong to
    // the first.
    if (m_mainMenu)
        return;
    // Made without a parent, because the window does not exist yet. Until dressWindow hands it
    // over, the destructor here is responsible for it.
    m_mainMenu = new QMenuBar;
    m_mainMenu->setObjectName(QStringLiteral("mainMenu"));
    using MenuItemCustom::initWithResourceKey;
    // The lambda keeps the bare pointer to the action name, which is valid only because the
    // callers pass string literals. A name built at run time would dangle by the time of the
    // click.
    auto command = [this](QMenu* menu, const char* key, const char* action, int tag = 0) {
        QAction* item = initWithResourceKey(menu, QString::fromLatin1(key), tag, [this, action](QAction* a) {
            ControlCustom::sendAction(QString::fromLatin1(action), this, a);
        });
        // The name is also kept as the item's data, where updateMenu finds it to decide whether
        // the item is enabled.
        item->setData(QString::fromLatin1(action));
        menu->addAction(item);
        return item;
    };
    // A checkable item flips its own mark when clicked, before anyone knows the real state. There
    // is no action group, so pairs such as below and beside are kept exclusive by updateMenu
    // alone.
    auto check = [&](QMenu* menu, const char* key, const char* action, int tag) {
        QAction* item = command(menu, key, action, tag);
        item->setCheckable(true);
        return item;
    };
    auto submenu = [&](QMenu* parent, const char* key, int tag) {
        QMenu* menu = parent->addMenu(text(key));
        // The tag goes on the action that opens the submenu, so that menuItemWithTag can find the
        // submenu as it finds an item, as updateMenu does for the news menu.
        MenuItemCustom::setTag(menu->menuAction(), tag);
        return menu;
    };

    QMenu* file = m_mainMenu->addMenu(text("IDM_MENU_FILE"));
    command(file, "IDM_FILE_NEW_MESSAGE", "newMail:")->setShortcut(QKeySequence::New);
    command(file, "IDM_FILE_NEW_SMS", "newSMS:");
    command(file, "IDM_FILE_NEW_ADDRESS", "newAddress:");
    command(file, "IDM_FILE_NEW_SCHEDULE", "newCalendar:");
    command(file, "IDM_FILE_NEW_MEETING_REQUEST", "newMeetingRequest:");
    command(file, "IDM_FILE_NEW_TASK", "newTask:");
    command(file, "IDM_FILE_NEW_ARCHIVE", "newArchive:");
    file->addSeparator();
    command(file, "IDM_FILE_NEW_SCREENSHOT", "newFileNewScreenshot:");
    command(file, "IDM_FILE_FORMS", "showFormsDialog:");
    command(file, "IDM_FILE_CHAT", "newChatConversation:");
    file->addSeparator();
    // Connect and Quit call the delegate directly and carry no action name, so updateMenu never
    // changes whether they are enabled.
    QAction* connect = initWithResourceKey(file, QStringLiteral("IDM_FILE_CONNECT"), 0, [this](QAction*) { m_app.showConnectDialog(); });
    file->addAction(connect);
    command(file, "IDM_FILE_SETTINGS", "showSettingsDialog:")->setShortcut(QKeySequence::Preferences);
    command(file, "IDM_FILE_UNINSTALL", "showUninstallerDialog:");
    file->addSeparator();
    // Quitting goes through the delegate's end part as a request and does not stop the program
    // from here.
    QAction* quit = initWithResourceKey(file, QStringLiteral("IDM_FILE_QUIT"), 0, [this](QAction*) { m_app.end().requestTerminate(); });
    quit->setShortcut(QKeySequence::Quit);
    file->addAction(quit);

    QMenu* view = m_mainMenu->addMenu(text("IDM_MENU_VIEW"));
    MenuItemCustom::setTag(view->menuAction(), kViewMenu);
    check(view, "IDM_VIEW_NAVIGATOR", "toggleNavigator:", kNavigator);
    QMenu* reading = submenu(view, "IDM_VIEW_READINGPANE", kReadingPaneMenu);
    check(reading, "IDM_VIEW_PREVIEW_SHOW", "togglePreview:", kShowPreview);
    reading->addSeparator();
    check(reading, "IDM_VIEW_PREVIEW_BELOW", "changeViewportBelow:", kPreviewBelow);
    check(reading, "IDM_VIEW_PREVIEW_BESIDE", "changeViewportBeside:", kPreviewBeside);
    QMenu* layout = submenu(view, "IDM_VIEW_LAYOUT", kLayoutMenu);
    check(layout, "IDM_VIEW_LAYOUT_NORMAL", "changeLayoutNormal:", kLayoutNormal);
    check(layout, "IDM_VIEW_LAYOUT_LEFT", "changeLayoutLeft:", kLayoutLeft);
    layout->addSeparator();
    check(layout, "IDM_VIEW_TICKER_ABOVE", "changeTickerAbove:", kTickerAbove);
    check(layout, "IDM_VIEW_TICKER_BELOW", "changeTickerBelow:", kTickerBelow);
    view->addSeparator();
    check(view, "IDM_VIEW_ABSOLUTEDATE", "toggleRealDate:", kAbsoluteDate);
    check(view, "IDM_VIEW_FULLNAMES", "toggleFullEmailName:", kFullNames);
    command(view, "IDM_VIEW_FILTER", "changeFilter:");
    view->addSeparator();
    QMenu* news = submenu(view, "IDM_VIEW_NEWS", kNewsMenu);
    check(news, "IDM_VIEW_NEWS_TICKER", "toggleTicker:", kShowTicker);
    command(news, "IDM_NEWS_FEEDURL", "onRSSFeedUrl:");
    command(news, "IDM_NEWS_LOCALFOLDER", "onRSSLocalFolder:");
    command(news, "IDM_NEWS_OPTIONS", "onOptionsNewsTicker:");

    QMenu* help = m_mainMenu->addMenu(text("IDM_MENU_HELP"));
    command(help, "IDM_HELP_ABOUT", "showAboutDialog:");
    command(help, "IDM_HELP_WEBSITE", "openPelquinWeb:");
}

QAction* CApplicationCommands::menuItemWithTag(int tag) const
{
    if (!m_mainMenu)
        return nullptr;
    // The search is recursive, so it reaches items inside submenus as well as those directly in a
    // menu.
    const QList<QAction*> items = m_mainMenu->findChildren<QAction*>();
    for (QAction* item : items)
        if (MenuItemCustom::tag(item) == tag)
            return item;
    return nullptr;
}

// Brings check marks and enabled states in line with the view, the preferences, the session and
// the services. It may run before the menu or the view exists; the parts that need them are then
// skipped.
void CApplicationCommands::updateMenu()
{
    // setChecked emits toggled but not triggered, so correcting a mark is not the same as a click
    // on the item.
    auto set = [this](int tag, bool on) {
        if (QAction* item = menuItemWithTag(tag))
            item->setChecked(on);
    };
    // Without a view the marks for its settings stay as they are, while the two marks taken from
    // the preferences are still set.
    if (const IMainView* view = contentView()) {
        set(kNavigator, view->showNavigator());
        set(kShowPreview, view->showPreview());
        // Only types 1 (below) and 2 (beside) move these marks; any other type leaves both
        // unchanged. With type 2, for example, below is cleared and beside is ticked. The layout
        // marks follow the same pattern.
        if (view->viewType() == 1 || view->viewType() == 2) {
            set(kPreviewBelow, view->viewType() == 1);
            set(kPreviewBeside, view->viewType() == 2);
        }
        if (view->layoutType() == 1 || view->layoutType() == 2) {
            set(kLayoutNormal, view->layoutType() == 1);
            set(kLayoutLeft, view->layoutType() == 2);
        }
        set(kTickerAbove, view->tickerAbove());
        set(kTickerBelow, !view->tickerAbove());
        set(kShowTicker, view->showTicker());
    }
    set(kAbsoluteDate, m_app.preferences().isAbsoluteDate());
    set(kFullNames, m_app.preferences().isFullEmailNames());
    // The submenu's own action has no action name, so the loop that follows does not undo this
    // state. The account must exist once the menu has been built.
    if (QAction* news = menuItemWithTag(kNewsMenu))
        news->setEnabled(m_app.getAccount()->isRSSAvailable());
    // Commands whose windows are not there yet are shown disabled.
    if (m_mainMenu)
        for (QAction* item : m_mainMenu->findChildren<QAction*>())
            if (item->data().canConvert<QString>() && !item->data().toString().isEmpty())
                item->setEnabled(isCommandAvailable(item->data().toString()));
    // Sent on every call, even when no mark changed or there is no menu, so listeners must not
    // take it as proof of a change.
    Q_EMIT menuStateChanged();
}

// ---- Toolbar -------------------------------------------------------------------------------------------------

void CApplicationCommands::dressWindow(CMainClientWindow& window)
{
    // The items are set up from the table first, because initializeToolbar then asks for them by
    // identifier. The logo comes after the toolbar, which it needs to sit on.
    initializeToolbarItems(window);
    initializeToolbar(window);
    initPelquinButton(window);
    if (m_mainMenu) {
        // The layout makes the menu bar a child of the window, which owns it from here on. The
        // window must already have a layout.
        window.layout()->setMenuBar(m_mainMenu);
        window.resetWindowColors();
    }
}

void CApplicationCommands::initializeToolbarItems(CMainClientWindow& window)
{
    // The window owns the drop-down. It starts empty and is filled each time it is about to show,
    // so it fits the folder shown at that moment.
    m_newMenu = new QMenu(&window);
    m_newMenu->setObjectName(QStringLiteral("newMenu"));
    connect(m_newMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_newMenu); });
    // The callback is asked for the menu of a table row: the New entry gets the drop-down, the
    // others get none.
    InitializeToolbarItemsFromTable(&window, kMainToolbar, this, [this](const ToolbarEntryInfo& row) {
        return kNewItem == QLatin1String(row.identifier) ? m_newMenu : nullptr;
    });
}

void CApplicationCommands::initializeToolbar(CMainClientWindow& window)
{
    auto* toolbar = new CToolbar(kMainToolbar);
    // The user cannot rearrange this toolbar and no arrangement is saved, so its content comes
    // from the default identifiers at each start.
    toolbar->setAutosavesConfiguration(false);
    toolbar->setDisplayMode(ToolbarDisplayMode::IconOnly);
    toolbar->setAllowsUserCustomization(false);
    toolbar->setShowsBaselineSeparator(false);
    auto* delegate = new CTableToolbarDelegate(&window, kMainToolbar);
    toolbar->setDelegate(delegate);
    window.setToolbar(toolbar);
    // The delegate lives as long as the toolbar that asks it.
    connect(toolbar, &QObject::destroyed, [delegate] { delete delegate; });
    for (const QString& identifier : ToolbarDefaultIdentifiers(kMainToolbar)) {
        auto* item = qobject_cast<CToolbarItem*>(toolbar->itemWithIdentifier(identifier));
        // Availability is checked once, while the window is dressed, unlike in the menu, where
        // updateMenu repeats it. The services' commands must therefore be registered before this
        // point. Items without a view are passed over.
        if (item && item->view() && !isCommandAvailable(item->action())) {
            item->view()->setEnabled(false);
            // Say why, under the command's own tip.
            const QString why = StringCustom::newWithResourceKey(QStringLiteral("IDS_COMMAND_NOT_BUILT"));
            const QString tip = item->view()->toolTip();
            // The reason goes on a second line: a tip "Forms" becomes "Forms", a line break and
            // the reason. An empty tip is replaced by the reason alone, so that no blank line
            // leads it.
            item->view()->setToolTip(tip.isEmpty() ? why : tip + QLatin1Char('\n') + why);
        }
    }
}

void CApplicationCommands::initPelquinButton(CMainClientWindow& window)
{
    // Native title bars take no views of ours: the logo sits at the toolbar's right end.
    CToolbar* toolbar = window.toolbar();
    // Without a toolbar the window simply has no logo.
    if (!toolbar)
        return;
    auto* spacer = new QWidget(toolbar);
    // The expanding spacer takes up the free width and so pushes the logo to the right end; it
    // must be added before the logo.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto* logo = new CPelquinButton(toolbar);
    connect(logo, &QAbstractButton::clicked, this, [this, logo] { openPelquinWeb(logo); });
    toolbar->addWidget(logo);
}

void CApplicationCommands::menuNeedsUpdate(QMenu* menu)
{
    // The old rows go first, since this runs at each opening and would otherwise add the list
    // again.
    MenuCustom::removeAllItems2(menu);
    // Keeps Qt from hiding or merging separators, so that each one in the tables is shown.
    menu->setSeparatorsCollapsible(false);
    // A row with a null key stands for a separator. The action pointers are kept by the items'
    // lambdas, so they must be literals.
    struct Row
    {
        const char* key;
        const char* action;
        uint32_t image;
    };
    // The first row sends newDocument and leaves the kind of item to the view, although the label
    // names an address. kOther does the same under the message label.
    static const Row kAddresses[] = {{"IDM_FILE_NEW_ADDRESS", "newDocument:", 67}, {nullptr, nullptr, 0},
                                     {"IDM_FILE_NEW_MESSAGE", "newMail:", 72},      {"IDM_FILE_NEW_SMS", "newSMS:", 75},
                                     {"IDM_FILE_NEW_SCHEDULE", "newCalendar:", 7},  {"IDM_FILE_NEW_MEETING_REQUEST", "newMeetingRequest:", 7},
                                     {nullptr, nullptr, 0},                         {"IDM_FILE_NEW_ARCHIVE", "newArchive:", 31}};
    static const Row kCalendar[] = {{"IDM_FILE_NEW_SCHEDULE", "newCalendar:", 7}, {"IDM_FILE_NEW_MEETING_REQUEST", "newMeetingRequest:", 7},
                                    {"IDS_NEW_ANNIVERSARY", "newAnniversity:", 94}, {"IDS_NEW_RECURRENCE", "newRecurrence:", 180},
                                    {nullptr, nullptr, 0},                          {"IDM_FILE_NEW_MESSAGE", "newMail:", 72}};
    // The first item starts a task and is labelled as one.
    static const Row kTasks[] = {{"IDM_FILE_NEW_TASK", "newTask:", 5},          {"IDS_TASKREQUEST", "newTaskRequest:", 179},
                                 {nullptr, nullptr, 0},                         {"IDM_FILE_NEW_MESSAGE", "newMail:", 72},
                                 {"IDM_FILE_NEW_SMS", "newSMS:", 75},           {"IDM_FILE_NEW_ADDRESS", "newAddress:", 67},
                                 {"IDM_FILE_NEW_SCHEDULE", "newCalendar:", 7},  {"IDM_FILE_NEW_MEETING_REQUEST", "newMeetingRequest:", 7},
                                 {nullptr, nullptr, 0},                         {"IDM_FILE_NEW_ARCHIVE", "newArchive:", 31}};
    static const Row kOther[] = {{"IDM_FILE_NEW_MESSAGE", "newDocument:", 72}, {nullptr, nullptr, 0},
                                 {"IDM_FILE_NEW_SMS", "newSMS:", 75},          {"IDM_FILE_NEW_ADDRESS", "newAddress:", 67},
                                 {"IDM_FILE_NEW_SCHEDULE", "newCalendar:", 7}, {"IDM_FILE_NEW_MEETING_REQUEST", "newMeetingRequest:", 7},
                                 {nullptr, nullptr, 0},                        {"IDM_FILE_NEW_ARCHIVE", "newArchive:", 31}};
    // With no view the kind is None, which matches no special table, so the general list is shown.
    const IMainView* view = contentView();
    const int32_t kind = view ? view->viewFolderDisplayType() : FolderDisplayType::None;
    std::span<const Row> rows = kOther;
    if (kind == FolderDisplayType::Addresses)
        rows = kAddresses;
    else if (kind == FolderDisplayType::Calendar)
        rows = kCalendar;
    else if (kind == FolderDisplayType::Tasks)
        rows = kTasks;
    // Marks the first real item, which gets the shortcut. In a calendar folder that is
    // newCalendar, in a task folder newTask.
    bool first = true;
    for (const Row& row : rows) {
        if (!row.key) {
            menu->addSeparator();
            continue;
        }
        const char* action = row.action;
        QAction* item = MenuItemCustom::initWithResourceKey(menu, QString::fromLatin1(row.key), 0, [this, action](QAction* a) {
            ControlCustom::sendAction(QString::fromLatin1(action), this, a);
        }, this);
        item->setData(QString::fromLatin1(action));
        item->setIcon(QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImageFromIndex(row.image))));
        if (first)
            item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        first = false;
        menu->addAction(item);
    }
}

// ---- Commands ------------------------------------------------------------------------------------------------

bool CApplicationCommands::isCommandAvailable(const QString& action) const
{
    // Actions whose windows the shell supplies. An action not listed here counts as available,
    // even an unknown name, so a new command of this sort has to be added to the list.
    static const QStringList kOwnWindows = {QStringLiteral("newFileNewScreenshot:"), QStringLiteral("showFormsDialog:"),
                                            QStringLiteral("newChatConversation:"),  QStringLiteral("showAboutDialog:"),
                                            QStringLiteral("showSettingsDialog:"),   QStringLiteral("changeFilter:")};
    return !kOwnWindows.contains(action) || m_app.services().commands.count(action);
}

void CApplicationCommands::runCommand(const char* action)
{
    // The name must match the registered key exactly, including the colon. A missing or empty
    // entry does nothing.
    const auto it = m_app.services().commands.find(QString::fromLatin1(action));
    if (it != m_app.services().commands.end() && it->second)
        it->second();
}

void CApplicationCommands::newDocument(QObject*)
{
    if (IMainView* view = contentView())
        view->newItem(IMainView::NewItem::Document);
}

// Generates one slot per kind of item. Each passes its kind to the view and does nothing when
// there is no view.
#define QORVEL_NEW_ITEM(name, kind)                  \
    void CApplicationCommands::name(QObject*)        \
    {                                                \
        if (IMainView* view = contentView())         \
            view->newItem(IMainView::NewItem::kind); \
    }
QORVEL_NEW_ITEM(newMail, Mail)
QORVEL_NEW_ITEM(newSMS, SMS)
QORVEL_NEW_ITEM(newAddress, Address)
QORVEL_NEW_ITEM(newTask, Task)
QORVEL_NEW_ITEM(newTaskRequest, TaskRequest)
QORVEL_NEW_ITEM(newCalendar, Calendar)
QORVEL_NEW_ITEM(newMeetingRequest, MeetingRequest)
QORVEL_NEW_ITEM(newAnniversity, Anniversary)
QORVEL_NEW_ITEM(newRecurrence, Recurrence)
QORVEL_NEW_ITEM(newArchive, Archive)
#undef QORVEL_NEW_ITEM

void CApplicationCommands::newFileNewScreenshot(QObject*) { runCommand("newFileNewScreenshot:"); }
void CApplicationCommands::newChatConversation(QObject*) { runCommand("newChatConversation:"); }
void CApplicationCommands::showFormsDialog(QObject*) { runCommand("showFormsDialog:"); }
void CApplicationCommands::showAboutDialog(QObject*) { runCommand("showAboutDialog:"); }
void CApplicationCommands::showSettingsDialog(QObject*) { runCommand("showSettingsDialog:"); }

void CApplicationCommands::changeFilter(QObject*)
{
    runCommand("changeFilter:");
}

void CApplicationCommands::showUninstallerDialog(QObject*)
{
    // A failure to start is not reported.
    QProcess::startDetached(ClientProcess::programPath(ClientProcess::kUninstallerName), {});
}

// The message box appears when the address is invalid as well as when the opener refuses it.
void CApplicationCommands::openPelquinWeb(QObject*)
{
    if (!showWebSiteWithUrl(kMakerSite))
        tellNoBrowser(m_app.window().mainWindow(), kMakerSite);
}

QString CApplicationCommands::webAddressFromText(const QString& text)
{
    QString address = text;
    if (address.startsWith(QLatin1Char('"')))
        address.remove(0, 1);
    if (address.endsWith(QLatin1Char('"')))
        address.chop(1);
    // A text that already names its scheme keeps it.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // A scheme is a letter, then letters, digits, plus, dot or minus, up to a colon.
    if (!scheme.match(address).hasMatch())
        address = QStringLiteral("http://") + address;
    return address;
}

bool CApplicationCommands::showWebSiteWithUrl(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Strict mode makes an address with illegal characters invalid instead of repairing it, and
    // the opener is then not called.
    const QUrl url(webAddressFromText(text), QUrl::StrictMode);
    return url.isValid() && webSiteOpener()(url);
}

// Returns a reference to one function shared by the whole process, so assigning to it replaces the
// opener for later calls. It must not be set empty, because calling an empty std::function throws.
std::function<bool(const QUrl&)>& CApplicationCommands::webSiteOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

void CApplicationCommands::tellNoBrowser(QWidget* parent, const QString& address)
{
    PelquinMessageBox(parent, QStringLiteral("IDS_NO_PROGRAM_FOR_LINK"), 17, MessageBoxArgument(address), MessageBoxLevel::Normal);
}

void CApplicationCommands::changeViewport(QObject* sender)
{
    IMainView* view = contentView();
    // Only a toolbar button swaps the arrangement: type 1 becomes 2 and 2 becomes 1, and other
    // types are left alone. For another sender only the menu is refreshed.
    if (view && qobject_cast<CToolbarButton*>(sender)) {
        const int type = view->viewType();
        if (type == 1 || type == 2)
            view->changeViewType(type == 1 ? 2 : 1);
    }
    updateMenu();
}

void CApplicationCommands::changeViewportBeside(QObject*)
{
    if (IMainView* view = contentView())
        view->changeViewType(2);
    // Needed even if the type did not change: clicking the item already ticked clears its mark,
    // and this call sets it again.
    updateMenu();
}

void CApplicationCommands::changeViewportBelow(QObject*)
{
    if (IMainView* view = contentView())
        view->changeViewType(1);
    updateMenu();
}

void CApplicationCommands::changeLayoutNormal(QObject*)
{
    if (IMainView* view = contentView())
        view->changeLayoutType(1);
    updateMenu();
}

void CApplicationCommands::changeLayoutLeft(QObject*)
{
    if (IMainView* view = contentView())
        view->changeLayoutType(2);
    updateMenu();
}

void CApplicationCommands::changeTickerAbove(QObject*)
{
    if (IMainView* view = contentView())
        view->changeTickerAbove(true);
    updateMenu();
}

void CApplicationCommands::changeTickerBelow(QObject*)
{
    // Above and below are one yes-or-no setting in the view, so updateMenu always gives the two
    // items opposite marks.
    if (IMainView* view = contentView())
        view->changeTickerAbove(false);
    updateMenu();
}

void CApplicationCommands::toggleNavigator(QObject*)
{
    // The new state is the opposite of the view's, not of the item's check mark, so the command
    // works the same whoever sends it.
    if (IMainView* view = contentView())
        view->changeShowNavigator(!view->showNavigator());
    updateMenu();
}

void CApplicationCommands::toggleTicker(QObject*)
{
    if (IMainView* view = contentView())
        view->changeShowTicker(!view->showTicker());
    updateMenu();
}

void CApplicationCommands::togglePreview(QObject*)
{
    if (IMainView* view = contentView())
        view->changeShowPreview(!view->showPreview());
    updateMenu();
}

void CApplicationCommands::toggleRealDate(QObject*)
{
    CApplicationPreferences& preferences = m_app.preferences();
    // The preference changes even without a view, and before the refresh, so that the view is
    // redrawn under the new setting.
    preferences.setAbsoluteDate(!preferences.isAbsoluteDate());
    if (IMainView* view = contentView()) {
        view->widget()->update();
        view->onViewRefresh();
    }
}

void CApplicationCommands::toggleFullEmailName(QObject*)
{
    CApplicationPreferences& preferences = m_app.preferences();
    preferences.setFullEmailNames(!preferences.isFullEmailNames());
    if (IMainView* view = contentView())
        view->onViewRefresh();
}

void CApplicationCommands::onRSSFeedUrl(QObject*)
{
    if (IMainView* view = contentView())
        view->onRSSFeedUrl();
}

void CApplicationCommands::onOptionsNewsTicker(QObject*)
{
    if (IMainView* view = contentView())
        view->onOptionsNewsTicker();
}

void CApplicationCommands::onRSSLocalFolder(QObject*)
{
    if (IMainView* view = contentView())
        view->onRSSLocalFolder();
}
