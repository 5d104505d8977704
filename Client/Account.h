#pragma once
// The session object of a running client: logs on and off through the API account, keeps what the
// rest of the client asks about the server and the user, turns special-folder numbers into server
// paths, reads the server's client texts, and wraps the record, file and user calls every window
// needs. It hosts the server-event hub and the preview-text worker.
//
// One per process (GetCurrentAccount). Logon, logoff and the watches run on the main thread or the
// logon's worker; the wrappers block their caller until the server answers and may run on any worker
// thread. What they read of the session is one state, replaced whole at logon and logoff, so that a
// reader on another thread never sees half of it.
#include "Client/AccountEvents.h"
#include "Client/AccountPreview.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class CApiMailItem;
class CRSSSourceArchives;
class CRSSSources;
class CFavoritesConfig;
class CUIntArray;
class IContactManager;
class IChatNotifier;

// The session's numbers of special folders. Not the API account's archive numbers (ApiArchiveType):
// the two numberings share values with other meanings.
enum class SpecialArchive : uint32_t {
    UserRoot = 1,
    InBox = 2,
    OutBox = 3,
    Reminders = 4,
    Calendar = 5,
    Trash = 6,
    Drafts = 7,
    Tasks = 8,
    Shortcuts = 9,
    Templates = 10,
    Found = 11,
    PersonalAddresses = 12,
    QuickDial = 13,
    WebLinks = 14,
    News = 15,
    Portal = 16,
    TextModules = 17,
    Apps = 18,
    Spam = 19,
    Feeds = 20,
    Temporary = 21,
    ArchiveRoot = 100,
    Common = 101,
    Forms = 102,
    SharedTemplates = 103,
    AdminVideos = 104,
    UserVideos = 105,
    TVIndex = 106,
    SharedTextModules = 107,
    Styles = 108,
    Videos = 109,
    AutomationState = 110,
    AutomationScripts = 111,
    AutomationTimers = 112,
    Media = 113,
    CommonSpam = 114,
    Holidays = 115,
    Images = 116,
    SharedNews = 117,
    PublicAddresses = 118,
    ErrorLog = 150,
    FaxProgramData = 200,
    ClientFiles = 201,
    ClientTemplates = 202,
    Code = 203,
    TVIndexToday = 204,
    SysPath120 = 205,
    PocketPC = 206,
    Macros = 207,
    Proof = 208,
    SysPath98 = 209,
    SysPath0 = 210,
    PocketSync = 211,
    SysPath131 = 212,
    FeedsTemp = 213,
    Scripts = 215,
    SysPath155 = 216,
};

// What a failed logon tells the user: a message box with a text and its flags.
struct LogonMessage
{
    QString text;  // already formatted
    quint32 flags = 0;
};

// How a failed logon treats an error code: the key of its message (none when null), whether the
// message is shown, what the error check answers, and whether the credentials were refused.
struct LogonErrorRule
{
    const char* key;
    bool shown;
    bool answer;
    bool authFailed;
};
LogonErrorRule logonErrorRule(uint32_t code);

// The server file of the client texts (flag names, calendar labels) for the locale, below the root
// (which ends with a backslash): German for a German locale, English otherwise.
QString clientTextsFile(const QString& root, const QString& locale);

// Collects record numbers call after call until the server's total is reached, a call answers no
// entries, or `maxEntries` numbers are collected; empty slots (-1) are skipped but count as answered.
using RecordNumberFetch = std::function<uint16_t(TExtGetRecNos& request, std::array<uint32_t, 40>& numbers)>;
uint32_t CollectRecordNumbers(const RecordNumberFetch& fetch, TExtGetRecNos& request, CUIntArray& out,
                              uint32_t maxEntries);

// The contact engine of a session, as the session starts and stops it.
class IContactManager
{
public:
    virtual ~IContactManager() = default;
    virtual void start(class CAccount& session) = 0;
    virtual void close() = 0;
};

