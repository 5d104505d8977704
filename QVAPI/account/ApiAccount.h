#pragma once
// The logged-on session of the server API: opens the transport, logs in, checks that client and
// server versions fit, and then owns the session's request handle, transport, user object and root
// archive. It turns archive numbers into server paths, expands path placeholders, answers numbered
// queries and keeps a lazily built cache of the server's own users.
//
// An account is shared (std::make_shared): the archives and users it makes refer back to it without
// keeping it alive, since it owns its own user and root archive.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/account/LocalUserCache.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/connection/TransportTcp.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

class CApiUser;
class CApiAddressBook;
class CApiAddresses;
class CApiArchive;
class CApiFileStream;
class CApiLocalAddressBook;
class CApiJobStream;
class CUIntArray;

// The account's archive numbers (getArchivePathFromType, copySpecialArchive). The session object's
// special archives are numbered differently and have a type of their own.
enum class ApiArchiveType : uint32_t {
    ArchiveRoot = 0,           // system path 31
    SysPath34 = 1,
    SysPath36 = 2,
    SysPath32 = 3,
    GlobalAddressBook = 4,     // system path 37
    TextModules = 5,
    SysPath38 = 6,
    SysPath35 = 7,
    Forms = 8,
    News = 9,
    Templates = 10,
    FormsInclude = 11,
    TVIndex = 12,
    Styles = 13,
    AutomationState = 14,
    ErrorLog = 15,
    Media = 16,
    Spam = 17,
    SysPath2127 = 18,
    SysPath98 = 19,
    SysPath112 = 20,
    SysPath141 = 21,
    VideoRecordings = 22,
    SysPath122 = 23,
    PersonalFolder = 100,
    InBox = 101,
    OutBox = 102,
    PersonalTextModules = 103,
    QuickDial = 104,
    Drafts = 105,
    PersonalAddresses = 106,
    Calendar = 107,
    Reminders = 108,
    Tasks = 109,
    Shortcuts = 110,
    PersonalTemplates = 111,
    Trash = 112,
    Portal = 113,
    PersonalMedia = 114,
    Access = 115,
    PersonalSpam = 116,
    SysPath12 = 200,
};

// Flags of newFileStream.
enum : uint32_t {
    FILESTREAM_NONE = 0x01,       // no stream at all
    FILESTREAM_READWRITE = 0x02,  // open flag 0x0002
    FILESTREAM_CREATE = 0x04,     // open flag 0x0100
    FILESTREAM_EXCLUSIVE = 0x08,  // open flags 0x0500
    FILESTREAM_NO_OPEN = 0x10,    // made, not opened
    FILESTREAM_LOCAL = 0x80,      // a local file: no account
};

class CApiAccount : public IConnectionOwner, public CApiObject, public std::enable_shared_from_this<CApiAccount>
{
public:
    // The server's own port; tests and the development setup may choose another (setServerPort).
    static constexpr uint16_t kServerPort = 267;
    // Codes of the methods that answer through an out pointer.
    static constexpr uint32_t kNoOutPointer = 2;

    CApiAccount();
    ~CApiAccount() override;
    CApiAccount(const CApiAccount&) = delete;
    CApiAccount& operator=(const CApiAccount&) = delete;

    // Opens the transport, logs in, reads the server's paths and checks versions. 0, or the code of
    // the open or the login (a Kerberos login refused with 0x80000012 is tried once more with NTLM),
    // 0x80000016 (server too old) or 0x80000017 (client too old); after those two the session stays
    // logged on and the caller logs off. 0x80000004 for texts that cannot travel in the start-up
    // record, and for a second logon without logoff.
    uint32_t logon(const QString& server, const QString& user, const QString& pass, bool useKerberos);
    void logoff();
    // Closes and releases the transport and forgets handle, user, root archive, local-user cache,
    // paths and the authenticated flag.
    void logoffSimp();

