/*
 * Builds requests for server and user queries, rights checks, system-record reads and writes and
 * display lines, and turns the replies into plain results. A call normally takes the handle's
 * lock, fills the handle's request packet, transmits it and reads the answer from the handle's
 * reply packet before the lock goes. Both packets are reused by later calls, so values of an
 * earlier exchange can still stand in them; several calls therefore preset a reply field before
 * sending. Record reads end in readSysPart and writes without a path in sendSysPart, while a write
 * with a path fills the packet itself. SLGetShowRecInfoEx differs: it transmits on the connection
 * directly, into the caller's buffer.
 */
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/connection/Operations.h"

#include "Platform/CodePages.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using CodePages::CodePage;

constexpr size_t kPlainData = TRequestPacket::kDataSize;
constexpr size_t kTaggedAreaSize = 450;
// Longer paths are cut to this many bytes, not refused; putTaggedPath uses the same limit for the
// size it answers, so the two must change together.
constexpr int kTaggedPathMax = 250;

// The reply data as a server text, ending at its NUL or at the bytes present.
QString replyText(const CApiHandle& h)
{
    // The search for the NUL stops at the reply's data length, so a text without a terminator does
    // not run on into bytes of an earlier reply.
    const size_t n = wire::textLength(h.rev().Data(), 0, h.replyDataLength());
    // The copy is needed for its terminator: QByteArray adds a NUL after the n bytes, and the
    // conversion below is given only a pointer, no length.
    const QByteArray bytes(reinterpret_cast<const char*>(h.rev().Data()), qsizetype(n));
    QString text;
    ConvertDOSLatinUTF8(bytes.constData(), text);
    return text;
}

// Puts a NUL-terminated text at data+0; false when it does not fit the 512 data bytes.
bool putDataText(TRequestPacket& r, size_t offset, const QByteArray& text)
{
    // The 1 is for the NUL. At offset 0 the longest text is 511 bytes; at offset 16, as
    // SLCheckOwner uses it, 495 (16 + 495 + 1 = 512).
    if (offset + size_t(text.size()) + 1 > kPlainData)
        return false;
    std::memcpy(r.Data() + offset, text.constData(), size_t(text.size()));
    r.Data()[offset + size_t(text.size())] = 0;
    return true;
}

// Writes the archive path area of selector -243 behind the 512 data bytes; answers its size.
size_t putTaggedPath(TRequestPacket& r, const QByteArray& path)
{
    uint8_t* area = r.Data() + kPlainData;
    std::memset(area, 0, 8);
    _addstrbyid(area, kTaggedAreaSize, path.constData(), kTaggedPathMax, 1);
    // The size counts the path as cut, plus 4 bytes: a path of 20 bytes answers 24, one of 300
    // bytes answers 254. Callers add this to the 512 plain bytes to get `DataSize`.
    return std::min<size_t>(size_t(path.size()), kTaggedPathMax) + 4;
}

// Copies at most `length` reply data bytes, never more than the reply holds.
void copyReplyData(const CApiHandle& h, uint8_t* dst, uint32_t length)
{
    // When the reply is shorter than asked, the rest of dst keeps its old content: with a length
    // of 512 and a reply of 100 bytes, the last 412 bytes are not touched.
    std::memcpy(dst, h.rev().Data(), std::min<size_t>(length, h.replyDataLength()));
}

int32_t signedLowByte(uint16_t v)
{
    // The high byte is dropped and the low one read as signed: 0x0105 gives 5, 0x0080 gives -128
    // and 0x00FF gives -1.
    return int8_t(uint8_t(v & 0xFF));
}

// The request of a system-record write (What 165) without a path, sent as 576 bytes. Answers the
// transport's code; a record over 512 bytes is not sent.
uint32_t sendSysPart(CApiHandle* h, uint32_t type, uint32_t selector, uint32_t position, uint32_t offset,
                     const uint8_t* source, uint32_t length)
{
    // Tested before the shared request packet is touched. A null source is accepted as long as the
    // length is 0, which sends a record part without data.
    if (length > kPlainData || (length && !source))
        return QVERR_BAD_PARAMETER;
    TRequestPacket& r = h->req();
    h->basicFill(op::WriteSysRecord, uint16_t(type));
    h->echoUID();
    r.setGID(int32_t(selector));
    r.setPos(int32_t(position));
    r.setOffset(uint16_t(offset));
    r.setAnzahl(uint16_t(length));
    r.setDataSize(uint16_t(length));
    if (length)
        std::memcpy(r.Data(), source, length);
    return h->transmit();
}

