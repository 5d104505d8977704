/*
 * Fills request packets, exchanges them with the server over the handle's connection, and passes
 * server events on to a receiver. A caller fills the handle's request packet and then calls
 * transmit, which leaves the answer in the reply packet and its usable length in m_revDataLength.
 * The two stream readers share those packets and collect a file or property value chunk by chunk
 * into the caller's buffer. They check each announced count against the bytes that arrived, so the
 * length must be updated after every exchange.
 */
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/connection/Operations.h"

#include <algorithm>
#include <cstring>

CApiHandle::CApiHandle() = default;

CApiHandle::~CApiHandle()
{
    setNotification(nullptr);
}

void CApiHandle::setConnection(CTransportTcp* connection)
{
    m_pConnection = IntrusivePtr<CTransportTcp>(connection);
}

// Without a receiver the event is dropped before its version numbers are stored. Code 30 is
// swallowed too. Otherwise the numbers are updated first, so the receiver already sees the new
// values on the handle.
bool CApiHandle::notificationProc(const uint8_t* packet)
{
    if (!m_Notification.receiver())
        return true;
    const uint8_t* data = packet + TRequestPacket::kHeaderSize;
    const uint32_t code = wire::u32(data, 0);
    if (code == 30)
        return true;
    if (code == 21) {
        m_UpdateVIntern = wire::u16(data, 4);
        m_ProofVIntern = wire::u16(data, 6);
        m_ScutelVIntern = wire::u16(data, 8);
        m_MobileVIntern = wire::u16(data, 10);
    } else if (code == 40) {
        m_UpdateVIntern = wire::u16(data, 8);
    }
    // The receiver reads the full 592-byte record; the folder name is always terminated.
    uint8_t record[TServerEvent::kSize] = {};
    std::memcpy(record, data, TRequestPacket::kDataSize);
    record[263] = 0;
    return m_Notification.deliver(record);
}

// Sets three fields and leaves the others as the last request had them; fullFill resets them as
// well and takes the UID from the last reply.
void CApiHandle::basicFill(uint16_t what, uint16_t funcNr)
{
    m_ReqPacket.setWhat(what);
    m_ReqPacket.setFuncNr(funcNr);
    m_ReqPacket.setOptions(0);
}

void CApiHandle::fullFill(uint16_t what, uint16_t funcNr, int32_t pos)
{
    TRequestPacket& r = m_ReqPacket;
    r.setOptions(0);
    r.setUID(m_RevPacket.UID());
    r.setWhat(what);
    r.setFuncNr(funcNr);
    r.setStatus(0);
    r.setFlags(0);
    r.setExtFlags(0);
    r.setGID(0);
    r.setAnzahl(0);
    r.setPos(pos);
    r.setOffset(0);
}

// Call this after basicFill or fullFill, since both set the options to 0 and would clear the
// long-request bit. An oversized request is refused with the packet unchanged.
bool CApiHandle::setLongRequest(size_t dataSize)
{
    if (dataSize > kDataAreaSize)
        return false;
    m_ReqPacket.setOptions(uint8_t(m_ReqPacket.Options() | PKT_OPT_LONG_REQUEST));
    m_ReqPacket.setDataSize(uint16_t(dataSize));
    return true;
}

uint32_t CApiHandle::transmit()
{
    // Cleared first, so a call without a connection does not leave the previous reply's length
    // standing.
    m_revDataLength = 0;
    CTransportTcp* c = m_pConnection.get();
    if (!c)
        return QVERR_NOT_CONNECTED;
    uint32_t received = 0;
    const uint32_t rc = c->Transmit(m_ReqPacket.bytes(), uint32_t(m_ReqPacket.requestWireLength()), m_RevPacket.bytes(),
                                    uint32_t(TRequestPacket::kHeaderSize + kDataAreaSize), &received);
    noteReplyReceived(rc == QV_OK ? received : 0);
    return rc;
}

void CApiHandle::noteReplyReceived(uint32_t received)
{
    // A reply no longer than its header counts as empty; subtracting without this test would wrap
    // to a huge length.
    m_revDataLength = received > TRequestPacket::kHeaderSize
                          ? std::min<size_t>(received - TRequestPacket::kHeaderSize, kDataAreaSize)
                          : 0;
}

