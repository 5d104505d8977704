/*
 * Turns calls on server properties and profile strings into request packets, sends them through
 * the connection handle and checks the counts in the replies before copying. A call by path fits
 * one exchange when the data does; otherwise it opens a descriptor, works through the loops for
 * descriptors and closes it again. The request and reply packets belong to the handle, so its lock
 * is held from filling the request until the reply has been read. Calls nest while holding that
 * lock, which therefore has to be recursive. In the chunked loops the continuation word of one
 * reply goes into the next request, which makes the order of exchanges matter.
 */
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/connection/Operations.h"

#include "Platform/CodePages.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using CodePages::CodePage;

// A reply to a read or write uses the same 16 bytes differently: the count is at data+4, a nonzero
// value at data+8 means the loop may go on, and data+12 holds the next continuation word.
constexpr size_t kFieldsSize = 16;  // handle, flags, number, continuation before the data

// Path fields of the plain requests: from data+16 to the end of the 512 data bytes, and for the
// remove request up to data+505.
constexpr size_t kPathOffset = 16;
// 512 - 16 - 1 = 495: the longest path fills data+16 to data+510 and its NUL takes data+511.
constexpr size_t kPathMax = TRequestPacket::kDataSize - kPathOffset - 1;  // 495
// A path of 489 bytes ends at data+504, which leaves data+505 for the NUL.
constexpr size_t kRemovePathMax = 489;

// The profile-string layout.
constexpr size_t kSectionOffset = 0, kKeyOffset = 120, kFileOffset = 240, kValueOffset = 500;
// The widths include the NUL, and the first three fields adjoin: 0 + 120 = 120, 120 + 120 = 240,
// 240 + 260 = 500. Changing one width moves the offsets behind it.
constexpr size_t kSectionWidth = 120, kKeyWidth = 120, kFileWidth = 260, kValueWidth = 300;
constexpr uint16_t kProfileDataSize = 736;
// Only data+500 to data+735 travel, so a value keeps its NUL only up to 235 bytes.
constexpr size_t kValueMax = kProfileDataSize - kValueOffset - 1;

// Bytes of reply data behind the property fields.
uint32_t replyChunkBytes(const CApiHandle& h)
{
    // The comparison keeps the unsigned subtraction from wrapping: a reply of 10 data bytes gives
    // 0, not a huge count that would let the later bounds checks pass.
    return h.replyDataLength() > kFieldsSize ? uint32_t(h.replyDataLength() - kFieldsSize) : 0;
}

// Does no length check of its own: the caller must have limited the path to kPathMax or
// kRemovePathMax. A path of 10 bytes lands at data+16 to data+25 with its NUL at data+26.
void putPath(TRequestPacket& r, const QByteArray& path)
{
    std::memcpy(r.Data() + kPathOffset, path.constData(), size_t(path.size()));
    r.Data()[kPathOffset + size_t(path.size())] = 0;
}

// Fills data+0 to data+15. The loops call it before each transmit, because the continuation word
// changes with every reply.
void putPropertyFields(TRequestPacket& r, uint32_t serverHandle, uint32_t flags, uint32_t number, int32_t continuation)
{
    wire::put32(r.Data(), 0, serverHandle);
    wire::put32(r.Data(), 4, flags);
    wire::put32(r.Data(), 8, number);
    wire::put32(r.Data(), 12, uint32_t(continuation));
}

// Folds a null descriptor and a descriptor without a handle into one null result, so callers need
// a single test.
CApiHandle* handleOf(const PropertyDescriptor* property)
{
    return property ? property->apiHandle : nullptr;
}