// One open chat window, as the program's end asks it.
class IChatController
{
public:
    virtual ~IChatController() = default;
    // Whether the window may close now (a standalone chat saves its conversation first).
    virtual bool checkClose() = 0;
    virtual void closeController() = 0;
};

// The receiver of chat events of a session.
class IChatNotifier : public IApiNotification
{
public:
    // Open chat windows, in the order they were opened.
    virtual std::vector<IChatController*> getChatControllers() const = 0;
};

// What readers see of a logged-on session, replaced whole at logon and logoff and never changed in
// place: a reader holding it keeps the account and the handle alive.
struct SessionState
{
    std::shared_ptr<CApiAccount> account;
    CApiHandlePtr handle;
    QString root;  // ends with a backslash; empty while not logged on
    QString serverName;
    QString serverLogon;
    QString userName;
    QString userMailAddress;  // the user's own address, for the windows that must not ask the server
    int32_t uid = 0;
    int32_t os = 0;
    uint32_t userOptions = 0;
    uint32_t userOptions2 = 0;
    uint32_t vIntern = 0;
};

class CAccount : public QObject
{
    Q_OBJECT
public:
    // Server versions the logon names in its messages.
    static constexpr uint32_t kLowestServerVIntern = 2611;
    // From this server version on, the user's own addresses have display names.
    static constexpr uint32_t kDisplayNamesVIntern = 2070;
    // Record numbers per record-number call.
    static constexpr uint32_t kRecNosPerCall = 40;
    // Record types and selectors of the session's calls.
    static constexpr uint32_t kItemType = 34;
    static constexpr uint32_t kEntryType = 35;
    static constexpr uint32_t kJobType = 9;
    static constexpr uint32_t kUserRecordType = 32;
    static constexpr uint32_t kFeedRecordType = 247;
    static constexpr size_t kFeedRecordSize = 1024;
    static constexpr uint32_t kOwnAddressesSelector = 1;
    static constexpr uint32_t kReceiveAddressesSelector = 4;
    static constexpr uint32_t kDisplayNamesSelector = 5;
    static constexpr uint32_t kPhoneNumberKind = 7704;
    static constexpr uint32_t kOptions2Kind = 7705;
    static constexpr uint32_t kUnreadFilter = 0x301DF;
    static constexpr uint32_t kAllEntriesFilter = 0x8000FFFF;
    static constexpr uint32_t kTrashMoveFlags = 203;
    static constexpr uint32_t kTaskCommand = 404;
    static constexpr int64_t kMaxIconBytes = 1000000;
    // How long logon and logoff wait for the windows' workers and the preview worker to finish the
    // call they are in; one still running then is abandoned, its result dropped.
    static constexpr int kStopWorkersMs = 500;

    explicit CAccount(QObject* parent = nullptr);
    // Stops the preview worker and the dispatch thread and logs off.
    ~CAccount() override;

    // ---- Session life -----------------------------------------------------------------------------

    // Logs on with Kerberos allowed. On failure a message is shown when `message` is null, or handed
    // to the caller through it (so that a logon on a worker thread can show it on the GUI thread).
    // `authFailed` becomes true when the server refused the credentials (no message then). A logon
    // overtaken by a later logon or a logoff (its caller gave up waiting) publishes nothing: its
    // connection is closed and it answers false.
    bool logon(const QString& server, const QString& user, const QString& pass,
               std::optional<LogonMessage>* message = nullptr, bool* authFailed = nullptr);
    // Stops the windows' workers and the preview worker (each given kStopWorkersMs, then abandoned
    // with its result dropped), drops the watches, the chat receiver and the user cache, then closes
    // the connection and releases the handle and the API account. Harmless when not logged on.
    void logoff();
    bool isConnected() const;
    // The logon's port; the server's own port by default.
    void setServerPort(uint16_t port) { m_port = port; }
    // Asks the server to load the user's settings again and reads name, options and id anew.
    void readUserSettings();