// Shared by SLGetNewSysPartRecEx and SLGetUserSysPartRecEx once the request header is filled.
int32_t readSysPart(CApiHandle* h, uint8_t* buffer, uint32_t length, bool countResult)
{
    TRequestPacket& r = h->req();
    // The limit is applied before the narrowing cast; cast directly, a length of 70000 would ask
    // for 4464 bytes.
    const uint16_t wireLength = uint16_t(std::min<size_t>(length, CApiHandle::kDataAreaSize));
    r.setAnzahl(wireLength);
    r.setDataSize(wireLength);
    if (h->transmit() != 0)
        return kSysRecFailed;
    // The data is copied before the status is judged, so the buffer may have changed even when the
    // result is negative. After a failed exchange it is left alone.
    copyReplyData(*h, buffer, length);
    return signedLowByte(countResult ? h->rev().Anzahl() : h->rev().Status());
}

// None when the server was not asked or did not answer.
std::optional<uint32_t> effectiveRights(CApiHandle* h, const QString& path, uint32_t parameter)
{
    if (!h)
        return std::nullopt;
    CStackRecursiveLock lock(h->getLock());
    const auto bytes = DosLatinPath(path);
    // A path that cannot be converted, or that is too long for the data area, yields a plain 0 and
    // not "none", so SLAnsweredEffectiveRights reports it as no rights.
    if (!bytes)
        return 0;
    TRequestPacket& r = h->req();
    h->basicFill(op::EffectiveRights, 0);
    h->echoUID();
    r.setFlags(0);
    r.setExtFlags(int32_t(parameter));
    if (!putDataText(r, 0, *bytes))
        return 0;
    // The reply packet is reused, so `Flags` is cleared first; rights from an earlier reply cannot
    // then pass as the answer to this one.
    h->rev().setFlags(0);
    if (h->transmit() != 0)
        return std::nullopt;
    return uint32_t(h->rev().Flags());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Server and user information

void SLGetServerInfo(CApiHandle* handle, TFWInfoRec* record, uint32_t length)
{
    if (!handle || !record)
        return;
    CStackRecursiveLock lock(handle->getLock());
    const size_t n = std::min<size_t>(length, TFWInfoRec::kSize);
    handle->basicFill(op::ServerInfo, 0);
    // The caller's record never keeps old values after a failure. _SLGetInfoRec builds on this: a
    // zeroed record still counts as not loaded.
    if (handle->transmit() != 0) {
        std::memset(record->b.data(), 0, n);
        return;
    }
    std::memcpy(record->b.data(), handle->rev().Data(), n);
}

// The pointer leads into the handle itself, so it lives no longer than the handle. The lock is
// released on return; a caller that needs the content to stay put while reading holds the lock
// itself, as SLGetServerName does.
TFWInfoRec* _SLGetInfoRec(CApiHandle* handle)
{
    if (!handle)
        return nullptr;
    CStackRecursiveLock lock(handle->getLock());
    // A zero VIntern stands for "not loaded yet". A failed load leaves the record zeroed, so the
    // next call asks the server again instead of keeping the failure.
    if (handle->dctlInfoRec.VIntern() == 0)
        SLGetServerInfo(handle, &handle->dctlInfoRec, TFWInfoRec::kSize);
    return &handle->dctlInfoRec;
}

void SLGetServerName(CApiHandle* handle, QString& name)
{
    if (!handle)
        return;
    // The same lock is taken again in _SLGetInfoRec and, on first use, in SLGetServerInfo, so it
    // has to be one that a thread can take repeatedly.
    CStackRecursiveLock lock(handle->getLock());
    name.clear();
    const TFWInfoRec* info = _SLGetInfoRec(handle);
    // The name is a server text (code page 850), and may fill its field without a terminator.
    const size_t n = wire::textLength(info->b.data(), TFWInfoRec::kServerNameOffset, TFWInfoRec::kServerNameWidth);
    const QByteArray bytes(reinterpret_cast<const char*>(info->b.data()) + TFWInfoRec::kServerNameOffset, qsizetype(n));
    QString text;
    ConvertDOSLatinUTF8(bytes.constData(), text);
    name += text;
}

int32_t SLGetUserID(CApiHandle* handle)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::ServerInfo, 0);
    // The request goes out with user id 0 and the id is taken from the `UID` field of the reply;
    // the server information in its data area is not used.
    handle->req().setUID(0);
    if (handle->transmit() != 0)
        return 0;
    return handle->rev().UID();
}

