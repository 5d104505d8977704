/*
 * Carries packets over a connection as sealed frames: a 4-byte header with overhead and plain
 * length, then the wrapped bytes of the packet from offset 30 on. The two wrapping classes share
 * the same frame helpers and differ only in which security context of the transport they pass in.
 * Sending takes the pending request from the transport, seals it and writes one frame; receiving
 * reads one frame, unseals it into a local packet and either delivers it as an event or copies it
 * to the waiting caller's area. Both contexts live in the transport's security state, so nothing
 * can be sent or received before that state holds a wrapping object.
 */
#include "QVAPI/connection/ConnectionCrypt.h"

#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kWrapOffset = TRequestPacket::kWrapOffset;
constexpr size_t kFrameHeaderSize = CConnectionBaseCrypt::kFrameHeaderSize;
constexpr size_t kMaxWrappedLength = CConnectionBaseCrypt::kMaxWrappedLength;
// A packet as it comes out of a frame: the 30 bytes that do not travel and the longest plain part.
constexpr size_t kMaxUnwrappedPacket = kWrapOffset + kMaxWrappedLength;

// Seals the packet behind its first 30 bytes and writes the header in front. With 576 packet
// bytes, 546 are plain; if they seal to 606, the header holds 60 and 546 and the frame is 610
// bytes long. `frameLength` is set only on success.
bool wrapFrame(ClientSecurityContext* context, const uint8_t* packet, size_t len, uint8_t* frame, size_t capacity,
               size_t* frameLength)
{
    // A packet of 30 bytes or fewer has nothing to wrap, and the unsigned subtraction below would
    // wrap round.
    if (!context || len <= kWrapOffset)
        return false;
    const size_t plain = len - kWrapOffset;
    QByteArray wrapped;
    if (context->encode(packet + kWrapOffset, plain, wrapped) != 0)
        return false;
    const size_t wrappedLength = size_t(wrapped.size());
    // The header stores the overhead as an unsigned difference, so a wrapped form shorter than the
    // plain text cannot be expressed. The upper limit also keeps both lengths within 16 bits.
    if (wrappedLength < plain || wrappedLength > kMaxWrappedLength || kFrameHeaderSize + wrappedLength > capacity)
        return false;
    wire::put16(frame, 0, uint16_t(wrappedLength - plain));
    wire::put16(frame, 2, uint16_t(plain));
    std::memcpy(frame + kFrameHeaderSize, wrapped.constData(), wrappedLength);
    *frameLength = kFrameHeaderSize + wrappedLength;
    return true;
}

// Expects the whole frame in memory, as the header alone decides how many bytes are decoded. The
// first 30 bytes of `area` are left untouched; filling them is up to the caller.
bool unwrapFrame(ClientSecurityContext* context, const uint8_t* frame, uint8_t* area, size_t areaSize,
                 size_t* plainLength)
{
    if (!context)
        return false;
    const size_t plain = wire::u16(frame, 2);
    const size_t total = wire::u16(frame, 0) + plain;
    if (plain == 0 || total > kMaxWrappedLength)
        return false;
    QByteArray out;
    if (context->decode(frame + kFrameHeaderSize, total, out) != 0)
        return false;
    // The frame's own plain length must be what it unwraps to, and must fit the area.
    if (size_t(out.size()) != plain || areaSize < kWrapOffset || plain > areaSize - kWrapOffset)
        return false;
    std::memcpy(area + kWrapOffset, out.constData(), plain);
    *plainLength = plain;
    return true;
}

// Keeps an error that is already recorded, so the first cause survives, and returns false so that
// callers can return it directly.
bool broken(uint32_t& error)
{
    if (error == 0)
        error = QVERR_CONNECTION_BROKEN;
    return false;
}

}  // namespace

// Null without a security state or without this context; the frame helpers then fail and the plain
// limit becomes 0.
ClientSecurityContext* CConnectionBaseCrypt::kerberosContext(CTransportTcp& t)
{
    return t.m_security ? t.m_security->kerberos.get() : nullptr;
}

ClientSecurityContext* CConnectionBaseCrypt::ntlmContext(CTransportTcp& t)
{
    return t.m_security ? t.m_security->ntlm.get() : nullptr;
}

