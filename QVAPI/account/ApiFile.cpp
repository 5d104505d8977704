/*
 * Wraps one descriptor of the server-file calls and ties the life of the request handle to it. The
 * other opens end in openEx, which stores descriptor and handle together, and close gives both up.
 * The remaining calls pass straight to the descriptor, or answer with a fixed value when there is
 * none.
 */
#include "QVAPI/account/ApiFile.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/StringCategories.h"

CApiFile::CApiFile(std::shared_ptr<CApiAccount> account) : m_pAccount(std::move(account)) {}

CApiFile::~CApiFile()
{
    close();
}

bool CApiFile::openEx(const QString& path, uint32_t saType, int32_t oFlag, int32_t shFlag, int32_t mode)
{
    // The old file is closed before the new one is tried, so a failed open leaves the object
    // closed.
    close();
    // The handle is held while the file is open: the descriptor refers to it without owning it.
    std::shared_ptr<CApiHandle> handle = m_pAccount ? m_pAccount->getApiHandle() : nullptr;
    SLFILE file = SLOpenFileEx(handle.get(), path, saType, oFlag, shFlag, mode);
    if (!file)
        return false;
    m_File = std::move(file);
    // A local descriptor carries no request handle, so nothing needs to be kept alive for it.
    if (m_File->apiHandle())
        m_pHandle = std::move(handle);
    return true;
}

bool CApiFile::open(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode)
{
    return openEx(path, 0, oflag, shflag, pmode);
}

bool CApiFile::open(const QString& path, const QString& extension, int32_t oflag, int32_t shflag, int32_t pmode)
{
    QString sidePath;
    // With the extension "001", "a/b.txt" becomes "a/b.001"; the caller's path is not changed.
    StringCustom::setExtension(sidePath, path, extension);
    return open(sidePath, oflag, shflag, pmode);
}

bool CApiFile::open001(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode)
{
    return open(path, QStringLiteral("001"), oflag, shflag, pmode);
}

bool CApiFile::close()
{
    if (!m_File)
        return false;
    const int32_t result = SLCloseFile(m_File);
    // The descriptor goes before the handle it refers to, and both go even when the close failed,
    // so a close cannot be repeated.
    m_File.reset();
    m_pHandle.reset();
    return result != -1;
}

int32_t CApiFile::read(void* buffer, int32_t size)
{
    // A 0 may mean the end of the file or no open file; isOpen() tells them apart.
    return m_File ? SLReadFile(m_File, buffer, size) : 0;
}

int32_t CApiFile::readStream(void* buffer, int32_t size)
{
    return m_File ? SLReadStream(m_File, buffer, size) : 0;
}

int32_t CApiFile::write(const void* buffer, int32_t size)
{
    return m_File ? SLWriteFile(m_File, buffer, size) : 0;
}

int32_t CApiFile::length()
{
    return m_File ? SLFileLength(m_File) : 0;
}

int64_t CApiFile::length64()
{
    return m_File ? SLFileLength64(m_File) : 0;
}

int32_t CApiFile::seek(int32_t offset, int32_t method)
{
    return m_File ? SLSeekFile(m_File, offset, method) : 0;
}

int64_t CApiFile::seek64(int64_t offset, int32_t method)
{
    return m_File ? SLSeekFile64(m_File, offset, method) : 0;
}

int32_t CApiFile::getFStat(tag_WINSTAT32* status)
{
    return m_File ? SLFileFStat(m_File, status) : -1;
}

int32_t CApiFile::changeSize(int32_t size)
{
    return m_File ? SLFileChangeSize(m_File, size) : -1;
}

int32_t CApiFile::setTime(const _utimbuf* times)
{
    return m_File ? SLFileFSetTime(m_File, times) : -1;
}
