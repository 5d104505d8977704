#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/connection/Operations.h"

#include "Platform/CodePages.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kData = TRequestPacket::kDataSize;

QByteArray dosLatin(const QString& text)
{
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

// Writes the text with its NUL at data+offset when both fit below `end`.
bool putCString(TRequestPacket& r, size_t offset, const QByteArray& text, size_t end = kData)
{
    if (offset + size_t(text.size()) + 1 > end)
        return false;
    std::memcpy(r.Data() + offset, text.constData(), size_t(text.size()));
    r.Data()[offset + size_t(text.size())] = 0;
    return true;
}

// The request data of an archive-directory operation: `len` bytes of the object, zero-padded.
QByteArray leadingBytes(const QByteArray& data, size_t len)
{
    QByteArray out = data.left(qsizetype(len));
    out.append(qsizetype(len) - out.size(), '\0');
    return out;
}

// One archive-directory exchange with a raw source and destination (SLDirectoryEx and Ex2).
bool directoryExchange(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                       uint32_t destinationLength, uint32_t position, uint32_t flags, bool withCount)
{
    if (source && sourceLength > kData)
        return false;
    TRequestPacket& r = handle->req();
    handle->basicFill(op::Directory, uint16_t(kind));
    handle->echoUID();
    r.setPos(int32_t(position));
    r.setFlags(int32_t(flags));
    if (withCount) {
        r.setAnzahl(0);
        handle->rev().setAnzahl(0);
    }
    std::memset(r.Data(), 0, kData);
    if (source)
        std::memcpy(r.Data(), source, sourceLength);
    if (handle->transmit() != 0)
        return false;
    if (destination) {
        if (destinationLength > handle->replyDataLength())
            return false;
        std::memcpy(destination, handle->rev().Data(), destinationLength);
    }
    return true;
}

}  // namespace

int32_t SLGetArchiveDirInfo(CApiHandle* handle, const QString& archivePath, int32_t position, tag_SLArcDirInfo* info,
                            uint32_t length)
{
    if (!handle || !info || length > tag_SLArcDirInfo::kSize)
        return -1;
    CStackRecursiveLock lock(handle->getLock());
    const auto path = MacRomanPath(archivePath);
    if (!path)
        return -1;
    handle->fullFill(op::Files, op::files::ArchiveInfo, position);
    if (!putCString(handle->req(), 0, *path) || handle->transmit() != 0)
        return -1;
    std::memcpy(info->b.data(), handle->rev().Data(), length);
    return handle->rev().Pos();
}

uint16_t SLGetRecNosEx(CApiHandle* handle, const std::optional<QString>& archivePath, uint32_t kind, uint32_t* numbers,
                       TExtGetRecNos* filter, uint32_t count)
{
    if (!handle || !numbers || !filter)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    count = std::min<uint32_t>(count, 0xFFFF);
    TRequestPacket& r = handle->req();
    r.setPos(int32_t(filter->word(0)));
    r.setStatus(wire::u16(filter->b.data(), 20));
    r.setAnzahl(uint16_t(count));
    r.setGID(int32_t(filter->word(4)));
    r.setWhat(op::RecordNumbers);
    r.setFuncNr(uint16_t(kind));
    r.setDataSize(uint16_t(count));
    r.setFlags(0);
    handle->echoUID();
    std::memcpy(r.Data(), filter->b.data(), TExtGetRecNos::kSize);
    if (archivePath && !archivePath->isNull()) {
        if (!putCString(r, TExtGetRecNos::kSize, dosLatin(*archivePath)))
            return 0;
        r.setOptions(0x81);
    } else {
        r.setOptions(0x80);
    }
    TRequestPacket& rev = handle->rev();
    rev.setAnzahl(0);
    if (handle->transmit() != 0)
        return 0;
    const size_t present = handle->replyDataLength();
    if (kind == RECNOS_TEXT) {
        auto* out = reinterpret_cast<uint8_t*>(numbers);
        if (count > 0) {
            const size_t n = wire::textLength(rev.Data(), 0, std::min<size_t>(count - 1, present));
            std::memcpy(out, rev.Data(), n);
            out[n] = 0;
        }
        return uint16_t(rev.Flags());
    }
    uint32_t n = std::min<uint32_t>(rev.Anzahl(), count);
    if (kind == RECNOS_THREE_BYTE) {
        n = std::min<uint32_t>(n, uint32_t(present / 3));
        std::memcpy(numbers, rev.Data(), size_t(n) * 3);
    } else {
        n = std::min<uint32_t>(n, uint32_t(present / 4));
        for (uint32_t i = 0; i < n; ++i)
            numbers[i] = wire::u32(rev.Data(), size_t(i) * 4);
    }
    filter->setPosition(uint32_t(rev.Pos()));
    filter->setWord(8, uint32_t(rev.GID()));
    return uint16_t(n);
}

