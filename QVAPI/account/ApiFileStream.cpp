/*
 * Keeps one stream position over an open file whose own position may run ahead of it by the bytes
 * still in the read-ahead buffer. Small reads copy from that buffer and refill it at its end,
 * large reads empty it and stream the rest, and a write or a seek it cannot answer drops it. Work
 * on the open file goes through IStreamFile, which SLStreamFile carries out with the server-file
 * calls; the existence test and the removal go by path instead. Opening and closing both reset the
 * position and the buffer.
 */
#include "QVAPI/account/ApiFileStream.h"

#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/LocalFiles.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
// The flags of the stream's own opens for a query: read or write, others may read and write.
constexpr int32_t kOpenRead = 0x0000, kOpenWrite = 0x0001, kShareAll = 0x40;

// The server's file calls; a descriptor without a request handle is a local file.
class SLStreamFile final : public IStreamFile
{
public:
    ~SLStreamFile() override { close(); }
    bool open(CApiHandle* handle, const QString& path, int32_t oflag, int32_t shflag, int32_t pmode) override
    {
        m_File = SLOpenFile(handle, path, oflag, shflag, pmode);
        return m_File != nullptr;
    }
    bool isOpen() const override { return m_File != nullptr; }
    bool close() override
    {
        // Nothing open counts as success, so a repeated close, such as the destructor's, reports
        // no lost bytes.
        if (!m_File)
            return true;
        const bool delivered = SLCloseFile(m_File) != -1;
        m_File.reset();
        return delivered;
    }
    int32_t read(void* buffer, int32_t size) override { return SLReadFile(m_File, buffer, size); }
    int32_t readStream(void* buffer, int32_t size) override { return SLReadStream(m_File, buffer, size); }
    int32_t write(const void* buffer, int32_t size) override { return SLWriteFile(m_File, buffer, size); }
    int64_t seek(int64_t offset, int32_t method) override
    {
        if (local())
            return apifileseek64(m_File->fileDescr(), offset, method);
        return SLSeekFile64(m_File, offset, method);
    }
    int64_t length() override { return SLFileLength64(m_File); }
    int32_t changeSize(int64_t size) override
    {
        // Checked before the cast to 32 bits below, which would turn 4294967296 into 0 and empty
        // the file.
        if (size < 0 || size > INT32_MAX)
            return -1;
        if (local())
            return ::ftruncate(m_File->fileDescr(), off_t(size)) == 0 ? 0 : -1;
        return SLFileChangeSize(m_File, int32_t(size)) == -1 ? -1 : 0;
    }
    int32_t fstat(tag_WINSTAT32* status) override { return SLFileFStat(m_File, status); }
    int32_t setTime(const _utimbuf* times) override { return SLFileFSetTime(m_File, times); }

private:
    // The server calls of seek and size have no local branch.
    bool local() const { return m_File && m_File->fileDescr() != -1 && !m_File->apiHandle(); }

    SLFILE m_File;
};
}  // namespace

CApiFileStream::CApiFileStream(CApiAccount* account, const QString& path)
    : m_pAccount(account), m_strFileName(path), m_File(std::make_unique<SLStreamFile>())
{}

CApiFileStream::CApiFileStream(CApiHandle* handle, const QString& path)
    : m_pHandle(handle), m_strFileName(path), m_File(std::make_unique<SLStreamFile>())
{}

// A plain nullptr would fit the account, handle and file constructors equally well; this overload
// settles the choice.
CApiFileStream::CApiFileStream(std::nullptr_t, const QString& path) : m_strFileName(path), m_File(std::make_unique<SLStreamFile>()) {}

CApiFileStream::CApiFileStream(std::unique_ptr<IStreamFile> file, const QString& path)
    : m_strFileName(path), m_File(std::move(file))
{}

CApiHandle* CApiFileStream::handle() const
{
    return m_pAccount ? m_pAccount->getApiHandle().get() : m_pHandle;
}

bool CApiFileStream::isLocal() const
{
    // A path that SLIsLocalPath accepts stays on the local disk even when the stream has an
    // account or a handle.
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
    // Cleared so that the test after the open can tell a reason set by this call from an older
    // one.
    errno = 0;
    if (!local && !handle()) {
        errno = EACCES;
        return false;
    }
    m_FilePointer = 0;
    invalidateBuffer();
    // A failed local open keeps the errno the system set and gets EINVAL only when there is none;
    // a failed server open gets EACCES in every case.
    if (!m_File->open(local ? nullptr : handle(), m_strFileName, oflag | 0x8000, shflag, pmode) && (!local || errno == 0))
        errno = local ? EINVAL : EACCES;
    return isOpen();
}