    std::shared_ptr<CApiAccount> getApiAccount() const;
    // Whether `asked` (taken from getApiAccount) is still the session's: work begun for one session
    // checks it before it acts, so that it never acts on a later one.
    bool isSession(const std::shared_ptr<CApiAccount>& asked) const { return asked && getApiAccount() == asked; }
    // Retained: a call made through it stays safe while another thread logs off.
    CApiHandlePtr getApiHandle() const;
    // The session as it is now (never null); any thread.
    std::shared_ptr<const SessionState> state() const;
    // Changes with every logon and logoff, so that work begun for an earlier session can be dropped.
    uint64_t generation() const { return m_generation.load(); }

    // ---- Server and user information (no server request unless said) ------------------------------

    QString getQorvelRoot() const { return state()->root; }
    QString getServerName() const { return state()->serverName; }
    QString getLogonServerName() const { return state()->serverLogon; }
    QString getUserName() const { return state()->userName; }
    QString getUserMailAddress() const { return state()->userMailAddress; }
    int32_t getUserID() const { return state()->uid; }
    int32_t getOS() const { return state()->os; }
    uint32_t getUserOptions() const { return state()->userOptions; }
    uint32_t getUserOptions2() const { return state()->userOptions2; }
    uint32_t getLastError() const { return m_lLastError.load(); }
    uint32_t getVIntern() const { return state()->vIntern; }
    bool isRSSAvailable() const { return !(getUserOptions() & 0x08000000); }
    // A server request.
    void getServerInfo(TFWInfoRec* record);
    uint16_t getSLVersion() const;
    uint16_t getUpdateVIntern() const;
    static uint32_t getClientVIntern();
    void getUserDisplayName(QString& name) const;

    // ---- Special folders ---------------------------------------------------------------------------

    // The folder's server path; empty for a number outside the table or while not logged on.
    QString& getSpecialArchive(SpecialArchive number, QString& path) const;
    QString specialArchive(SpecialArchive number) const;
    bool isSpecialArchive(SpecialArchive number, const QString& path) const;
    bool isSpecialArchiveContained(SpecialArchive number, const QString& path) const;
    bool isUserIn(const QString& path) const { return isSpecialArchive(SpecialArchive::InBox, path); }
    bool isCommonIn(const QString& path) const { return isSpecialArchive(SpecialArchive::Common, path); }
    std::shared_ptr<CApiArchive> copySpecialArchive(SpecialArchive number) const;
    std::shared_ptr<CApiArchive> copyArchiveFromID(const QString& path) const;
    int32_t extractUserIDFromPath(const QString& path) const;
    int32_t extractUserIDFromSpecialArchive(const QString& path, const QString& subArchive) const;

    // ---- Server texts and profile strings -----------------------------------------------------------

    uint16_t getProfileString(const QString& section, const QString& key, const QString& defaultValue, QString& out,
                              const QString& file) const;
    QString& getFlagsIniName(QString& name) const;
    // Appends the 50 flag names (missing ones empty); answers the list's count.
    int loadFlagsText(QStringList& texts) const;
    // Appends the 10 calendar labels of the folder's own "calendar.ini" or of the client texts.
    int loadCalendarLabelText(const QString& folder, QStringList& texts) const;
    void getServerProfileString(const char* key, const QString& defaultValue, QString& out) const;
    void writeServerProfileString(const char* key, const QString& value) const;

    // ---- Contacts and chat ---------------------------------------------------------------------------

    // Makes the contact engine for connectContacts; none is made without it.
    void setContactManagerFactory(std::function<std::unique_ptr<IContactManager>()> factory);
    void connectContacts();
    void disconnectContacts();
    void resetContacts();
    std::shared_ptr<IContactManager> copyContactManager() const;
    // Makes the chat receiver for initChatNotification; none is made without it.
    void setChatNotifierFactory(std::function<std::shared_ptr<IChatNotifier>()> factory);
    void initChatNotification();
    void closeChatNotification() {}
    void reconnectChatNotification();
    std::shared_ptr<IChatNotifier> getChatNotifier() const { return m_pChatNotifier; }

