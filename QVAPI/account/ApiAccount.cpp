/*
 * Runs a client's session with a mail server and answers path, record, archive and user queries
 * over it. logon opens the connection, authenticates, builds the API handle from the login
 * response and only then asks for server information and root paths, since those queries go
 * through the handle. Later methods pass that handle to the SL functions, and logoffSimp undoes
 * the session so that another logon can start. Archive numbers become paths through a rule table,
 * and those paths become archive objects. Local users come from a cache that is built on first
 * use, under its own recursive lock.
 */
#include "QVAPI/account/ApiAccount.h"

#include "Platform/CodePages.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QFileInfo>
#include <QtDebug>

#include <array>
#include <cstring>

namespace {

using CodePages::CodePage;

constexpr int32_t kConnectTimeout = 10;
constexpr uint32_t kSysPathQorvelRoot = 30;
constexpr uint32_t kSysPathArchiveRoot = 31;
constexpr int32_t kServerValueSettings = 5;
constexpr int32_t kServerValueMinClient = 8;
// Servers from 1 up to and including this VIntern are refused by logon; 2611 is the first to reach
// the minimum client check.
constexpr uint16_t kLastTooOldServer = 2610;
constexpr uint32_t kBackEndRecordType = 2003;
constexpr size_t kBackEndRecordSize = 512;
constexpr uint32_t kLookUpArchive = 3;
constexpr uint32_t kHighestArchiveNumber = 999;
constexpr unsigned kMaxArchivePathBytes = 260;
constexpr uint16_t kShowRecPositionsVIntern = 2030;  // servers above it take 32-bit positions

constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kRecordByItemPath = 255;
constexpr uint32_t kFlagsExIncomplete = 0x000C0000;  // bits 18 and 19
constexpr uint16_t kStatusRecordChanged = 0x0400;

// The mail item a numbered query is given (a shared message item); null for anything else.
std::shared_ptr<CApiMailItem> mailItemOf(const QVariant& param)
{
    // The type must match exactly: a variant that holds a shared pointer to CApiMailItem itself is
    // refused as well, so callers have to wrap the item as its base class. The cast below then
    // yields null for message items of another kind.
    if (param.metaType() != QMetaType::fromType<std::shared_ptr<CApiMessageItem>>())
        return nullptr;
    return std::dynamic_pointer_cast<CApiMailItem>(param.value<std::shared_ptr<CApiMessageItem>>());
}

// Writes a text into a field of the start-up record: at most `width` - 1 bytes in Mac OS Roman.
bool putStartupText(tag_CONNECTION_STARTUP& s, size_t offset, size_t width, const QString& text)
{
    // A text that cannot be encoded, is too long or holds a NUL byte is refused, not shortened: a
    // cut name or password would log on as something else. With a width of 16, 15 bytes still fit
    // and 16 do not, which leaves room for the closing NUL.
    const std::optional<QByteArray> bytes = CodePages::encode(CodePage::MacOSRoman, text);
    if (!bytes || size_t(bytes->size()) > width - 1 || bytes->contains('\0'))
        return false;
    wire::putText(s.b.data(), offset, width, bytes->constData(), size_t(bytes->size()));
    return true;
}

// Counterpart of putStartupText: the bytes of a field up to its text length, without the padding,
// still in the encoding they were stored in.
QByteArray startupText(const tag_CONNECTION_STARTUP& s, size_t offset, size_t width)
{
    return QByteArray(reinterpret_cast<const char*>(s.b.data()) + offset, qsizetype(wire::textLength(s.b.data(), offset, width)));
}

// One system path: a sysPath index or a text after one.
struct PathRule
{
    uint32_t sysPath;      // 0: the personal folder
    const char* suffix;
};

// The switch has no default, so numbers without a case, such as one cast from a plain integer,
// reach the nullopt at the end. getArchivePathFromType turns that into an empty path and
// copySpecialArchive into a null archive. Spam, for example, is system path 36 with "\spam"
// appended.
std::optional<PathRule> pathRule(ApiArchiveType number)
{
    using T = ApiArchiveType;
    switch (number) {
    case T::ArchiveRoot: return PathRule{31, ""};
    case T::SysPath34: return PathRule{34, ""};
    case T::SysPath36: return PathRule{36, ""};
    case T::SysPath32: return PathRule{32, ""};
    case T::GlobalAddressBook: return PathRule{37, ""};
    case T::TextModules: return PathRule{31, "\\resource\\txtmdl"};
    case T::SysPath38: return PathRule{38, ""};
    case T::SysPath35: return PathRule{35, ""};
    case T::Forms: return PathRule{31, "\\resource\\forms"};
    case T::News: return PathRule{31, "\\news"};
    case T::Templates: return PathRule{31, "\\resource\\template"};
    case T::FormsInclude: return PathRule{31, "\\resource\\forms\\include"};
    case T::TVIndex: return PathRule{31, "\\resource\\tvindex"};
    case T::Styles: return PathRule{31, "\\resource\\styles"};
    case T::AutomationState: return PathRule{31, "system\\qorvel\\automtn\\state"};
    case T::ErrorLog: return PathRule{31, "\\system\\qorvel\\errlog"};
    case T::Media: return PathRule{31, "\\media"};
    case T::Spam: return PathRule{36, "\\spam"};
    case T::SysPath2127: return PathRule{2127, ""};
    case T::SysPath98: return PathRule{98, ""};
    case T::SysPath112: return PathRule{112, ""};
    case T::SysPath141: return PathRule{141, ""};
    case T::VideoRecordings: return PathRule{31, "\\media\\video\\recordings"};
    case T::SysPath122: return PathRule{122, ""};
    // From here on most rules use the personal folder. Their suffixes start without a backslash
    // because getPersonalFolder already ends its path in one: InBox gives "...\in".
    case T::PersonalFolder: return PathRule{0, ""};
    case T::InBox: return PathRule{0, "in"};
    case T::OutBox: return PathRule{0, "out"};
    case T::PersonalTextModules: return PathRule{0, "txtmdl"};
    case T::QuickDial: return PathRule{0, "address\\qdial"};
    case T::Drafts: return PathRule{0, "system\\drafts"};
    case T::PersonalAddresses: return PathRule{0, "address"};
    case T::Calendar: return PathRule{0, "cal"};
    case T::Reminders: return PathRule{0, "$remind$"};
    case T::Tasks: return PathRule{0, "todo"};
    case T::Shortcuts: return PathRule{0, "shortcut"};
    case T::PersonalTemplates: return PathRule{0, "system\\template"};
    case T::Trash: return PathRule{0, "system\\trash"};
    case T::Portal: return PathRule{0, "portal"};
    case T::PersonalMedia: return PathRule{0, "media"};
    case T::Access: return PathRule{0, "system\\access"};
    case T::PersonalSpam: return PathRule{0, "system\\spam"};
    case T::SysPath12: return PathRule{12, ""};
    }
    return std::nullopt;
}

// The id becomes eight upper-case hex digits with leading zeros, so 6699 gives "user\00001A2B\".
// It is taken as unsigned, so a negative id gives eight digits and no minus sign: -1 is
// "FFFFFFFF".
QString userFolderName(int32_t userId)
{
    return QStringLiteral("user\\") + QStringLiteral("%1").arg(uint32_t(userId), 8, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('\\');
}

}  // namespace

CApiAccount::CApiAccount()
    : m_localUserBookMaker([](CApiAccount& account) -> ILocalUserBookPtr {
          // weak_from_this is called when the maker runs, not in the constructor, where no shared
          // pointer owns the account yet and the weak pointer would be empty.
          return std::make_shared<CApiLocalAddressBook>(nullptr, account.weak_from_this());
      })
{
}

CApiAccount::~CApiAccount()
{
    // Only the account's own references are dropped here, the connection's before the handle's;
    // the handle may live on with other holders.
    m_pTcp.reset();
    m_pApiHandle.reset();
}

// ---------------------------------------------------------------------------------------------
// Logon and logoff

uint32_t CApiAccount::logon(const QString& server, const QString& user, const QString& pass, bool useKerberos)
{
    // The steps depend on each other: fill the start-up record, connect, authenticate, make the
    // handle, query the server, compare versions. The three texts are checked before anything is
    // opened, so a bad one returns QVERR_BAD_PARAMETER with the account unchanged.
    tag_CONNECTION_STARTUP startup;
    startup.setCbSize(uint16_t(tag_CONNECTION_STARTUP::kSize));
    if (!putStartupText(startup, tag_CONNECTION_STARTUP::kServerNameOffset, tag_CONNECTION_STARTUP::kServerNameWidth, server) ||
        !putStartupText(startup, tag_CONNECTION_STARTUP::kUserNameOffset, tag_CONNECTION_STARTUP::kUserNameWidth, user) ||
        !putStartupText(startup, tag_CONNECTION_STARTUP::kPasswordOffset, tag_CONNECTION_STARTUP::kPasswordWidth, pass))
        return QVERR_BAD_PARAMETER;
    startup.setNPort(m_port);
    startup.setLConnectTimeout(kConnectTimeout);
    startup.setDwFlags(startup.dwFlags() | STARTUP_LOGON);

    // One account holds one connection. A second logon without logoff in between is refused here,
    // which is also why each failure path below resets m_pTcp before it returns or tries again.
    if (m_pTcp) {
        qCritical("Invalid parameter not satisfying: %s", "m_pTcp == nil");
        return QVERR_BAD_PARAMETER;
    }
    m_pTcp = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    if (const uint32_t rc = m_pTcp->OpenConnection(&startup)) {
        m_pTcp.reset();
        return rc;
    }
    // Kept only once the connection is open, so a failed attempt leaves the former start-up record
    // in place.
    m_startup = startup;
    if (startup.dwFlags() & STARTUP_CONNECT_ONLY)
        return QV_OK;

    tag_SLLOGINFO login;
    QByteArray loginUser = startupText(startup, tag_CONNECTION_STARTUP::kUserNameOffset, tag_CONNECTION_STARTUP::kUserNameWidth);
    // Without a user name the one from GetUserNameString is sent. It is encoded lossily, so
    // characters the code page lacks do not stop the logon, unlike in a name the caller passes.
    if (loginUser.isEmpty()) {
        QString name;
        GetUserNameString(name);
        loginUser = CodePages::encodeLossy(CodePage::MacOSRoman, name);
    }
    // The width is given as one less than the field's, so the last byte of the field is not
    // written; the same goes for the password below.
    wire::putText(login.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, loginUser.constData(),
                  size_t(loginUser.size()));
    const QByteArray password =
        startupText(startup, tag_CONNECTION_STARTUP::kPasswordOffset, tag_CONNECTION_STARTUP::kPasswordWidth);
    wire::putText(login.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, password.constData(),
                  size_t(password.size()));
    login.setCUseKerberos(useKerberos ? 1 : 0);

    // On failure the connection is closed and dropped before the second attempt, because the
    // nested logon would otherwise stop at its check for an existing m_pTcp. The nested call
    // passes useKerberos as false and starts again with a new connection.
    if (const uint32_t rc = m_pTcp->Authenticate(&login, &m_LoginResponse)) {
        m_pTcp->CloseConnection();
        m_pTcp.reset();
        // Kerberos refused while the server still offers it: once more with NTLM.
        if (rc == QVERR_AUTH_FAILED && login.cUseKerberos())
            return logon(server, user, pass, false);
        return rc;
    }

    // The handle has to exist before the SL calls below, which take it as their first argument. It
    // copies the version numbers out of m_LoginResponse, so it can be made only after Authenticate
    // has filled that.
    m_pApiHandle = QVAccountToHandleRetained(this);
    CApiHandle* handle = m_pApiHandle.get();
    const uint16_t updateVIntern = m_LoginResponse.UpdateVIntern();
    const uint32_t clientVIntern = getClientVIntern();

    // Without an answer the former m_infoRec stays, and the version checks at the end work with
    // its VIntern.
    if (const TFWInfoRec* info = _SLGetInfoRec(handle))
        m_infoRec = *info;
    qInfo("Server has VIntern: %d", int(m_infoRec.VIntern()));

    m_pUser = std::make_shared<CApiUser>(weak_from_this(), weak_from_this());

    m_strQorvelRoot.clear();
    m_strArchiveRoot.clear();
    SLGetSysPath(handle, kSysPathQorvelRoot, m_strQorvelRoot);
    SLGetSysPath(handle, kSysPathArchiveRoot, m_strArchiveRoot);
    // Stored without its last backslash, so getUserFolder puts one in itself before it appends the
    // user's folder.
    KillLastBackSlash(m_strArchiveRoot);

    m_pRoot = std::make_shared<CApiArchive>(weak_from_this(), m_strArchiveRoot);
    // -1 means not asked yet: apiGetBackend queries the new server on its first call and keeps the
    // answer.
    m_bBackEnd = -1;
    m_fAuthenticated = true;
    m_nServerSettings = SLGetLong(handle, kServerValueSettings) != 0 ? 1 : 0;

    // The server offers a newer client: the caller offers the update, nothing else is checked.
    if (updateVIntern > clientVIntern)
        return QV_OK;
    // The returns from here on leave the connection, the handle and m_fAuthenticated set, even
    // when a version is refused; the caller ends the session with logoff. A server VIntern of 0
    // skips both checks. The minimum client value is compared in 64 bits, so a negative answer
    // counts as lower than the client's version and not as a huge unsigned number.
    const uint16_t serverVIntern = m_infoRec.VIntern();
    if (serverVIntern >= 1 && serverVIntern <= kLastTooOldServer)
        return QVERR_SERVER_TOO_OLD;
    if (serverVIntern > kLastTooOldServer && int64_t(SLGetLong(handle, kServerValueMinClient)) > int64_t(clientVIntern))
        return QVERR_CLIENT_TOO_OLD;
    return QV_OK;
}

void CApiAccount::logoff()
{
    logoffSimp();
}

void CApiAccount::logoffSimp()
{
    // Can be called without a session: the close is skipped when there is no connection, and the
    // resets do nothing on empty members. The connection is closed while the handle still exists,
    // and the handle must go too, or the next logon would be given this one with its old
    // connection and versions.
    if (m_pTcp) {
        m_pTcp->CloseConnection();
        m_pTcp.reset();
    }
    QVReleaseHandle(m_pApiHandle);
    m_pUser.reset();
    m_pRoot.reset();
    // After a new logon, perhaps on another server, nothing of this session may answer.
    clearLocalUserCache();
    m_strQorvelRoot.clear();
    m_strArchiveRoot.clear();
    m_fAuthenticated = false;
}

uint32_t CApiAccount::getClientVIntern()
{
    // The build's own version constant, which logon compares with the update version the server
    // offers and with the lowest client version it accepts.
    return QORVEL_CLIENT_VINTERN;
}

// ---------------------------------------------------------------------------------------------
// Server information and accessors

void CApiAccount::getServerName(QString& name) const
{
    const QByteArray bytes = QByteArray(reinterpret_cast<const char*>(m_infoRec.b.data()) + TFWInfoRec::kServerNameOffset,
                                        qsizetype(wire::textLength(m_infoRec.b.data(), TFWInfoRec::kServerNameOffset,
                                                                   TFWInfoRec::kServerNameWidth)));
    ConvertDOSLatinUTF8(bytes.constData(), name);
}

// True only for a path that names a server, and that server is the one logged on to; case does not
// matter. A path without a server name is false, so command 45 looks for it on the local disk.
bool CApiAccount::isFileOnServer(const QString& path) const
{
    QString name;
    GetServerNameFromPath(path, name);
    QString server;
    getServerName(server);
    return !name.isEmpty() && name.compare(server, Qt::CaseInsensitive) == 0;
}

std::shared_ptr<IApiNotification> CApiAccount::chatHandle() const
{
    // The pointer is copied under the lock, so a caller's notification object stays alive even if
    // setChatHandle replaces it a moment later.
    std::lock_guard g(m_chatHandleLock);
    return m_pChatHandle;
}

void CApiAccount::setChatHandle(std::shared_ptr<IApiNotification> handle)
{
    std::lock_guard g(m_chatHandleLock);
    m_pChatHandle = std::move(handle);
}

// Hands out a new CApiUser copied from the account's. Without a logon `out` becomes null while the
// result is still 0, so callers must test the pointer and not just the return value.
uint32_t CApiAccount::apiGetUser(std::shared_ptr<CApiUser>* out) const
{
    if (!out)
        return kNoOutPointer;
    *out = m_pUser ? std::make_shared<CApiUser>(*m_pUser) : nullptr;
    return 0;
}

uint32_t CApiAccount::apiGetAccount(CApiAccount** out)
{
    // The caller gets a plain pointer with no share in the ownership, valid only as long as
    // someone else keeps the account alive.
    if (!out)
        return kNoOutPointer;
    *out = this;
    return 0;
}

uint32_t CApiAccount::apiGetBackend(int32_t* out)
{
    if (!out)
        return kNoOutPointer;
    // The record is requested once and its first byte mapped: 1 to 1, 2 to 0, 3 to 2. If the query
    // fails or the byte is another value, the result is still 0 but `out` is not written, so
    // callers should set it beforehand. m_bBackEnd then stays -1 and the next call asks again.
    if (m_bBackEnd == -1) {
        std::array<uint8_t, kBackEndRecordSize> record{};
        if (SLGetNewSysPartRecEx(m_pApiHandle.get(), kBackEndRecordType, 0, 0, 0, record.data(), uint32_t(record.size())) < 0)
            return 0;
        switch (record[0]) {
        case 1: m_bBackEnd = 1; break;
        case 2: m_bBackEnd = 0; break;
        case 3: m_bBackEnd = 2; break;
        default: return 0;
        }
    }
    *out = m_bBackEnd;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Streams and numbered queries

std::unique_ptr<CApiFileStream> CApiAccount::newFileStream(const QString& path, uint32_t flags)
{
    if (flags & FILESTREAM_NONE)
        return nullptr;
    // The flags add up: READWRITE with CREATE gives 0x0102. The value for EXCLUSIVE contains the
    // CREATE bit, so EXCLUSIVE alone creates too.
    int32_t oflag = 0;
    if (flags & FILESTREAM_READWRITE)
        oflag |= 0x0002;
    if (flags & FILESTREAM_CREATE)
        oflag |= 0x0100;
    if (flags & FILESTREAM_EXCLUSIVE)
        oflag |= 0x0500;
    const bool local = (flags & FILESTREAM_LOCAL) != 0;
    // A stream without a handle works on a local file: a server path must never become one.
    if (!local && !m_pApiHandle)
        return nullptr;
    // The null account marks the stream as local. With FILESTREAM_NO_OPEN the caller gets it
    // unopened and has to call open before using it.
    auto stream = local ? std::make_unique<CApiFileStream>(nullptr, path) : std::make_unique<CApiFileStream>(this, path);
    if (!(flags & FILESTREAM_NO_OPEN))
        stream->open(oflag, 0x40, 0x180);
    return stream;
}

std::unique_ptr<CApiJobStream> CApiAccount::newJobStream(uint32_t flags)
{
    return std::make_unique<CApiJobStream>(shared_from_this(), flags);
}

QVariant CApiAccount::newExecCommand(int32_t command, const QVariant& param)
{
    // An empty variant means an unknown command, a parameter of the wrong type or no answer.
    // Commands 9 and 48 ignore the parameter, 45 and 38 take a path as QString, and the others
    // take a mail item wrapped as mailItemOf expects.
    switch (command) {
    case 9:
        return QVariant::fromValue<quint16>(m_infoRec.VIntern());
    case 45: {
        if (param.typeId() != QMetaType::QString)
            return {};
        const QString path = param.toString();
        if (isFileOnServer(path)) {
            tag_WINSTAT32 status;
            if (SLFileStat(m_pApiHandle.get(), path, &status) != 0)
                return {};
            // The server's 32-bit size is never negative: widened without its sign.
            return QVariant::fromValue<qint64>(qint64(uint32_t(status.size())));
        }
        // A missing file and a folder both give 0, just like an empty file, whereas a failed query
        // for a server file gives an empty variant.
        const QFileInfo info(path);
        return QVariant::fromValue<qint64>(info.isFile() ? info.size() : 0);
    }
    case 48:
        if (m_pUser)
            m_pUser->reinit();
        return QVariant(true);
    case 22: {
        const std::shared_ptr<CApiMailItem> item = mailItemOf(param);
        if (!item || !item->sendRec())
            return {};
        // The record number is set in a copy, so the item's own record is not changed by the
        // query.
        TSendRec record = *item->sendRec();
        record.setRecno(uint32_t(item->recordNo()));
        return QByteArray(reinterpret_cast<const char*>(record.bytes()), qsizetype(TSendRec::kSize));
    }
    case 24: {
        const std::shared_ptr<CApiMailItem> item = mailItemOf(param);
        if (!item || item->recordNo() == CApiMessageItem::kNotStored || !item->sendRec())
            return {};
        // True when at least one of the two bits is set.
        return QVariant(bool(item->sendRec()->FlagsEx() & kFlagsExIncomplete));
    }
    case 30: {
        const std::shared_ptr<CApiMailItem> item = mailItemOf(param);
        if (!item || item->recordNo() == CApiMessageItem::kNotStored || !item->sendRec())
            return {};
        // A job-list item whose record changed is not looked up again elsewhere: it stays changed.
        TSendRec stored;
        // True stands for changed. A stored record that getSendRec does not report as the same, or
        // that carries the changed status, settles it at once; otherwise the file names in the two
        // records decide, as a different name means the number now belongs to another item.
        if (item->getSendRec(stored) != SENDREC_SAME || (stored.Status() & kStatusRecordChanged))
            return QVariant(true);
        const QByteArray storedName(_getstrbyid(stored.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
        const QByteArray ownName(_getstrbyid(item->sendRec()->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
        return QVariant(storedName != ownName);
    }
    case 38: {
        if (param.typeId() != QMetaType::QString)
            return {};
        const QString path = param.toString();
        // Two lookups: first the archive that holds the item, from the path's folder part, then
        // the item in it from the full path. Either one failing gives an empty variant.
        const std::shared_ptr<CApiArchive> archive = copyArchiveFromID(StringCustom::justPathName(path));
        if (!archive)
            return {};
        std::shared_ptr<CApiMessageItem> item = archive->newItemFromID(path, kItemRecordType);
        if (!item)
            return {};
        return QVariant::fromValue(item);
    }
    // Asks the server for the record by archive path and the item's present number, and stores the
    // number that comes back in the item. Failures here are false and not an empty variant, and
    // they leave the item's number as it was.
    case 47: {
        const std::shared_ptr<CApiMailItem> item = mailItemOf(param);
        if (!item || item->recordNo() == CApiMessageItem::kNotStored || !item->sendRec())
            return QVariant(false);
        TSendRec record;
        if (!getNewSysRecAbsolute(item->archivePath(), kRecordByItemPath, item->recordNo(), record.bytes(),
                                  uint32_t(TSendRec::kSize)))
            return QVariant(false);
        item->setRecordNo(int32_t(record.recno()));
        return QVariant(true);
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Records

bool CApiAccount::getNewSysRecAbsolute(const QString& archivePath, uint32_t type, int32_t pos, uint8_t* buffer, uint32_t size)
{
    if (!buffer)
        return false;
    // `buffer` serves both ways: the path with its NUL goes in, and the record comes back over it.
    // `size` must therefore hold the path as well, so a buffer of 512 bytes takes a path of at
    // most 511. After a failed query the buffer may still hold the path.
    const std::optional<QByteArray> path = CodePages::encode(CodePage::MacOSRoman, archivePath);
    if (!path || size_t(path->size()) + 1 > size)
        return false;
    std::memcpy(buffer, path->constData(), size_t(path->size()) + 1);
    return SLGetNewSysPartRecEx(m_pApiHandle.get(), type, SYSREC_PATH_IN_DATA, uint32_t(pos), 0, buffer, size) >= 0;
}

size_t BuildShowRecRequest(std::span<uint8_t, kShowRecRequestSize> request, QByteArrayView path, const uint32_t* positions,
                           uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount, bool widePositions)
{
    // Path, NUL, the id count byte, the ids, the position count byte, the positions.
    if (lCount > lineInfo.count() || (pCount && !positions) || 4 * size_t(lCount) > 0xFF || pCount > 0xFF)
        return 0;
    // Example: a path of 10 bytes, 2 ids and 3 positions take 10 + 1 + 1 + 8 + 1 + 12 = 33 bytes.
    // The limits above keep both count bytes from overflowing: at most 63 ids, since 4 * 64 is
    // 256, and at most 255 positions. A result of 0 means the request could not be built.
    const size_t length = size_t(path.size()) + 1 + 1 + 4 * size_t(lCount) + 1 + 4 * size_t(pCount);
    if (length > request.size())
        return 0;
    // The zeros are relied on below: the path's closing NUL is skipped over, not written, and
    // 16-bit positions fill only half of their slots.
    std::fill(request.begin(), request.end(), uint8_t(0));
    size_t at = 0;
    std::memcpy(request.data(), path.data(), size_t(path.size()));
    at += size_t(path.size()) + 1;
    // This byte holds the length of the ids in bytes, while the one before the positions holds
    // their number: 2 ids give 8, 3 positions give 3.
    request[at++] = uint8_t(4 * lCount);
    const uint32_t* ids = lineInfo.getBuffer();
    for (uint32_t i = 0; i < lCount; ++i, at += 4)
        wire::put32(request.data(), at, ids[i]);
    request[at++] = uint8_t(pCount);
    for (uint32_t i = 0; i < pCount; ++i, at += 4) {
        if (widePositions)
            wire::put32(request.data(), at, positions[i]);
        else
            wire::put16(request.data(), at, uint16_t(positions[i]));  // the slot's other two bytes stay 0
    }
    return at;
}

uint16_t CApiAccount::getShowRecInfo(std::span<uint8_t, 2048> out, const QString& archivePath, uint32_t type,
                                     const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                                     uint32_t flags, int32_t* pos, int32_t* status)
{
    // No path at all asks nothing; the empty path is the server's own (its user list).
    if (archivePath.isNull())
        return 0;
    const QByteArray path = StringCustom::cStringUsingDOSLatinEncoding(archivePath);
    std::array<uint8_t, kShowRecRequestSize> request{};
    // Decides how the positions are written: a server with VIntern 2030 gets 16 bits in each slot,
    // one with 2031 the full 32. The slots are 4 bytes wide in both cases, so the request's length
    // does not depend on the server.
    const bool widePositions = m_infoRec.VIntern() > kShowRecPositionsVIntern;
    const size_t length = BuildShowRecRequest(request, path, positions, pCount, lineInfo, lCount, widePositions);
    if (length == 0)
        return 0;
    // Bit 0x02 is set in the request whatever flags the caller passes.
    return SLGetShowRecInfoEx(m_pApiHandle.get(), type, request.data(), uint32_t(length), out, flags | 0x02, pos, status);
}

void CApiAccount::getSpecialArchive(uint32_t, char* buffer, size_t size) const
{
    if (buffer && size > 0)
        buffer[0] = 0;
}

// ---------------------------------------------------------------------------------------------
// Archives and paths

std::shared_ptr<CApiArchive> CApiAccount::copyArchiveFromID(const QString& archivePath)
{
    const std::optional<QByteArray> path = CodePages::encode(CodePage::MacOSRoman, archivePath);
    if (!path || !m_pApiHandle)
        return nullptr;
    // `data` is the question and the answer: it goes out as the path with its NUL and comes back
    // with the archive's record, which is why its size is checked before the copy below.
    QByteArray data = *path;
    data.append('\0');
    const std::optional<int32_t> answer = SLDirectory(m_pApiHandle.get(), kLookUpArchive, data, 0, 1);
    if (!answer)
        return nullptr;
    TSendRec record;
    // With -1 there is no record to copy. The archive is still returned, with a record that holds
    // just the path as its file name and the number kNotLoaded. Null is left for a path that
    // cannot be encoded, a missing handle, a failed query or too short an answer.
    if (*answer == -1) {
        _addstrbyid(record.Text(), TSendRec::kTextSize, path->constData(), -1, SR_TAG_FILE_NAME);
        record.setRecno(CApiArchive::kNotLoaded);
    } else {
        if (data.size() < qsizetype(TSendRec::kSize))
            return nullptr;
        std::memcpy(record.bytes(), data.constData(), TSendRec::kSize);
        record.setRecno(uint32_t(*answer));
    }
    auto archive = std::make_shared<CApiArchive>(weak_from_this(), archivePath);
    archive->setData(record);
    return archive;
}

std::shared_ptr<CApiArchive> CApiAccount::copySpecialArchive(ApiArchiveType number)
{
    if (uint32_t(number) > kHighestArchiveNumber)
        return nullptr;
    QString pathText;
    getArchivePathFromType(number, pathText);
    std::array<char, kMaxArchivePathBytes> path{};
    // The conversion must fit into the fixed buffer, and an empty path ends here too, which keeps
    // path[len - 1] below from reading in front of the array.
    if (!StringCustom::getCStringUsingDOSLatinEncoding(pathText, path.data(), kMaxArchivePathBytes) || path[0] == 0)
        return nullptr;
    const size_t len = std::strlen(path.data());
    // One trailing backslash is removed before the server is asked, and the archive gets the same
    // shortened path.
    if (path[len - 1] == '\\')
        path[len - 1] = 0;
    if (!SLFileExists(m_pApiHandle.get(), path.data()))
        return nullptr;
    QString archivePath;
    StringCustom::setCStringDOSLatin(archivePath, path.data());
    // Unlike copyArchiveFromID, this sets no record in the archive: the server was only asked
    // whether the path exists.
    return std::make_shared<CApiArchive>(weak_from_this(), archivePath);
}

QString& CApiAccount::getArchivePathFromType(ApiArchiveType number, QString& path)
{
    path.clear();
    const std::optional<PathRule> rule = pathRule(number);
    if (!rule)
        return path;
    // An empty result covers both an unknown number and a base path the server did not give. The
    // base is requested anew on each call and not taken from the paths logon stored.
    QString base;
    if (rule->sysPath == 0)
        getPersonalFolder(base);
    else
        SLGetSysPath(m_pApiHandle.get(), rule->sysPath, base);
    // Without the server's path the text alone would name another folder.
    if (base.isEmpty())
        return path;
    path = base + QLatin1String(rule->suffix);
    return path;
}

QString& CApiAccount::getPersonalFolder(QString& path)
{
    path.clear();
    QString root;
    SLGetSysPath(m_pApiHandle.get(), kSysPathArchiveRoot, root);
    const int32_t userId = SLGetUserID(m_pApiHandle.get());
    // Without a root or with user id 0 the path stays empty, so the personal archives have no path
    // either. Otherwise it ends in a backslash, which the suffixes in pathRule count on.
    if (root.isEmpty() || userId == 0)
        return path;
    path = root + userFolderName(userId);
    return path;
}

QString& CApiAccount::getUserFolder(QString& path, int32_t userId) const
{
    path.clear();
    // Built from the root stored at logon, without asking the server, so it works for other users'
    // ids too. After logoff that root is empty and the result is no usable folder.
    path = m_strArchiveRoot + QLatin1Char('\\') + userFolderName(userId);
    return path;
}

int CApiAccount::getQorvelRoot(QString& path) const
{
    path = m_strQorvelRoot;
    // Only the returned copy loses its last backslash; the stored root keeps the form the server
    // sent, which parsePath puts in front of the rest of a path.
    KillLastBackSlash(path);
    return 0;
}

QString& CApiAccount::parsePath(const QString& path, QString& outPath) const
{
    // `outPath` is cleared before `path` is read, so the two must not be the same string;
    // checkMakeLocalPath uses a separate one for this reason.
    outPath.clear();
    if (!path.isEmpty() && path.at(0) == QLatin1Char('%')) {
        // The tag is compared without its leading "%", and case does not matter. With an archive
        // root of "X:\data", "%qa%\media" has the tag "qa%" and the rest "\media", which gives
        // "X:\data\media". Any other start leaves the path as it is.
        const QStringView tag = QStringView(path).mid(1, 3);
        if (tag.compare(QLatin1String("QV%"), Qt::CaseInsensitive) == 0)
            outPath = m_strQorvelRoot + path.mid(4);
        else if (tag.compare(QLatin1String("QA%"), Qt::CaseInsensitive) == 0)
            outPath = m_strArchiveRoot + path.mid(4);
    }
    if (outPath.isEmpty())
        outPath = path;
    return outPath;
}

QString& CApiAccount::checkMakeLocalPath(const QString* path, QString& outPath) const
{
    if (!path)
        return outPath;
    // The separate string lets `path` point to `outPath` itself, so a caller can expand a path in
    // place. A null `path` leaves `outPath` untouched.
    QString expanded;
    parsePath(*path, expanded);
    if (expanded != outPath)
        outPath = expanded;
    return outPath;
}

// ---------------------------------------------------------------------------------------------
// Local users

uint32_t CApiAccount::apiGetLocalAddressBook(std::shared_ptr<CApiLocalAddressBook>* out)
{
    if (!out)
        return kNoOutPointer;
    *out = copyLocalAddressBook();
    return 0;
}

std::shared_ptr<CApiLocalAddressBook> CApiAccount::copyLocalAddressBook()
{
    // Each call makes a new book that holds the account only weakly, so a book kept by a caller
    // does not keep the account alive.
    return std::make_shared<CApiLocalAddressBook>(nullptr, weak_from_this());
}

std::shared_ptr<CApiAddresses> CApiAccount::newAddressList()
{
    return std::make_shared<CApiAddresses>(weak_from_this());
}

std::shared_ptr<CApiAddressBook> CApiAccount::copyPersonalAddressBook()
{
    // Null when the server has no such folder or gives no path for it, for example while no user
    // id is known.
    const std::shared_ptr<CApiArchive> archive = copySpecialArchive(ApiArchiveType::PersonalAddresses);
    return archive ? archive->copyAddressBook() : nullptr;
}

std::shared_ptr<CApiAddressBook> CApiAccount::copyGlobalAddressBook()
{
    const std::shared_ptr<CApiArchive> archive = copySpecialArchive(ApiArchiveType::GlobalAddressBook);
    return archive ? archive->copyAddressBook() : nullptr;
}

void CApiAccount::setLocalUserBookMaker(std::function<ILocalUserBookPtr(CApiAccount&)> maker)
{
    // The new maker is used when the cache is next built. A cache that already exists keeps its
    // old book until clearLocalUserCache is called.
    CStackRecursiveLock lock(m_LocalUserLock);
    m_localUserBookMaker = std::move(maker);
}

CApiLocalUserCache* CApiAccount::localUserCache()
{
    // Call this only with m_LocalUserLock held: the cache is built here on first use, and the
    // returned pointer is valid only until clearLocalUserCache. If the maker is missing or returns
    // no book, the result is null and the next call tries again.
    if (!m_LocalUserCache && m_localUserBookMaker) {
        if (ILocalUserBookPtr book = m_localUserBookMaker(*this))
            m_LocalUserCache = std::make_unique<CApiLocalUserCache>(std::move(book));
    }
    return m_LocalUserCache.get();
}

ILocalUserPtr CApiAccount::copyFindLocalUserByAddress(const QString& address)
{
    CStackRecursiveLock lock(m_LocalUserLock);
    CApiLocalUserCache* cache = localUserCache();
    return cache ? cache->copyFindByAddress(address) : nullptr;
}

ILocalUserPtr CApiAccount::copyFindLocalUserByUserID(uint32_t userId, bool forceRefresh)
{
    CStackRecursiveLock lock(m_LocalUserLock);
    CApiLocalUserCache* cache = localUserCache();
    ILocalUserPtr user = cache ? cache->copyFindByID(userId) : nullptr;
    // A hit is returned from the cache even with forceRefresh; the flag matters only for an id
    // that was not found, such as a user added after the cache was filled.
    if (user || !forceRefresh)
        return user;
    // clearLocalUserCache takes the same lock again, which works because it is recursive. It
    // destroys the cache, so the old pointer must be replaced before the second and last search.
    clearLocalUserCache();
    cache = localUserCache();
    return cache ? cache->copyFindByID(userId) : nullptr;
}

ILocalUserPtr CApiAccount::copyFindLocalUserAll(const QString& address)
{
    CStackRecursiveLock lock(m_LocalUserLock);
    CApiLocalUserCache* cache = localUserCache();
    return cache ? cache->copyFindAll(address) : nullptr;
}

void CApiAccount::clearLocalUserCache()
{
    // Locked so that the cache is not destroyed while another thread searches it. The next search
    // builds a new one through the maker.
    CStackRecursiveLock lock(m_LocalUserLock);
    m_LocalUserCache.reset();
}

// ---------------------------------------------------------------------------------------------

CApiHandlePtr QVAccountToHandleRetained(CApiAccount* account)
{
    if (!account)
        return nullptr;
    // An account that already has a handle gets the same one back, so its users share one
    // connection. A new handle is not stored in the account here; logon does that with the result.
    if (const CApiHandlePtr& existing = account->getApiHandle())
        return existing;
    auto handle = std::make_shared<CApiHandle>();
    handle->setConnection(account->getConnection());
    const tag_SLLoginResponse& login = account->loginResponse();
    // These are copies taken at this moment: a later change to the account's login response does
    // not reach a handle that already exists.
    handle->m_ProofVIntern = login.ProofVIntern();
    handle->m_UpdateVIntern = login.UpdateVIntern();
    handle->m_ScutelVIntern = login.ScutelVIntern();
    handle->m_MobileVIntern = login.MobileVIntern();
    return handle;
}

void QVReleaseHandle(CApiHandlePtr& handle)
{
    // Clears the caller's pointer only; the handle itself goes when its last holder lets go of it.
    handle.reset();
}