// One request by path (`FuncNr` 7). With a size above 0, up to `size` bytes go to the destination;
// otherwise the answer is the server's size. Nothing when the exchange failed.
std::optional<int32_t> getByPath(CApiHandle* handle, const QString& path, uint32_t number, void* destination,
                                 uint32_t size, uint32_t flags)
{
    // Converted before the lock is taken and the request touched, so a path that cannot be sent
    // costs no exchange.
    const std::optional<QByteArray> bytes = MacRomanPath(path, kPathMax);
    if (!bytes)
        return std::nullopt;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    TRequestPacket& rev = handle->rev();
    handle->fullFill(op::Property, op::property::GetByPath, int32_t(size));
    wire::put32(r.Data(), 4, flags);
    wire::put32(r.Data(), 8, number);
    wire::put32(r.Data(), 12, 0);
    putPath(r, *bytes);
    // Presets the reply's count, so that a reply that does not fill this field reads as zero bytes
    // and not as the count of an earlier exchange.
    wire::put32(rev.Data(), 4, 0);
    if (handle->transmit() != 0)
        return std::nullopt;
    int32_t n = wire::i32(rev.Data(), 4);
    // In a size query the server's number is passed on unchecked, since no data is copied by it.
    if (size == 0 || !destination)
        return n;
    if (n <= 0)
        return 0;
    // Tested before the cut to the caller's size, so an overstated count fails even when the
    // buffer is small. With 512 reply data bytes 496 can be property data, and a declared 600 is
    // refused.
    if (uint32_t(n) > replyChunkBytes(*handle))
        return std::nullopt;  // the reply claims more than it carries
    n = int32_t(std::min<uint32_t>(uint32_t(n), size));
    std::memcpy(destination, rev.Data() + kFieldsSize, size_t(n));
    return n;
}

// The read loop of SLReadProperty and SLReadStringProperty.
int32_t readProperty(PropertyDescriptor* property, uint32_t number, uint8_t* dest, uint32_t size, int32_t* continuation,
                     uint32_t flags, bool stringMode)
{
    CApiHandle* handle = handleOf(property);
    if (!handle)
        return 0;
    // A larger buffer is used only up to INT32_MAX bytes; otherwise the sum in `result` could
    // overflow.
    size = std::min<uint32_t>(size, INT32_MAX);  // the result counts in 32 signed bits
    int32_t ownWord = 0;
    // Refers to the caller's word when there is one, so each update in the loop is visible to the
    // caller, however the loop ends.
    int32_t& word = continuation ? *continuation : ownWord;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    TRequestPacket& rev = handle->rev();
    handle->fullFill(op::Property, op::property::Read, 0);

    // The size query sends the word but does not advance it, so asking for the size does not
    // disturb a read in progress.
    if (size == 0 || !dest) {
        r.setFuncNr(op::property::Size);
        putPropertyFields(r, property->serverHandle, flags, number, word);
        r.setPos(int32_t(size));
        if (handle->transmit() != 0)
            return -1;
        return wire::i32(rev.Data(), 4);
    }

    int32_t result = 0;
    while (size > 0) {
        if (stringMode) {
            // Terminates the buffer before anything is sent, so a failed exchange still leaves a
            // valid text. On later passes this is the spot of the NUL written last. A buffer of
            // one byte gets just this NUL and the result is 0.
            dest[0] = 0;
            if (size < 2)
                break;  // no room for a byte and its NUL
        }
        r.setFuncNr(stringMode ? op::property::ReadString : op::property::Read);
        putPropertyFields(r, property->serverHandle, flags, number, word);
        // The request names the room still left, which shrinks with each chunk copied.
        r.setPos(int32_t(size));
        wire::put32(rev.Data(), 4, 0);
        // A failure here keeps what earlier passes copied: the result is the bytes so far, and 0
        // when the first exchange fails. The -1 belongs to the size query alone.
        if (handle->transmit() != 0)
            break;
        // Stored before the count is checked, so the word moves on even when the data of this
        // reply is rejected.
        word = wire::i32(rev.Data(), 12);
        const int32_t declared = wire::i32(rev.Data(), 4);
        if (declared <= 0 || uint32_t(declared) > replyChunkBytes(*handle))
            break;
        // In string mode a declared 5 with 100 bytes of room copies 4 text bytes and puts the NUL
        // behind them; 96 bytes remain and the next chunk overwrites that NUL. With 3 bytes of
        // room it copies 2 and the NUL, and the next pass stops for lack of room.
        uint32_t n = std::min<uint32_t>(uint32_t(declared), size);
        if (stringMode) {
            // The server's count includes its NUL; the text before it is taken.
            --n;
            // A count of 1 is a lone NUL, so there is no text to add; the buffer was already
            // terminated at the top of the pass.
            if (n == 0)
                break;
            std::memcpy(dest, rev.Data() + kFieldsSize, n);
            dest[n] = 0;
        } else {
            std::memcpy(dest, rev.Data() + kFieldsSize, n);
        }
        dest += n;
        result += int32_t(n);
        size -= n;
        // Zero at data+8 ends the read, even with room left in the buffer.
        if (wire::u32(rev.Data(), 8) == 0)
            break;
    }
    return result;
}

