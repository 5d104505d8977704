/*
 * Works on server files through request packets sent by a `CApiHandle`, and falls back to local
 * file calls where a file has no handle. A call takes the handle's lock, fills the shared request,
 * presets reply fields to a failure value where silence must not look like success, transmits,
 * then reads the reply before the lock is dropped. Open and find-first return a descriptor that
 * carries the handle and the server's file number, which later calls put into their requests.
 * Writes collect in the descriptor's buffer, so reads, seeks, time changes and close flush it
 * first. Closing sets the file number to -1, which later calls refuse.
 */
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/connection/Operations.h"

#include "Platform/CodePages.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/LocalFiles.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <optional>

using CodePages::CodePage;

// Decodes as Mac OS Roman, the same code page `SLFindFirstFile` uses for the pattern it sends.
QString tag_SLFindFileStruct::name() const
{
    return CodePages::decode(CodePage::MacOSRoman, nameBytes());
}

namespace {

constexpr size_t kPathOffset = 16;
// A path at data+16 of a plain request, terminator included.
constexpr size_t kPathRoom = TRequestPacket::kDataSize - kPathOffset;
// The two paths of copy and rename: 239 bytes each, terminated at data+255 and data+495.
constexpr size_t kPairPathMax = 239;
// The first path starts at 16 and may fill 239 bytes, so its terminator lies at 255 at the latest
// and this offset is the next free byte.
constexpr size_t kSecondPathOffset = 256;

void warnLocal()
{
    qWarning("WARNING: local file handling not implemented");
}

// The request handle of an open server file; null for a closed file and, with a warning, for a local
// one (the calls below have no local branch).
CApiHandle* serverHandleOf(const SLFILE& file)
{
    if (!file || file->fileDescr() == -1)
        return nullptr;
    CApiHandle* h = file->apiHandle();
    if (!h)
        warnLocal();
    return h;
}

// A path of copy and rename: converted into a 260-byte buffer, and then at most 239 bytes.
std::optional<QByteArray> dosPairPath(const QString& path)
{
    // A path with characters outside the code page is refused before conversion, so that no
    // request names a different file than the caller meant.
    if (!CodePages::canEncode(CodePage::DOSLatin1, path))
        return std::nullopt;
    char buffer[260];
    if (!StringCustom::getCStringUsingDOSLatinEncoding(path, buffer, sizeof buffer))
        return std::nullopt;
    const size_t len = std::strlen(buffer);
    if (len > kPairPathMax)
        return std::nullopt;
    return QByteArray(buffer, qsizetype(len));
}

void putPath(TRequestPacket& r, size_t offset, size_t room, const QByteArray& bytes)
{
    wire::putText(r.Data(), offset, room, bytes.constData(), size_t(bytes.size()));
}

// Reads the result field of the last reply. The reply belongs to the handle, not to the call, so
// this is valid only while the lock of that exchange is still held.
int32_t retval(CApiHandle* h)
{
    return h->rev().ffs72();
}

// The low byte of retval as a signed value; a negative answer is a failure, not a yes.
int32_t byteResult(CApiHandle* h)
{
    // Only the low byte counts: 1 gives 1, 0x100 gives 0, and 0xFF becomes -1 and so gives 0.
    // Callers can therefore test the result as a plain yes or no.
    const int8_t v = int8_t(uint8_t(retval(h)));
    return v > 0 ? v : 0;
}

// Bytes of file data a reply carries from data+16 on: a plain reply's buffer, or up to its
// `DataSize` for a long one, never beyond the reply area.
uint32_t replyFileBytes(const CApiHandle& h)
{
    // `SLReadFile` checks the server's count against this before copying. A long reply of L bytes
    // holds L - 16 bytes of file data; 16 or fewer hold none, and the test keeps the unsigned
    // subtraction from wrapping.
    const size_t size = h.replyDataLength();
    if (size == TRequestPacket::kDataSize)
        return uint32_t(TRequestPacket::kFfsBufSize);
    return size > kPathOffset ? uint32_t(size - kPathOffset) : 0;
}

int64_t reply64(CApiHandle* h)
{
    // The low word is at data+16 and the high word at data+20: low 5 and high 1 give 4294967301.
    // Both are joined unsigned, so a set top bit makes the result negative, which the callers turn
    // into -1.
    const uint8_t* d = h->rev().Data();
    return int64_t(uint64_t(wire::u32(d, 16)) | (uint64_t(wire::u32(d, 20)) << 32));
}

bool isOpenOnServer(const SLFILE& file)
{
    return file && file->apiHandle() && file->fileDescr() != -1;
}

// Full fill of a call on an open server file: `FuncNr`, data+0 the server's handle.
void fileRequest(CApiHandle* h, uint16_t funcNr, const SLFILE& file)
{
    // The fill comes first and the file number is put on top of it. Arguments such as `ffs68` and
    // `ffs72` are likewise set by the callers after this returns.
    h->fullFill(op::Files, funcNr);
    h->req().setFfsHandle(file->fileDescr());
}

}  // namespace