int32_t SLGetUName(CApiHandle* handle, QString& name)
{
    name.clear();
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    // Only these three fields are set here, without basicFill, so this method does not itself
    // reset any other request field.
    r.setWhat(op::UserName);
    r.setOptions(0);
    r.setUID(0);
    if (handle->transmit() == 0)
        name = replyText(*handle);
    return handle->rev().UID();
}

void SLGetUOptions(CApiHandle* handle, uint32_t* options)
{
    if (!handle || !options)
        return;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    r.setWhat(op::UserOptions);
    r.setOptions(0);
    r.setUID(0);
    handle->rev().Data()[0] = 0;
    handle->rev().Data()[1] = 0;
    *options = 0;
    if (handle->transmit() == 0)
        *options = wire::u32(handle->rev().Data(), 0);
}

void SLGetGName(CApiHandle* handle, int32_t groupId, QString& name)
{
    if (!handle) {
        name.clear();
        return;
    }
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    r.setWhat(op::GroupName);
    r.setOptions(0);
    r.setUID(0);
    r.setGID(groupId);
    name = handle->transmit() == 0 ? replyText(*handle) : QString();
}

int32_t SLGetLong(CApiHandle* handle, int32_t index)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // The index is narrowed to 16 bits, so -1 goes out as 65535.
    handle->basicFill(op::GetLong, uint16_t(index));
    handle->echoUID();
    if (handle->transmit() != 0)
        return 0;
    return wire::i32(handle->rev().Data(), 0);
}

int32_t QVGetLong(CApiHandle* handle, uint32_t index, uint32_t parameter1, uint32_t parameter2)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::GetLongWithParameters, uint16_t(index));
    handle->echoUID();
    // The index already takes the place of the function number, so the two parameters travel in
    // `Flags` and `ExtFlags`, with their bits unchanged by the casts.
    handle->req().setFlags(int32_t(parameter1));
    handle->req().setExtFlags(int32_t(parameter2));
    if (handle->transmit() != 0)
        return 0;
    return wire::i32(handle->rev().Data(), 0);
}

void SLGetSysPath(CApiHandle* handle, uint32_t index, QString& path)
{
    if (!handle)
        return;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::GetSysPath, uint16_t(index));
    if (handle->transmit() == 0)
        path = replyText(*handle);
}

void SLGetApiPath(CApiHandle* handle, uint32_t index, QString& path)
{
    if (!handle) {
        path.clear();
        return;
    }
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::GetApiPath, uint16_t(index));
    path = handle->transmit() == 0 ? replyText(*handle) : QString();
}

int32_t SLGetCWD(CApiHandle* handle, QString& path)
{
    if (!handle) {
        path.clear();
        return 0;
    }
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::GetCwd, 0);
    path = handle->transmit() == 0 ? replyText(*handle) : QString();
    return 0;
}

int32_t SLSetCWD(CApiHandle* handle, const QString& path)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    const auto bytes = DosLatinPath(path);
    if (!bytes)
        return 0;
    handle->basicFill(op::SetCwd, 0);
    // A path of more than 511 bytes is not sent at all. Since the result is 0 in every case, a
    // caller that must know the outcome can read the folder back with SLGetCWD.
    if (putDataText(handle->req(), 0, *bytes))
        handle->transmit();
    return 0;
}

uint16_t SLGetSANamesA(CApiHandle* handle, uint32_t kind, int32_t group, int32_t* position, uint8_t* destination,
                       uint32_t length)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    TRequestPacket& rev = handle->rev();
    // The server fills at most what the reply area can bring back.
    const uint32_t asked = destination ? std::min<uint32_t>(length, uint32_t(CApiHandle::kDataAreaSize)) : 0;
    // Only the low byte of the kind is sent: 0x0102 asks for kind 2.
    handle->basicFill(op::SubArchiveNames, uint16_t(kind & 0xFF));
    r.setGID(group);
    r.setPos(position ? *position : 0);
    r.setOffset(uint16_t(asked));
    const bool ok = handle->transmit() == 0;
    if (position)
        *position = rev.Pos();
    if (!ok) {
        // The count in the shared reply packet is cleared too, so that code looking there after a
        // failure finds no names either.
        rev.setAnzahl(0);
        return 0;
    }
    // Without a destination 0 bytes were asked for and nothing is copied, but the count and the
    // next position are still delivered. To walk through the pages, a caller passes the same
    // position variable again until the answer is 0.
    if (destination)
        copyReplyData(*handle, destination, asked);
    return rev.Anzahl();
}