// ---------------------------------------------------------------------------------------------
// Stream readers, run on the connection thread through ContextSwitch.

namespace {

void fillStreamRequest(TRequestPacket& r, const TRequestPacket& rev, uint16_t what, uint16_t funcNr, int32_t pos)
{
    r.setOptions(PKT_OPT_STREAM_READ);
    r.setUID(rev.UID());
    r.setWhat(what);
    r.setFuncNr(funcNr);
    r.setPos(pos);
    r.setFlags(0);
    r.setStatus(0);
    r.setExtFlags(0);
    r.setGID(0);
    r.setAnzahl(0);
    r.setOffset(0);
}

// With `send` false nothing is sent and the call just takes the next chunk of a running stream. A
// failed exchange records a length of 0, so chunkCount cannot accept old data.
uint32_t exchange(CApiHandle* h, bool send)
{
    CTransportTcp* c = h->getConnection();
    if (!c)
        return QVERR_NOT_CONNECTED;
    TRequestPacket& r = h->req();
    uint32_t received = 0;
    const uint32_t rc = c->SendData(send ? r.bytes() : nullptr, TRequestPacket::kSize, h->rev().bytes(),
                                    uint32_t(TRequestPacket::kHeaderSize + CApiHandle::kDataAreaSize), &received);
    h->noteReplyReceived(rc == QV_OK ? received : 0);
    return rc;
}

// Bytes a reply chunk can carry from data+16 on without reading beyond the reply area.
constexpr uint32_t kMaxChunk = CApiHandle::kDataAreaSize - 16;

// The count of a streamed chunk (at `countOffset` of the data area): 0 ends the read, and so do a
// failure (negative) and a count beyond the bytes the reply brought behind data+16 (490 in a plain
// reply, what arrived of a long one).
uint32_t chunkCount(const CApiHandle& h, size_t countOffset)
{
    const int32_t n = wire::i32(h.rev().Data(), countOffset);
    const size_t brought = h.replyDataLength();
    // A long reply that brought 216 data bytes can carry at most 200, because the payload begins
    // at offset 16. A larger count yields 0 and ends the read.
    const uint32_t carried = brought == TRequestPacket::kDataSize ? uint32_t(TRequestPacket::kFfsBufSize)
                             : brought > 16                       ? std::min<uint32_t>(uint32_t(brought - 16), kMaxChunk)
                                                                  : 0;
    return n <= 0 || uint32_t(n) > carried ? 0 : uint32_t(n);
}

}  // namespace

// Copies no more than the caller's buffer still holds and drops the surplus. Returns whether room
// is left, which the read loops use to stop.
bool CTransportTcpExecRead::takeChunk(uint32_t n)
{
    n = std::min<uint32_t>(n, kMaxChunk);
    const uint32_t take = std::min<uint32_t>(n, uint32_t(m_remaining));
    std::memcpy(m_dest, m_handle->rev().Data() + 16, take);
    m_dest += take;
    m_total += int32_t(take);
    m_remaining -= int32_t(take);
    return m_remaining > 0;
}

// The first reply decides how the rest arrives. LAST means it was the whole answer, MORE means
// further chunks follow unasked, and neither means that each further chunk needs its own request.
// On an error m_result holds the code, and m_total still counts what was copied before.
void CTransportTcpExecRead::Execute()
{
    TRequestPacket& r = m_handle->req();
    TRequestPacket& rev = m_handle->rev();
    fillStreamRequest(r, rev, 199, 3, m_remaining);
    wire::put32(r.Data(), 0, uint32_t(m_file->fileDescr()));
    wire::put32(r.Data(), 8, 0);
    // The reply packet still holds the previous answer, whose MORE bit must not be taken for this
    // one's.
    rev.setOptions(uint8_t(rev.Options() & ~PKT_OPT_MORE));
    m_total = 0;
    if (m_file->fileDescr() == -1)
        return;
    if ((m_result = exchange(m_handle, true)) != 0)
        return;
    uint32_t n = chunkCount(*m_handle, 8);
    if (n == 0 || !takeChunk(n))
        return;
    if (rev.Options() & (PKT_OPT_MORE | PKT_OPT_LAST)) {
        if (rev.Options() & PKT_OPT_LAST)
            return;
        while (m_remaining > 0) {
            if ((m_result = exchange(m_handle, false)) != 0)
                return;
            // The count is at offset 8 for files but at 4 for properties; the payload starts at 16
            // for both.
            n = chunkCount(*m_handle, 8);
            if (n == 0 || !takeChunk(n) || !(rev.Options() & PKT_OPT_MORE))
                return;
        }
        return;
    }
    while (m_remaining > 0) {
        r.setFuncNr(op::files::Read);
        wire::put32(r.Data(), 0, uint32_t(m_file->fileDescr()));
        // The request names the space left, which shrinks with every chunk.
        r.setPos(m_remaining);
        if (m_file->fileDescr() == -1)
            return;
        if ((m_result = exchange(m_handle, true)) != 0)
            return;
        n = chunkCount(*m_handle, 8);
        if (n == 0 || !takeChunk(n))
            return;
    }
}