bool SLIsLocalPath(const QString& path)
{
    // One leading slash means local, two mean a server path: "/a" and "/" are local, while "//a",
    // "a" and the empty path are not.
    return path.startsWith(QLatin1Char('/')) && (path.size() < 2 || path.at(1) != QLatin1Char('/'));
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

SLFILE SLOpenFileEx(CApiHandle* handle, const QString& path, uint32_t position, int32_t oflag, int32_t shflag, int32_t pmode)
{
    if (path.size() < 2)
        return nullptr;
    // Without a handle the path is opened locally whatever its form. The descriptor made here is
    // given no handle, and later calls take a null handle as the sign of a local file.
    if (!handle || SLIsLocalPath(path)) {
        const int fd = apifileopen(path, oflag, shflag, pmode);
        if (fd < 0)
            return nullptr;
        auto file = std::make_shared<SLFileDescr>();
        file->setFileDescr(fd);
        return file;
    }
    // Open, attributes and find-first send their paths in Mac OS Roman, while stat, delete, copy
    // and rename use DOS Latin. The limit leaves one byte for the terminator.
    const std::optional<QByteArray> bytes = MacRomanPath(path, kPathRoom - 1);
    if (!bytes)
        return nullptr;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Open, int32_t(position));
    TRequestPacket& r = handle->req();
    r.setFfsHandle(0);
    r.setFfs68(oflag);
    r.setFfs72(shflag);
    r.setFfsPmode(pmode);
    putPath(r, kPathOffset, kPathRoom, *bytes);
    // Zero is not a valid file number here, so a reply that leaves the field alone fails the
    // `serverHandle <= 0` test below instead of passing on a number from an earlier exchange.
    handle->rev().setFfsHandle(0);
    if (handle->transmit() != 0)
        return nullptr;
    const int32_t serverHandle = handle->rev().ffsHandle();
    CTransportTcp* connection = handle->getConnection();
    if (serverHandle <= 0 || !connection)
        return nullptr;
    // Server descriptors come from the connection and must go back to it through
    // `ReleaseFileDescriptor`, which `SLCloseFile` and `SLFindClose` do. Local ones are made
    // without a connection and are not returned to one.
    SLFILE file = connection->CreateFileDescriptor();
    file->setApiHandle(handle);
    file->setFileDescr(serverHandle);
    return file;
}

SLFILE SLOpenFile(CApiHandle* handle, const QString& path, int32_t oflag, int32_t shflag, int32_t pmode)
{
    return SLOpenFileEx(handle, path, 0, oflag, shflag, pmode);
}