// The profile-string request: section, key and (when given) file name in DOS Latin 1. False when a
// text does not fit its field.
bool putProfileNames(TRequestPacket& r, const QString& section, const QString& key, const QString* fileName)
{
    const QByteArray s = StringCustom::cStringUsingDOSLatinEncoding(section);
    const QByteArray k = StringCustom::cStringUsingDOSLatinEncoding(key);
    QByteArray f;
    if (fileName)
        f = StringCustom::cStringUsingDOSLatinEncoding(*fileName);
    // All lengths are checked before the first field is written. Equality is refused too, because
    // the NUL needs a byte: a section of 119 bytes fits, one of 120 does not.
    if (size_t(s.size()) >= kSectionWidth || size_t(k.size()) >= kKeyWidth || size_t(f.size()) >= kFileWidth)
        return false;
    wire::putText(r.Data(), kSectionOffset, kSectionWidth, s.constData(), size_t(s.size()));
    wire::putText(r.Data(), kKeyOffset, kKeyWidth, k.constData(), size_t(k.size()));
    if (fileName)
        wire::putText(r.Data(), kFileOffset, kFileWidth, f.constData(), size_t(f.size()));
    return true;
}

// A value or default in Windows Latin 1; nothing when it is longer than the bytes that reach the server.
std::optional<QByteArray> profileValue(const QString& value)
{
    QByteArray bytes = CodePages::encodeLossy(CodePage::WindowsLatin1, value);
    // A value of 235 bytes passes and one of 236 is refused. An embedded NUL is refused because
    // the field is a NUL-terminated text and the rest would be lost.
    if (size_t(bytes.size()) > kValueMax || bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

// Fills and sends a long profile-string request (`FuncNr` 24 or 26).
bool sendProfileString(CApiHandle* handle, uint16_t funcNr, const QString& section, const QString& key,
                       const QString& value, const QString* fileName)
{
    // Checked first, so an unusable value leaves the handle's request packet untouched.
    const std::optional<QByteArray> v = profileValue(value);
    if (!v)
        return false;
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Files, funcNr);
    if (!putProfileNames(r, section, key, fileName))
        return false;
    wire::putText(r.Data(), kValueOffset, kValueWidth, v->constData(), size_t(v->size()));
    // The 736 data bytes exceed the 512 of a plain request, so the option and the data size have
    // to be set together.
    r.setOptions(PKT_OPT_LONG_REQUEST);
    r.setDataSize(kProfileDataSize);
    // Takes no lock itself: the callers hold it, because they read their answer from the reply
    // packet after this returns.
    return handle->transmit() == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Properties by path

PropertyDescriptor* SLOpenProperty(CApiHandle* handle, const QString& path, uint32_t flags)
{
    if (!handle)
        return nullptr;
    const std::optional<QByteArray> bytes = MacRomanPath(path, kPathMax);
    if (!bytes)
        return nullptr;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Property, op::property::Open);
    // The server handle is sent as 0, since the server assigns one only in the reply to this
    // request.
    putPropertyFields(r, 0, flags, 0, 0);
    putPath(r, *bytes);
    if (handle->transmit() != 0)
        return nullptr;
    // A successful exchange can still carry no handle; 0 counts as a failed open, and no
    // descriptor is made.
    const uint32_t serverHandle = wire::u32(handle->rev().Data(), 0);
    if (serverHandle == 0)
        return nullptr;
    // The descriptor refers to the connection handle, which must outlive it: reading, writing and
    // closing go through it.
    return new PropertyDescriptor{serverHandle, handle};
}

int32_t SLGetProperty(CApiHandle* handle, const QString& path, uint32_t number, void* destination, uint32_t size,
                      uint32_t flags)
{
    // Decides the failure value: a size query answers -1, so that failure differs from a size of
    // 0, while a read answers 0 bytes.
    const bool sizeQuery = size == 0 || !destination;
    if (!handle)
        return sizeQuery ? -1 : 0;
    CStackRecursiveLock lock(handle->getLock());
    if (size > kPropertyChunk) {
        // Declared after the lock and so destroyed before it: the property is closed while the
        // lock is still held, after the result has been computed.
        const PropertyFile property(handle, path, PROPOPEN_READ);
        if (!property)
            return sizeQuery ? -1 : 0;
        return SLReadProperty(property.get(), number, destination, size, nullptr, flags);
    }
    const std::optional<int32_t> n = getByPath(handle, path, number, destination, size, flags);
    if (!n)
        return sizeQuery ? -1 : 0;
    return *n;
}

int32_t SLGetStringProperty(CApiHandle* handle, const QString& path, uint32_t number, QString& value, uint32_t size,
                            uint32_t flags)
{
    // The limit keeps `size + 1` and the signed conversions below within range.
    if (!handle || size >= uint32_t(INT32_MAX))
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // One zeroed byte more than asked for, so the text is terminated even when `size` bytes
    // arrive.
    std::vector<char> buffer(size_t(size) + 1, 0);
    int32_t n = 0;
    if (size > kPropertyChunk) {
        const PropertyFile property(handle, path, PROPOPEN_READ);
        if (!property)
            return 0;
        // Passes `size + 1` because the string read counts its NUL within the buffer: for 3000 it
        // may deliver 3000 text bytes and the NUL.
        n = SLReadStringProperty(property.get(), number, buffer.data(), size + 1, nullptr, flags);
    } else {
        const std::optional<int32_t> got = getByPath(handle, path, number, buffer.data(), size, flags);
        if (!got)
            return size ? 0 : -1;
        // The count can be negative, or in a size query larger than the buffer, so it is clamped
        // before it serves as an index. With size 0 and an answer of 40 the NUL goes to index 0,
        // and 40 is still returned.
        n = *got;
        // Without a size the answer is the server's size and no text arrives.
        buffer[size_t(std::clamp(n, 0, int32_t(size)))] = 0;
    }
    ConvertDOSLatinUTF8(buffer.data(), value);
    return n;
}

int32_t SLGetPropertySize(CApiHandle* handle, const QString& path, uint32_t number)
{
    return SLGetProperty(handle, path, number, nullptr, 0, 0);
}

int32_t SLSetProperty(CApiHandle* handle, const QString& path, uint32_t number, uint16_t type, const void* source,
                      uint32_t length, uint32_t flags)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // The write bit is added for the open alone; the write below gets the caller's flags as they
    // came.
    const PropertyFile property(handle, path, flags | PROPOPEN_WRITE);
    if (!property)
        return 0;
    // Without a continuation word the write starts at 0, which is the start of the property.
    return SLWriteProperty(property.get(), number, type, source, length, nullptr, flags);
}