bool CApiFileStream::close()
{
    m_FilePointer = 0;
    invalidateBuffer();
    return m_File->close();
}

uint64_t CApiFileStream::getSize()
{
    if (!isOpen()) {
        if (!open(kOpenRead, kShareAll, 0))
            return 0;
        // The stream is open now, so this second call goes straight to the length and does not
        // recurse again.
        const uint64_t size = getSize();
        close();
        return size;
    }
    const int64_t length = m_File->length();
    return length < 0 ? 0 : uint64_t(length);
}

int CApiFileStream::setSize(uint64_t size)
{
    if (!isOpen() || size > uint64_t(INT32_MAX))
        return 1;
    return m_File->changeSize(int64_t(size)) == 0 ? 0 : 1;
}

// Forgets the bytes without moving the file. A caller whose position lies before the buffer's end
// must bring the file and m_FilePointer together again.
void CApiFileStream::invalidateBuffer()
{
    m_BufferOffset = 0;
    m_BytesInBuffer = 0;
    m_BufferFilled = false;
}

void CApiFileStream::fillBuffer()
{
    // A position inside the buffered bytes is served from them.
    if (m_BufferFilled && m_BufferOffset + int64_t(m_BytesInBuffer) != m_FilePointer)
        return;
    // Reached with no buffer or with the position exactly at its end; in both cases the file
    // itself stands at m_FilePointer, so no seek is needed. A failed read is clamped to 0 and
    // looks like the end of the file.
    const int32_t got = isOpen() ? std::clamp(m_File->read(m_ReadBuffer.data(), int32_t(kReadAhead)), 0, int32_t(kReadAhead)) : 0;
    m_BytesInBuffer = uint32_t(got);
    m_BufferFilled = true;
    m_BufferOffset = m_FilePointer;
}

int CApiFileStream::readBuffered(uint8_t* buffer, uint32_t size, uint32_t* bytesRead)
{
    uint32_t done = 0;
    // A read may span two fills: with bytes 0 to 1967 buffered and the position at 1900, a read of
    // 100 takes 68, refills at 1968 and takes the other 32.
    while (done < size) {
        fillBuffer();
        if (m_BytesInBuffer == 0)
            break;
        const int64_t at = m_FilePointer - m_BufferOffset;
        if (at < 0 || at >= int64_t(m_BytesInBuffer))
            break;
        const uint32_t take = std::min(size - done, m_BytesInBuffer - uint32_t(at));
        std::memcpy(buffer + done, m_ReadBuffer.data() + at, take);
        m_FilePointer += take;
        done += take;
    }
    *bytesRead = done;
    return done == size ? 0 : 1;
}

int CApiFileStream::readStream(uint8_t* buffer, uint32_t size, uint32_t* bytesRead)
{
    uint32_t done = 0;
    // The buffered rest goes out first, because the file already stands behind it: at position
    // 1900 of a buffer ending at 1968, a read of 3000 copies 68 bytes and streams 2932.
    if (m_BufferFilled) {
        const int64_t at = m_FilePointer - m_BufferOffset;
        if (at >= 0 && at < int64_t(m_BytesInBuffer)) {
            done = std::min(size, m_BytesInBuffer - uint32_t(at));
            std::memcpy(buffer, m_ReadBuffer.data() + at, done);
        }
        invalidateBuffer();
    }
    // The file call takes a signed 32-bit size; a longer request is cut to that and so ends as a
    // short read.
    const int32_t asked = int32_t(std::min<uint32_t>(size - done, INT32_MAX));
    const int32_t got = asked > 0 ? std::clamp(m_File->readStream(buffer + done, asked), 0, asked) : 0;
    done += uint32_t(got);
    // done holds the copied and the streamed bytes together, so the position moves once for both.
    m_FilePointer += done;
    *bytesRead = done;
    return done == size ? 0 : 1;
}

int CApiFileStream::read(void* buffer, uint32_t size, uint32_t* bytesRead)
{
    uint32_t got = 0;
    int result = 1;
    if (isOpen() && buffer && size > 0) {
        auto* destination = static_cast<uint8_t*>(buffer);
        result = size <= kReadAhead ? readBuffered(destination, size, &got) : readStream(destination, size, &got);
    }
    if (bytesRead)
        *bytesRead = got;
    // Reading 0 bytes succeeds even on a closed stream or with a null buffer.
    return size == 0 ? 0 : result;
}