int32_t SLCloseFile(const SLFILE& file)
{
    // A second close of the same file ends here with -1, because the first one set the file number
    // to -1.
    if (!file || file->fileDescr() == -1)
        return -1;
    CApiHandle* h = file->apiHandle();
    if (!h) {
        apifileclose(file->fileDescr());
        file->setFileDescr(-1);
        return 0;
    }
    // The buffer must go out while the server still has the file open. A failed flush does not
    // stop the close: the server is still asked to close and the descriptor is still released, and
    // only the returned value reports the loss.
    const int32_t flushed = SLFileFlush(file);
    int32_t result = -1;
    h->lock();
    fileRequest(h, op::files::Close, file);
    if (h->transmit() == 0)
        result = retval(h);
    h->unlock();
    if (CTransportTcp* connection = h->getConnection())
        connection->ReleaseFileDescriptor(file);
    file->setFileDescr(-1);
    file->setBytesInBuffer(0);
    // An earlier flush that failed also counts, even when this close itself succeeded. The result
    // of close is thus where a writer learns whether buffered data was lost.
    if (flushed == -1 || file->writeFailed())
        return -1;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

int32_t SLWriteFile(const SLFILE& file, const void* source, int32_t count)
{
    if (!file || file->fileDescr() == -1 || !source || count <= 0)
        return 0;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifilewrite(file->fileDescr(), source, count);
    CStackRecursiveLock lock(h->getLock());
    // The clamp keeps the copy inside the buffer whatever size the file has set, and at least 1 so
    // that the loop makes progress.
    const int32_t capacity = std::clamp(file->bufferSize(), 1, SLFileDescr::kBufferSize);
    const auto* src = static_cast<const uint8_t*>(source);
    int32_t taken = 0;
    while (taken < count) {
        // The flush happens only when more data is waiting for a full buffer. With capacity 100
        // and 90 bytes buffered, a write of 30 copies 10, flushes 100, then copies 20 and leaves
        // them buffered. If the flush fails, the 10 already taken are returned.
        if (file->bytesInBuffer() >= capacity && SLFileFlush(file) == -1)
            break;
        const int32_t fill = std::clamp(file->bytesInBuffer(), 0, capacity);
        const int32_t n = std::min(capacity - fill, count - taken);
        std::memcpy(file->buffer() + fill, src + taken, size_t(n));
        file->setBytesInBuffer(fill + n);
        taken += n;
    }
    return taken;
}

// Returns 1 when nothing is buffered, the byte count after a complete write and -1 on failure, so
// callers must test for -1. A closed or local file also gives -1. Callers already holding the
// handle's lock may call this, since the lock is recursive.
int32_t SLFileFlush(const SLFILE& file)
{
    if (!isOpenOnServer(file))
        return -1;
    const int32_t count = std::min(file->bytesInBuffer(), SLFileDescr::kBufferSize);
    if (count <= 0)
        return 1;
    CApiHandle* h = file->apiHandle();
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::Write, file);
    TRequestPacket& r = h->req();
    r.setFfs68(count);
    std::memcpy(r.Data() + kPathOffset, file->buffer(), size_t(count));
    // The request length covers the 16 header bytes and the data: 100 buffered bytes make a
    // request of 116. The count in `ffs68` tells the server how many of them are file data.
    h->setLongRequest(kPathOffset + size_t(count));
    h->rev().setFfs72(-1);
    // After a failed exchange the bytes stay in the buffer, whereas any answered write empties it.
    // Both kinds of failure mark the file.
    if (h->transmit() != 0) {
        file->setWriteFailed();
        return -1;
    }
    file->setBytesInBuffer(0);
    const int32_t written = retval(h);
    if (written != count) {
        // Bytes the server did not take are lost: the file is marked and its close fails.
        file->setWriteFailed();
        return -1;
    }
    return written;
}

