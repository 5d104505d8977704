#include "QVAPI/account/ApiFileStream.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/LocalFiles.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {
// Reads of more bytes than one file packet carries go as one stream request.
constexpr int32_t kStreamReadAbove = 1968;
// The flags of the stream's own opens for a query: read or write, others may read and write.
constexpr int32_t kOpenRead = 0x0000, kOpenWrite = 0x0001, kShareAll = 0x40;
}  // namespace

CApiFileStream::CApiFileStream(CApiAccount* account, const QString& path) : m_pAccount(account), m_strFileName(path) {}

CApiFileStream::CApiFileStream(CApiHandle* handle, const QString& path) : m_pHandle(handle), m_strFileName(path) {}

CApiFileStream::CApiFileStream(std::nullptr_t, const QString& path) : m_strFileName(path) {}

CApiHandle* CApiFileStream::handle() const
{
    return m_pAccount ? m_pAccount->getApiHandle().get() : m_pHandle;
}

bool CApiFileStream::isLocal() const
{
    return (!m_pAccount && !m_pHandle) || SLIsLocalPath(m_strFileName);
}

CApiFileStream::~CApiFileStream()
{
    close();
}

bool CApiFileStream::open(int32_t oflag, int32_t shflag, int32_t pmode)
{
    if (isOpen())
        return false;
    // Without a handle the open would reach the local disk: an account's file never goes there.
    const bool local = isLocal();
    errno = 0;
    if (!local && !handle()) {
        errno = EACCES;
        return false;
    }
    m_File = SLOpenFile(handle(), m_strFileName, oflag | 0x8000, shflag, pmode);
    if (!m_File && (!local || errno == 0))
        errno = local ? EINVAL : EACCES;
    return isOpen();
}

bool CApiFileStream::close()
{
    if (!m_File)
        return true;
    const bool delivered = SLCloseFile(m_File) != -1;
    m_File.reset();
    return delivered;
}

uint64_t CApiFileStream::getSize()
{
    if (!m_File) {
        if (!open(kOpenRead, kShareAll, 0))
            return 0;
        const uint64_t size = getSize();
        close();
        return size;
    }
    const int64_t length = SLFileLength64(m_File);
    return length < 0 ? 0 : uint64_t(length);
}

int CApiFileStream::read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    int32_t got = 0;
    if (m_File && buffer && size > 0) {
        const int32_t asked = int32_t(std::min<uint32_t>(size, INT32_MAX));
        got = asked > kStreamReadAbove ? SLReadStream(m_File, buffer, asked) : SLReadFile(m_File, buffer, asked);
        got = std::clamp(got, 0, asked);
    }
    if (bytesRead)
        *bytesRead = uint32_t(got);
    return uint32_t(got) == size ? 0 : 1;
}

int CApiFileStream::write(const void* buffer, uint32_t size, uint32_t* bytesWritten)
{
    int32_t put = 0;
    errno = 0;
    if (m_File && buffer && size > 0 && size <= uint32_t(INT32_MAX))
        put = std::clamp(SLWriteFile(m_File, buffer, int32_t(size)), 0, int32_t(size));
    if (bytesWritten)
        *bytesWritten = uint32_t(put);
    if (uint32_t(put) == size)
        return 0;
    // A local write keeps the system's reason; the server gives none.
    if (errno == 0 || !isLocal())
        errno = EIO;
    return 1;
}

const QString& CApiFileStream::getName()
{
    m_strAnsiName = m_strFileName;
    return m_strAnsiName;
}

int32_t CApiFileStream::getTime()
{
    if (!m_File) {
        if (!open(kOpenRead, kShareAll, 0))
            return 0;
        const int32_t time = getTime();
        close();
        return time;
    }
    tag_WINSTAT32 status;
    return SLFileFStat(m_File, &status) == 0 ? status.modificationTime() : 0;
}

bool CApiFileStream::setTime(int32_t time)
{
    const _utimbuf times{time, time};
    if (m_File) {
        SLFileFSetTime(m_File, &times);
        return true;
    }
    if (!open(kOpenWrite, kShareAll, 0))
        return false;
    SLFileFSetTime(m_File, &times);
    close();
    return true;
}

bool CApiFileStream::existFile()
{
    if (isLocal())
        return apifileexist(m_strFileName);
    const std::optional<QByteArray> path = DosLatinPath(m_strFileName);
    return path && SLFileExists(handle(), path->constData()) != 0;
}

bool CApiFileStream::deleteFile()
{
    close();
    if (isLocal())
        return apifiledelete(m_strFileName);
    return SLDeleteFile(handle(), m_strFileName) != 0;
}