    // ---- Favourites ------------------------------------------------------------------------------------

    // The favourites configuration, loaded from the user's configuration file on the first request
    // and kept until flushed. A load that did not complete is handed out but not kept, so that the
    // next request tries again. Any thread; a request waits for a load under way.
    std::shared_ptr<CFavoritesConfig> serverRegGetFavoritesRetained();
    void serverRegFlushFavorites();

    // ---- News-feed records and icons ------------------------------------------------------------------

    // A feed configuration record: false when its first half cannot be read (the buffer is cleared first).
    bool getRSSSysRec(int32_t position, std::span<uint8_t, kFeedRecordSize> record);
    // Writes a record at the position, or as a new one at -1: the position written, negative on failure.
    int32_t setRSSSysRec(int32_t position, std::span<const uint8_t, kFeedRecordSize> record);
    void setRSSDirty() { m_fRSSDirty = true; }
    bool isRSSDirty() const { return m_fRSSDirty; }
    // A picture from a server file of 1 to 1,000,000 bytes; null with `failure` set otherwise.
    QImage newLoadIcon(const QString& path, bool* failure);

    // ---- News-feed sources (any thread; one build or icon pass at a time) ----------------------------

    // Hands out the news sources and the folders to read. With `loadNew`, or while there is no source,
    // new lists are built from the server's configuration (with an icon pass when a configuration was
    // saved since); otherwise the lists of the last build. A list once handed out is never changed
    // by the session: a new build makes new lists.
    void loadRSSSources(std::shared_ptr<CRSSSources>& sources, std::shared_ptr<CRSSSourceArchives>& archives,
                        bool loadNew);
    // One icon pass over the feeds that still show the default symbol: from their second pass on,
    // each tries its icon file again, up to two times. Posts internal message 208 on the main thread
    // when a feed still waits for its icon and the main view exists. True when a feed got its icon.
    bool checkRSSIcons();
    // How the session finds the main view (null while there is none); set by the application.
    void setMainViewHook(std::function<QObject*()> hook);

    // ---- Server-event hub ------------------------------------------------------------------------------

    // Starts the dispatch thread (once); the main view hears connection and settings events.
    void initNotification(QObject* mainView);
    // Stops the dispatch thread after the events still queued; waits for it.
    void closeNotification();
    bool notificationRegister(const QString& folder, QObject* view);
    void notificationRegisterUser(QObject* view);
    void notificationUnregister(const QString& folder, QObject* view);
    void notificationUnregisterAll();
    CApiNotificationEvent* copyNotificationGetNextEvent(QObject* view);
    void notificationReleaseEvent(CApiNotificationEvent* event);
    AccountEvents& events() { return *m_events; }

    // ---- Preview texts -----------------------------------------------------------------------------------

    void checkItemText(QWidget* view, std::shared_ptr<CMessageGridItem> item, bool notify);
    void lockText() { m_csLockText.lock(); }
    void unlockText() { m_csLockText.unlock(); }
    std::recursive_mutex& textLock() { return m_csLockText; }
    // Fetches a row's text at once; the text's length.
    int32_t tmpGetTextPreview(CMessageGridItem& item);

    // ---- Folder entries and record numbers (blocking server calls) --------------------------------------