std::optional<int32_t> SLDirectory(CApiHandle* handle, uint32_t kind, QByteArray& data, uint32_t position, uint32_t flags,
                                   uint8_t* buffer, uint32_t bufferSize)
{
    if ((kind >= 500 && kind <= 502) || !handle)
        return std::nullopt;
    CStackRecursiveLock lock(handle->getLock());
    const size_t wanted = flags & 0xFFFF;
    if (kind >= 300 && kind <= 399 && buffer && wanted > bufferSize)
        return std::nullopt;

    QByteArray request;
    if (kind == 403)
        request = leadingBytes(data, position);
    else if (kind == 404)
        request = leadingBytes(data, 430);
    else if (kind == 301 || kind >= 400)
        request = leadingBytes(data, wanted);
    else if (size_t(data.size()) + 1 <= kData)
        request = data.append('\0');
    if (size_t(request.size()) > kData || (request.isEmpty() && !(kind == 301 || kind >= 400)))
        return std::nullopt;

    TRequestPacket& r = handle->req();
    handle->basicFill(op::Directory, uint16_t(kind));
    handle->echoUID();
    r.setPos(int32_t(position));
    r.setFlags(int32_t(flags));
    std::memset(r.Data(), 0, kData);
    std::memcpy(r.Data(), request.constData(), size_t(request.size()));
    if (handle->transmit() != 0)
        return std::nullopt;

    const TRequestPacket& rev = handle->rev();
    const size_t present = handle->replyDataLength();
    const auto* reply = reinterpret_cast<const char*>(rev.Data());
    if (kind >= 300 && kind <= 399) {
        if (wanted > present)
            return std::nullopt;
        if (buffer)
            std::memcpy(buffer, reply, wanted);
    } else if (kind >= 200 && kind <= 299) {
        if (buffer && bufferSize > 0) {
            const size_t n = wire::textLength(rev.Data(), 0, std::min<size_t>(bufferSize - 1, present));
            std::memcpy(buffer, reply, n);
            buffer[n] = 0;
        }
    } else if (kind == 3 && flags == 1) {
        // Bytes the reply did not bring would be an earlier reply's, taken for this entry.
        if (present < TSendRec::kSize)
            return std::nullopt;
        data = QByteArray(reply, qsizetype(TSendRec::kSize));
    } else if (kind == 5) {
        data = QByteArray(reply, qsizetype(wire::textLength(rev.Data(), 0, present)));
    } else if (kind == 403 || kind == 411) {
        const size_t n = kind == 403 ? position : wanted;
        if (n > present)
            return std::nullopt;
        data = QByteArray(reply, qsizetype(n));
    } else if (kind == 404 && buffer) {
        const size_t n = std::min<size_t>(rev.DataSize(), present);
        if (n > bufferSize)
            return std::nullopt;
        std::memcpy(buffer, reply, n);
    }
    return rev.Pos();
}

int32_t SLDirectoryEx(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                      uint32_t destinationLength, uint32_t position, uint32_t flags)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    if (!directoryExchange(handle, kind, source, sourceLength, destination, destinationLength, position, flags, false))
        return 0;
    return handle->rev().Pos();
}

uint16_t SLDirectoryEx2(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                        uint32_t destinationLength, uint32_t position, uint32_t flags)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    if (!directoryExchange(handle, kind, source, sourceLength, destination, destinationLength, position, flags, true))
        return 0;
    return handle->rev().Anzahl();
}

uint16_t QVGetTextPreview(CApiHandle* handle, const QString& archivePath, uint32_t position, uint32_t length, uint32_t flags,
                          char* destination)
{
    // Without room for a terminator there is nothing to write, not even the empty text.
    if (!destination || length == 0)
        return 0;
    destination[0] = 0;
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    const auto path = MacRomanPath(archivePath);
    if (!path)
        return 0;
    TRequestPacket& r = handle->req();
    handle->basicFill(op::Directory, 602);
    handle->echoUID();
    r.setPos(int32_t(position));
    r.setFlags(int32_t(flags));
    r.setAnzahl(uint16_t(std::min<uint32_t>(length, 0xFFFF)));
    r.Data()[0] = 0;
    if (!putCString(r, 1, *path))
        return 0;
    TRequestPacket& rev = handle->rev();
    rev.setAnzahl(0);
    if (handle->transmit() != 0)
        return 0;
    const size_t n = wire::textLength(rev.Data(), 0, std::min<size_t>(length - 1, handle->replyDataLength()));
    std::memcpy(destination, rev.Data(), n);
    destination[n] = 0;
    return uint16_t(std::min<size_t>(rev.Anzahl(), n));
}