int32_t SLReadFile(const SLFILE& file, void* destination, int32_t size)
{
    if (!file || file->fileDescr() == -1 || !destination || size <= 0)
        return 0;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifileread(file->fileDescr(), destination, size);
    CStackRecursiveLock lock(h->getLock());
    // Bytes still buffered would otherwise land behind the read.
    if (SLFileFlush(file) == -1)
        return 0;
    fileRequest(h, op::files::Read, file);
    TRequestPacket& r = h->req();
    r.setFfs72(0);
    auto* dst = static_cast<uint8_t*>(destination);
    int32_t total = 0;
    while (size > 0) {
        // `Pos` carries the bytes still wanted, so it is set anew for each round. A read of 1000
        // answered with 600 asks for 400 next. A reply of 0 ends the loop, and the caller gets
        // what arrived until then.
        r.setPos(size);
        r.setFfsHandle(file->fileDescr());
        if (h->transmit() != 0)
            break;
        const int32_t n = retval(h);
        // A count the reply does not carry is refused; one above what was asked is cut to it.
        if (n <= 0 || uint32_t(n) > replyFileBytes(*h))
            break;
        const int32_t take = std::min(n, size);
        std::memcpy(dst + total, h->rev().Data() + kPathOffset, size_t(take));
        total += take;
        size -= take;
        if (n > take)
            break;
    }
    return total;
}

int32_t SLReadStream(const SLFILE& file, void* destination, int32_t size)
{
    if (!file || file->fileDescr() == -1 || !destination || size <= 0)
        return 0;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifileread(file->fileDescr(), destination, size);
    CStackRecursiveLock lock(h->getLock());
    CTransportTcp* connection = h->getConnection();
    if (!connection)
        return 0;
    // The reader is a local object handed over by address and writes into the caller's buffer, so
    // `ContextSwitch` must be done with it on return. The lock is held throughout to keep other
    // calls from using the handle meanwhile.
    CTransportTcpExecRead reader(h, static_cast<uint8_t*>(destination), size, file);
    connection->ContextSwitch(&reader);
    return reader.total();
}

// ---------------------------------------------------------------------------------------------
// Position, length, status

int32_t SLSeekFile(const SLFILE& file, int32_t offset, int32_t origin)
{
    CApiHandle* h = serverHandleOf(file);
    if (!h)
        return -1;
    CStackRecursiveLock lock(h->getLock());
    // Buffered bytes belong at the old position and must reach the server before it moves. If they
    // cannot be sent, the seek is not attempted.
    if (SLFileFlush(file) == -1)
        return -1;
    fileRequest(h, op::files::Seek, file);
    h->req().setFfs68(offset);
    h->req().setFfs72(origin);
    h->rev().setFfs72(-1);
    if (h->transmit() != 0)
        return -1;
    return retval(h);
}

int64_t SLSeekFile64(const SLFILE& file, int64_t offset, int32_t origin)
{
    CApiHandle* h = serverHandleOf(file);
    if (!h)
        return -1;
    CStackRecursiveLock lock(h->getLock());
    if (SLFileFlush(file) == -1)
        return -1;
    fileRequest(h, op::files::Seek64, file);
    TRequestPacket& r = h->req();
    // The offset travels as two 32-bit halves, low in `ffs68` and high in `FfsPmode`: 4294967301
    // is sent as 5 and 1, and -1 as two words with all bits set, so negative offsets survive the
    // split.
    r.setFfs68(int32_t(uint32_t(uint64_t(offset))));
    r.setFfs72(origin);
    r.setFfsPmode(int32_t(uint32_t(uint64_t(offset) >> 32)));
    if (h->transmit() != 0)
        return -1;
    const int64_t position = reply64(h);
    // Any negative answer is reduced to -1, leaving callers one failure value to test.
    return position < 0 ? -1 : position;
}

int32_t SLFileLength(const SLFILE& file)
{
    CApiHandle* h = serverHandleOf(file);
    if (!h)
        return -1;
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::Length, file);
    h->rev().setFfs72(-1);
    if (h->transmit() != 0)
        return -1;
    return retval(h);
}

// Unlike `SLFileLength`, this also answers for local files; that one warns and returns -1 for
// them.
int64_t SLFileLength64(const SLFILE& file)
{
    if (!file || file->fileDescr() == -1)
        return -1;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifilelength64(file->fileDescr());
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::Length64, file);
    if (h->transmit() != 0)
        return -1;
    const int64_t length = reply64(h);
    return length < 0 ? -1 : length;
}