int CApiFileStream::write(const void* buffer, uint32_t size, uint32_t* bytesWritten)
{
    int32_t put = 0;
    errno = 0;
    if (isOpen() && buffer && size > 0 && size <= uint32_t(INT32_MAX)) {
        bool placed = true;
        // The file stands at the end of the buffered bytes: the write belongs at the stream's position.
        if (m_BufferFilled) {
            // After 10 bytes are read from a full first buffer the file stands at 1968 and the
            // stream at 10; without this seek the write would land 1958 bytes too far on.
            placed = m_File->seek(m_FilePointer, 0) == m_FilePointer;
            invalidateBuffer();
        }
        if (placed)
            put = std::clamp(m_File->write(buffer, int32_t(size)), 0, int32_t(size));
        // Only the bytes taken move the position, so after a short write the caller can go on with
        // the rest.
        m_FilePointer += put;
    }
    if (bytesWritten)
        *bytesWritten = uint32_t(put);
    if (uint32_t(put) == size)
        return 0;
    // A local write keeps the system's reason; the server gives none.
    if (errno == 0 || !isLocal())
        errno = EIO;
    return 1;
}

int CApiFileStream::seek(int64_t offset, int32_t method, int64_t* outPos)
{
    if (!isOpen()) {
        if (outPos)
            *outPos = m_FilePointer;
        return 1;
    }
    int64_t position = -1;
    if (method == 2) {
        // The end is known only to the file, so this seek always costs a call and the buffer
        // cannot serve it.
        invalidateBuffer();
        position = m_File->seek(offset, 2);
    } else {
        int64_t target = offset;
        // A relative move is worked out from m_FilePointer and sent as an absolute one, since the
        // file's own position may be ahead: at 10 with the file at 1968, a move of 5 must give 15.
        if (method == 1) {
            // Overflow would wrap round to a position that was never asked for.
            if (__builtin_add_overflow(m_FilePointer, offset, &target))
                target = -1;
            method = 0;
        }
        // The buffer's end does not count as inside: with bytes 0 to 1967 held, 1967 is answered
        // here, while 1968 drops the buffer and moves the file.
        if (m_BufferFilled && target >= m_BufferOffset && target < m_BufferOffset + int64_t(m_BytesInBuffer)) {
            position = target;
        } else {
            // The buffer is dropped before the file moves, so the invariant holds whatever the answer.
            const bool wasFilled = m_BufferFilled;
            invalidateBuffer();
            position = target < 0 ? -1 : m_File->seek(target, method);
            // A refused seek leaves the file at the end of what was buffered: put it back under the
            // position that stays.
            if (position < 0 && wasFilled)
                m_File->seek(m_FilePointer, 0);
        }
    }
    if (position >= 0)
        m_FilePointer = position;
    if (outPos)
        *outPos = m_FilePointer;
    return position >= 0 ? 0 : 1;
}

const QString& CApiFileStream::getName()
{
    m_strAnsiName = m_strFileName;
    return m_strAnsiName;
}

int32_t CApiFileStream::getTime()
{
    if (!isOpen()) {
        if (!open(kOpenRead, kShareAll, 0))
            return 0;
        // As in getSize, the second call finds the stream open; the close afterwards puts the
        // position back to 0.
        const int32_t time = getTime();
        close();
        return time;
    }
    tag_WINSTAT32 status;
    return m_File->fstat(&status) == 0 ? status.modificationTime() : 0;
}

bool CApiFileStream::setTime(int32_t time)
{
    const _utimbuf times{time, time};
    if (isOpen()) {
        m_File->setTime(&times);
        return true;
    }
    // Opened without the create flag, so setting the time does not bring a missing file into
    // being.
    if (!open(kOpenWrite, kShareAll, 0))
        return false;
    m_File->setTime(&times);
    close();
    return true;
}

bool CApiFileStream::existFile()
{
    if (isLocal())
        return apifileexist(m_strFileName);
    const std::optional<QByteArray> path = DosLatinPath(m_strFileName);
    // A path that has no converted form counts as not existing, and the server is not asked.
    return path && SLFileExists(handle(), path->constData()) != 0;
}

bool CApiFileStream::deleteFile()
{
    // The result of the close is ignored: bytes that could not be delivered do not matter for a
    // file about to be removed.
    close();
    if (isLocal())
        return apifiledelete(m_strFileName);
    return SLDeleteFile(handle(), m_strFileName) != 0;
}