int32_t SLRemoveProperty(CApiHandle* handle, const QString& path, uint32_t number)
{
    if (!handle)
        return 0;
    const std::optional<QByteArray> bytes = MacRomanPath(path, kRemovePathMax);
    if (!bytes)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Property, op::property::RemoveByPath);
    wire::put32(r.Data(), 0, 0);
    wire::put32(r.Data(), 8, number);
    wire::put32(r.Data(), 12, 0);
    putPath(r, *bytes);
    // Ends the field at data+505 whatever the path's length; for a path of 489 bytes this is the
    // same byte that putPath has just cleared.
    r.Data()[kPathOffset + kRemovePathMax] = 0;
    if (handle->transmit() != 0)
        return 0;
    // The number comes from the argument: the success of the exchange decides, and the reply's
    // data is not read.
    return int32_t(number);
}

// ---------------------------------------------------------------------------------------------
// Properties of an open descriptor

PropertyFile::PropertyFile(CApiHandle* handle, const QString& path, uint32_t flags)
    : m_property(SLOpenProperty(handle, path, flags))
{
}

PropertyFile& PropertyFile::operator=(PropertyFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor the object is meant to keep.
    if (this != &other) {
        // The old descriptor is closed first; overwriting the pointer would leave it allocated and
        // open on the server.
        close();
        m_property = std::exchange(other.m_property, nullptr);
    }
    return *this;
}

bool PropertyFile::close(uint32_t flags)
{
    // The member is cleared before the descriptor is handed over, so a later close() or the
    // destructor finds nothing and cannot free it twice.
    return m_property && SLCloseProperty(std::exchange(m_property, nullptr), flags);
}

bool SLCloseProperty(PropertyDescriptor* property, uint32_t flags)
{
    CApiHandle* handle = handleOf(property);
    if (!handle) {
        // Reached with a null pointer, where delete does nothing, or with a descriptor that has no
        // handle and so can only be freed.
        delete property;
        return false;
    }
    bool ok;
    {
        CStackRecursiveLock lock(handle->getLock());
        handle->fullFill(op::Property, op::property::Close);
        putPropertyFields(handle->req(), property->serverHandle, flags, 0, 0);
        ok = handle->transmit() == 0;
    }
    // Freed only after the request has been sent, since the server handle in it comes from the
    // descriptor.
    delete property;
    return ok;
}