// Copies one chunk; with `dropTerminator` the chunk's closing NUL is not taken.
uint32_t CTransportTcpExecProperty::takeChunk(bool dropTerminator)
{
    const uint32_t n = chunkCount(*m_handle, 4);
    if (n == 0)
        return 0;
    const uint32_t want = dropTerminator ? n - 1 : n;
    const uint32_t take = std::min<uint32_t>(want, uint32_t(m_remaining));
    std::memcpy(m_dest, m_handle->rev().Data() + 16, take);
    m_dest += take;
    m_total += int32_t(take);
    m_remaining -= int32_t(take);
    // Returns the announced count, not the bytes copied, so a chunk holding just its NUL is not
    // mistaken for the end.
    return n;
}

void CTransportTcpExecProperty::Execute()
{
    TRequestPacket& r = m_handle->req();
    TRequestPacket& rev = m_handle->rev();
    fillStreamRequest(r, rev, 198, m_stringMode ? 9 : 3, m_remaining);
    wire::put32(r.Data(), 0, m_property->serverHandle);
    wire::put32(r.Data(), 4, 0);
    wire::put32(r.Data(), 8, m_propertyNumber);
    wire::put32(r.Data(), 12, 0);
    // Wipes the old reply's count, so that it cannot be read as the size of a new chunk.
    wire::put32(rev.Data(), 4, 0);
    rev.setOptions(uint8_t(rev.Options() & ~PKT_OPT_MORE));
    m_total = 0;
    if ((m_result = exchange(m_handle, true)) != 0)
        return;
    // Going on with room left means the first chunk was copied whole, which the step back over its
    // NUL below relies on.
    if (takeChunk(false) == 0 || m_remaining <= 0)
        return;
    if (rev.Options() & (PKT_OPT_MORE | PKT_OPT_LAST)) {
        if (rev.Options() & PKT_OPT_LAST)
            return;
        while (m_remaining > 0) {
            if ((m_result = exchange(m_handle, false)) != 0)
                return;
            if (takeChunk(false) == 0 || !(rev.Options() & PKT_OPT_MORE))
                return;
        }
        return;
    }
    // Takes the first chunk's closing NUL back so the next chunk overwrites it: after "abcd" and
    // its NUL, m_total drops from 5 to 4 and text continues at offset 4. Later chunks leave their
    // NUL out, so m_total counts characters only on this path.
    if (m_stringMode && m_total > 0) {
        --m_dest;
        --m_total;
        ++m_remaining;
    }
    while (m_remaining > 0) {
        r.setFuncNr(m_stringMode ? op::property::ReadString : op::property::Read);
        wire::put32(r.Data(), 0, m_property->serverHandle);
        // The value at offset 12 of each reply goes back in the next request; the first request
        // sends 0 there.
        wire::put32(r.Data(), 12, wire::u32(rev.Data(), 12));
        r.setPos(m_remaining);
        if ((m_result = exchange(m_handle, true)) != 0)
            return;
        if (takeChunk(m_stringMode) == 0)
            return;
    }
}

// ---------------------------------------------------------------------------------------------

int32_t SLGetApiVersion()
{
    return 132;
}

// notificationProc stores this number on event codes 21 and 40. A null handle gives 0.
uint16_t SLGetUpdateVIntern(const CApiHandle* handle)
{
    return handle ? handle->m_UpdateVIntern : 0;
}

uint32_t SLGetLastError()
{
    return 0;
}