bool CConnectionCryptWindowsNative::DecryptTo(CTransportTcp& t, const uint8_t* frame, uint8_t* area, size_t areaSize,
                                              size_t* plainLength)
{
    return unwrapFrame(kerberosContext(t), frame, area, areaSize, plainLength);
}

bool CConnectionCryptWindowsNative::Encrypt(CTransportTcp& t, const uint8_t* packet, size_t len, uint8_t* frame,
                                            size_t frameCapacity, size_t* frameLength)
{
    return wrapFrame(kerberosContext(t), packet, len, frame, frameCapacity, frameLength);
}

// A limit of 0 makes `_Transmit` refuse every request before anything is wrapped.
size_t CConnectionCryptWindowsNative::maxPlainLength(CTransportTcp& t)
{
    ClientSecurityContext* context = kerberosContext(t);
    return context ? context->maxPlainLength(kMaxWrappedLength) : 0;
}

bool CConnectionCryptWindowsNativeNtlm::DecryptTo(CTransportTcp& t, const uint8_t* frame, uint8_t* area,
                                                  size_t areaSize, size_t* plainLength)
{
    return unwrapFrame(ntlmContext(t), frame, area, areaSize, plainLength);
}

bool CConnectionCryptWindowsNativeNtlm::Encrypt(CTransportTcp& t, const uint8_t* packet, size_t len, uint8_t* frame,
                                                size_t frameCapacity, size_t* frameLength)
{
    return wrapFrame(ntlmContext(t), packet, len, frame, frameCapacity, frameLength);
}

size_t CConnectionCryptWindowsNativeNtlm::maxPlainLength(CTransportTcp& t)
{
    ClientSecurityContext* context = ntlmContext(t);
    return context ? context->maxPlainLength(kMaxWrappedLength) : 0;
}

// ---------------------------------------------------------------------------------------------

CConnectionBaseCrypt* CTcpSendReceiveCrypt::wrapping(CTransportTcp& t)
{
    return t.m_security ? t.m_security->wrapping.get() : nullptr;
}

bool CTcpSendReceiveCrypt::receiveFrame(CTransportTcp& t, CConnectionBaseCrypt& crypt, uint8_t* packet,
                                        size_t capacity, size_t* packetLength)
{
    uint8_t frame[kFrameHeaderSize + kMaxWrappedLength];
    if (ReceiveBytes(t, frame, kFrameHeaderSize) != kFrameHeaderSize)
        return false;
    const size_t plain = wire::u16(frame, 2);
    const size_t total = wire::u16(frame, 0) + plain;
    // Must come before the second read: the total is the sender's claim, and `frame` has room for
    // only 4092 bytes behind the header.
    if (plain == 0 || total > kMaxWrappedLength) {
        qWarning("wrapped frame of %zu bytes (%zu plain) refused, connection dropped", total, plain);
        return false;
    }
    if (ReceiveBytes(t, frame + kFrameHeaderSize, total) != total)
        return false;
    size_t plainLength = 0;
    if (!crypt.DecryptTo(t, frame, packet, capacity, &plainLength)) {
        qWarning("wrapped frame does not unwrap, connection dropped");
        return false;
    }
    // These bytes never travel and `packet` is an uninitialised stack buffer in the callers, so
    // they are cleared before an event receiver can see them.
    std::memset(packet, 0, kWrapOffset);
    *packetLength = kWrapOffset + plainLength;
    return true;
}

bool CTcpSendReceiveCrypt::_Transmit(CTransportTcp& t)
{
    // The pending request is taken and cleared first, so it is gone on every way out, failures
    // included; another attempt has to set it again.
    const uint8_t* bytes = t.m_sendPtr;
    const size_t len = t.m_sendLength;
    t.m_sendPtr = nullptr;
    t.m_sendLength = 0;
    CConnectionBaseCrypt* crypt = wrapping(t);
    if (!crypt) {
        t.m_error = QVERR_CONNECTION_BROKEN;
        return false;
    }
    // Checked before anything is wrapped: a wrap counts the context's sequence on, so a frame made and
    // not sent would put both ends out of step.
    if (len <= kWrapOffset || len - kWrapOffset > crypt->maxPlainLength(t)) {
        qWarning("request of %zu bytes does not fit a wrapped frame, refused", len);
        t.m_error = QVERR_BAD_PARAMETER;
        return false;
    }
    uint8_t frame[kFrameHeaderSize + kMaxWrappedLength];
    size_t frameLength = 0;
    // Once the wrap has counted on, a frame sent only in part cannot be repeated, so either
    // failure counts as a broken connection.
    if (!crypt->Encrypt(t, bytes, len, frame, sizeof frame, &frameLength) || SendBytes(t, frame, frameLength) != frameLength) {
        t.m_error = QVERR_CONNECTION_BROKEN;
        return false;
    }
    return true;
}