int32_t SLMoveSREntry(CApiHandle* handle, uint32_t kind, const QString& sourcePath, uint32_t position,
                      const QString& destinationPath, uint32_t flags)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    const QByteArray source = dosLatin(sourcePath);
    const QByteArray destination = dosLatin(destinationPath);
    TRequestPacket& r = handle->req();
    handle->basicFill(op::MoveEntry, uint16_t(kind));
    handle->echoUID();
    r.setPos(int32_t(position));
    r.setFlags(int32_t(flags));
    r.setGID(int32_t(int8_t(destination.isEmpty() ? 0 : destination.at(0))));
    std::memset(r.Data(), 0, kData);
    if (!putCString(r, 0, source))
        return 0;
    if ((flags & 0x08) && !putCString(r, size_t(source.size()) + 1, destination))
        return 0;
    if (handle->transmit() != 0)
        return 0;
    return handle->rev().Pos();
}

int32_t SLCreateArchive(CApiHandle* handle, const QString& parentPath, const QString& name, int32_t position, uint32_t flags)
{
    constexpr size_t kPacketSize = 976;
    constexpr size_t kMaxPath = 250;  // the tagged-string area of the path selector holds no more
    if (!handle)
        return -1;
    CStackRecursiveLock lock(handle->getLock());
    const QByteArray parent = dosLatin(parentPath);
    const QByteArray newName = dosLatin(name);
    CTransportTcp* connection = handle->getConnection();
    if (size_t(parent.size()) > kMaxPath || !connection)
        return -1;
    TRequestPacket p(kPacketSize - TRequestPacket::kHeaderSize);
    p.setGID(-243);
    p.setOptions(PKT_OPT_LONG_REQUEST);
    p.setUID(handle->rev().UID());
    p.setWhat(op::Directory);
    p.setFuncNr(0);
    p.setPos(position);
    p.setFlags(int32_t(flags));
    p.setDataSize(uint16_t(parent.size() + 516));
    if (!putCString(p, 0, newName))
        return -1;
    p.Data()[kData] = 0;
    p.Data()[kData + 1] = 1;
    std::memcpy(p.Data() + kData + 2, parent.constData(), size_t(parent.size()));
    // Two zero bytes end the area; the packet is zeroed.
    const uint32_t sent = connection->Transmit(p.bytes(), uint32_t(580 + parent.size()), handle->rev().bytes(),
                                               uint32_t(TRequestPacket::kHeaderSize + CApiHandle::kDataAreaSize));
    if (sent != 0)
        return -1;
    return handle->rev().Pos();
}

bool SLGetSAChgs(CApiHandle* handle, uint32_t kind, int32_t* counter)
{
    if (!handle || !counter)
        return false;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::ArchiveChanges, uint16_t(kind));
    handle->echoUID();
    handle->req().setPos(*counter);
    TRequestPacket& rev = handle->rev();
    rev.setStatus(0);
    rev.setPos(0);
    if (handle->transmit() != 0)
        return false;
    *counter = rev.Pos();
    return rev.Status() != 0;
}

bool SLGetJobChgs(CApiHandle* handle, uint32_t* counter)
{
    if (!handle || !counter)
        return false;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::JobChanges, 0);
    handle->echoUID();
    handle->req().setPos(int32_t(*counter));
    if (handle->transmit() != 0)
        return false;
    *counter = uint32_t(handle->rev().Pos());
    return handle->rev().Status() != 0;
}

bool SLAddNotify(CApiHandle* handle, const QString& folderPath, uint32_t flags, IApiNotification* receiver)
{
    if (!handle)
        return false;
    CStackRecursiveLock lock(handle->getLock());
    if (receiver) {
        if (CTransportTcp* connection = handle->getConnection())
            connection->RegisterNotification(handle);
        handle->setNotification(receiver);
    }
    // A folder that cannot be named to the server is not registered: that is no success.
    const auto path = MacRomanPath(folderPath);
    if (!path)
        return false;
    handle->fullFill(op::Files, op::files::AddNotify);
    handle->req().setFlags(int32_t(flags));
    return putCString(handle->req(), 0, *path) && handle->transmit() == 0;
}

void SLRemoveNotify(CApiHandle* handle, const QString& folderPath)
{
    if (!handle)
        return;
    CStackRecursiveLock lock(handle->getLock());
    handle->fullFill(op::Files, op::files::RemoveNotify);
    if (putCString(handle->req(), 0, dosLatin(folderPath)))
        handle->transmit();
}

bool SLCancelNotify(CApiHandle* handle)
{
    if (!handle)
        return false;
    CStackRecursiveLock lock(handle->getLock());
    if (CTransportTcp* connection = handle->getConnection())
        connection->RegisterNotification(nullptr);
    handle->setNotification(nullptr);
    return true;
}