uint32_t SLGetEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter)
{
    // Folds "none" into 0, so a lost connection looks the same as having no rights;
    // SLAnsweredEffectiveRights keeps the two apart.
    return effectiveRights(handle, path, parameter).value_or(0);
}

std::optional<uint32_t> SLAnsweredEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter)
{
    return effectiveRights(handle, path, parameter);
}

uint32_t QVGetEffectiveRights(CApiHandle* handle, const QString& path, uint32_t parameter)
{
    return effectiveRights(handle, path, parameter).value_or(0);
}

int32_t SLCheckOwner(CApiHandle* handle, const char* path, uint32_t)
{
    if (!handle || !path)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->fullFill(op::Files, op::files::CheckOwner);
    // The path starts at data byte 16. The 16 bytes before it are zeroed because the packet may
    // still hold data of an earlier request there.
    for (size_t off = 0; off < 16; off += 4)
        wire::put32(r.Data(), off, 0);
    if (!putDataText(r, 16, QByteArray(path)))
        return 0;
    wire::put32(handle->rev().Data(), 0, 0);
    if (handle->transmit() != 0)
        return 0;
    // The answer is one signed byte at data offset 8, so 0xFF comes back as -1; callers test for
    // non-zero, not for 1.
    return int8_t(handle->rev().Data()[8]);
}

// ---------------------------------------------------------------------------------------------
// System records

int32_t SLGetNewSysPartRecEx(CApiHandle* handle, uint32_t type, uint32_t selector, uint32_t position, uint32_t offset,
                             uint8_t* buffer, uint32_t length)
{
    if (!handle || !buffer)
        return kSysRecFailed;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    // The buffer serves both ways: the path is taken out of it here, before readSysPart overwrites
    // it with the record.
    if (selector == SYSREC_PATH_IN_DATA) {
        // The caller's path must end inside its buffer and fit the data area.
        const size_t room = std::min<size_t>(length, kPlainData);
        const void* end = std::memchr(buffer, 0, room);
        if (!end)
            return kSysRecFailed;
        // The + 1 takes the terminator along: a path of 2 characters copies 3 bytes.
        std::memcpy(r.Data(), buffer, size_t(static_cast<const uint8_t*>(end) - buffer) + 1);
    }
    // Runs after the path was stored, so this order depends on basicFill leaving the data area
    // alone.
    handle->basicFill(op::ReadSysRecord, uint16_t(type));
    handle->echoUID();
    r.setGID(int32_t(selector));
    r.setPos(int32_t(position));
    r.setOffset(uint16_t(offset));
    return readSysPart(handle, buffer, length, type == 32 && selector == 3);
}

int32_t SLGetUserSysPartRecEx(CApiHandle* handle, uint32_t selector, uint32_t position, uint32_t user, uint8_t* buffer,
                              uint32_t length)
{
    if (!handle || !buffer)
        return kSysRecFailed;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->basicFill(op::ReadSysRecord, 32);
    // `UID` names the user whose record is read, so echoUID, which the other record calls use, has
    // no place here.
    r.setUID(int32_t(user));
    r.setGID(int32_t(selector));
    r.setPos(int32_t(position));
    r.setOffset(0);
    return readSysPart(handle, buffer, length, false);
}

void SLSetNewSysPartRecEx(CApiHandle* handle, uint32_t type, uint32_t selector, uint32_t position, uint32_t offset,
                          const uint8_t* source, uint32_t length)
{
    if (!handle)
        return;
    CStackRecursiveLock lock(handle->getLock());
    sendSysPart(handle, type, selector, position, offset, source, length);
}

