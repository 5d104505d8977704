// The login: the login request (`What` 0) and the NTLM token exchange (`What` 195).
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "QVAPI/ConnectionSecurity.h"
#include "QVAPI/TransportTcp.h"

extern "C" {
#include <heimntlm.h>
}
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {

constexpr uint16_t kSessionKeyVIntern = 2270;
constexpr uint32_t kMaxToken = 12000;
constexpr uint16_t kLoginFailed = 1;

void scrambleData(const DevSession& s, uint8_t* data)
{
    XOR_Crypt(s.sessionKey, sizeof s.sessionKey, data, data, TRequestPacket::kDataSize);
}

struct NtlmBuf
{
    ntlm_buf b{0, nullptr};
    ~NtlmBuf() { heim_ntlm_free_buf(&b); }
};

struct Type1
{
    ntlm_type1 m{};
    ~Type1() { heim_ntlm_free_type1(&m); }
};

struct Type3
{
    ntlm_type3 m{};
    ~Type3() { heim_ntlm_free_type3(&m); }
};

bool readToken(DevSession& s, QByteArray& token)
{
    uint8_t len[4];
    if (!s.readExact(len, sizeof len))
        return false;
    const uint32_t n = wire::u32(len, 0);
    if (n == 0 || n > kMaxToken)
        return false;
    token.resize(qsizetype(n));
    return s.readExact(reinterpret_cast<uint8_t*>(token.data()), n);
}

bool writeToken(DevSession& s, const void* data, size_t len)
{
    uint8_t hdr[4];
    wire::put32(hdr, 0, uint32_t(len));
    return s.writeAll(hdr, sizeof hdr) && s.writeAll(static_cast<const uint8_t*>(data), len);
}

bool sameBytes(const ntlm_buf& a, const ntlm_buf& b)
{
    return a.length == b.length && a.length > 0 && CRYPTO_memcmp(a.data, b.data, a.length) == 0;
}

// Checks the type-3 responses against the user's password: NTLMv1, or the NTLM2 session response
// when that was negotiated.
bool responseMatches(const ntlm_type3& t3, uint32_t flags, const uint8_t challenge[8], const QString& password)
{
    NtlmBuf key;
    if (heim_ntlm_nt_key(password.toUtf8().constData(), &key.b) != 0 || key.b.length != 16)
        return false;
    if (t3.ntlm.length != 24)
        return false;
    if ((flags & NTLM_NEG_NTLM2_SESSION) && t3.lm.length == 24) {
        NtlmBuf lm, nt;
        if (heim_ntlm_calculate_ntlm2_sess(static_cast<const unsigned char*>(t3.lm.data), challenge,
                                           static_cast<const unsigned char*>(key.b.data), &lm.b, &nt.b) == 0
            && sameBytes(nt.b, t3.ntlm))
            return true;
    }
    NtlmBuf answer;
    unsigned char chal[8];
    std::memcpy(chal, challenge, 8);
    return heim_ntlm_calculate_ntlm1(key.b.data, key.b.length, chal, &answer.b) == 0 && sameBytes(answer.b, t3.ntlm);
}

void answerLogin(DevSession& session, TRequestPacket& request)
{
    const ServerConfig& cfg = session.server().config();
    uint8_t* d = request.Data();
    session.scrambled = false;
    std::memset(session.sessionKey, 0, sizeof session.sessionKey);
    if (cfg.vIntern >= kSessionKeyVIntern) {
        std::memcpy(session.sessionKey, d + 400, sizeof session.sessionKey);
        session.scrambled = std::any_of(std::begin(session.sessionKey), std::end(session.sessionKey),
                                        [](uint8_t b) { return b != 0; });
        if (session.scrambled) {
            scrambleData(session, d);
            session.server().log(QStringLiteral("session %1: login request of client version %2 (%3, %4)")
                                     .arg(session.id())
                                     .arg(wire::u16(d, 408))
                                     .arg(wire::u32(d, 410))
                                     .arg(wire::u16(d, 414)));
        }
    }
    const QString login = QString::fromLatin1(reinterpret_cast<const char*>(d), qsizetype(wire::textLength(d, 0, 399)));
    const DevUser* user = cfg.findUser(login);
    session.pendingUserId = user ? user->id : 0;
    session.loggedOn = false;

    tag_SLLoginResponse r;
    if (!user) {
        static const char invalid[] = "Invalid User";
        wire::putText(r.b.data(), tag_SLLoginResponse::kErrorStringOffset, tag_SLLoginResponse::kErrorStringWidth - 1,
                      invalid, sizeof invalid - 1);
        session.server().log(QStringLiteral("session %1: login of unknown user \"%2\"").arg(session.id()).arg(login));
    }
    r.setUpdateVIntern(cfg.offeredClientVIntern);
    if (cfg.offersKerberos)
        r.setFlags(r.Flags() | 1);
    TRequestPacket reply;
    beginReply(session, request, reply);
    std::memcpy(reply.Data(), r.b.data(), r.b.size());
    if (session.scrambled)
        scrambleData(session, reply.Data());
    session.sendReply(reply);
}

// The final reply of the exchange: 576 bytes, `Status` 0 and the crypt algorithm, or a failure.
void sendFinal(DevSession& session, const TRequestPacket& request, bool ok)
{
    TRequestPacket reply;
    beginReply(session, request, reply);
    reply.setStatus(ok ? 0 : kLoginFailed);
    wire::put32(reply.Data(), 0, 0);  // crypt algorithm: none
    if (session.scrambled)
        scrambleData(session, reply.Data());
    session.writeAll(reply.bytes(), TRequestPacket::kSize);
}

void answerTokenExchange(DevSession& session, TRequestPacket& request)
{
    DevServer& server = session.server();
    uint8_t* d = request.Data();
    if (session.scrambled)
        scrambleData(session, d);
    const bool kerberos = wire::u32(d, 0) != 0;

    QByteArray token;
    if (!readToken(session, token)) {
        server.log(QStringLiteral("session %1: token exchange without a readable first token").arg(session.id()));
        session.drop();
        return;
    }
    const DevUser* user = nullptr;
    for (const DevUser& u : server.config().users)
        if (u.id == session.pendingUserId && session.pendingUserId != 0)
            user = &u;
    if (kerberos || !user) {
        // Without a named user or with Kerberos (not offered here) the exchange cannot go on.
        server.log(QStringLiteral("session %1: token exchange refused (%2)")
                       .arg(session.id())
                       .arg(kerberos ? QStringLiteral("Kerberos") : QStringLiteral("no login request")));
        session.drop();
        return;
    }

    Type1 t1;
    ntlm_buf in{size_t(token.size()), token.data()};
    if (heim_ntlm_decode_type1(&in, &t1.m) != 0) {
        server.log(QStringLiteral("session %1: malformed NTLM negotiate message").arg(session.id()));
        session.drop();
        return;
    }
    const uint32_t offered = t1.m.flags;
    ntlm_type2 t2{};
    t2.flags = NTLM_NEG_NTLM | NTLM_NEG_TARGET | NTLM_TARGET_DOMAIN
               | (offered & (NTLM_NEG_UNICODE | NTLM_NEG_NTLM2_SESSION | NTLM_NEG_SIGN | NTLM_NEG_SEAL
                             | NTLM_NEG_ALWAYS_SIGN | NTLM_NEG_KEYEX | NTLM_ENC_128 | NTLM_ENC_56));
    if (!(t2.flags & NTLM_NEG_UNICODE))
        t2.flags |= NTLM_NEG_OEM;
    QByteArray target = server.config().name.toLatin1();
    t2.targetname = target.data();
    if (RAND_bytes(t2.challenge, sizeof t2.challenge) != 1) {
        session.drop();
        return;
    }
    NtlmBuf challengeMsg;
    if (heim_ntlm_encode_type2(&t2, &challengeMsg.b) != 0 || !writeToken(session, challengeMsg.b.data, challengeMsg.b.length))
        return session.drop();

    if (!readToken(session, token)) {
        server.log(QStringLiteral("session %1: no NTLM authenticate message").arg(session.id()));
        session.drop();
        return;
    }
    Type3 t3;
    in = ntlm_buf{size_t(token.size()), token.data()};
    bool ok = heim_ntlm_decode_type3(&in, (t2.flags & NTLM_NEG_UNICODE) ? 1 : 0, &t3.m) == 0;
    if (!ok)
        server.log(QStringLiteral("session %1: malformed NTLM authenticate message").arg(session.id()));
    // The client puts its whole login name into the token, a domain before a backslash or a realm
    // after an at sign included; the user part is what names the user here, as in the login request.
    ok = ok && t3.m.username && QString::fromUtf8(CopyClearUserName(QByteArray(t3.m.username))).compare(user->login, Qt::CaseInsensitive) == 0
         && responseMatches(t3.m, t2.flags, t2.challenge, user->password);
    session.loggedOn = ok;
    session.userId = ok ? user->id : 0;
    server.log(QStringLiteral("session %1: login of \"%2\" %3").arg(session.id()).arg(user->login)
                   .arg(ok ? QStringLiteral("accepted") : QStringLiteral("refused")));
    sendFinal(session, request, ok);
}

}  // namespace

void installLoginHandlers(DevServer& server)
{
    server.registerHandler(0, answerLogin);
    server.registerHandler(195, answerTokenExchange);
}