int32_t SLFileFStat(const SLFILE& file, tag_WINSTAT32* status)
{
    if (!file || file->fileDescr() == -1 || !status)
        return -1;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifilestat(file->fileDescr(), status);
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::FStat, file);
    h->rev().setFfs72(-1);
    // -1 is both the preset and the failure answer. The copy comes after this test, so `status`
    // keeps its old content when the call fails.
    if (h->transmit() != 0 || retval(h) == -1)
        return -1;
    std::memcpy(status->b.data(), h->rev().Data() + kPathOffset, tag_WINSTAT32::kSize);
    return retval(h);
}

// Works on server files only; a closed file gives -1, and a local one gives -1 with a warning.
int32_t SLFileChangeSize(const SLFILE& file, int32_t size)
{
    CApiHandle* h = serverHandleOf(file);
    if (!h)
        return -1;
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::ChangeSize, file);
    h->req().setFfs68(size);
    h->rev().setFfs72(-1);
    if (h->transmit() != 0)
        return -1;
    return retval(h);
}

int32_t SLFileFSetTime(const SLFILE& file, const _utimbuf* times)
{
    if (!times || !file || file->fileDescr() == -1)
        return -1;
    CApiHandle* h = file->apiHandle();
    if (!h)
        return apifilesettime(file->fileDescr(), times);
    CStackRecursiveLock lock(h->getLock());
    // Pending writes go first, because a write reaching the server after the times were set would
    // normally change the modification time again.
    if (SLFileFlush(file) == -1)
        return -1;
    fileRequest(h, op::files::SetTime, file);
    // The two times go as 32-bit values at data+16 and data+20, access time first.
    wire::put32(h->req().Data(), kPathOffset, uint32_t(times->actime));
    wire::put32(h->req().Data(), kPathOffset + 4, uint32_t(times->modtime));
    h->rev().setFfs72(-1);
    if (h->transmit() != 0)
        return -1;
    return retval(h);
}

// ---------------------------------------------------------------------------------------------
// Calls by path

int32_t SLFileStat(CApiHandle* handle, const QString& path, tag_WINSTAT32* status)
{
    // Paths of up to two characters and local paths are refused; there is no local branch here as
    // there is in `SLFileFStat`.
    if (!handle || !status || path.size() <= 2 || SLIsLocalPath(path))
        return -1;
    const std::optional<QByteArray> bytes = DosLatinPath(path, kPathRoom - 1);
    if (!bytes)
        return -1;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Stat);
    handle->req().setFfsHandle(0);
    putPath(handle->req(), kPathOffset, kPathRoom, *bytes);
    handle->rev().setFfs72(-1);
    if (handle->transmit() != 0 || retval(handle) == -1)
        return -1;
    std::memcpy(status->b.data(), handle->rev().Data() + kPathOffset, tag_WINSTAT32::kSize);
    return retval(handle);
}

namespace {

// Shared by both overloads. `mutablePath` decides only whether the -1 is put into the request or
// preset in the reply; the path itself is not changed.
int32_t getAttributes(CApiHandle* handle, const QString& path, bool mutablePath)
{
    if (!handle || path.isEmpty())
        return -1;
    const std::optional<QByteArray> bytes = MacRomanPath(path, kPathRoom - 1);
    if (!bytes)
        return -1;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Attributes);
    handle->req().setFfsHandle(0);
    putPath(handle->req(), kPathOffset, kPathRoom, *bytes);
    if (mutablePath)
        handle->req().setFfs72(-1);
    else
        handle->rev().setFfs72(-1);
    if (handle->transmit() != 0)
        return -1;
    return retval(handle);
}

}  // namespace

int32_t SLFileGetAttributes(CApiHandle* handle, const QString& path)
{
    return getAttributes(handle, path, false);
}