int32_t SLSetSysRecPartAbsolute(CApiHandle* handle, uint32_t type, uint32_t position, uint32_t offset,
                                const uint8_t* source, const QString& archivePath, uint32_t length)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // Job-list records never travel with a path; the server's answer is not looked at.
    if (type == 9)
        return sendSysPart(handle, 9, SYSREC_NO_PATH, position, offset, source, length) == 0 ? 1 : 0;
    TRequestPacket& rev = handle->rev();
    if (archivePath.isEmpty()) {
        // The server answers the position it wrote in `Status`; all 16 bits count, so that
        // positions above 127 come back whole.
        rev.setStatus(0xFFFF);
        // The -1 also covers a record that sendSysPart did not send, because it was over 512 bytes
        // or had a length but no source.
        if (sendSysPart(handle, type, SYSREC_NO_PATH, position, offset, source, length) != 0)
            return -1;
        // 0xFFFF is the preset from above as well as a possible answer, and both mean that no
        // position is known. The status is widened without sign: 0x00C8 gives position 200, where
        // signedLowByte would give -56.
        return rev.Status() == 0xFFFF ? -1 : int32_t(rev.Status());
    }
    const auto path = DosLatinPath(archivePath);
    // This branch does not go through sendSysPart, so it has to repeat the length and source
    // checks before filling the packet.
    if (!path || length > kPlainData || (length && !source))
        return 0;
    TRequestPacket& r = handle->req();
    // The path lies behind the 512 plain bytes, so copying the record to the start of the data
    // area further down cannot overwrite it.
    const size_t area = putTaggedPath(r, *path);
    r.setGID(int32_t(SYSREC_PATH_TAGGED));
    r.setPos(int32_t(position));
    r.setOptions(PKT_OPT_LONG_REQUEST);
    handle->echoUID();
    r.setAnzahl(uint16_t(length));
    // The path area has a fixed place, so all 512 plain bytes count even for a short record. With
    // 100 record bytes and a path of 20, `Anzahl` is 100 and `DataSize` is 512 + 24 = 536.
    r.setDataSize(uint16_t(kPlainData + area));
    r.setWhat(op::WriteSysRecord);
    r.setFuncNr(uint16_t(type));
    r.setOffset(uint16_t(offset));
    if (length)
        std::memcpy(r.Data(), source, length);
    // Preset to 0, not to 0xFFFF as in the branch without a path: here the status only tells
    // refusal from success, and no position is handed back.
    rev.setStatus(0);
    if (handle->transmit() != 0)
        return 0;
    // A refusal (status 0xFFFF) is not reported as a stored record.
    return rev.Status() == 0xFFFF ? 0 : 1;
}

int32_t SLSetSysRecAbsolute(CApiHandle* handle, uint32_t type, uint32_t position, const uint8_t* source,
                            const QString& archivePath, uint32_t length)
{
    // Writes from offset 0; the results follow the same rules, so without a path it answers a
    // position and with one 1 or 0.
    return SLSetSysRecPartAbsolute(handle, type, position, 0, source, archivePath, length);
}

void SLDeleteSysRec(CApiHandle* handle, uint32_t type, uint32_t position)
{
    if (!handle)
        return;
    CStackRecursiveLock lock(handle->getLock());
    handle->basicFill(op::DeleteSysRec, uint16_t(type));
    handle->echoUID();
    handle->req().setPos(int32_t(position));
    handle->transmit();
}

uint16_t SLSetSysStatusEx(CApiHandle* handle, uint32_t type, const QString& archivePath, uint32_t position,
                          uint32_t value1, uint32_t value2)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    std::optional<QByteArray> path;
    // The assignment inside the condition is intended: an empty archivePath leaves `path` unset
    // and goes on, while one that cannot be converted ends the call before the packet is touched.
    if (!archivePath.isEmpty() && !(path = MacRomanPath(archivePath)))
        return 0;
    TRequestPacket& r = handle->req();
    handle->echoUID();
    r.setOptions(PKT_OPT_LONG_REQUEST);
    r.setWhat(op::SetSysStatus);
    r.setFuncNr(uint16_t(type));
    r.setGID(int32_t(SYSREC_PATH_TAGGED));
    r.setPos(int32_t(position));
    // value1 is the mask of bits to keep and value2 the bits to set: a status of 0x0013 with
    // 0xFFFE and 0x0100 becomes 0x0112.
    wire::put32(r.Data(), 0, value1);
    wire::put32(r.Data(), 4, value2);
    // Without a path `DataSize` is exactly 512 and no area follows, although `GID` still carries
    // the tagged selector.
    r.setDataSize(uint16_t(kPlainData + (path ? putTaggedPath(r, *path) : 0)));
    if (handle->transmit() != 0)
        return 0;
    return handle->rev().Status();
}

