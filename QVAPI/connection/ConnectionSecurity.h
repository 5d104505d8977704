#pragma once
// Per-login security state: the session key that scrambles the login, the Kerberos and NTLM context
// states, the crypt algorithm the server chose and, for algorithm 16, the object that wraps packets.
#include "QVAPI/connection/RequestPacket.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class CTransportTcp;
class CConnectionSecurity;
class ClientSecurityContext;

// Wraps and unwraps packets once the server chose crypt algorithm 16. A frame is the u16 overhead
// (wrapped minus plain length), the u16 plain length and the wrapped bytes of the packet from offset 30.
class CConnectionBaseCrypt
{
public:
    static constexpr size_t kFrameHeaderSize = 4;
    static constexpr size_t kMaxWrappedLength = 4092;  // overhead plus plain length
    static constexpr size_t kMaxFrameSize = kFrameHeaderSize + kMaxWrappedLength;

    virtual ~CConnectionBaseCrypt() = default;
    // Unwraps `frame` (the header and the wrapped bytes) into `area` from offset 30 on, at most
    // `areaSize` - 30 bytes; the plain length is stored in `plainLength`.
    virtual bool DecryptTo(CTransportTcp& t, const uint8_t* frame, uint8_t* area, size_t areaSize, size_t* plainLength) = 0;
    // Wraps `len` - 30 bytes of `packet` from offset 30 on into `frame` (header and wrapped bytes),
    // at most `frameCapacity` bytes; the frame's length is stored in `frameLength`.
    virtual bool Encrypt(CTransportTcp& t, const uint8_t* packet, size_t len, uint8_t* frame, size_t frameCapacity, size_t* frameLength) = 0;
    // The most packet bytes (from offset 30 on) whose wrapped form fits a frame.
    virtual size_t maxPlainLength(CTransportTcp& t) = 0;

protected:
    // The contexts of the transport's security state, for the subclasses.
    static ClientSecurityContext* kerberosContext(CTransportTcp& t);
    static ClientSecurityContext* ntlmContext(CTransportTcp& t);
};

// A client security context of the login's token exchange.
class ClientSecurityContext
{
public:
    virtual ~ClientSecurityContext() = default;
    // Next token from the server's token (none for the first). Returns 0 when complete, 1 when a
    // server token is awaited, any other value on failure.
    virtual int step(const uint8_t* input, size_t inputLength, QByteArray& output) = 0;
    // Seals a message once complete; 0 or an error number.
    virtual int encode(const uint8_t* bytes, size_t len, QByteArray& out) = 0;
    // Unseals a received message; 0 or an error number.
    virtual int decode(const uint8_t* bytes, size_t len, QByteArray& out) = 0;
    // Whether the completed context can wrap packets (crypt algorithm 16).
    virtual bool canWrap() const { return false; }
    // The longest message whose wrapped form has at most `wrappedLimit` bytes.
    virtual size_t maxPlainLength(size_t wrappedLimit) const { return 0; }
};

class CConnectionSecurity
{
public:
    CConnectionSecurity();
    ~CConnectionSecurity();

    // Stores the algorithm; for 16 creates the wrapping object for the context that logged in, when that
    // context can wrap (an NTLM context without sealing cannot).
    void SetCryptAlgorithmus(uint32_t algorithm, int8_t kerberos);
    // With a session key, completes and scrambles the login request; otherwise leaves it unchanged.
    void PrepareLoginRequest(TRequestPacket& request, uint16_t clientVIntern) const;
    bool hasSessionKey() const { return sessionKey[0] != 0 || sessionKey[1] != 0; }
    void makeSessionKey(uint32_t nowSeconds);
    void scramble(uint8_t* data, size_t len) const;

    std::unique_ptr<ClientSecurityContext> kerberos;
    std::unique_ptr<ClientSecurityContext> ntlm;
    uint32_t cryptAlgorithm = 0;
    uint32_t sessionKey[2] = {0, 0};
    std::unique_ptr<CConnectionBaseCrypt> wrapping;
};

// The login's scrambling: an RC4 variant whose output phase does not change the state. The same call
// scrambles and unscrambles; input and output may be the same area.
void XOR_Crypt(const uint8_t* key, size_t keyLength, const uint8_t* input, uint8_t* output, size_t length);

// The client's internal version, sent with the login.
uint16_t clientInternalVersion();