    const CApiHandlePtr& getApiHandle() const { return m_pApiHandle; }
    CTransportTcp* getConnection() const override { return m_pTcp.get(); }
    // The client's internal version.
    static uint32_t getClientVIntern();
    TFWInfoRec getInfoRect() const { return m_infoRec; }
    const tag_SLLoginResponse& loginResponse() const { return m_LoginResponse; }
    const tag_CONNECTION_STARTUP& startupRecord() const { return m_startup; }
    // The server information's server name (code page 850).
    void getServerName(QString& name) const;
    // Whether the path names a file of this server (its server name, without regard to case).
    bool isFileOnServer(const QString& path) const;

    std::shared_ptr<CApiUser> user() const { return m_pUser; }
    void setUser(std::shared_ptr<CApiUser> user) { m_pUser = std::move(user); }
    std::shared_ptr<IApiNotification> chatHandle() const;
    void setChatHandle(std::shared_ptr<IApiNotification> handle);
    bool adminRename() const { return m_fAdminRename; }
    void setAdminRename(bool on) { m_fAdminRename = on; }
    bool authenticated() const { return m_fAuthenticated; }
    uint32_t serverSettings() const { return m_nServerSettings; }

    // 0 with a copy of the session's user (none when there is no user), or kNoOutPointer.
    uint32_t apiGetUser(std::shared_ptr<CApiUser>* out) const;
    uint32_t apiGetAccount(CApiAccount** out);
    // The server's back-end kind (1, 0 or 2), read once; 0, or kNoOutPointer. Nothing is stored
    // through the pointer when the kind cannot be read.
    uint32_t apiGetBackend(int32_t* out);

    // A stream over the path by the FILESTREAM_ flags; null for FILESTREAM_NONE. Opened (share flag
    // 0x40, permission 0x180) unless FILESTREAM_NO_OPEN, and returned whether the open succeeded.
    std::unique_ptr<CApiFileStream> newFileStream(const QString& path, uint32_t flags);
    // 0 with a new book of the server's users, or kNoOutPointer.
    uint32_t apiGetLocalAddressBook(std::shared_ptr<CApiLocalAddressBook>* out);
    std::shared_ptr<CApiLocalAddressBook> copyLocalAddressBook();
    // A new empty recipient list of this account.
    std::shared_ptr<CApiAddresses> newAddressList();
    // The book of the personal address archive (106) / of the global one (4); null when the
    // archive does not exist or cannot be read.
    std::shared_ptr<CApiAddressBook> copyPersonalAddressBook();
    std::shared_ptr<CApiAddressBook> copyGlobalAddressBook();
    // A new job stream of this account (JOBSTREAM_ flags), not yet opened.
    std::unique_ptr<CApiJobStream> newJobStream(uint32_t flags);
    // Numbered queries: 9 the server's VIntern (quint16); 45 a file's size (qint64) for a path text;
    // 48 true after the user was loaded again. The queries on a mail item take it as a
    // std::shared_ptr<CApiMessageItem>: 22 its record (QByteArray, `recno` its record number);
    // 24 whether it is incomplete; 30 whether its stored record changed (bool); 47 true after its
    // record number was read again. 38 makes the item of a server path (a
    // std::shared_ptr<CApiMessageItem>). An invalid QVariant for everything else.
    QVariant newExecCommand(int32_t command, const QVariant& param);

    // Reads a record of an archive (path in Mac OS Roman) into the buffer. False when the path does
    // not fit the buffer or no record came.
    bool getNewSysRecAbsolute(const QString& archivePath, uint32_t type, int32_t pos, uint8_t* buffer, uint32_t size);
    // Display-column lines of records: the archive path, the field ids and the positions go to the
    // server in one request of at most 512 bytes; the reply packet lands in `out`. The number of
    // lines, 0 for a null path, for a request that does not fit, or on failure. The empty (not null)
    // path with record type 35 asks for the server's user list.
    uint16_t getShowRecInfo(std::span<uint8_t, 2048> out, const QString& archivePath, uint32_t type,
                            const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                            uint32_t flags, int32_t* pos, int32_t* status);
    int32_t getUserID() const { return 0; }
    // Writes the empty string into the buffer: this account knows no special archive by buffer.
    void getSpecialArchive(uint32_t number, char* buffer, size_t size) const;

