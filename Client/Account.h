#pragma once
// The session object of a running client: logs on and off through the API account, keeps what the
// rest of the client asks about the server and the user, and turns special-folder numbers into
// server paths. What the windows do with the session goes through its parts (records, files, users,
// contacts and chat, settings, news feeds, the server-event hub and the preview-text worker), which
// it owns and hands out.
//
// One per process (GetCurrentAccount). Logon, logoff and the watches run on the main thread or the
// logon's worker; the parts' wrappers block their caller until the server answers and may run on any
// worker thread. What they read of the session is one state, replaced whole at logon and logoff, so
// that a reader on another thread never sees half of it.
#include "QVAPI/account/ApiAccount.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class AccountContacts;
class AccountEvents;
class AccountFeeds;
class AccountFiles;
class AccountPreview;
class AccountRecords;
class AccountSettings;
class AccountUsers;
class CApiArchive;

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

    // ---- The session's parts ------------------------------------------------------------------------
    // Each part locks what it keeps, so that a const session hands them out too.

    AccountEvents& events() const { return *m_events; }
    AccountPreview& preview() const { return *m_preview; }
    AccountRecords& records() const { return *m_records; }
    AccountFiles& files() const { return *m_files; }
    AccountUsers& users() const { return *m_users; }
    AccountContacts& contacts() const { return *m_contacts; }
    AccountSettings& settings() const { return *m_settings; }
    AccountFeeds& feeds() const { return *m_feeds; }

private:
    void publish(std::shared_ptr<const SessionState> next);
    // Stops the windows' workers and the preview worker of this session, each within the limit.
    void stopWorkers();
    // What logoff does, under m_sessionChange.
    void endSession();
    void readCachedServerInfo(SessionState& next);
    static void readUserInfo(SessionState& next);
    // Shows or hands out the message of a failed logon by the last error; answers the rule's answer.
    bool logonErrorMessage(std::optional<LogonMessage>* message, bool* authFailed);
    void deliverLogonMessage(const LogonMessage& shown, std::optional<LogonMessage>* message);
    void onUserLogin(int32_t userId, int32_t loginCount);

    mutable std::mutex m_stateLock;  // only to copy or replace the pointer
    std::shared_ptr<const SessionState> m_state;
    std::atomic<uint64_t> m_generation{0};
    // Every logon and logoff takes the next number; a logon publishes only while its number is the
    // last one. Ending a session and publishing one happen one at a time.
    std::atomic<uint64_t> m_logonTicket{0};
    std::recursive_mutex m_sessionChange;
    std::atomic<uint32_t> m_lLastError{0};
    uint16_t m_port = CApiAccount::kServerPort;

    // Declared in the order they may go: the hub and the preview worker go first, while what they
    // use is still there.
    std::unique_ptr<AccountFiles> m_files;
    std::unique_ptr<AccountRecords> m_records;
    std::unique_ptr<AccountUsers> m_users;
    std::unique_ptr<AccountContacts> m_contacts;
    std::unique_ptr<AccountSettings> m_settings;
    std::unique_ptr<AccountFeeds> m_feeds;
    std::unique_ptr<AccountEvents> m_events;
    std::unique_ptr<AccountPreview> m_preview;
};

// The process's session: set by the application at start and cleared at its end.
CAccount* GetCurrentAccount();
void SetCurrentAccount(CAccount* account);
