// NTLM: the published protocol test values (user "User", domain "Domain", password "Password"), a full
// token exchange against an acceptor built on Heimdal, sealing in both directions, and refused input.
#include "QVAPI/connection/HeimNtlm.h"
#include "QVAPI/connection/NtlmClient.h"
#include "QVAPI/connection/NtlmSecurity.h"
#include "QVAPI/connection/SecurityContexts.h"

#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Returns a pointer into the array and copies nothing, so it is valid only while `b` exists
// unchanged.
const uint8_t* u8(const QByteArray& b)
{
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// Makes a copy, so the Heimdal buffer can be freed afterwards while the result stays valid.
QByteArray bytesOf(const ntlm_buf& b)
{
    return QByteArray(static_cast<const char*>(b.data), qsizetype(b.length));
}

// "Plaintext" in UTF-16LE.
const QByteArray kPlaintext = hex("50006c00610069006e007400650078007400");
// Fixed values stand where a real exchange uses random ones. This lets every response and key be
// compared byte for byte.
const QByteArray kServerChallenge = hex("0123456789abcdef");
const QByteArray kClientChallenge = hex("aaaaaaaaaaaaaaaa");
const QByteArray kRandomSessionKey = hex("55555555555555555555555555555555");

constexpr uint32_t kV1Flags = 0xE2028233;        // key exchange, 56, 128, no extended session security
constexpr uint32_t kV1EssFlags = 0x820A8233;     // extended session security, 56, no key exchange
constexpr uint32_t kV2ExampleFlags = 0xE28A8233;  // extended session security, 128, key exchange

// A type-2 message as an acceptor sends it.
QByteArray encodeChallenge(uint32_t flags, const QByteArray& challenge, const char* target = "Domain")
{
    ntlm_type2 type2{};
    type2.flags = flags;
    QByteArray targetName(target);
    // The message only borrows this pointer, so `targetName` has to live until the encoding is
    // done.
    type2.targetname = targetName.data();
    std::memcpy(type2.challenge, challenge.constData(), 8);
    type2.os[0] = 0x0A280105;
    type2.os[1] = 0x0F000000;
    ntlm_buf out{};
    // ASSERT returns from the function without a value, which a helper with a result cannot do,
    // hence EXPECT here.
    EXPECT_EQ(heim_ntlm_encode_type2(&type2, &out), 0);
    QByteArray token = bytesOf(out);
    heim_ntlm_free_buf(&out);
    return token;
}

// Decodes a type-3 message and owns the buffers that Heimdal allocates for its fields, releasing
// them in the destructor. Check `ok` before reading `m`, and copy whatever has to outlive the
// object.
struct Type3
{
    ntlm_type3 m{};
    bool ok = false;
    Type3(const QByteArray& token, bool unicode)
    {
        // ntlm_buf has no const form, hence the cast. The token is not copied and must stay alive
        // during the decoding.
        ntlm_buf in{size_t(token.size()), const_cast<char*>(token.constData())};
        ok = heim_ntlm_decode_type3(&in, unicode ? 1 : 0, &m) == 0;
    }
    ~Type3() { heim_ntlm_free_type3(&m); }
};

// The flags are copied out before the decoded message is freed, so nothing of it reaches the
// caller.
uint32_t type1Flags(const QByteArray& token)
{
    ntlm_type1 type1{};
    ntlm_buf in{size_t(token.size()), const_cast<char*>(token.constData())};
    EXPECT_EQ(heim_ntlm_decode_type1(&in, &type1), 0);
    const uint32_t flags = type1.flags;
    heim_ntlm_free_type1(&type1);
    return flags;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Published values

TEST(NtlmKnownAnswers, NtlmV1ResponseAndKeys)
{
    const QByteArray ntKey = ntlm::ntOwf("Password");
    EXPECT_EQ(ntKey, hex("a4f49c406510bdcab6824ee7c30fd852"));

    ntlm::Authentication a;
    // The checks follow the derivation: password hash, response, session base key, key exchange
    // key. The first one to fail therefore shows the stage that went wrong.
    ASSERT_TRUE(ntlm::computeAuthentication(kV1Flags, ntKey, u8(kServerChallenge), u8(kClientChallenge), a));
    EXPECT_EQ(a.ntResponse, hex("67c43011f30298a2ad35ece64f16331c44bdbed927841f94"));
    EXPECT_EQ(a.sessionBaseKey, hex("d87262b0cde4b1cb7499becccdf10784"));
    EXPECT_EQ(a.keyExchangeKey, a.sessionBaseKey);
    // This is the random session key encrypted under the key exchange key, the form in which it
    // travels in the type-3 message. The NtlmV1 exchange case further down expects the same bytes
    // there.
    EXPECT_EQ(ntlm::rc4(a.keyExchangeKey, kRandomSessionKey), hex("518822b1b3f350c8958682ecbb3e3cb7"));
    // Without extended session security the sealing key is the session key itself, in both directions.
    EXPECT_EQ(ntlm::deriveKeys(kV1Flags, kRandomSessionKey, true).sealingKey, kRandomSessionKey);
    EXPECT_EQ(ntlm::deriveKeys(kV1Flags, kRandomSessionKey, false).sealingKey, kRandomSessionKey);
}

TEST(NtlmKnownAnswers, Ntlm2SessionResponseAndKeys)
{
    ntlm::Authentication a;
    ASSERT_TRUE(ntlm::computeAuthentication(kV1EssFlags, ntlm::ntOwf("Password"), u8(kServerChallenge),
                                            u8(kClientChallenge), a));
    // The LM field carries no response here but the client's eight challenge bytes, filled up with
    // sixteen zeros.
    EXPECT_EQ(a.lmResponse, hex("aaaaaaaaaaaaaaaa00000000000000000000000000000000"));
    EXPECT_EQ(a.ntResponse, hex("7537f803ae367128ca458204bde7caf81e97ed2683267232"));
    // The same value as in the NTLMv1 test, because this key depends on the password alone. The
    // key exchange key below also takes in both challenges and therefore differs from it.
    EXPECT_EQ(a.sessionBaseKey, hex("d87262b0cde4b1cb7499becccdf10784"));
    EXPECT_EQ(a.keyExchangeKey, hex("eb93429a8bd952f8b89c55b87f475edc"));
}

TEST(NtlmKnownAnswers, KeyWeakeningWithoutExtendedSessionSecurity)
{
    // LM key or datagram: 56 bits take seven key bytes and 0xA0, 40 bits five bytes and E5 38 B0.
    EXPECT_EQ(ntlm::deriveKeys(ntlm::kNegLmKey | ntlm::kNeg56, kRandomSessionKey, true).sealingKey,
              hex("55555555555555a0"));
    EXPECT_EQ(ntlm::deriveKeys(ntlm::kNegLmKey, kRandomSessionKey, true).sealingKey, hex("5555555555e538b0"));
}

// One sealing example: the inputs are the flags and the session key, the rest are expected
// results. `signature` is the 16 bytes put in front of a message and `sealed` the encrypted text
// behind them, 18 bytes like the plaintext.
struct SealCase
{
    const char* name;
    uint32_t flags;
    const char* sessionKey;
    const char* signingKey;  // "" without extended session security
    const char* sealingKey;
    const char* sealed;
    const char* signature;
};
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of the
// type. Failures then print the case name instead of the raw bytes of the struct.
void PrintTo(const SealCase& c, std::ostream* os) { *os << c.name; }

class NtlmSealKnownAnswers : public ::testing::TestWithParam<SealCase>
{
};

TEST_P(NtlmSealKnownAnswers, SealsThePublishedPlaintext)
{
    const SealCase& c = GetParam();
    // The last argument selects the direction: true for the client's sending keys, false for the
    // server's. `start` below takes the same flag to say which end it is.
    const ntlm::DirectionKeys keys = ntlm::deriveKeys(c.flags, hex(c.sessionKey), true);
    EXPECT_EQ(keys.signingKey, hex(c.signingKey));
    EXPECT_EQ(keys.sealingKey, hex(c.sealingKey));

    ntlm::SessionSecurity client;
    ASSERT_TRUE(client.start(c.flags, hex(c.sessionKey), true));
    QByteArray out;
    ASSERT_EQ(client.seal(u8(kPlaintext), size_t(kPlaintext.size()), out), 0);
    // The signature leads and the ciphertext follows from byte 16. Comparing as hex keeps a
    // failure message readable.
    EXPECT_EQ(out.left(16).toHex(), hex(c.signature).toHex());
    EXPECT_EQ(out.mid(16).toHex(), hex(c.sealed).toHex());

    // The acceptor, with the same session key, opens it.
    ntlm::SessionSecurity server;
    // Only the direction flag differs from the client's start. With true here, the server would
    // look for messages sealed with its own sending keys and could not open the client's.
    ASSERT_TRUE(server.start(c.flags, hex(c.sessionKey), false));
    QByteArray plain;
    ASSERT_EQ(server.unseal(u8(out), size_t(out.size()), plain), 0);
    EXPECT_EQ(plain, kPlaintext);
}

// The generated names become part of the test names, so they may hold only letters, digits and
// underscores and must be unique. The session key of Ntlm2Session56 is the key exchange key
// checked in Ntlm2SessionResponseAndKeys, because without key exchange that key serves as the
// session key.
INSTANTIATE_TEST_SUITE_P(
    Published, NtlmSealKnownAnswers,
    ::testing::Values(
        SealCase{"NtlmV1", kV1Flags, "55555555555555555555555555555555", "", "55555555555555555555555555555555",
                 "56fe04d861f9319af0d7238a2e3b4d457fb8", "0100000045c844e509dcd1df2e459d36"},
        SealCase{"Ntlm2Session56", kV1EssFlags, "eb93429a8bd952f8b89c55b87f475edc", "60e799be5c72fc92922ae8ebe961fb8d",
                 "04dd7f014d8504d265a25cc86a3a7c06", "a02372f6530273f3aa1eb90190ce5200c99d",
                 "01000000ff2aeb52f681793a00000000"},
        SealCase{"Ntlm2Session128KeyExchange", kV2ExampleFlags, "55555555555555555555555555555555",
                 "4788dc861b4782f35d43fd98fe1a2d39", "59f600973cc4960a25480a7c196e4c58",
                 "54e50165bf1936dc996020c1811b0f06fb5f", "010000007fb38ec5c55d497600000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client context answers the published challenge with the published responses and session key, and
// then seals as published.
struct ExchangeCase
{
    const char* name;
    // Sent in the challenge and expected back unchanged in the client's type-3 message.
    uint32_t flags;
    // Without extended session security both fields carry the same response, so the NtlmV1 case
    // lists identical bytes for `lm` and `nt`.
    const char* lm;
    const char* nt;
    const char* encryptedSessionKey;
    const char* sealed;
    const char* signature;
};
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

class NtlmClientKnownAnswers : public ::testing::TestWithParam<ExchangeCase>
{
};

// Works on the client state directly, because ntlm_client_step_with is the call that accepts a
// given challenge and session key. The order is start, a step without a token for type 1, a step
// with the challenge for type 3, and only then sealing. The state belongs to the test until
// ntlm_client_finish.
TEST_P(NtlmClientKnownAnswers, AnswersThePublishedChallenge)
{
    const ExchangeCase& c = GetParam();
    NtlmClientState* state = nullptr;
    // Success is 1 here, while encode and decode report it as 0.
    ASSERT_EQ(ntlm_client_start(&state), 1);
    // The final true asks for sealing, which is why the type-1 flags below must be kNtlmSealFlags
    // and not the login's.
    const NtlmStepParameters p{QString(), "Password", QStringLiteral("User"), QStringLiteral("Domain"), true};
    QByteArray type1;
    ASSERT_EQ(ntlm_client_step(state, p, nullptr, 0, type1), kNtlmContinue);
    EXPECT_EQ(type1Flags(type1), kNtlmSealFlags);

    const QByteArray type2 = encodeChallenge(c.flags, kServerChallenge);
    QByteArray type3;
    // The fixed challenge and session key take the place of random ones; otherwise neither the
    // responses nor the encrypted session key would be the same from run to run.
    ASSERT_EQ(ntlm_client_step_with(state, p, u8(type2), size_t(type2.size()), u8(kClientChallenge),
                                    u8(kRandomSessionKey), type3),
              kNtlmComplete);
    Type3 t(type3, true);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.m.flags, c.flags);
    EXPECT_STREQ(t.m.username, "User");
    EXPECT_STREQ(t.m.targetname, "Domain");
    // None of the parameters above holds this name; the client supplies it by itself.
    EXPECT_STREQ(t.m.ws, "workstation");
    EXPECT_EQ(bytesOf(t.m.lm).toHex(), hex(c.lm).toHex());
    EXPECT_EQ(bytesOf(t.m.ntlm).toHex(), hex(c.nt).toHex());
    EXPECT_EQ(bytesOf(t.m.sessionkey).toHex(), hex(c.encryptedSessionKey).toHex());

    // This has to be checked before encoding, since encoding on an unfinished context copies the
    // text and still returns 0.
    ASSERT_TRUE(ntlm_client_can_seal(state));
    QByteArray out;
    ASSERT_EQ(ntlm_client_encode(state, u8(kPlaintext), size_t(kPlaintext.size()), out), 0);
    EXPECT_EQ(out.toHex(), (hex(c.signature) + hex(c.sealed)).toHex());
    ntlm_client_finish(state);
}

INSTANTIATE_TEST_SUITE_P(
    Published, NtlmClientKnownAnswers,
    ::testing::Values(ExchangeCase{"NtlmV1", kV1Flags, "67c43011f30298a2ad35ece64f16331c44bdbed927841f94",
                                   "67c43011f30298a2ad35ece64f16331c44bdbed927841f94",
                                   "518822b1b3f350c8958682ecbb3e3cb7", "56fe04d861f9319af0d7238a2e3b4d457fb8",
                                   "0100000045c844e509dcd1df2e459d36"},
                      // Without key exchange no session key travels; the key exchange key is the session key.
                      ExchangeCase{"Ntlm2Session", kV1EssFlags, "aaaaaaaaaaaaaaaa00000000000000000000000000000000",
                                   "7537f803ae367128ca458204bde7caf81e97ed2683267232", "",
                                   "a02372f6530273f3aa1eb90190ce5200c99d", "01000000ff2aeb52f681793a00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A full exchange against an acceptor made here from Heimdal's message and response functions.

namespace {

// The server's half of one exchange. `challenge` fixes the granted flags and the server challenge,
// `accept` checks the answer against both, and `security` can be used only after `accept` has
// returned true with flags that permit sealing. A new exchange needs a new object or another call
// of `challenge` first.
class TestAcceptor
{
public:
    // The acceptor grants the client's requests within `offered`.
    explicit TestAcceptor(uint32_t offered) : m_offered(offered) {}

    QByteArray challenge(const QByteArray& negotiate)
    {
        ntlm_type1 type1{};
        ntlm_buf in{size_t(negotiate.size()), const_cast<char*>(negotiate.constData())};
        if (heim_ntlm_decode_type1(&in, &type1) != 0)
            return {};
        // Only what both sides want is granted, but NTLM and Unicode are set whatever the client
        // asked for or `offered` allows. Without them the later decoding and response check would
        // not fit the message.
        m_flags = (type1.flags & m_offered) | ntlm::kNegNtlm | ntlm::kNegUnicode;
        heim_ntlm_free_type1(&type1);
        m_challenge = QByteArray(8, '\0');
        RAND_bytes(reinterpret_cast<uint8_t*>(m_challenge.data()), 8);
        return encodeChallenge(m_flags, m_challenge, "DOMAIN");
    }

    // Checks the responses with Heimdal, then takes the session key through the shared acceptor helper.
    bool accept(const QByteArray& authenticate, const QByteArray& password)
    {
        Type3 t(authenticate, m_flags & ntlm::kNegUnicode);
        // Both kinds of response checked below are exactly 24 bytes long, so any other length is
        // refused before it is compared.
        if (!t.ok || t.m.ntlm.length != 24)
            return false;
        user = QString::fromUtf8(t.m.username);
        domain = QString::fromUtf8(t.m.targetname);
        ntlm_buf key{};
        if (heim_ntlm_nt_key(password.constData(), &key) != 0)
            return false;
        ntlm_buf lm{}, nt{};
        int rc;
        // With extended session security the first eight bytes of the LM field are the client's
        // challenge, an input to the response. The length is checked before they are read, and a
        // shorter field gives -1, which counts as a mismatch.
        if (m_flags & ntlm::kNegExtendedSessionSecurity) {
            rc = t.m.lm.length < 8 ? -1
                                   : heim_ntlm_calculate_ntlm2_sess(static_cast<const unsigned char*>(t.m.lm.data),
                                                                    u8(m_challenge),
                                                                    static_cast<const unsigned char*>(key.data), &lm, &nt);
        } else {
            rc = heim_ntlm_calculate_ntlm1(key.data, key.length, reinterpret_cast<unsigned char*>(m_challenge.data()), &nt);
        }
        // The calculated response is looked at only if the calculation succeeded. The result is
        // kept in a bool so that all three buffers are freed on the matching and on the failing
        // path alike.
        const bool matches = rc == 0 && bytesOf(nt) == bytesOf(t.m.ntlm);
        heim_ntlm_free_buf(&lm);
        heim_ntlm_free_buf(&nt);
        heim_ntlm_free_buf(&key);
        if (!matches)
            return false;
        QByteArray sessionKey;
        // The response is already proven at this point; this call yields the session key that both
        // ends must share for sealing.
        if (!ntlm::acceptAuthenticate(m_flags, u8(m_challenge), t.m, password, &sessionKey))
            return false;
        // False marks the server's end. If the flags allow no sealing, the exchange still counts
        // as accepted, but `security` stays unstarted.
        if (ntlm::canSeal(m_flags))
            return security.start(m_flags, sessionKey, false);
        return true;
    }

    uint32_t flags() const { return m_flags; }
    ntlm::SessionSecurity security;
    QString user;
    QString domain;

private:
    uint32_t m_offered;
    uint32_t m_flags = 0;
    QByteArray m_challenge;
};

// Runs the client context through the whole exchange; the acceptor's verdict is returned.
bool runExchange(ClientSecurityContext& client, TestAcceptor& acceptor, const QByteArray& password)
{
    QByteArray type1, type3;
    if (client.step(nullptr, 0, type1) != kNtlmContinue)
        return false;
    const QByteArray type2 = acceptor.challenge(type1);
    if (client.step(u8(type2), size_t(type2.size()), type3) != kNtlmComplete)
        return false;
    return acceptor.accept(type3, password);
}

// Test data in which byte i is seed + 7 * i, modulo 256: length 3 and seed 250 give 250, 1, 8.
// Since 7 is odd, all 256 values occur before the sequence repeats, so misplaced bytes are
// noticed.
QByteArray pattern(size_t len, uint8_t seed)
{
    QByteArray b(qsizetype(len), '\0');
    for (size_t i = 0; i < len; ++i)
        b[qsizetype(i)] = char(uint8_t(seed + i * 7));
    return b;
}

}  // namespace

struct OfferCase
{
    const char* name;
    uint32_t offered;
};
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class NtlmExchange : public ::testing::TestWithParam<OfferCase>
{
};

// Runs a whole exchange for each set of offered flags and then sends messages in turn both ways
// over the same two contexts. Each message has to be opened in the order it was sealed, because
// sequence numbers and key streams carry on from one to the next.
TEST_P(NtlmExchange, CompletesAndSealsBothWays)
{
    auto client = makeNtlmClientContext(QStringLiteral("alice"), QStringLiteral("EXAMPLE"), "s3cret", true);
    TestAcceptor acceptor(GetParam().offered);
    ASSERT_TRUE(runExchange(*client, acceptor, "s3cret"));
    EXPECT_EQ(acceptor.user, QStringLiteral("alice"));
    EXPECT_EQ(acceptor.domain, QStringLiteral("EXAMPLE"));
    ASSERT_TRUE(client->canWrap());

    // Several messages each way keep both sequence numbers and key streams in step; 546 is a wrapped
    // request, 0 an empty one.
    for (size_t len : {size_t(546), size_t(0), size_t(1), size_t(4076), size_t(17)}) {
        const QByteArray request = pattern(len, uint8_t(len));
        QByteArray sealed, opened;
        ASSERT_EQ(client->encode(u8(request), size_t(request.size()), sealed), 0);
        // The signature is added to an empty message too: length 0 becomes 16 bytes and 546
        // becomes 562.
        ASSERT_EQ(sealed.size(), request.size() + 16);
        if (len >= 16) {  // a shorter key stream may leave a message as it was by chance
            EXPECT_NE(sealed.mid(16), request);
        }
        ASSERT_EQ(acceptor.security.unseal(u8(sealed), size_t(sealed.size()), opened), 0) << len;
        EXPECT_EQ(opened, request);

        // The reply differs from the request in length and seed, so a context that returned the
        // wrong direction's data would not pass. For the 546-byte request it has 549 bytes.
        const QByteArray reply = pattern(len + 3, uint8_t(len + 1));
        ASSERT_EQ(acceptor.security.seal(u8(reply), size_t(reply.size()), sealed), 0);
        ASSERT_EQ(client->decode(u8(sealed), size_t(sealed.size()), opened), 0) << len;
        EXPECT_EQ(opened, reply);
    }
}

// Each value is combined with what the client asks for, so a flag left out here is not granted.
// Session40KeyExchange names neither 56 nor 128 bits and so gets the weakest key, and the two V1
// cases leave out extended session security. The first case offers everything except the LM key.
INSTANTIATE_TEST_SUITE_P(
    Flags, NtlmExchange,
    ::testing::Values(OfferCase{"Session128KeyExchange", 0xFFFFFFFF & ~uint32_t(ntlm::kNegLmKey)},
                      OfferCase{"Session56", ntlm::kNegExtendedSessionSecurity | ntlm::kNeg56 | ntlm::kNegSeal |
                                                 ntlm::kNegSign},
                      OfferCase{"Session40KeyExchange", ntlm::kNegExtendedSessionSecurity | ntlm::kNegKeyExchange |
                                                            ntlm::kNegSeal | ntlm::kNegSign},
                      OfferCase{"V1KeyExchange", ntlm::kNeg128 | ntlm::kNegKeyExchange | ntlm::kNegSeal |
                                                     ntlm::kNegSign},
                      OfferCase{"V1", ntlm::kNeg128 | ntlm::kNegSeal | ntlm::kNegSign}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NtlmExchange, EveryExchangeHasAClientChallengeOfItsOwn)
{
    // With extended session security the client's challenge leads the LM field of the answer.
    QByteArray challenges[2];
    for (QByteArray& challenge : challenges) {
        auto client = makeNtlmClientContext(QStringLiteral("alice"), QStringLiteral("EXAMPLE"), "s3cret", true);
        TestAcceptor acceptor(0xFFFFFFFF & ~uint32_t(ntlm::kNegLmKey));
        QByteArray type1, type3;
        ASSERT_EQ(client->step(nullptr, 0, type1), kNtlmContinue);
        const QByteArray type2 = acceptor.challenge(type1);
        ASSERT_EQ(client->step(u8(type2), size_t(type2.size()), type3), kNtlmComplete);
        // Without this flag the LM field would hold a response instead of the challenge, and the
        // comparison at the end would mean nothing.
        ASSERT_TRUE(acceptor.flags() & ntlm::kNegExtendedSessionSecurity);
        const Type3 answer(type3, true);
        ASSERT_TRUE(answer.ok);
        ASSERT_GE(answer.m.lm.length, 8u);
        // A copy is needed, as `answer` releases its buffers at the end of each round.
        challenge = QByteArray(static_cast<const char*>(answer.m.lm.data), 8);
        // The acceptor computes the response from the same eight bytes, so its consent shows that
        // they really entered the client's answer.
        EXPECT_TRUE(acceptor.accept(type3, "s3cret"));
    }
    EXPECT_NE(challenges[0], QByteArray(8, '\0'));
    EXPECT_NE(challenges[0], challenges[1]);
}

// The client has nothing to check its password against and answers as usual. The difference comes
// out in `accept`, where the response calculated from "s3cret" does not match the one received.
TEST(NtlmExchangeFailures, WrongPasswordIsRefusedByTheAcceptor)
{
    auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "wrong", true);
    TestAcceptor acceptor(0xFFFFFFFF);
    EXPECT_FALSE(runExchange(*client, acceptor, "s3cret"));
}

TEST(NtlmExchangeFailures, AlteredOrReplayedMessagesAreRefused)
{
    // The first value allows extended session security, the second does not, so both ways of
    // signing have to detect changes and repeats.
    for (uint32_t offered : {0xFFFFFFFFu & ~uint32_t(ntlm::kNegLmKey), uint32_t(ntlm::kNeg128 | ntlm::kNegSeal)}) {
        auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", true);
        TestAcceptor acceptor(offered);
        ASSERT_TRUE(runExchange(*client, acceptor, "pw"));

        const QByteArray reply = pattern(100, 9);
        QByteArray sealed, opened;
        ASSERT_EQ(acceptor.security.seal(u8(reply), size_t(reply.size()), sealed), 0);
        QByteArray altered = sealed;
        // Byte 40 lies behind the 16-byte signature, 24 bytes into the ciphertext. A single
        // flipped bit there must be enough for a refusal.
        altered[40] = char(altered[40] ^ 0x01);
        EXPECT_EQ(client->decode(u8(altered), size_t(altered.size()), opened), ntlm::kUnwrapFailed) << offered;

        // A fresh pair: the first message opens once, the same message again is out of sequence.
        auto client2 = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", true);
        TestAcceptor acceptor2(offered);
        ASSERT_TRUE(runExchange(*client2, acceptor2, "pw"));
        ASSERT_EQ(acceptor2.security.seal(u8(reply), size_t(reply.size()), sealed), 0);
        ASSERT_EQ(client2->decode(u8(sealed), size_t(sealed.size()), opened), 0);
        // The first decode moved the expected sequence number and the key stream on, so the
        // identical bytes no longer fit.
        EXPECT_EQ(client2->decode(u8(sealed), size_t(sealed.size()), opened), ntlm::kUnwrapFailed);
        // Shorter than a signature.
        EXPECT_EQ(client2->decode(u8(sealed), 15, opened), ntlm::kUnwrapFailed);
    }
}

// The login asks for no sealing: its type-1 flags are 0x00000207 and the completed context cannot wrap,
// even when the server's challenge offers sealing anyway.
TEST(NtlmLogin, LoginContextKeepsPlainFlagsAndCannotWrap)
{
    // The first challenge stays within what the login asked for; the second offers signing,
    // sealing and key exchange that the client never requested.
    for (uint32_t serverFlags : {kNtlmLoginFlags, kV2ExampleFlags}) {
        auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", false);
        QByteArray type1, type3, out;
        ASSERT_EQ(client->step(nullptr, 0, type1), kNtlmContinue);
        EXPECT_EQ(type1Flags(type1), kNtlmLoginFlags);
        const QByteArray type2 = encodeChallenge(serverFlags, kServerChallenge);
        ASSERT_EQ(client->step(u8(type2), size_t(type2.size()), type3), kNtlmComplete);
        EXPECT_FALSE(type3.isEmpty());
        EXPECT_FALSE(client->canWrap());
        // A completed context without sealing reports an error instead of passing the text
        // through, unlike one that has not finished its exchange.
        EXPECT_EQ(client->encode(u8(kPlaintext), size_t(kPlaintext.size()), out), ntlm::kWrapFailed);
        EXPECT_EQ(client->decode(u8(kPlaintext), size_t(kPlaintext.size()), out), ntlm::kUnwrapFailed);
    }
}

// The state is started but takes no step. Encoding then hands the text on unchanged, while
// decoding returns kProtocolFailure, a different code from the kUnwrapFailed of a completed
// context that cannot wrap.
TEST(NtlmLogin, BeforeCompletionEncodeCopiesAndDecodeRefuses)
{
    NtlmClientState* state = nullptr;
    ASSERT_EQ(ntlm_client_start(&state), 1);
    QByteArray out;
    ASSERT_EQ(ntlm_client_encode(state, u8(kPlaintext), size_t(kPlaintext.size()), out), 0);
    EXPECT_EQ(out, kPlaintext);
    EXPECT_EQ(ntlm_client_decode(state, u8(kPlaintext), size_t(kPlaintext.size()), out), ntlm::kProtocolFailure);
    ntlm_client_finish(state);
}

TEST(NtlmLogin, BuilderRefusesATokenLargerThanTheOutputArea)
{
    NtlmClientState* state = nullptr;
    uint8_t area[64];
    // On entry this is the room in `area`, on return the length of the token. Eight bytes hold no
    // more than the signature at the start of a type-1 message, so the first call has to refuse.
    size_t length = 8;
    // Starts as true, so the false expected below must have been written by the builder.
    bool complete = true;
    EXPECT_FALSE(GenClientContextNtlm(nullptr, 0, area, &length, &complete, &state, QStringLiteral("alice"), QString(),
                                      "pw", false));
    // The length is set again because the refused call may have changed it. The second call goes
    // on with the same `state` and must still succeed.
    length = sizeof area;
    ASSERT_TRUE(GenClientContextNtlm(nullptr, 0, area, &length, &complete, &state, QStringLiteral("alice"), QString(),
                                     "pw", false));
    EXPECT_FALSE(complete);
    EXPECT_GT(length, 0u);
    ntlm_client_finish(state);
}

// ---------------------------------------------------------------------------------------------
// Malformed challenges are refused without reading beyond the token.

TEST(NtlmMalformedChallenge, EveryTruncationIsRefused)
{
    const QByteArray type2 = encodeChallenge(kV2ExampleFlags, kServerChallenge, "A-TARGET-NAME");
    // Covers every proper prefix, from the empty token to the one that lacks just the last byte.
    for (qsizetype len = 0; len < type2.size(); ++len) {
        // A copy of exactly `len` bytes, so that a read past the end is a read past the allocation; an
        // empty token is still a token (no token at all would start a new exchange).
        std::vector<uint8_t> cut(type2.constData(), type2.constData() + len);
        // An empty vector may return a null data(), which the client would take for the start of
        // an exchange. Reserving one byte gives the empty token an address.
        cut.reserve(1);
        auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", true);
        QByteArray type1, type3;
        ASSERT_EQ(client->step(nullptr, 0, type1), kNtlmContinue);
        EXPECT_EQ(client->step(cut.data(), cut.size(), type3), ntlm::kProtocolFailure) << len;
        // A refused challenge must leave no partial answer behind that a caller could send.
        EXPECT_TRUE(type3.isEmpty());
    }
}

TEST(NtlmMalformedChallenge, ForgedFieldsAreRefused)
{
    const QByteArray good = encodeChallenge(kV2ExampleFlags, kServerChallenge, "TARGET");
    // Overwrites four bytes at `off` in little-endian order: 0x7FFFFFF0 is stored as F0 FF FF 7F.
    // Calling data() detaches the copy from `good`, so each case differs from the valid token in
    // one place only.
    auto forged = [&](size_t off, uint32_t value) {
        QByteArray b = good;
        auto* p = reinterpret_cast<uint8_t*>(b.data());
        p[off] = uint8_t(value);
        p[off + 1] = uint8_t(value >> 8);
        p[off + 2] = uint8_t(value >> 16);
        p[off + 3] = uint8_t(value >> 24);
        return b;
    };
    // At 12 and 40 the four bytes cover two 16-bit lengths, so 0x7FFFFFF0 at 40 announces 0xFFF0
    // bytes of target info. The signature case turns the leading N into O, since 0x4E ^ 1 is 0x4F.
    const QByteArray cases[] = {
        QByteArray("NTLMSSP", 8) + QByteArray(40, '\0'),  // all zero: not a type-2 message
        forged(0, 0x4d4c544e ^ 1),                         // bad signature
        forged(8, 1),                                      // a type-1 message
        forged(12, 0xFFFF),                                // target name length beyond the token
        forged(16, 0x7FFFFFF0),                            // target name offset beyond the token
        forged(40, 0x7FFFFFF0),                            // target info length beyond the token
    };
    for (const QByteArray& token : cases) {
        // A new client for each token, so that a refusal comes from the token and not from the
        // state an earlier one left behind.
        auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", true);
        QByteArray type1, type3;
        ASSERT_EQ(client->step(nullptr, 0, type1), kNtlmContinue);
        EXPECT_EQ(client->step(u8(token), size_t(token.size()), type3), ntlm::kProtocolFailure) << token.toHex().constData();
    }
    // The well-formed token still works, and a second challenge after completion is refused.
    auto client = makeNtlmClientContext(QStringLiteral("alice"), QString(), "pw", true);
    QByteArray type1, type3;
    ASSERT_EQ(client->step(nullptr, 0, type1), kNtlmContinue);
    ASSERT_EQ(client->step(u8(good), size_t(good.size()), type3), kNtlmComplete);
    // The same bytes were accepted one line above, so the refusal is due to the finished exchange
    // alone.
    EXPECT_EQ(client->step(u8(good), size_t(good.size()), type3), ntlm::kProtocolFailure);
}
