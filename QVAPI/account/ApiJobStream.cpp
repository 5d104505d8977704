#include "QVAPI/account/ApiJobStream.h"

#include "Platform/CodePages.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/remote/Reconnect.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

using CodePages::CodePage;

namespace {

constexpr char kJobExtension[] = "JOB";
constexpr char kHandOverExtension[] = "nmr";
constexpr uint32_t kApiPathJobs = 0;
constexpr uint32_t kSysPathNmr = 14;
constexpr int32_t kAppendBlock = 2000;
// Time-based names counted up past existing ones before giving up.
constexpr int kTimeNameLimit = 1000;

std::mutex g_randomLock;
uint64_t g_lastRandom = 0;

// A path as DOS Latin 1 bytes (the euro sign as 0x7F). A character the code page lacks would name
// another file, so such a path does not convert.
std::optional<QByteArray> dosBytes(const QString& path)
{
    QString rest = path;
    rest.remove(QChar(0x20AC));
    if (!CodePages::canEncode(CodePage::DOSLatin1, rest))
        return std::nullopt;
    QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(path);
    if (bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

char base32Digit(uint32_t value)
{
    value &= 31;
    return char(value < 10 ? '0' + value : 'A' + (value - 10));
}

}  // namespace

char* QVBuildRandomName(char* buffer, size_t size, const char* extension, uint32_t userId, uint32_t time)
{
    if (!extension)
        extension = "";
    const size_t extensionLength = std::strlen(extension);
    if (!buffer || size < 8 + 1 + extensionLength + 1)
        return nullptr;
    uint32_t high;
    {
        std::lock_guard lock(g_randomLock);
        const uint64_t candidate = (uint64_t(userId) << 32) + time;
        if (candidate > g_lastRandom) {
            g_lastRandom = candidate;
            high = userId;
        } else {
            ++g_lastRandom;
            high = uint32_t(g_lastRandom);
        }
    }
    for (int i = 0; i < 5; ++i)
        buffer[i] = base32Digit(high >> (20 - 5 * i));
    for (int i = 0; i < 3; ++i)
        buffer[5 + i] = base32Digit(time >> (10 - 5 * i));
    buffer[8] = '.';
    std::memcpy(buffer + 9, extension, extensionLength + 1);
    return buffer;
}

namespace JobStreamDetail {

uint64_t lastRandomValue()
{
    std::lock_guard lock(g_randomLock);
    return g_lastRandom;
}

void setLastRandomValue(uint64_t value)
{
    std::lock_guard lock(g_randomLock);
    g_lastRandom = value;
}

}  // namespace JobStreamDetail

// ---------------------------------------------------------------------------------------------

CApiJobStream::CApiJobStream(std::shared_ptr<CApiAccount> account, uint32_t flags)
    : m_pAccount(std::move(account)), m_dwFlags(flags)
{
}

CApiJobStream::~CApiJobStream()
{
    close();
}

uint32_t CApiJobStream::currentTime() const
{
    return uint32_t(std::time(nullptr));
}

CApiHandle* CApiJobStream::handle() const
{
    return m_pAccount ? m_pAccount->getApiHandle().get() : nullptr;
}

uint32_t CApiJobStream::userId() const
{
    const std::shared_ptr<CApiUser> user = m_pAccount ? m_pAccount->user() : nullptr;
    return user ? uint32_t(user->userID()) : 0;
}

std::optional<QByteArray> CApiJobStream::jobFolder() const
{
    CApiHandle* h = handle();
    // Without a handle the file calls would reach the local disk: a job never goes there.
    if (!h)
        return std::nullopt;
    QString path;
    if (m_dwFlags & JOBSTREAM_SYSTEM_NMR)
        SLGetSysPath(h, kSysPathNmr, path);
    else
        SLGetApiPath(h, kApiPathJobs, path);
    std::optional<QByteArray> folder = dosBytes(path);
    if (!folder || folder->isEmpty() || size_t(folder->size()) > kMaxFolderBytes)
        return std::nullopt;
    if (!folder->endsWith('\\')) {
        if (size_t(folder->size()) + 1 > kMaxFolderBytes)
            return std::nullopt;
        folder->append('\\');
    }
    return folder;
}

void CApiJobStream::storeName(const QByteArray& path)
{
    m_strFileName = CreateMutableStringFromDOSLatin(path.constData()).value_or(QString());
}

bool CApiJobStream::serverFileExists(const QByteArray& path) const
{
    CApiHandle* h = handle();
    return h && SLFileExists(h, path.constData()) != 0;
}

bool CApiJobStream::createStoredName()
{
    CApiHandle* h = handle();
    if (!h || m_strFileName.isEmpty())
        return false;
    m_File = SLOpenFile(h, m_strFileName, kCreateFlags, kCreateShare, kCreateMode);
    return m_File != nullptr;
}

bool CApiJobStream::open()
{
    if (m_File)
        return false;
    if (!m_strFileName.isEmpty())
        return createStoredName();
    const std::optional<QByteArray> folder = jobFolder();
    if (!folder)
        return false;
    if (m_dwFlags & JOBSTREAM_TIME)
        return openTimeBased(*folder);
    return openRandom(*folder);
}

QByteArray CApiJobStream::timeStem(const QByteArray& folder) const
{
    return folder + QByteArray::number(m_lNumber, 16).toUpper().rightJustified(8, '0') + '.';
}

bool CApiJobStream::timeNumberTaken(const QByteArray& stem) const
{
    // The digits with their dot are what the server is asked for; a server whose names keep a
    // trailing dot would not see the job waiting under the digits alone, so that name is asked too.
    return serverFileExists(stem) || serverFileExists(stem.chopped(1));
}

bool CApiJobStream::openTimeBased(const QByteArray& folder)
{
    m_lNumber = currentTime();
    for (int tried = 0; tried < kTimeNameLimit; ++tried) {
        const QByteArray stem = timeStem(folder);
        if (timeNumberTaken(stem)) {
            ++m_lNumber;
            continue;
        }
        storeName(stem + kJobExtension);
        if (createStoredName())
            return true;
        if (!serverFileExists(stem + kJobExtension))
            break;
        ++m_lNumber;
    }
    m_lNumber = kBadNumber;
    return false;
}

bool CApiJobStream::openRandom(const QByteArray& folder)
{
    for (int attempt = 1; attempt <= kRandomAttempts; ++attempt) {
        char name[8 + 1 + sizeof kJobExtension];
        QVBuildRandomName(name, sizeof name, kJobExtension, userId(), currentTime());
        // A job handed over under this name (the eight characters alone) and not yet taken by the
        // server blocks it.
        if (!serverFileExists(folder + QByteArray(name, 8))) {
            storeName(folder + name);
            if (createStoredName())
                return true;
        }
        if (attempt < kRandomAttempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    }
    return false;
}

bool CApiJobStream::close()
{
    if (m_File) {
        if (SLCloseFile(m_File) == -1)
            m_ErrorCondition = 1;
        m_File.reset();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

int32_t CApiJobStream::writeData(const void* bytes, uint32_t size)
{
    if (!m_File)
        return 1;
    if (size == 0)
        return 0;
    if (!bytes) {
        m_ErrorCondition = 1;
        return 1;
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    uint32_t done = 0;
    while (done < size) {
        const int32_t chunk = int32_t(std::min<uint32_t>(size - done, 1u << 30));
        const int32_t taken = SLWriteFile(m_File, source + done, chunk);
        if (taken != chunk) {
            // Bytes that did not reach the file would leave a hole in the job.
            m_ErrorCondition = 1;
            return 1;
        }
        done += uint32_t(chunk);
    }
    return 0;
}

int32_t CApiJobStream::write(const QString& text)
{
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    return writeData(bytes.constData(), uint32_t(bytes.size()));
}

int32_t CApiJobStream::print(bool utf8, const QString& text)
{
    const QByteArray bytes = utf8 ? text.toUtf8() : StringCustom::cStringUsingWindowsLatinEncoding(text);
    return writeData(bytes.constData(), uint32_t(bytes.size()));
}

int32_t CApiJobStream::printOem(bool utf8, const QString& text)
{
    const QByteArray bytes = utf8 ? text.toUtf8() : StringCustom::cStringUsingDOSLatinEncoding(text);
    return writeData(bytes.constData(), uint32_t(bytes.size()));
}

int32_t CApiJobStream::printOem(bool utf8, const char* text)
{
    Q_ASSERT_X(text != nullptr, "CApiJobStream::printOem", "szInText != nil");
    if (!text)
        return 1;
    const QByteArray bytes = utf8 ? QString::fromLocal8Bit(text).toUtf8() : QByteArray(text);
    return writeData(bytes.constData(), uint32_t(bytes.size()));
}

bool CApiJobStream::appendFile(const QString& path)
{
    const SLFILE source = SLOpenFile(handle(), path, 0, 64, 0);
    if (!source)
        return false;
    // A read that broke off looks like the end of the file: only the length tells them apart.
    const int64_t length = SLFileLength64(source);
    bool complete = length >= 0;
    int64_t copied = 0;
    char block[kAppendBlock];
    while (complete) {
        const int32_t n = SLReadFile(source, block, kAppendBlock);
        if (n <= 0)
            break;
        if (writeData(block, uint32_t(n)) != 0) {
            complete = false;
            break;
        }
        copied += n;
    }
    SLCloseFile(source);
    if (copied != length)
        complete = false;
    // The job now holds a cut file (or lacks one it announced): it must not be handed over.
    if (!complete)
        m_ErrorCondition = 1;
    return complete;
}

bool CApiJobStream::openFile(const QString& /*unused*/)
{
    close();
    return createStoredName();
}

// ---------------------------------------------------------------------------------------------
// The property file, names and the hand-over

PropertyDescriptor* CApiJobStream::openProperty(QString& path)
{
    if (m_strFileName.isEmpty()) {
        path.clear();
        return nullptr;
    }
    StringCustom::setExtension(path, m_strFileName, QStringLiteral("0tx"));
    CApiHandle* h = handle();
    if (!h)
        return nullptr;
    SLDeleteFile(h, path);
    return SLOpenProperty(h, path, PROPOPEN_WRITE);
}

int32_t CApiJobStream::buildFileName(QString& name)
{
    if (!m_strFileName.isEmpty()) {
        name = m_strFileName;
        return 0;
    }
    const std::optional<QByteArray> folder = jobFolder();
    if (!folder) {
        name.clear();
        return 0;
    }
    QByteArray path;
    if (m_dwFlags & JOBSTREAM_TIME) {
        m_lNumber = currentTime();
        for (int tried = 0; tried < kTimeNameLimit; ++tried) {
            path = timeStem(*folder);
            if (!timeNumberTaken(path))
                break;
            ++m_lNumber;
        }
        path += kJobExtension;
    } else {
        char buffer[8 + 1 + sizeof kJobExtension];
        QVBuildRandomName(buffer, sizeof buffer, kJobExtension, userId(), currentTime());
        path = *folder + buffer;
    }
    storeName(path);
    name = m_strFileName;
    return 0;
}

int32_t CApiJobStream::finalizeJob()
{
    close();
    const std::optional<QByteArray> current = dosBytes(m_strFileName);
    Q_ASSERT_X(current.has_value(), "CApiJobStream::finalizeJob", "szFileName");
    // A path that does not fit the rename record is refused, never cut: a cut name could be
    // renamed onto another file or a folder.
    if (!current || current->isEmpty() || size_t(current->size()) > kMaxHandOverBytes)
        return 1;
    char next[kMaxHandOverBytes + 1];
    std::memcpy(next, current->constData(), size_t(current->size()) + 1);
    char* extension = GetExtensionPtr(next);
    if (*extension != '.')
        return 1;
    if (m_dwFlags & JOBSTREAM_SYSTEM_NMR) {
        if (!SetExtension(next, sizeof next, kHandOverExtension))
            return 1;
    } else {
        *extension = '\0';
    }
    if (m_ErrorCondition)
        return 1;
    CApiHandle* h = handle();
    if (!h)
        return 1;
    if (m_pAccount->adminRename())
        m_pAccount->setAdminRename(SLCheckOwner(h, current->constData(), 0) != 0);
    TRenRec names;
    if (!names.setOldName(*current) || !names.setNewName(QByteArray(next)))
        return 1;
    if (SLRenameFile(h, &names))
        return 0;
    // Without an answer the server may have taken the job over all the same: once the connection is
    // back, a job file that has gone from its folder was handed over.
    if (!LastExchangeFailed(h))
        return 1;
    const qsizetype slash = m_strFileName.lastIndexOf(u'\\');
    const std::optional<bool> waiting =
        ServerFileExistsOnceReachable(h, m_strFileName, slash > 0 ? m_strFileName.left(slash) : QString());
    return waiting == false ? 0 : 1;
}
