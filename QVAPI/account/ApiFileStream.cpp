#include "QVAPI/account/ApiFileStream.h"

#include "QVAPI/account/ApiAccount.h"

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
    if (m_File) {
        SLCloseFile(m_File);
        m_File.reset();
    }
    return true;
}

const QString& CApiFileStream::getName()
{
    m_strAnsiName = m_strFileName;
    return m_strAnsiName;
}