    // The archive of a server path with its own record from the server (not loaded when the server
    // has no entry for it); null when the lookup failed or the path cannot travel.
    std::shared_ptr<CApiArchive> copyArchiveFromID(const QString& archivePath);
    // The archive of a number when its folder exists on the server; null otherwise.
    std::shared_ptr<CApiArchive> copySpecialArchive(ApiArchiveType number);
    std::shared_ptr<CApiArchive> copyArchiveRoot() const { return m_pRoot; }

    // The server path of an archive number; the empty text for an unknown number or when the
    // server's paths cannot be read.
    QString& getArchivePathFromType(ApiArchiveType number, QString& path);
    // "<archive root>user\%08lX\" of the logged-on user; empty when the server does not answer.
    QString& getPersonalFolder(QString& path);
    QString& getUserFolder(QString& path, int32_t userId) const;
    const QString& getQorvelRoot() const { return m_strQorvelRoot; }
    int getQorvelRoot(QString& path) const;
    // Expands a leading "%QV%" (product root) or "%QA%" (archive root), without regard to case.
    QString& parsePath(const QString& path, QString& outPath) const;
    // Replaces `outPath` by the expanded path when that differs; nothing for a null path.
    QString& checkMakeLocalPath(const QString* path, QString& outPath) const;

    // The server's own users, under the local-user lock.
    ILocalUserPtr copyFindLocalUserByAddress(const QString& address);
    // With force, a miss drops the cache and asks a new one once.
    ILocalUserPtr copyFindLocalUserByUserID(uint32_t userId, bool forceRefresh);
    ILocalUserPtr copyFindLocalUserAll(const QString& address);
    void clearLocalUserCache();
    // Makes the book the cache is built from; without one there are no local users. By default the
    // cache reads the server's users (a CApiLocalAddressBook of this account).
    void setLocalUserBookMaker(std::function<ILocalUserBookPtr(CApiAccount&)> maker);

    void setServerPort(uint16_t port) { m_port = port; }

private:
    CApiLocalUserCache* localUserCache();

    tag_SLLoginResponse m_LoginResponse;
    tag_CONNECTION_STARTUP m_startup;
    CApiHandlePtr m_pApiHandle;
    mutable std::mutex m_chatHandleLock;
    std::shared_ptr<IApiNotification> m_pChatHandle;
    IntrusivePtr<CTransportTcp> m_pTcp;
    std::shared_ptr<CApiUser> m_pUser;
    std::shared_ptr<CApiArchive> m_pRoot;
    uint32_t m_nServerSettings = 0;
    QString m_strRootDir;
    QString m_strQorvelRoot;
    QString m_strArchiveRoot;
    TFWInfoRec m_infoRec;
    bool m_fAuthenticated = false;
    bool m_fAdminRename = true;
    int32_t m_bBackEnd = -1;
    std::recursive_mutex m_LocalUserLock;
    std::unique_ptr<CApiLocalUserCache> m_LocalUserCache;
    std::function<ILocalUserBookPtr(CApiAccount&)> m_localUserBookMaker;
    uint16_t m_port = kServerPort;
};

// The request of a display-column query: the archive path's bytes, NUL, the field ids' byte count, the
// ids, the position count, the positions (32-bit, or 16-bit in 32-bit slots). Its length, or 0 when the
// counts or the whole do not fit.
inline constexpr size_t kShowRecRequestSize = 512;
size_t BuildShowRecRequest(std::span<uint8_t, kShowRecRequestSize> request, QByteArrayView path, const uint32_t* positions,
                           uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount, bool widePositions);

// The account's request handle, shared with the caller: the existing one, or a new handle on the
// account's connection with the login reply's version numbers. Null without an account.
CApiHandlePtr QVAccountToHandleRetained(CApiAccount* account);
// Gives the caller's share of the handle back.
void QVReleaseHandle(CApiHandlePtr& handle);

// The request handle of an account; null without an account or a session.
inline CApiHandle* handleOf(const std::shared_ptr<CApiAccount>& account)
{
    return account ? account->getApiHandle().get() : nullptr;
}