// Returns the first packet that is not an event; events arriving before it are delivered on the
// way. Outside packet mode no header is interpreted and each frame goes straight to the caller.
bool CTcpSendReceiveCrypt::_Receive(CTransportTcp& t)
{
    CConnectionBaseCrypt* crypt = wrapping(t);
    uint8_t* area = t.m_receivePtr;
    const size_t capacity = t.m_receiveCapacity;
    if (!crypt || !area)
        return broken(t.m_error);
    for (;;) {
        // Unwrapping into a local buffer keeps events out of the caller's area and lets a reply
        // larger than that area still be read whole.
        uint8_t packet[kMaxUnwrappedPacket];
        size_t len = 0;
        if (!receiveFrame(t, *crypt, packet, sizeof packet, &len))
            return broken(t.m_error);
        if (t.m_packetMode) {
            if (len < TRequestPacket::kHeaderSize) {
                qWarning("wrapped packet of %zu bytes has no whole header, connection dropped", len);
                return broken(t.m_error);
            }
            // The frame carries exactly the packet's bytes; a long reply's size must lie within them.
            if (packet[48] & PKT_OPT_LONG_REPLY) {
                // The flag is cleared in the packet itself, so the caller's copy arrives without
                // it. A data size of 1000, for example, then needs at least 1064 bytes in the
                // packet.
                packet[48] &= uint8_t(~PKT_OPT_LONG_REPLY);
                if (TRequestPacket::kHeaderSize + wire::u16(packet, 62) > len) {
                    qWarning("wrapped long reply announces more bytes than it carries, connection dropped");
                    return broken(t.m_error);
                }
            }
            if (packet[48] & PKT_OPT_EVENT) {
                t.deliverEvent(packet, len);
                continue;  // the caller gets the next packet
            }
        }
        // The frame was read whole, so the connection stays in step: only this request fails.
        if (len > capacity) {
            qWarning("wrapped reply of %zu bytes does not fit the reply area of %zu bytes, refused", len, capacity);
            t.m_error = QVERR_BAD_PARAMETER;
            return false;
        }
        // The first 30 bytes of the caller's area keep their previous content.
        std::memcpy(area + kWrapOffset, packet + kWrapOffset, len - kWrapOffset);
        // A short reply is padded with zeros up to the plain packet size, or the capacity if
        // smaller, so that no bytes of an earlier reply remain there. Anything beyond that keeps
        // its old content.
        const size_t plainPacket = std::min(capacity, TRequestPacket::kSize);
        if (len < plainPacket)
            std::memset(area + len, 0, plainPacket - len);
        // Counts the 30 bytes that did not travel, so the length is that of the packet and not of
        // the frame.
        t.m_receiveLength = uint32_t(len);
        return true;
    }
}

// Consumes exactly one frame while no reply is expected. False means that no whole frame could be
// read and unwrapped; `m_error` is not set here.
bool CTcpSendReceiveCrypt::_ReceiveNotification(CTransportTcp& t)
{
    t.startDeadline();
    CConnectionBaseCrypt* crypt = wrapping(t);
    if (!crypt)
        return false;
    uint8_t packet[kMaxUnwrappedPacket];
    size_t len = 0;
    if (!receiveFrame(t, *crypt, packet, sizeof packet, &len))
        return false;
    // The length is tested first because bytes of `packet` behind `len` are uninitialised, and a
    // short packet may not reach byte 48.
    if (len >= TRequestPacket::kHeaderSize && (packet[48] & PKT_OPT_EVENT))
        t.deliverEvent(packet, len);
    return true;  // anything else (a reply nobody waits for any more) is dropped
}
