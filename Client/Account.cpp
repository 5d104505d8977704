/*
 * Logs a client on to its server and off again, and answers questions about the session from one
 * shared SessionState. logon builds that state aside with a new API account, and publish swaps it
 * in under m_stateLock; endSession swaps in a copy without account, handle and root. Readers take
 * the pointer through state(), which keeps its contents alive while they use them. m_sessionChange
 * puts ending and publishing one after the other, and m_logonTicket lets only the newest logon
 * publish. The folder methods build paths from root and user id, and read the id back from such
 * paths.
 */
#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFeeds.h"
#include "Client/AccountFiles.h"
#include "Client/AccountPreview.h"
#include "Client/AccountRecords.h"
#include "Client/AccountSettings.h"
#include "Client/AccountUsers.h"
#include "Client/ConfigFile.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"

#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiChat.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QDate>

#include <atomic>

namespace {

// Not owning: the destructor of the registered account clears it. Atomic, so that a thread may
// read it while another sets it.
std::atomic<CAccount*> g_currentAccount{nullptr};

constexpr uint32_t kErrServerTooOld = 0x80000016;
constexpr uint32_t kErrClientTooOld = 0x80000017;
constexpr uint32_t kErrAuthFailed = 0x80000012;
constexpr quint32 kVersionMessageFlags = 0x21;  // OK with the notice icon
constexpr quint32 kErrorMessageFlags = 0x10;    // the error icon
constexpr int32_t kRequiredClientIndex = 8;     // server value: the lowest client version it accepts

// The cast to unsigned keeps a minus sign out of the folder name: 26 gives "0000001A" and -1 gives
// "FFFFFFFF", eight digits in both cases.
QString hex8(int32_t id) { return QStringLiteral("%1").arg(uint32_t(id), 8, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

CAccount* GetCurrentAccount() { return g_currentAccount.load(); }
void SetCurrentAccount(CAccount* account) { g_currentAccount.store(account); }

// Each row gives key, shown, answer and authFailed in that order. 0x8000000F shows
// IDS_ERROR_MAXUSERS and answers false, while 0x80000013 shows nothing and answers true. The two
// version codes have no row, because logon handles them before it asks for a rule.
LogonErrorRule logonErrorRule(uint32_t code)
{
    switch (code) {
    case 0x8000000F: return {"IDS_ERROR_MAXUSERS", true, false, false};
    case 0x80000010: return {"IDS_ERROR_NOFAXUSER", true, false, false};
    case 0x80000011: return {nullptr, false, false, false};
    // Has a key but is not shown: the caller learns of the refusal through authFailed instead.
    case kErrAuthFailed: return {"IDS_ERROR_AUTH", false, false, true};
    case 0x80000013: return {nullptr, false, true, false};
    case 0x80000014: return {"IDS_ERROR_QORVELHOME", true, false, false};
    case 0x80000015: return {"IDS_ERROR_NOUSERNAME", true, false, false};
    default: return {nullptr, false, false, false};
    }
}

// The parts receive a reference to an account still being built. m_state is declared before them
// and starts as an empty state, so state() has something to return from the first moment on.
CAccount::CAccount(QObject* parent)
    : QObject(parent),
      m_state(std::make_shared<const SessionState>()),
      m_files(std::make_unique<AccountFiles>(*this)),
      m_records(std::make_unique<AccountRecords>(*this)),
      m_users(std::make_unique<AccountUsers>(*this)),
      m_contacts(std::make_unique<AccountContacts>(*this)),
      m_settings(std::make_unique<AccountSettings>(*this)),
      m_feeds(std::make_unique<AccountFeeds>(*this)),
      m_events(std::make_unique<AccountEvents>(this)),
      m_preview(std::make_unique<AccountPreview>(*this))
{
    // The contact engine follows the connection: it is closed when the hub reports a loss and
    // started again when the connection is back, provided the loss is what closed it.
    m_events->onConnectionLost = [this] { m_contacts->suspendContacts(); };
    m_events->onConnectionBack = [this] { m_contacts->resumeContacts(); };
    m_events->onUserLogin = [this](int32_t id, int32_t count) { onUserLogin(id, count); };
}

CAccount::~CAccount()
{
    // Another account may have been registered in the meantime; that one must stay.
    if (GetCurrentAccount() == this)
        SetCurrentAccount(nullptr);
    // Delivery stops before the hub goes: logoff cancels the handle's receiver. The hub stops before
    // the contact engine, so that a queued reconnect cannot start it again.
    logoff();
    m_events->stop();
    m_contacts->disconnectContacts();
}

std::shared_ptr<const SessionState> CAccount::state() const
{
    // The lock covers only the copying of the pointer. The caller's copy then keeps this session's
    // account and handle alive, even if a logoff replaces the state right afterwards.
    std::lock_guard lk(m_stateLock);
    return m_state;
}

CApiHandlePtr CAccount::getApiHandle() const { return state()->handle; }

void CAccount::publish(std::shared_ptr<const SessionState> next)
{
    {
        std::lock_guard lk(m_stateLock);
        m_state.swap(next);
    }
    // Raised after the swap. Work that notes the number first and reads the state second can at
    // worst pair an old number with a new state, and is then dropped as outdated.
    ++m_generation;
    // The old state goes here, outside the lock, unless a reader still holds it.
}

void CAccount::stopWorkers()
{
    // Raised before the waiting starts, so that a worker finishing during the wait already counts
    // as belonging to an earlier session. publish raises it once more for work begun in between.
    ++m_generation;
    // One deadline serves both stops: if the windows' workers use up 300 of the 500 ms, the
    // preview worker has 200 left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWorkersMs);
    CSessionWorker::stopAll(this, deadline);
    m_preview->stopWithin(deadline);
}

// ---- Session life ---------------------------------------------------------------------------------

bool CAccount::logon(const QString& server, const QString& user, const QString& pass,
                     std::optional<LogonMessage>* message, bool* authFailed)
{
    // Both outputs are cleared first, so that a caller reusing its variables does not take an
    // earlier attempt's result for this one's.
    if (message)
        message->reset();
    if (authFailed)
        *authFailed = false;
    // From here on an older logon still under way (one its caller gave up) publishes nothing.
    const uint64_t ticket = ++m_logonTicket;
    {
        std::lock_guard change(m_sessionChange);
        endSession();
    }
    // Nothing to connect to: no API account is left behind either.
    if (server.isEmpty())
        return false;
    // The new session is built aside and shown to readers whole.
    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(m_port);

    m_lLastError = 0;
    // Runs without m_sessionChange, so a logoff or a newer logon need not wait for a slow server.
    // The ticket check below makes up for what may have happened during the call.
    const uint32_t result = account->logon(server, user, pass, true);
    if (result == 0) {
        auto next = std::make_shared<SessionState>();
        next->account = account;
        next->serverLogon = server;
        next->handle = QVAccountToHandleRetained(account.get());
        // Needs account and handle in place, since it asks the server through both. No lock is
        // needed, because no other thread can see this state yet.
        readCachedServerInfo(*next);
        // Copied now because next is moved away by publish, while the registrar further down still
        // needs the handle.
        const CApiHandlePtr handle = next->handle;
        // Held from the ticket check through publishing, so that no logoff can slip in between the
        // two. A unique_lock, because the overtaken branch releases it before closing its
        // connection.
        std::unique_lock change(m_sessionChange);
        if (ticket != m_logonTicket.load()) {
            // A later logon or a logoff came meanwhile: this session is the caller's no more.
            change.unlock();
            next.reset();
            account->setChatHandle(nullptr);
            account->logoff();
            return false;
        }
        // Workers may have started on the empty state since endSession ran; they end before the
        // new session appears.
        stopWorkers();
        publish(std::move(next));
        m_users->updateEmailAddresses();
        // Follows publish, so that events arriving through this handle find its session in place.
        m_events->setRegistrar(std::make_shared<HandleEventRegistrar>(handle));
        return true;
    }

    // Must be stored before logonErrorMessage, which takes the code from here and not from an
    // argument.
    m_lLastError = result;
    // These two messages carry numbers and so are built here. For a server that is too old, the
    // first number is its version and the second kLowestServerVIntern; a server at 2500 yields
    // 2500 and 2611. For a client that is too old, they are the client's version and the lowest
    // one the server accepts, read through the handle of the failed account.
    if (result == kErrServerTooOld || result == kErrClientTooOld) {
        const CApiHandlePtr handle = QVAccountToHandleRetained(account.get());
        const bool server = result == kErrServerTooOld;
        QString text = StringCustom::newWithResourceKey(server ? QStringLiteral("IDS_WRONG_SERVER_VERSION")
                                                               : QStringLiteral("IDS_WRONG_CLIENT_VERSION"));
        const long long first = server ? account->getInfoRect().VIntern() : getClientVIntern();
        const long long second = server ? kLowestServerVIntern : SLGetLong(handle.get(), kRequiredClientIndex);
        text = StringCustom::stringWithFormat(StringCustom::stringWithFormat(text, first), second);
        deliverLogonMessage({text, kVersionMessageFlags}, message);
    } else {
        logonErrorMessage(message, authFailed);
    }
    // Reached by every failed attempt. The account was never published, so it is closed here and
    // not by a later endSession.
    account->setChatHandle(nullptr);
    account->logoff();
    return false;
}

bool CAccount::logonErrorMessage(std::optional<LogonMessage>* message, bool* authFailed)
{
    // The code of the failed logon: the API layer keeps no process-wide last error.
    const LogonErrorRule rule = logonErrorRule(m_lLastError);
    // Independent of the message: a caller that passed no authFailed simply does not learn of the
    // refusal.
    if (rule.authFailed && authFailed)
        *authFailed = true;
    if (rule.shown)
        deliverLogonMessage({QString::fromLatin1(rule.key), kErrorMessageFlags}, message);
    return rule.answer;
}

void CAccount::deliverLogonMessage(const LogonMessage& shown, std::optional<LogonMessage>* message)
{
    // With a place to put it, the message is only handed over and no window opens, which a logon
    // on a worker thread relies on.
    if (message)
        *message = shown;
    else
        PelquinMessageBox(nullptr, shown.text, shown.flags);
}

void CAccount::logoff()
{
    // Taken before the lock: a logon still talking to the server finds its ticket outdated and
    // publishes nothing. One already past its check holds the lock, so this call waits and then
    // ends the session it published.
    ++m_logonTicket;
    std::lock_guard change(m_sessionChange);
    endSession();
}

// The caller holds m_sessionChange. Readers lose the session first, then the watches and caches
// go, and the connection is closed last.
void CAccount::endSession()
{
    // The windows' workers first, so that none reads the session while it goes; what is left of
    // their work finds the session changed and is dropped.
    stopWorkers();
    // Keeps account and handle alive to the end of this function, although the published state no
    // longer has them.
    const std::shared_ptr<const SessionState> old = state();
    // What the session knew of the server and the user stays until the next logon; its connection
    // and the paths on the server go.
    auto next = std::make_shared<SessionState>(*old);
    next->account.reset();
    next->handle.reset();
    next->root.clear();
    publish(std::move(next));
    // The watches go while the hub still has this session's registrar; only then is that taken
    // away.
    m_events->unregisterAll();
    m_events->setRegistrar(nullptr);
    m_contacts->closeChatNotification();
    m_users->clearLocalUserCache();
    // The cleanup above runs even without a session, which makes a repeated logoff harmless. The
    // rest needs a connection to close.
    if (!old->account && !old->handle)
        return;
    if (old->account) {
        // Closing the connection first makes a call still under way on an abandoned worker fail at
        // once, so that nothing below waits for the request lock that call holds.
        old->account->setChatHandle(nullptr);
        old->account->logoff();
    }
    if (old->handle) {
        // Nothing is delivered to the hub from here on.
        SLCancelNotify(old->handle.get());
    }
    m_events->newSession();
}

// Goes by the published handle alone, so it stays false during a logon until publish has run.
bool CAccount::isConnected() const { return state()->handle != nullptr; }

void CAccount::readCachedServerInfo(SessionState& next)
{
    QString root;
    next.account->getQorvelRoot(root);
    // getSpecialArchive appends folder names directly, so the separator is added here:
    // \\SRV\qorvel becomes \\SRV\qorvel\.
    next.root = root + QLatin1Char('\\');
    readUserInfo(next);
    SLGetServerName(next.handle.get(), next.serverName);
    // An answer that cannot be converted to a number leaves the version at 0.
    next.vIntern = next.account->newExecCommand(9, QVariant()).toUInt();
    int32_t backEnd = 0;
    if (next.account->apiGetBackend(&backEnd) == 0)
        next.os = backEnd;
}

// Works on the state it is given and never on the published one, so both logon and
// readUserSettings can use it. If the user cannot be fetched, name, options, id and address keep
// the values that state came with.
void CAccount::readUserInfo(SessionState& next)
{
    std::shared_ptr<CApiUser> user;
    if (next.account && next.account->apiGetUser(&user) == 0 && user) {
        next.userName = user->userName();
        next.userOptions = uint32_t(user->userTrustees());
        next.uid = user->userID();
        user->getMailAddress(next.userMailAddress);
    }
    TExtGetRecNos request;
    std::array<uint32_t, kRecNosPerCall> numbers{};
    // Only the return value is kept; the number array is not read afterwards. Its length and the
    // limit passed are both kRecNosPerCall.
    next.userOptions2 = SLGetRecNosEx(next.handle.get(), std::nullopt, kOptions2Kind, numbers.data(), &request, kRecNosPerCall);
}

void CAccount::readUserSettings()
{
    const std::shared_ptr<const SessionState> now = state();
    if (!now->account)
        return;
    // Must precede readUserInfo, which would otherwise read the values from before the reload.
    now->account->newExecCommand(48, QVariant());
    auto next = std::make_shared<SessionState>(*now);
    readUserInfo(*next);
    // The server calls are done by now, so the lock is held only for the comparison and the
    // assignment. The variable now still holds the old state, which therefore cannot be destroyed
    // under the lock. The generation stays as it is: the session is the same, and work under way
    // remains valid.
    std::lock_guard lk(m_stateLock);
    // Only when no logon or logoff came in between.
    if (m_state == now)
        m_state = std::move(next);
}

std::shared_ptr<CApiAccount> CAccount::getApiAccount() const { return state()->account; }

// ---- Server and user information ------------------------------------------------------------------

void CAccount::getServerInfo(TFWInfoRec* record) { SLGetServerInfo(getApiHandle().get(), record, TFWInfoRec::kSize); }

uint16_t CAccount::getSLVersion() const
{
    const auto account = getApiAccount();
    // 0 stands for no session.
    return account ? account->getInfoRect().VIntern() : 0;
}

uint16_t CAccount::getUpdateVIntern() const { return SLGetUpdateVIntern(getApiHandle().get()); }

uint32_t CAccount::getClientVIntern() { return CApiAccount::getClientVIntern(); }

void CAccount::getUserDisplayName(QString& name) const
{
    std::shared_ptr<CApiUser> user;
    const auto account = getApiAccount();
    if (account && account->apiGetUser(&user) == 0 && user) {
        user->getUserName(name);
        return;
    }
    // Without a session, or when the user cannot be fetched, the name comes from
    // GetUserNameString, starting from an empty string.
    name.clear();
    GetUserNameString(name);
}

// ---- Special folders ------------------------------------------------------------------------------

QString& CAccount::getSpecialArchive(SpecialArchive number, QString& path) const
{
    path.clear();
    // One state for the whole path: root, user and handle of the same session.
    const std::shared_ptr<const SessionState> now = state();
    // Without a session there is no root to put in front: a relative path would name nothing.
    if (now->root.isEmpty())
        return path;
    const QString& root = now->root;  // ends with one backslash
    const QString user = root + QStringLiteral("archive\\user\\") + hex8(now->uid);
    // Uses the handle of the same state as root and user. The SysPath cases pass the index in
    // their name, not their enum value: SysPath120 is number 205 but asks for index 120.
    auto sysPath = [&](uint32_t index) { SLGetSysPath(now->handle.get(), index, path); };
    using S = SpecialArchive;
    // There is no default case: a number outside the table leaves path empty, as cleared above.
    switch (number) {
    case S::UserRoot: path = user; break;
    case S::InBox: path = user + QStringLiteral("\\in"); break;
    case S::OutBox: path = user + QStringLiteral("\\out"); break;
    case S::Reminders: path = user + QStringLiteral("\\$remind$"); break;
    case S::Calendar: path = user + QStringLiteral("\\cal"); break;
    case S::Trash: path = user + QStringLiteral("\\system\\trash"); break;
    case S::Drafts: path = user + QStringLiteral("\\system\\drafts"); break;
    case S::Tasks: path = user + QStringLiteral("\\todo"); break;
    case S::Shortcuts: path = user + QStringLiteral("\\shortcut"); break;
    case S::Templates: path = user + QStringLiteral("\\system\\template"); break;
    case S::Found: path = user + QStringLiteral("\\system\\found"); break;
    case S::PersonalAddresses: path = user + QStringLiteral("\\address"); break;
    case S::QuickDial: path = user + QStringLiteral("\\address\\qdial"); break;
    case S::WebLinks: path = user + QStringLiteral("\\system\\wlinks"); break;
    case S::News: path = user + QStringLiteral("\\system\\news"); break;
    case S::Portal: path = user + QStringLiteral("\\portal"); break;
    case S::TextModules: path = user + QStringLiteral("\\txtmdl"); break;
    case S::Apps: path = user + QStringLiteral("\\system\\apps"); break;
    case S::Spam: path = user + QStringLiteral("\\system\\spam"); break;
    case S::Feeds: path = user + QStringLiteral("\\system\\feeds"); break;
    case S::Temporary: path = user + QStringLiteral("\\temp"); break;
    case S::ArchiveRoot: path = root + QStringLiteral("archive"); break;
    case S::Common: path = root + QStringLiteral("archive\\common"); break;
    case S::Forms: path = root + QStringLiteral("archive\\resource\\forms"); break;
    case S::SharedTemplates: path = root + QStringLiteral("archive\\resource\\template"); break;
    case S::AdminVideos: path = root + QStringLiteral("archive\\resource\\videos\\admin"); break;
    case S::UserVideos: path = root + QStringLiteral("archive\\resource\\videos\\user"); break;
    case S::TVIndex: path = root + QStringLiteral("archive\\resource\\tvindex"); break;
    case S::SharedTextModules: path = root + QStringLiteral("archive\\resource\\txtmdl"); break;
    case S::Styles: path = root + QStringLiteral("archive\\resource\\styles"); break;
    case S::Videos: path = root + QStringLiteral("archive\\media\\videos"); break;
    case S::AutomationState: path = root + QStringLiteral("archive\\system\\qorvel\\automtn\\state"); break;
    case S::AutomationScripts: path = root + QStringLiteral("archive\\system\\qorvel\\automtn\\scripts"); break;
    case S::AutomationTimers: path = root + QStringLiteral("archive\\system\\qorvel\\automtn\\timer"); break;
    case S::Media: path = root + QStringLiteral("archive\\media"); break;
    case S::CommonSpam: path = root + QStringLiteral("archive\\common\\spam"); break;
    case S::Holidays: path = root + QStringLiteral("archive\\resource\\hol"); break;
    case S::Images: path = root + QStringLiteral("archive\\media\\images"); break;
    case S::SharedNews: path = root + QStringLiteral("archive\\resource\\news"); break;
    case S::PublicAddresses: path = root + QStringLiteral("archive\\address"); break;
    case S::ErrorLog: path = root + QStringLiteral("archive\\system\\qorvel\\errlog"); break;
    case S::FaxProgramData: path = root + QStringLiteral("apps\\sendora\\resource\\data"); break;
    case S::ClientFiles: path = root + QStringLiteral("clients\\windows"); break;
    case S::ClientTemplates: path = root + QStringLiteral("clients\\windows\\template"); break;
    case S::Code: path = root + QStringLiteral("code"); break;
    case S::TVIndexToday: {
        // The day comes from the client's clock and is formatted on every call, so the path
        // changes at midnight and should not be kept.
        const QDate today = QDate::currentDate();
        path = root + QStringLiteral("archive\\resource\\tvindex\\") + today.toString(QStringLiteral("yyyyMMdd"));
        break;
    }
    case S::SysPath120: sysPath(120); break;
    case S::PocketPC: path = root + QStringLiteral("clients\\pocketpc"); break;
    case S::Macros: path = root + QStringLiteral("clients\\windows\\macros"); break;
    case S::Proof: path = root + QStringLiteral("clients\\windows\\proof"); break;
    case S::SysPath98: sysPath(98); break;
    case S::SysPath0: sysPath(0); break;
    case S::PocketSync: path = root + QStringLiteral("clients\\windows\\pocketsync"); break;
    case S::SysPath131: sysPath(131); break;
    // One separator after the root, which already ends with one.
    case S::FeedsTemp: path = root + QStringLiteral("archive\\media\\feeds\\temp"); break;
    case S::Scripts: path = root + QStringLiteral("clients\\windows\\scripts"); break;
    case S::SysPath155: sysPath(155); break;
    }
    return path;
}

QString CAccount::specialArchive(SpecialArchive number) const
{
    QString path;
    return getSpecialArchive(number, path);
}

bool CAccount::isSpecialArchive(SpecialArchive number, const QString& path) const
{
    const QString special = specialArchive(number);
    // While not logged on, special is empty; the check on path keeps an empty path from matching
    // it.
    return !path.isEmpty() && special.compare(path, Qt::CaseInsensitive) == 0;
}

bool CAccount::isSpecialArchiveContained(SpecialArchive number, const QString& path) const
{
    const QString special = specialArchive(number);
    // Every string starts with the empty one, so without the first check any path would count as
    // contained while not logged on. The folder itself counts as contained too.
    return !special.isEmpty() && path.startsWith(special, Qt::CaseInsensitive);
}

std::shared_ptr<CApiArchive> CAccount::copySpecialArchive(SpecialArchive number) const
{
    // By this session's path: the API account numbers its archives differently.
    const QString path = specialArchive(number);
    // Null when there is no path for the number or no session; both lookups read the state
    // separately.
    return path.isEmpty() ? nullptr : copyArchiveFromID(path);
}

std::shared_ptr<CApiArchive> CAccount::copyArchiveFromID(const QString& path) const
{
    const auto account = getApiAccount();
    return account ? account->copyArchiveFromID(path) : nullptr;
}

int32_t CAccount::extractUserIDFromPath(const QString& path) const
{
    const QString prefix = QStringLiteral("\\\\") + getServerName() + QStringLiteral("\\qorvel\\archive\\user\\");
    if (!path.startsWith(prefix, Qt::CaseInsensitive) || path.size() - prefix.size() < 8)
        return 0;
    const QByteArray rest = StringCustom::cStringUsingDOSLatinEncoding(path.mid(prefix.size(), 8));
    // Unsigned, because eight hex digits fill exactly 32 bits. FFFFFFFF turns into -1 on return,
    // the reverse of what hex8 does.
    uint32_t id = 0;
    for (const char c : rest) {
        const int digit = QChar::fromLatin1(c).isDigit() ? c - '0'
                          : (c >= 'a' && c <= 'f')      ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')      ? c - 'A' + 10
                                                        : -1;
        // Parsing ends at the first character that is no hex digit and keeps the digits read so
        // far.
        if (digit < 0)
            break;
        id = id * 16 + uint32_t(digit);
    }
    return int32_t(id);
}

int32_t CAccount::extractUserIDFromSpecialArchive(const QString& path, const QString& subArchive) const
{
    const int32_t id = extractUserIDFromPath(path);
    if (id == 0)
        return 0;
    // First the name at the end of the path is compared, then the whole rest behind the user's
    // folder, so that a subArchive of several levels such as system\trash can match as well. Both
    // comparisons are case-sensitive, unlike that of the prefix.
    if (StringCustom::justFileName(path) == subArchive)
        return id;
    const QString prefix = QStringLiteral("\\\\") + getServerName() + QStringLiteral("\\qorvel\\archive\\user\\00000000\\");
    if (path.size() > prefix.size())
        return path.mid(prefix.size()) == subArchive ? id : 0;
    // The path ends at the user's own folder, so there is no subfolder to compare.
    return id;
}

// ---- Server-event hub ---------------------------------------------------------------------------------------

void CAccount::onUserLogin(int32_t userId, int32_t loginCount)
{
    // Only what the cache already holds: no server request on the dispatch thread.
    const auto user = std::dynamic_pointer_cast<CApiLocalAddress>(m_users->copyFindLocalUserByID(userId, false));
    // Null when the user is not cached or the cached entry is of another type; the count is then
    // dropped.
    if (user)
        user->setLoginCount(loginCount);
}
