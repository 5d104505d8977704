#pragma once
// Packet wrapping once the server chose crypt algorithm 16: the wrapping objects of the two security
// contexts and the wrapped framing, in which every packet travels from byte 30 on as a frame.
#include "QVAPI/connection/ConnectionSecurity.h"
#include "QVAPI/connection/TransportTcp.h"

// Wraps through the Kerberos context of the transport's security state.
class CConnectionCryptWindowsNative final : public CConnectionBaseCrypt
{
public:
    explicit CConnectionCryptWindowsNative(CConnectionSecurity&) {}
    bool DecryptTo(CTransportTcp& t, const uint8_t* frame, uint8_t* area, size_t areaSize, size_t* plainLength) override;
    bool Encrypt(CTransportTcp& t, const uint8_t* packet, size_t len, uint8_t* frame, size_t frameCapacity,
                 size_t* frameLength) override;
    size_t maxPlainLength(CTransportTcp& t) override;
};

// Seals through the NTLM context of the transport's security state.
class CConnectionCryptWindowsNativeNtlm final : public CConnectionBaseCrypt
{
public:
    explicit CConnectionCryptWindowsNativeNtlm(CConnectionSecurity&) {}
    bool DecryptTo(CTransportTcp& t, const uint8_t* frame, uint8_t* area, size_t areaSize, size_t* plainLength) override;
    bool Encrypt(CTransportTcp& t, const uint8_t* packet, size_t len, uint8_t* frame, size_t frameCapacity,
                 size_t* frameLength) override;
    size_t maxPlainLength(CTransportTcp& t) override;
};

// The wrapped framing. A frame whose lengths add up to more than 4092, or that does not unwrap, breaks
// the connection; a request too long for a frame is refused (0x80000004) and the connection goes on.
class CTcpSendReceiveCrypt final : public CTcpSendReceive
{
public:
    bool _Transmit(CTransportTcp& t) override;
    bool _Receive(CTransportTcp& t) override;
    bool _ReceiveNotification(CTransportTcp& t) override;

private:
    static CConnectionBaseCrypt* wrapping(CTransportTcp& t);
    // Reads one frame and unwraps it into `packet` from offset 30 on; the packet's length (30 + plain
    // length) goes to `packetLength`. False when the frame does not arrive, is too long or does not unwrap.
    static bool receiveFrame(CTransportTcp& t, CConnectionBaseCrypt& crypt, uint8_t* packet, size_t capacity,
                             size_t* packetLength);
};