int32_t SLReadProperty(PropertyDescriptor* property, uint32_t number, void* destination, uint32_t size,
                       int32_t* continuation, uint32_t flags)
{
    return readProperty(property, number, static_cast<uint8_t*>(destination), size, continuation, flags, false);
}

int32_t SLReadStringProperty(PropertyDescriptor* property, uint32_t number, char* destination, uint32_t size,
                             int32_t* continuation, uint32_t flags)
{
    return readProperty(property, number, reinterpret_cast<uint8_t*>(destination), size, continuation, flags, true);
}

int32_t SLReadPropertyStream(PropertyDescriptor* property, uint32_t number, void* destination, uint32_t size,
                             int32_t* /*continuation*/, bool stringMode)
{
    CApiHandle* handle = handleOf(property);
    // A size above INT32_MAX is refused here, whereas readProperty cuts it down.
    if (!handle || !destination || size == 0 || size > uint32_t(INT32_MAX))
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    CTransportTcp* connection = handle->getConnection();
    if (!connection)
        return 0;
    auto* dest = static_cast<uint8_t*>(destination);
    // The operation lives on this stack frame and holds the destination pointer; its total is read
    // as soon as ContextSwitch returns.
    CTransportTcpExecProperty read(handle, dest, int32_t(size), property, number, stringMode);
    connection->ContextSwitch(&read);
    int32_t total = read.total();
    // With "abc" delivered without a NUL into 10 bytes, the NUL goes to index 3 and the result is
    // 4. When 10 bytes fill the buffer, the last one is replaced by the NUL and the result stays
    // 10.
    if (stringMode && total > 0) {
        // A text that arrived in several chunks lacks the last chunk's NUL: it goes behind the text
        // when there is room, so that the last character is kept.
        if (dest[total - 1] != 0 && uint32_t(total) < size)
            dest[total++] = 0;
        else
            dest[total - 1] = 0;
    }
    return total;
}

int32_t SLWriteProperty(PropertyDescriptor* property, uint32_t number, uint16_t type, const void* source,
                        uint32_t length, int32_t* continuation, uint32_t flags)
{
    CApiHandle* handle = handleOf(property);
    if (!handle)
        return 0;
    const auto* src = static_cast<const uint8_t*>(source);
    if (type == PROPTYPE_SUMSTRUCT) {
        // The structure's end is the closing empty text; no structure longer than one chunk is sent,
        // so the search never looks further than that.
        if (!src)
            return -1;
        size_t end = 0;
        // Starts behind the fixed part, whose zero bytes must not be taken for the end. With a
        // fixed part of 4 bytes and the texts "ab" and "c", the two NULs are found at 8 and 9 and
        // the end is 10.
        for (size_t i = length; i + 1 < kPropertyChunk; ++i) {
            if (src[i] == 0 && src[i + 1] == 0) {
                end = i + 2;
                break;
            }
        }
        if (end == 0)
            return -1;
        return SLWriteSumStructProperty(property, number, QByteArrayView(src, qsizetype(end)), length, continuation, flags);
    }
    // A null source is accepted with length 0: the loop does not run and the result is 0 without
    // an exchange.
    if ((length > 0 && !src) || length > uint32_t(INT32_MAX))
        return 0;
    int32_t ownWord = 0;
    int32_t& word = continuation ? *continuation : ownWord;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    TRequestPacket& rev = handle->rev();
    handle->fullFill(op::Property, op::property::Write);
    int32_t result = 0;
    while (length != 0) {
        putPropertyFields(r, property->serverHandle, flags, number, word);
        r.setStatus(type);
        // 5000 bytes go out as chunks of 1968, 1968 and 1064.
        const uint32_t chunk = std::min(length, kPropertyChunk);
        r.setPos(int32_t(chunk));
        std::memcpy(r.Data() + kFieldsSize, src, chunk);
        // Cleared for each chunk, so that options of the previous one do not carry over to a
        // shorter last chunk.
        r.setOptions(0);
        handle->setLongRequest(chunk + kFieldsSize);
        if (handle->transmit() != 0)
            break;
        word = wire::i32(rev.Data(), 12);
        const uint32_t taken = wire::u32(rev.Data(), 4);
        if (taken == 0)
            break;
        if (taken < chunk) {
            // The server kept only part of the chunk: count that part and go no further.
            result += int32_t(taken);
            break;
        }
        // Adds the chunk and not the server's number, so an overstated answer cannot push the
        // result past the length given.
        result += int32_t(chunk);
        src += chunk;
        length -= chunk;
        // The server can end the write here with bytes still unsent; the caller sees this as a
        // result below `length`.
        if (wire::u32(rev.Data(), 8) == 0)
            break;
    }
    return result;
}

