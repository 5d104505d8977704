#pragma once
// NTLM responses, session keys and session security (sealing and signing), shared by the client context
// and by any acceptor: both ends derive the same keys and seal with the same code.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

struct ntlm_type3;

namespace ntlm {

// Negotiate flags (type 1, 2 and 3 messages).
enum : uint32_t {
    kNegUnicode = 0x00000001,
    kNegSign = 0x00000010,
    kNegSeal = 0x00000020,
    kNegDatagram = 0x00000040,
    kNegLmKey = 0x00000080,
    kNegNtlm = 0x00000200,
    kNegAlwaysSign = 0x00008000,
    kNegExtendedSessionSecurity = 0x00080000,
    kNegNonNtSessionKey = 0x00400000,
    kNegVersion = 0x02000000,
    kNeg128 = 0x20000000,
    kNegKeyExchange = 0x40000000,
    kNeg56 = 0x80000000,
};

constexpr size_t kSignatureSize = 16;
constexpr size_t kKeySize = 16;
constexpr size_t kChallengeSize = 8;

// Error numbers of the wrapping layer.
enum : int {
    kNoMemory = 7,
    kProtocolFailure = 31,
    kUnwrapFailed = 41,
    kWrapFailed = 42,
};

// The NT one-way function of a password given as UTF-8; empty when Heimdal refuses the text.
QByteArray ntOwf(const QByteArray& passwordUtf8);

// The responses and keys of an NTLMv1 authentication.
struct Authentication
{
    QByteArray lmResponse;
    QByteArray ntResponse;
    QByteArray sessionBaseKey;  // empty when MD4 is not available
    // Empty where the flags ask for a key made from the LM hash, which this layer does not derive, or
    // without a session base key.
    QByteArray keyExchangeKey;
};

// Computes the responses and keys for the negotiated flags. With extended session security (NTLM2
// session response) the client challenge enters the NT response and the key exchange key; otherwise
// it is not used. False for a NT key that is not 16 bytes.
bool computeAuthentication(uint32_t flags, const QByteArray& ntKey, const uint8_t serverChallenge[kChallengeSize],
                           const uint8_t clientChallenge[kChallengeSize], Authentication& out);

// RC4 of `data` under `key` from a fresh state: encrypts and decrypts the exchanged session key.
// Empty on failure.
QByteArray rc4(const QByteArray& key, const QByteArray& data);

// Whether the negotiated flags ask for sealing in a form this layer supports: connection-oriented, and
// without extended session security only with a key that does not come from the LM hash.
bool canSeal(uint32_t flags);

struct DirectionKeys
{
    QByteArray signingKey;  // empty without extended session security
    QByteArray sealingKey;
};

// The signing and sealing keys of one direction, with the key weakening the flags ask for.
DirectionKeys deriveKeys(uint32_t flags, const QByteArray& exportedSessionKey, bool clientToServer);

// One end of a sealed connection: a send and a receive direction, each with its sequence number, RC4
// state and signing key. A sealed message is the 16-byte signature followed by the encrypted bytes.
class SessionSecurity
{
public:
    SessionSecurity();
    ~SessionSecurity();
    SessionSecurity(const SessionSecurity&) = delete;
    SessionSecurity& operator=(const SessionSecurity&) = delete;

    // The initiator sends client-to-server and receives server-to-client; the acceptor the other way
    // round. False when the flags do not allow sealing or the key is not 16 bytes.
    bool start(uint32_t flags, const QByteArray& exportedSessionKey, bool initiator);
    bool started() const { return m_send != nullptr; }

    // 0, or kWrapFailed.
    int seal(const uint8_t* bytes, size_t len, QByteArray& out);
    // 0, or kUnwrapFailed for a short message, a wrong signature or a message out of sequence.
    int unseal(const uint8_t* bytes, size_t len, QByteArray& out);

private:
    struct Direction;
    uint32_t m_flags = 0;
    std::unique_ptr<Direction> m_send;
    std::unique_ptr<Direction> m_receive;
};

// For an acceptor: checks the NT response of a decoded type-3 message against the password for the
// flags the acceptor sent in its type-2 message and its challenge, and yields the exported session key
// (the one to start the acceptor's SessionSecurity with; empty where no key can be derived).
bool acceptAuthenticate(uint32_t flags, const uint8_t serverChallenge[kChallengeSize], const ntlm_type3& authenticate,
                        const QByteArray& passwordUtf8, QByteArray* exportedSessionKey);

}  // namespace ntlm