    // The folder's index in its parent, -1 when not found; copies its entry's record when given.
    int32_t getArchiveEntryIndex(const QString& path, TSendRec* record);
    bool getArchiveRecord(const QString& path, int32_t position, TSendRec* record);
    int32_t getArchiveEntryIndexNew(const QString& path, int32_t position, tag_SLArcDirInfo* info, uint32_t size);
    uint32_t getArchiveRecNos(const QString& path, CUIntArray& recNos, uint32_t type);
    uint32_t getArchiveDatRecNos(const QString& path, CUIntArray& recNos, uint32_t flags, int32_t start = 0,
                                 uint32_t maxEntries = 0x7FFFFFFF, uint32_t type = kItemType, uint32_t fromTime = 0,
                                 uint32_t toTime = 0xFFFFFFFF);
    uint16_t getRecNosEx(const std::optional<QString>& path, TExtGetRecNos& request, uint32_t type,
                         std::array<uint32_t, kRecNosPerCall>& numbers);
    // The first unread item's record number, -1 when none.
    int32_t getLastUnread(const QString& path);
    uint16_t getShowRecInfo(std::span<uint8_t, kShowRecInfoBufferSize> out, const QString& path, uint32_t type,
                            const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                            uint32_t flags = 2);

    // ---- System records ---------------------------------------------------------------------------------

    bool getNewSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* buffer, uint32_t size);
    bool getSystemRecord(uint32_t type, int32_t position, uint8_t* buffer, uint32_t size);
    bool getJobRec(int32_t position, uint8_t* buffer, uint32_t size);
    void deleteSystemRecord(uint32_t type, int32_t position);
    int32_t setSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* record, uint32_t size);
    uint16_t setSysStatus(const QString& path, uint32_t type, int32_t position, uint32_t andMask, uint32_t orMask);
    uint32_t setSysBits(uint32_t type, const QString& path, int32_t number, uint32_t ident, uint32_t andFlags,
                        uint32_t orFlags);
    std::optional<int32_t> sendTaskCommand(const TSendRec* record, uint32_t position, uint32_t flags);

    // ---- Directory commands and folders -----------------------------------------------------------------

    std::optional<int32_t> Directory(uint32_t command, const QString& name, uint32_t position, uint32_t flags);
    int32_t createArchive(const QString& parent, const QString& name, int32_t position, uint32_t flags);
    int32_t createShortcutArchive(const QString& parent, int32_t position, const QString& linkPath,
                                  const QString& linkName, uint32_t symbol);

    // ---- Files and properties ----------------------------------------------------------------------------

    bool exist(const char* path);
    bool existByString(const QString& path);
    bool existMailBody(const QString& itemPath);
    SLFILE openFile(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode);
    // The item's property file opened on the server; null when it cannot be opened.
    PropertyDescriptor* openProperty(const QString& itemPath, uint32_t flags);
    bool existProperty(const QString& itemPath, uint32_t propId);
    void getFileSizeAndTime(const QString& path, int64_t* size, int64_t* time);
    int64_t getFileSize(const QString& path);
    bool copyFile(const QString& source, const QString& destination, bool failIfExists);
    int32_t moveSREntry(uint32_t type, const QString& oldPath, uint32_t recNo, const QString& newPath, uint32_t flags);
    uint32_t getEffectiveRights(const QString& path, uint32_t mask);
    bool getJobChgs(uint32_t* counter);
    int32_t getSAChgs(uint32_t number);
    void setCWD(const QString& path);
    void getCWD(QString& path);
    QString checkMakeLocalPath(const QString& path, QString& outPath) const;
    bool checkMailItemPosition(const QVariant& parameter);

    // ---- Users and addresses -------------------------------------------------------------------------------

    std::shared_ptr<CApiLocalAddressBook> copyLocalAddressBook();
    ILocalUserBookPtr copyCachedLocalAddressBook();
    ILocalUserPtr copyFindLocalUserByAddress(const QString& address);
    ILocalUserPtr copyFindLocalUserByID(int32_t userId, bool refresh = false);
    void clearLocalUserCache();
    void getGName(int32_t id, QString& owner);
    // The user's own addresses from the server; answers their count.
    int updateEmailAddresses();
    QStringList emailAddresses() const;
    QStringList emailDisplays() const;
    void getUserRXMailAddresses(QStringList& addresses);
    bool isAynUserRXAddress(const QString& address);
    void checkToggleFromTo(CApiMailItem& item);
    void getUserECTFrom(QString& number);
    void getDefaultContactArchives(QString& folders);
    // Adds the folder to the folders of address input (the server profile string
    // "AddressInputArchives", the default folders when it is not set) and restarts a running contact
    // engine; nothing for an empty path or a folder already there.
    void addContactArchive(const QString& path);
    bool moveToTrashCan(int32_t position, const QString& folder, uint32_t type = kItemType);