int32_t SLWriteSumStructProperty(PropertyDescriptor* property, uint32_t number, QByteArrayView source,
                                 uint32_t fixedLength, int32_t* continuation, uint32_t flags)
{
    CApiHandle* handle = handleOf(property);
    if (!handle)
        return -1;
    const auto* src = reinterpret_cast<const uint8_t*>(source.data());
    const size_t available = size_t(source.size());
    size_t bytes = 0;
    // Does not run when the fixed part reaches the end of the source, so `bytes` stays 0 and the
    // call fails below.
    for (size_t i = fixedLength; i + 1 < available; ++i) {
        if (src[i] == 0 && src[i + 1] == 0) {
            bytes = i + 2;
            break;
        }
    }
    // The structure travels in one request and is not split, hence the limit of one chunk.
    if (bytes == 0 || bytes > kPropertyChunk)
        return -1;
    int32_t ownWord = 0;
    int32_t& word = continuation ? *continuation : ownWord;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Property, op::property::Write);
    putPropertyFields(r, property->serverHandle, flags, number, word);
    r.setStatus(PROPTYPE_SUMSTRUCT);
    // Here the position field carries the length of the fixed part, whereas SLWriteProperty puts
    // the chunk length there.
    r.setPos(int32_t(fixedLength));
    std::memcpy(r.Data() + kFieldsSize, src, bytes);
    handle->setLongRequest(bytes + kFieldsSize);
    if (handle->transmit() != 0)
        return -1;
    word = wire::i32(handle->rev().Data(), 12);
    // The word has been updated even when the server took nothing; a zero count then becomes -1.
    return wire::u32(handle->rev().Data(), 4) != 0 ? 0 : -1;
}

int32_t SLDeleteProperty(PropertyDescriptor* property, uint32_t number)
{
    CApiHandle* handle = handleOf(property);
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Property, op::property::Delete);
    wire::put32(r.Data(), 0, property->serverHandle);
    wire::put32(r.Data(), 8, number);
    wire::put32(r.Data(), 12, 0);
    if (handle->transmit() != 0)
        return 0;
    // For this request the answer is at data+8, where the read and write loops find their sign to
    // go on.
    return wire::i32(handle->rev().Data(), 8);
}

// ---------------------------------------------------------------------------------------------
// Profile strings

uint16_t SLGetProfileString(CApiHandle* handle, const QString& section, const QString& key, const QString& defaultValue,
                            QString* result, const QString* fileName)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // Cleared before the request is built, so a refused name or value also leaves the empty text.
    if (result)
        result->clear();
    if (!sendProfileString(handle, 24, section, key, defaultValue, fileName))
        return 0;
    const TRequestPacket& rev = handle->rev();
    if (result) {
        // The value ends at its NUL or at the end of the reply data.
        const size_t present = handle->replyDataLength();
        // The length is bounded by the reply's data, and the copy supplies the NUL the conversion
        // relies on when the reply has none.
        const QByteArray text(reinterpret_cast<const char*>(rev.Data()), qsizetype(wire::textLength(rev.Data(), 0, present)));
        *result = CreateStringFromWindowsLatin(text.constData()).value_or(QString());
    }
    return rev.Anzahl();
}

int32_t SLGetProfileInt(CApiHandle* handle, const QString& section, const QString& key, int32_t defaultValue,
                        const QString* fileName)
{
    if (!handle)
        return defaultValue;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Files, op::files::GetProfileInt);
    r.setDataSize(0);
    if (!putProfileNames(r, section, key, fileName))
        return defaultValue;
    // The default goes as a 32-bit number into the field where the string requests put their text.
    wire::put32(r.Data(), kValueOffset, uint32_t(defaultValue));
    if (handle->transmit() != 0)
        return defaultValue;
    return handle->rev().Anzahl();
}

int32_t SLWriteProfileString(CApiHandle* handle, const QString& section, const QString& key, const QString& value,
                             const QString* fileName)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    if (!sendProfileString(handle, 26, section, key, value, fileName))
        return 0;
    // Takes the low status byte as a signed number: 1 stays 1, 0xFF becomes -1 and 0x100 becomes
    // 0.
    return int8_t(uint8_t(handle->rev().Status() & 0xFF));
}
