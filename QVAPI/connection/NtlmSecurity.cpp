/*
 * Computes NTLMv1 and NTLM2 session responses from a password, derives session keys, and seals or
 * unseals messages with RC4 and a 16-byte signature. ntOwf yields the NT key,
 * computeAuthentication the responses and key exchange key, deriveKeys the keys of each direction,
 * and SessionSecurity::start loads those into two running RC4 streams. acceptAuthenticate repeats
 * the client's computation on the acceptor's side and compares the results. RC4, MD4 and the
 * response functions come from the Heimdal table and fail or return empty while it is not loaded.
 * Messages must be unsealed in the order they were sealed, because cipher state and sequence
 * number carry over.
 */
#include "QVAPI/connection/NtlmSecurity.h"

#include "Platform/WireBytes.h"
#include "QVAPI/connection/HeimdalLibrary.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <zlib.h>

#include <climits>
#include <cstring>

namespace ntlm {

namespace {

// An RC4 key stream that runs on across calls.
class Rc4Stream
{
public:
    Rc4Stream() = default;
    // A copy would produce the same key stream a second time, so the stream cannot be copied.
    Rc4Stream(const Rc4Stream&) = delete;
    Rc4Stream& operator=(const Rc4Stream&) = delete;
    // explicit_bzero, unlike a plain memset, is not dropped by the optimiser although the object
    // is about to die.
    ~Rc4Stream() { explicit_bzero(&m_key, sizeof m_key); }