uint32_t SLSetSysBits(CApiHandle* handle, uint32_t type, const QString& text, int32_t position, uint32_t group,
                      uint32_t flags, uint32_t extraFlags)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    if (!text.isEmpty()) {
        const auto bytes = DosLatinPath(text);
        if (!bytes || !putDataText(r, 0, *bytes))
            return 0;
        // The terminator is counted, so a path of 10 bytes gives 11.
        r.setDataSize(uint16_t(bytes->size() + 1));
    } else {
        // Four zero bytes stand for "no path"; without them the text of an earlier request could
        // still be in the data area.
        wire::put32(r.Data(), 0, 0);
        r.setDataSize(4);
    }
    // Data and `DataSize` are already in place, so basicFill must leave both as they are; check
    // this before changing it.
    handle->basicFill(op::SetSysBits, uint16_t(type));
    handle->echoUID();
    r.setPos(position);
    r.setGID(int32_t(group));
    // flags is the mask to keep, extraFlags the bits to set. To set bit 0x4 alone, pass 0xFFFFFFFF
    // and 0x4; to clear it, pass 0xFFFFFFFB and 0.
    r.setFlags(int32_t(flags));
    r.setExtFlags(int32_t(extraFlags));
    if (handle->transmit() != 0)
        return 0;
    return uint32_t(handle->rev().Flags());
}

uint16_t SLGetShowRecInfoEx(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength,
                            std::span<uint8_t, kShowRecInfoBufferSize> buffer, uint32_t bufferFlags, int32_t* position,
                            int32_t* status)
{
    if (!handle || sourceLength > kPlainData || (sourceLength && !source))
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    // The connection is used directly because CApiHandle::transmit is given no buffer, and here
    // the reply must land in the caller's.
    CTransportTcp* connection = handle->getConnection();
    TRequestPacket& r = handle->req();
    handle->echoUID();
    r.setOptions(PKT_OPT_LONG_REPLY);
    r.setWhat(op::ShowRecInfo);
    r.setFuncNr(uint16_t(kind));
    r.setPos(0);
    r.setFlags(int32_t(bufferFlags));
    r.setGID(int32_t(SYSREC_PATH_IN_DATA));
    r.setStatus(0);
    r.setDataSize(0);
    if (sourceLength)
        std::memcpy(r.Data(), source, sourceLength);
    wire::put16(buffer.data(), 53, 0);  // the buffer's `Anzahl`
    uint32_t received = 0;
    // The order matters: the connection is tested before it is used, and a reply shorter than a
    // packet header is refused before its fields are read or the subtraction below could wrap.
    if (!connection ||
        connection->Transmit(r.bytes(), TRequestPacket::kSize, buffer.data(), uint32_t(buffer.size()), &received) != 0 ||
        received < TRequestPacket::kHeaderSize)
        return 0;
    // Callers read the lines up to `DataSize`: it becomes the bytes the reply brought (a plain reply
    // carries no length of its own), so that nothing of an earlier reply is read as a line.
    const size_t present = received - TRequestPacket::kHeaderSize;
    // Lines begin at byte 64, so 164 received bytes give a `DataSize` of 100.
    wire::put16(buffer.data(), 62, uint16_t(present));
    const uint16_t lines = wire::u16(buffer.data(), 53);
    // Every line takes at least one byte: a count beyond the bytes is no answer.
    if (lines > present)
        return 0;
    // Reached only for an accepted reply, including one with 0 lines; on the earlier returns
    // `position` and `status` keep the caller's values.
    if (position)
        *position = wire::i32(buffer.data(), 55);
    // Widened without sign, unlike the record readers: a status of 0xFFFF arrives as 65535, not as
    // -1.
    if (status)
        *status = wire::u16(buffer.data(), 34);
    return lines;
}

uint16_t SLGetShowRecInfo(CApiHandle* handle, uint32_t kind, const uint8_t* source, uint32_t sourceLength)
{
    if (!handle || sourceLength > kPlainData || (sourceLength && !source))
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    TRequestPacket& r = handle->req();
    handle->echoUID();
    r.setOptions(PKT_OPT_LONG_REPLY);
    r.setWhat(op::ShowRecInfo);
    r.setFuncNr(uint16_t(kind));
    r.setPos(0);
    r.setFlags(0);
    r.setGID(int32_t(SYSREC_PATH_IN_DATA));
    r.setDataSize(0);
    if (sourceLength)
        std::memcpy(r.Data(), source, sourceLength);
    if (handle->transmit() != 0)
        return 0;
    // Every line takes at least one byte: a count beyond the bytes is no answer.
    const uint16_t lines = handle->rev().Anzahl();
    // The lines stay in the handle's reply packet, so the caller must read them before the next
    // call on this handle, and hold the lock across both steps if other threads use the handle.
    return lines > handle->replyDataLength() ? 0 : lines;
}