int32_t SLFileGetAttributes(CApiHandle* handle, QString& path)
{
    return getAttributes(handle, path, true);
}

int32_t SLFileExists(CApiHandle* handle, const char* path)
{
    if (!handle || !path)
        return 0;
    // The path's bytes are sent as given, with no conversion, so the caller must supply the
    // server's encoding. The bounded scan never reads past `kPathRoom` bytes, and reaching that
    // limit means there is no space left for a terminator.
    const size_t len = strnlen(path, kPathRoom);
    if (len >= kPathRoom)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Exists);
    handle->req().setFfsHandle(0);
    wire::putText(handle->req().Data(), kPathOffset, kPathRoom, path, len);
    handle->rev().setFfs72(0);
    if (handle->transmit() != 0)
        return 0;
    return byteResult(handle);
}

int32_t SLDeleteFile(CApiHandle* handle, const QString& path)
{
    if (!handle || path.isEmpty())
        return 0;
    const std::optional<QByteArray> bytes = DosLatinPath(path, kPathRoom - 1);
    if (!bytes)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Delete);
    TRequestPacket& r = handle->req();
    r.setFfsHandle(0);
    r.setFfs68(0);
    r.setFfs72(0);
    r.setFfsPmode(0);
    putPath(r, kPathOffset, kPathRoom, *bytes);
    handle->rev().setFfsHandle(0);
    handle->rev().setFfs72(0);
    if (handle->transmit() != 0)
        return 0;
    return byteResult(handle);
}

namespace {

// Looks only at the second byte, so "C:\a" and even "1:" count as having a drive letter.
bool hasDriveLetter(const QByteArray& path)
{
    return path.size() >= 2 && path.at(1) == ':';
}

// Copy and rename: the two paths at data+16 and data+256, each terminated within 240 bytes.
void putPathPair(TRequestPacket& r, const QByteArray& first, const QByteArray& second)
{
    putPath(r, kPathOffset, kPairPathMax + 1, first);
    putPath(r, kSecondPathOffset, kPairPathMax + 1, second);
}

}  // namespace

int32_t SLCopyFile(CApiHandle* handle, const QString& source, const QString& destination, int8_t overwrite)
{
    if (!handle)
        return 0;
    const std::optional<QByteArray> from = dosPairPath(source);
    const std::optional<QByteArray> to = dosPairPath(destination);
    // A drive letter in either path is refused before the lock is taken, and the caller gets the
    // same 0 as for a failed copy.
    if (!from || !to || hasDriveLetter(*from) || hasDriveLetter(*to))
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Copy);
    handle->req().setFfsPmode(int32_t(overwrite));
    putPathPair(handle->req(), *from, *to);
    handle->rev().setFfs72(0);
    if (handle->transmit() != 0)
        return 0;
    return byteResult(handle);
}

int32_t SLRenameFile(CApiHandle* handle, const QString& oldPath, const QString& newPath)
{
    if (!handle)
        return 0;
    // Only the second character is tested, so "C:\a" and "//a" are both turned away with a
    // warning. This is a different test from `SLIsLocalPath`, which does not count "//a" as local.
    auto localLike = [](const QString& p) {
        return p.size() >= 2 && (p.at(1) == QLatin1Char(':') || p.at(1) == QLatin1Char('/'));
    };
    if (localLike(oldPath) || localLike(newPath)) {
        warnLocal();
        return 0;
    }
    const std::optional<QByteArray> from = dosPairPath(oldPath);
    const std::optional<QByteArray> to = dosPairPath(newPath);
    if (!from || !to)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::Rename);
    handle->req().setFfsPmode(0);
    putPathPair(handle->req(), *from, *to);
    handle->rev().setFfs72(0);
    if (handle->transmit() != 0)
        return 0;
    return byteResult(handle);
}

