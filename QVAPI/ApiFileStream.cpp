/*
 * Opens and closes one named file through the API handle, and closes it at the latest on
 * destruction.
 */
#include "QVAPI/ApiFileStream.h"

CApiFileStream::CApiFileStream(CApiHandle* handle, const QString& path) : m_pHandle(handle), m_strFileName(path) {}

CApiFileStream::~CApiFileStream()
{
    close();
}

bool CApiFileStream::open(int32_t oflag, int32_t shflag, int32_t pmode)
{
    // A second open is refused, because it would overwrite m_File before close() had seen the
    // earlier file.
    if (isOpen())
        return false;
    m_File = SLOpenFile(m_pHandle, m_strFileName, oflag | 0x8000, shflag, pmode);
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