private:
    // The handle of the session now, retained for the caller's call.
    CApiHandlePtr retainedHandle() const { return state()->handle; }
    void publish(std::shared_ptr<const SessionState> next);
    // Stops the windows' workers and the preview worker of this session, each within the limit.
    void stopWorkers();
    // What logoff does, under m_sessionChange.
    void endSession();
    void readCachedServerInfo(SessionState& next);
    static void readUserInfo(SessionState& next);
    // Shows or hands out the message of a failed logon by the last error; answers the Part's value.
    bool logonErrorMessage(std::optional<LogonMessage>* message, bool* authFailed);
    void deliverLogonMessage(const LogonMessage& shown, std::optional<LogonMessage>* message);
    void onUserLogin(int32_t userId, int32_t loginCount);
    // The connection's loss and return (the hub's dispatch thread): a running contact engine stops,
    // and starts again when the connection is back, unless it was ended in between.
    void suspendContacts();
    void resumeContacts();
    // A record of the user's own record type 32, as text split into pieces.
    QStringList readUserTextRecord(uint32_t selector, const QString& separators);

    mutable std::mutex m_stateLock;  // only to copy or replace the pointer
    std::shared_ptr<const SessionState> m_state;
    std::atomic<uint64_t> m_generation{0};
    // Every logon and logoff takes the next number; a logon publishes only while its number is the
    // last one. Ending a session and publishing one happen one at a time.
    std::atomic<uint64_t> m_logonTicket{0};
    std::recursive_mutex m_sessionChange;
    std::atomic<uint32_t> m_lLastError{0};
    uint16_t m_port = CApiAccount::kServerPort;

    std::recursive_mutex m_csLockLocalUser;
    std::unique_ptr<CApiLocalUserCache> m_oLocalUserCache;
    std::recursive_mutex m_csLockText;

    mutable std::mutex m_addressesLock;
    QStringList mStrArrayEmailAddresses;
    QStringList mStrArrayEmailDisplay;

    // Readers take the monitor only to copy the pointer; starting and closing the engine (up to its
    // close limit) hold the life lock, so that a reader never waits for a close.
    std::recursive_mutex m_contactsLife;
    mutable std::recursive_mutex m_contactsMonitor;
    std::function<std::unique_ptr<IContactManager>()> m_contactManagerFactory;
    std::shared_ptr<IContactManager> m_pContactManager;
    bool m_contactsSuspended = false;
    std::function<std::shared_ptr<IChatNotifier>()> m_chatNotifierFactory;
    std::shared_ptr<IChatNotifier> m_pChatNotifier;

    std::atomic<bool> m_fRSSDirty{false};
    std::recursive_mutex m_csLockRSS;
    std::shared_ptr<CRSSSources> m_RSSSources;
    std::shared_ptr<CRSSSourceArchives> m_RSSArchives;
    mutable std::mutex m_mainViewLock;
    std::function<QObject*()> m_mainViewHook;
    std::mutex m_favoritesLock;
    std::shared_ptr<CFavoritesConfig> mFavorites;

    // Declared last: they go first, while what they use is still there.
    std::unique_ptr<AccountEvents> m_events;
    std::mutex m_textThreadLock;
    std::unique_ptr<CItemGetTextThread> m_oTextThread;
};

// The process's session: set by the application at start and cleared at its end.
CAccount* GetCurrentAccount();
void SetCurrentAccount(CAccount* account);
