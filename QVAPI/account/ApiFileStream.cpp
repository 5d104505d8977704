#include "QVAPI/account/ApiFileStream.h"

#include "QVAPI/account/ApiAccount.h"

#include <algorithm>
#include <climits>

namespace {
// Reads of more bytes than one file packet carries go as one stream request.
constexpr int32_t kStreamReadAbove = 1968;
}  // namespace

CApiFileStream::CApiFileStream(CApiAccount* account, const QString& path) : m_pAccount(account), m_strFileName(path) {}

CApiFileStream::CApiFileStream(CApiHandle* handle, const QString& path) : m_pHandle(handle), m_strFileName(path) {}

CApiFileStream::CApiFileStream(std::nullptr_t, const QString& path) : m_strFileName(path) {}

CApiHandle* CApiFileStream::handle() const
{
    return m_pAccount ? m_pAccount->getApiHandle().get() : m_pHandle;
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
    if (m_pAccount && !handle())
        return false;
    m_File = SLOpenFile(handle(), m_strFileName, oflag | 0x8000, shflag, pmode);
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
    const int64_t length = m_File ? SLFileLength64(m_File) : -1;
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
    if (m_File && buffer && size > 0 && size <= uint32_t(INT32_MAX))
        put = std::clamp(SLWriteFile(m_File, buffer, int32_t(size)), 0, int32_t(size));
    if (bytesWritten)
        *bytesWritten = uint32_t(put);
    return uint32_t(put) == size ? 0 : 1;
}

const QString& CApiFileStream::getName()
{
    m_strAnsiName = m_strFileName;
    return m_strAnsiName;
}