    bool init(const QByteArray& key)
    {
        // Cleared first, so a failed init leaves a stream whose apply refuses to run.
        m_ready = false;
        if (!heimNtlm().loaded || key.isEmpty() || key.size() > 256)
            return false;
        heimNtlm().hc_RC4_set_key(&m_key, int(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
        m_ready = true;
        return true;
    }
    bool apply(const uint8_t* in, uint8_t* out, size_t len)
    {
        // hc_RC4 is called with an int length, so anything longer is refused rather than
        // truncated.
        if (!m_ready || len > size_t(INT_MAX))
            return false;
        if (len > 0)
            heimNtlm().hc_RC4(&m_key, int(len), in, out);
        return true;
    }

private:
    RC4_KEY m_key{};
    bool m_ready = false;
};

QByteArray bytes(const void* p, size_t len)
{
    return QByteArray(static_cast<const char*>(p), qsizetype(len));
}

// Returns the 16-byte digest, or an empty array without Heimdal; callers see the failure only
// through the size.
QByteArray md4(const QByteArray& data)
{
    const HeimNtlmLibrary& heim = heimNtlm();
    if (!heim.loaded)
        return {};
    MD4_CTX context;
    QByteArray out(MD4_DIGEST_LENGTH, Qt::Uninitialized);
    heim.hc_MD4_Init(&context);
    heim.hc_MD4_Update(&context, data.constData(), size_t(data.size()));
    heim.hc_MD4_Final(out.data(), &context);
    return out;
}

QByteArray hmacMd5(const QByteArray& key, const QByteArray& message)
{
    // Qt takes the message first and the key second, the reverse of this helper's own parameters.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Md5);
}

// MD5 of the key and the magic text with its terminating NUL.
QByteArray magicKey(const QByteArray& key, const char* magic)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(key);
    md5.addData(QByteArrayView(magic, qsizetype(std::strlen(magic) + 1)));
    return md5.result();
}

// One text for each direction and purpose, so a single session key gives four unrelated keys. Both
// ends must hash exactly the same characters.
constexpr const char* kClientSignMagic = "session key to client-to-server signing key magic constant";
constexpr const char* kServerSignMagic = "session key to server-to-client signing key magic constant";
constexpr const char* kClientSealMagic = "session key to client-to-server sealing key magic constant";
constexpr const char* kServerSealMagic = "session key to server-to-client sealing key magic constant";

// Takes a Heimdal buffer into a QByteArray and frees it.
QByteArray take(ntlm_buf& b)
{
    QByteArray out = bytes(b.data, b.length);
    heimNtlm().heim_ntlm_free_buf(&b);
    return out;
}

}  // namespace

QByteArray ntOwf(const QByteArray& passwordUtf8)
{
    ntlm_buf key{};
    if (!heimNtlm().loaded || heimNtlm().heim_ntlm_nt_key(passwordUtf8.constData(), &key) != 0)
        return {};
    return take(key);
}

bool computeAuthentication(uint32_t flags, const QByteArray& ntKey, const uint8_t serverChallenge[kChallengeSize],
                           const uint8_t clientChallenge[kChallengeSize], Authentication& out)
{
    // An empty key from a failed ntOwf is turned away here too, since its size is not 16.
    if (ntKey.size() != qsizetype(kKeySize) || !heimNtlm().loaded)
        return false;
    unsigned char key[kKeySize];
    unsigned char challenge[kChallengeSize];
    std::memcpy(key, ntKey.constData(), sizeof key);
    std::memcpy(challenge, serverChallenge, sizeof challenge);

    out = Authentication{};
    // The acceptor and the client must pass the same flags, because this choice changes both
    // responses and the key exchange key.
    if (flags & kNegExtendedSessionSecurity) {
        ntlm_buf lm{}, nt{};
        if (heimNtlm().heim_ntlm_calculate_ntlm2_sess(clientChallenge, challenge, key, &lm, &nt) != 0) {
            // Both buffers started zeroed, so they can be released whether or not the call got as
            // far as filling them.
            heimNtlm().heim_ntlm_free_buf(&lm);
            heimNtlm().heim_ntlm_free_buf(&nt);
            return false;
        }
        out.lmResponse = take(lm);
        out.ntResponse = take(nt);
    } else {
        ntlm_buf nt{};
        if (heimNtlm().heim_ntlm_calculate_ntlm1(key, sizeof key, challenge, &nt) != 0)
            return false;
        out.ntResponse = take(nt);
        // Without an LM hash the LM field repeats the NT response.
        out.lmResponse = out.ntResponse;
    }
    out.sessionBaseKey = md4(ntKey);
    // The first 8 bytes of the LM response are the client challenge in this mode, so the key
    // depends on both challenges and differs between logins. Without extended session security it
    // is simply the session base key, which stays the same for as long as the password does.
    if (flags & kNegExtendedSessionSecurity)
        out.keyExchangeKey = hmacMd5(out.sessionBaseKey, bytes(serverChallenge, kChallengeSize) + out.lmResponse.left(8));
    else if (!(flags & (kNegLmKey | kNegNonNtSessionKey)))
        out.keyExchangeKey = out.sessionBaseKey;
    return true;
}

// RC4 is its own inverse, so one function serves both directions. Empty data also gives an empty
// result, which looks the same as a failure.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    Rc4Stream stream;
    QByteArray out(data.size(), Qt::Uninitialized);
    if (!stream.init(key)
        || !stream.apply(reinterpret_cast<const uint8_t*>(data.constData()), reinterpret_cast<uint8_t*>(out.data()),
                         size_t(data.size())))
        return {};
    return out;
}

bool canSeal(uint32_t flags)
{
    if (!(flags & kNegSeal) || (flags & kNegDatagram))
        return false;
    // For example, kNegSeal with kNegLmKey (0xA0) is refused, but adding
    // kNegExtendedSessionSecurity (0x800A0) is accepted, because the keys are then hashed from the
    // session key in deriveKeys.
    return (flags & kNegExtendedSessionSecurity) || !(flags & (kNegLmKey | kNegNonNtSessionKey));
}

DirectionKeys deriveKeys(uint32_t flags, const QByteArray& exportedSessionKey, bool clientToServer)
{
    DirectionKeys keys;
    if (flags & kNegExtendedSessionSecurity) {
        // Only the sealing key is weakened; the signing key below uses the whole session key.
        // kNeg128 wins over kNeg56: with both set all 16 bytes count, with kNeg56 alone 7, with
        // neither 5. The MD5 in magicKey brings each result back to 16 bytes.
        const QByteArray sealBase = (flags & kNeg128) ? exportedSessionKey
                                    : (flags & kNeg56) ? exportedSessionKey.left(7)
                                                       : exportedSessionKey.left(5);
        keys.signingKey = magicKey(exportedSessionKey, clientToServer ? kClientSignMagic : kServerSignMagic);
        keys.sealingKey = magicKey(sealBase, clientToServer ? kClientSealMagic : kServerSealMagic);
    } else if (flags & (kNegLmKey | kNegDatagram)) {
        // The shortened key is filled up to 8 bytes with fixed values: 7 + 1 with kNeg56, 5 + 3
        // without.
        keys.sealingKey = (flags & kNeg56) ? exportedSessionKey.left(7) + QByteArray("\xA0", 1)
                                           : exportedSessionKey.left(5) + QByteArray("\xE5\x38\xB0", 3);
    } else {
        keys.sealingKey = exportedSessionKey;
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------

struct SessionSecurity::Direction
{
    Rc4Stream sealing;
    QByteArray signingKey;
    uint32_t sequence = 0;
};

SessionSecurity::SessionSecurity() = default;
// Defined here, where Direction is a complete type, because the unique_ptr members must be able to
// delete it.
SessionSecurity::~SessionSecurity() = default;

bool SessionSecurity::start(uint32_t flags, const QByteArray& exportedSessionKey, bool initiator)
{
    // Dropping the old directions first means that a failed restart leaves started() false instead
    // of keeping the previous session.
    m_send.reset();
    m_receive.reset();
    if (!canSeal(flags) || exportedSessionKey.size() != qsizetype(kKeySize))
        return false;
    auto send = std::make_unique<Direction>();
    auto receive = std::make_unique<Direction>();
    const DirectionKeys sendKeys = deriveKeys(flags, exportedSessionKey, initiator);
    // The inverted role makes this end's receive keys equal to the other end's send keys.
    const DirectionKeys receiveKeys = deriveKeys(flags, exportedSessionKey, !initiator);
    if (!send->sealing.init(sendKeys.sealingKey) || !receive->sealing.init(receiveKeys.sealingKey))
        return false;
    send->signingKey = sendKeys.signingKey;
    receive->signingKey = receiveKeys.signingKey;
    m_flags = flags;
    // Both directions are published only after both ciphers are ready, so there is no half-started
    // session.
    m_send = std::move(send);
    m_receive = std::move(receive);
    return true;
}

// Output layout: version 1 at byte 0, 12 bytes of checksum data at 4, ciphertext from 16, so 100
// plain bytes give 116. bytesIn must not point into out, which is resized before the input is
// read.
int SessionSecurity::seal(const uint8_t* bytesIn, size_t len, QByteArray& out)
{
    if (!m_send || len > size_t(INT_MAX) - kSignatureSize)
        return kWrapFailed;
    Direction& d = *m_send;
    out.resize(qsizetype(kSignatureSize + len));
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    // The message takes its key stream before the checksum does. unseal must consume the stream in
    // the same order or both ends lose step.
    if (!d.sealing.apply(bytesIn, o + kSignatureSize, len))
        return kWrapFailed;
    wire::put32(o, 0, 1);
    if (m_flags & kNegExtendedSessionSecurity) {
        uint8_t seq[4];
        wire::put32(seq, 0, d.sequence++);
        // The checksum covers the plain bytes, preceded by the little-endian sequence number, so a
        // repeated or reordered message does not match.
        const QByteArray mac = hmacMd5(d.signingKey, bytes(seq, 4) + bytes(bytesIn, len));
        const auto* m = reinterpret_cast<const uint8_t*>(mac.constData());
        if (m_flags & kNegKeyExchange) {
            // With key exchange the checksum uses 8 more bytes of the same stream: a 100-byte
            // message advances it by 108 instead of 100.
            if (!d.sealing.apply(m, o + 4, 8))
                return kWrapFailed;
        } else {
            std::memcpy(o + 4, m, 8);
        }
        // The sequence number travels only inside the checksum.
        wire::put32(o, 12, 0);
    } else {
        // Random pad, CRC-32 of the plain bytes and the sequence number, all under the sealing stream.
        uint8_t tail[12];
        wire::put32(tail, 0, 0);
        wire::put32(tail, 4, uint32_t(crc32(0L, bytesIn, uInt(len))));
        wire::put32(tail, 8, d.sequence++);
        if (!d.sealing.apply(tail, o + 4, sizeof tail))
            return kWrapFailed;
    }
    return 0;
}

// Decrypts first, because both signature forms are checked against the plain bytes. out is written
// only after the check succeeds, so a rejected message never reaches the caller through it.
int SessionSecurity::unseal(const uint8_t* bytesIn, size_t len, QByteArray& out)
{
    if (!m_receive || len < kSignatureSize || len > size_t(INT_MAX) || wire::u32(bytesIn, 0) != 1)
        return kUnwrapFailed;
    Direction& d = *m_receive;
    const size_t plainLen = len - kSignatureSize;
    QByteArray plain(qsizetype(plainLen), Qt::Uninitialized);
    auto* p = reinterpret_cast<uint8_t*>(plain.data());
    if (!d.sealing.apply(bytesIn + kSignatureSize, p, plainLen))
        return kUnwrapFailed;
    if (m_flags & kNegExtendedSessionSecurity) {
        uint8_t seq[4];
        wire::put32(seq, 0, d.sequence);
        const QByteArray mac = hmacMd5(d.signingKey, bytes(seq, 4) + plain);
        uint8_t expected[8];
        std::memcpy(expected, mac.constData(), sizeof expected);
        // Encrypts the expected checksum instead of decrypting the received one. The comparison is
        // equivalent, and the stream moves on by the same 8 bytes as in seal.
        if ((m_flags & kNegKeyExchange) && !d.sealing.apply(expected, expected, sizeof expected))
            return kUnwrapFailed;
        if (heimNtlm().ct_memcmp(expected, bytesIn + 4, sizeof expected) != 0)
            return kUnwrapFailed;
    } else {
        uint8_t tail[12];
        if (!d.sealing.apply(bytesIn + 4, tail, sizeof tail))
            return kUnwrapFailed;
        // The first four bytes of the tail are padding and are not compared; only the CRC and the
        // sequence number decide.
        if (wire::u32(tail, 4) != uint32_t(crc32(0L, p, uInt(plainLen))) || wire::u32(tail, 8) != d.sequence)
            return kUnwrapFailed;
    }
    // Counts accepted messages only, matching the number the sender puts into its next message.
    ++d.sequence;
    out = plain;
    return 0;
}

// ---------------------------------------------------------------------------------------------

bool acceptAuthenticate(uint32_t flags, const uint8_t serverChallenge[kChallengeSize], const ntlm_type3& authenticate,
                        const QByteArray& passwordUtf8, QByteArray* exportedSessionKey)
{
    // Cleared before any check, so a refused login never leaves an older key behind.
    if (exportedSessionKey)
        exportedSessionKey->clear();
    const QByteArray ntKey = ntOwf(passwordUtf8);
    uint8_t clientChallenge[kChallengeSize] = {};
    if (flags & kNegExtendedSessionSecurity) {
        // In this mode the client sends its challenge at the start of the LM field, and the
        // expected response cannot be computed without it.
        if (authenticate.lm.length < kChallengeSize || !authenticate.lm.data)
            return false;
        std::memcpy(clientChallenge, authenticate.lm.data, kChallengeSize);
    }
    Authentication expected;
    if (!computeAuthentication(flags, ntKey, serverChallenge, clientChallenge, expected))
        return false;
    // The length is compared first, which keeps ct_memcmp within both buffers. Its running time
    // does not depend on where the bytes differ.
    if (authenticate.ntlm.length != size_t(expected.ntResponse.size()) || !authenticate.ntlm.data
        || heimNtlm().ct_memcmp(authenticate.ntlm.data, expected.ntResponse.constData(), authenticate.ntlm.length) != 0)
        return false;
    // The password has been proved at this point. An empty key exchange key still counts as
    // success, but the caller then gets no session key and cannot start sealing.
    if (!exportedSessionKey || expected.keyExchangeKey.isEmpty())
        return true;
    // With key exchange the client picks the session key itself and sends it encrypted under the
    // key exchange key; otherwise both ends use the key exchange key directly.
    if (flags & kNegKeyExchange) {
        if (authenticate.sessionkey.length != kKeySize || !authenticate.sessionkey.data)
            return false;
        *exportedSessionKey = rc4(expected.keyExchangeKey, bytes(authenticate.sessionkey.data, kKeySize));
    } else {
        *exportedSessionKey = expected.keyExchangeKey;
    }
    return true;
}

}  // namespace ntlm