// The record form sends the caller's `TRenRec` unchanged under an operation of its own. Success is
// read from the reply's `Status` instead of the result field: both the exchange and the status
// must be 0.
bool SLRenameFile(CApiHandle* handle, const TRenRec* names)
{
    if (!handle || !names)
        return false;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::RenameRecord, 0);
    handle->echoUID();
    std::memcpy(handle->req().Data(), names->b.data(), TRenRec::kSize);
    return handle->transmit() == 0 && handle->rev().Status() == 0;
}

// ---------------------------------------------------------------------------------------------
// Directory searches

SLFILE SLFindFirstFile(CApiHandle* handle, const QString& pattern, tag_SLFindFileStruct* entry, uint32_t attributes)
{
    if (!handle || !entry)
        return nullptr;
    const std::optional<QByteArray> bytes = MacRomanPath(pattern, tag_SLFindFileStruct::kSize - 1);
    if (!bytes)
        return nullptr;
    // The entry record carries the pattern to the server and the first match back. It is
    // overwritten before the exchange, so after a failed search it holds the pattern and not its
    // former content.
    std::memcpy(entry->b.data(), bytes->constData(), size_t(bytes->size()));
    entry->b[size_t(bytes->size())] = 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::FindFirst);
    TRequestPacket& r = handle->req();
    r.setFfs68(int32_t(attributes));
    std::memcpy(r.Data() + kPathOffset, entry->b.data(), tag_SLFindFileStruct::kSize);
    handle->rev().setFfsHandle(0);
    if (handle->transmit() != 0 || retval(handle) == 0)
        return nullptr;
    const int32_t serverHandle = handle->rev().ffsHandle();
    CTransportTcp* connection = handle->getConnection();
    // A search without a handle of its own could not go on.
    if (serverHandle == 0 || serverHandle == -1 || !connection)
        return nullptr;
    std::memcpy(entry->b.data(), handle->rev().Data() + kPathOffset, tag_SLFindFileStruct::kSize);
    SLFILE search = connection->CreateFileDescriptor();
    search->setApiHandle(handle);
    search->setFileDescr(serverHandle);
    return search;
}

int32_t SLFindNextFile(const SLFILE& search, tag_SLFindFileStruct* entry, uint32_t attributes)
{
    // Only a null search gives -1. A closed search, a failed exchange and the end of the matches
    // all give 0, so callers should go on only while the result is above 0.
    if (!search)
        return -1;
    CApiHandle* h = search->apiHandle();
    if (!h || search->fileDescr() == -1 || !entry)
        return 0;
    CStackRecursiveLock lock(h->getLock());
    fileRequest(h, op::files::FindNext, search);
    h->req().setFfs68(int32_t(attributes));
    // The previous match is sent back along with the search's number, so the caller should pass
    // the same record from call to call. It is replaced only when another match is found.
    std::memcpy(h->req().Data() + kPathOffset, entry->b.data(), tag_SLFindFileStruct::kSize);
    h->rev().setFfs72(0);
    if (h->transmit() != 0)
        return 0;
    const int32_t found = byteResult(h);
    if (found)
        std::memcpy(entry->b.data(), h->rev().Data() + kPathOffset, tag_SLFindFileStruct::kSize);
    return found;
}

int32_t SLFindClose(const SLFILE& search)
{
    if (!search)
        return -1;
    CApiHandle* h = search->apiHandle();
    if (!h || search->fileDescr() == -1)
        return 0;
    int32_t result;
    {
        CStackRecursiveLock lock(h->getLock());
        fileRequest(h, op::files::FindClose, search);
        // After a failed exchange the descriptor is neither released nor marked closed, so the
        // search can be closed again. `SLCloseFile` differs here: it releases the file in either
        // case.
        if (h->transmit() != 0)
            return 0;
        result = retval(h);
    }
    // The release comes after the inner block has dropped the handle's lock, the same order
    // `SLCloseFile` keeps with its explicit unlock.
    if (CTransportTcp* connection = h->getConnection())
        connection->ReleaseFileDescriptor(search);
    search->setFileDescr(-1);
    return result;
}
