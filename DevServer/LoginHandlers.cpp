// The login: the login request (`What` 0) and the NTLM or Kerberos token exchange (`What` 195), after
// which the crypt algorithm 16 wraps every packet.
#include "DevServer/DevServer.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/Handlers.h"
#include "DevServer/KerberosAcceptor.h"
#include "QVAPI/connection/ConnectionSecurity.h"
#include "QVAPI/connection/NtlmSecurity.h"
#include "QVAPI/connection/TransportTcp.h"

extern "C" {
#include <heimntlm.h>
}
#include <openssl/rand.h>

namespace {

// A server configured with a lower vIntern ignores the key bytes of the login request and leaves
// the session unscrambled.
constexpr uint16_t kSessionKeyVIntern = 2270;
constexpr uint32_t kMaxToken = 12000;
constexpr uint16_t kLoginFailed = 1;
constexpr uint32_t kWrapAlgorithm = 16;
constexpr int kMaxKerberosRounds = 8;

// One call serves both directions: it undoes the scrambling of a request and applies it to a
// reply. It works in place on the packet's data area only, so the header and the tokens that
// follow a packet are not covered.
void scrambleData(const DevSession& s, uint8_t* data)
{
    XOR_Crypt(s.sessionKey, sizeof s.sessionKey, data, data, TRequestPacket::kDataSize);
}

// Frees the library's memory on every way out, early returns included. Do not copy a filled one,
// nor a Type1 or Type3: both copies would free the same memory.
struct NtlmBuf
{
    ntlm_buf b{0, nullptr};
    ~NtlmBuf() { heim_ntlm_free_buf(&b); }
};

struct Type1
{
    // Zeroed so that the destructor has valid null pointers to work on whatever became of the
    // decoding.
    ntlm_type1 m{};
    ~Type1() { heim_ntlm_free_type1(&m); }
};

struct Type3
{
    ntlm_type3 m{};
    ~Type3() { heim_ntlm_free_type3(&m); }
};

// Reads a token as four length bytes and then the token itself. On false the stream may stand in
// the middle of a token, so the callers drop the session instead of reading on.
bool readToken(DevSession& s, QByteArray& token)
{
    uint8_t len[4];
    if (!s.readExact(len, sizeof len))
        return false;
    const uint32_t n = wire::u32(len, 0);
    // Checked before the resize, so the client's number cannot demand a buffer beyond 12000 bytes.
    // An empty token is refused here, although writeToken may send one to end an exchange.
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

// The sealing of an NTLM login that asked for it, seen from the server.
class NtlmWrapping final : public PacketWrapping
{
public:
    bool start(uint32_t flags, const QByteArray& sessionKey) { return m_security.start(flags, sessionKey, false); }
    bool wrap(const uint8_t* bytes, size_t len, QByteArray& out) override { return m_security.seal(bytes, len, out) == 0; }
    bool unwrap(const uint8_t* bytes, size_t len, QByteArray& out) override
    {
        return m_security.unseal(bytes, len, out) == 0;
    }

private:
    ntlm::SessionSecurity m_security;
};

void answerLogin(DevSession& session, TRequestPacket& request)
{
    const ServerConfig& cfg = session.server().config();
    uint8_t* d = request.Data();
    // Cleared first, so that a second login on the same connection does not inherit the key or the
    // scrambling of the one before.
    session.scrambled = false;
    std::memset(session.sessionKey, 0, sizeof session.sessionKey);
    if (cfg.vIntern >= kSessionKeyVIntern) {
        // The key must be copied out before the data is unscrambled, because scrambleData runs
        // over the whole data area and would change these bytes as well.
        std::memcpy(session.sessionKey, d + 400, sizeof session.sessionKey);
        // One non-zero byte is enough to switch scrambling on; with none the data is taken as it
        // stands.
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
    // The limit of 399 keeps the login name clear of the session key at offset 400.
    const QString login = QString::fromLatin1(reinterpret_cast<const char*>(d), qsizetype(wire::textLength(d, 0, 399)));
    const DevUser* user = cfg.findUser(login);
    // Only a claim so far: answerTokenExchange looks the user up by this id, and loggedOn stays
    // false until the tokens are accepted. An unknown user gets 0, which is refused there.
    session.pendingUserId = user ? user->id : 0;
    session.loggedOn = false;

    tag_SLLoginResponse r;
    if (!user) {
        // sizeof counts the closing zero, so 13 - 1 passes the 12 characters of the text.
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
    // Must come last, once the response lies in the data area; it uses the key this same request
    // brought.
    if (session.scrambled)
        scrambleData(session, reply.Data());
    session.sendReply(reply);
}

// The final reply of the exchange: 576 bytes, `Status` 0 and the crypt algorithm, or a failure. With
// algorithm 16 every later packet is wrapped by `wrapping`; a context that cannot wrap gets algorithm 16
// named all the same, which the client refuses.
void sendFinal(DevSession& session, const TRequestPacket& request, bool ok,
               std::shared_ptr<PacketWrapping> wrapping = {})
{
    // A refused login names algorithm 0, so it takes the plain branch below and never switches to
    // wrapping, even if a wrapping was passed in.
    const uint32_t algorithm = ok ? session.server().config().cryptAlgorithm : 0;
    TRequestPacket reply;
    beginReply(session, request, reply);
    reply.setStatus(ok ? 0 : kLoginFailed);
    wire::put32(reply.Data(), 0, algorithm);
    if (session.scrambled)
        scrambleData(session, reply.Data());
    if (algorithm != kWrapAlgorithm || !wrapping) {
        if (algorithm == kWrapAlgorithm)
            session.server().log(QStringLiteral("session %1: crypt algorithm 16 named for a context that cannot wrap")
                                     .arg(session.id()));
        session.writeAll(reply.bytes(), TRequestPacket::kSize);
        return;
    }
    // The reply and the wrapping are handed over in one call because this packet still goes out
    // plain while the ones after it must be wrapped.
    session.writeAllThenWrap(reply.bytes(), TRequestPacket::kSize, std::move(wrapping));
}

void acceptKerberos(DevSession& session, const TRequestPacket& request, const DevUser& user, QByteArray token)
{
    DevServer& server = session.server();
    // Shared, because an acceptor that can wrap lives on after the exchange as the session's
    // packet wrapping.
    auto acceptor = std::make_shared<KerberosAcceptor>(server.config().keytab);
    if (!acceptor->ready()) {
        // An empty token ends the client's exchange with a failure, after which it may try NTLM.
        server.log(QStringLiteral("session %1: Kerberos refused: %2").arg(session.id()).arg(acceptor->error()));
        writeToken(session, nullptr, 0);
        return;
    }
    QByteArray answer;
    for (int round = 0;; ++round) {
        const KerberosAcceptor::Step step = acceptor->step(token, answer);
        // round counts from 0, so a context that still wants more after the eighth token (7 + 1 ==
        // 8) is refused, while one that completes with that token is accepted.
        if (step == KerberosAcceptor::Failed || (step == KerberosAcceptor::Continue && round + 1 == kMaxKerberosRounds)) {
            server.log(QStringLiteral("session %1: Kerberos token refused: %2").arg(session.id()).arg(acceptor->error()));
            // After its first token the client waits for one of the server's: an empty one ends its
            // exchange. Later it waits for the final reply.
            if (round == 0)
                writeToken(session, nullptr, 0);
            else
                sendFinal(session, request, false);
            return;
        }
        if (step == KerberosAcceptor::Complete)
            break;
        // The client's next token replaces the old one in token, and the step at the top of the
        // loop works on it.
        if (!writeToken(session, answer.constData(), size_t(answer.size())) || !readToken(session, token)) {
            server.log(QStringLiteral("session %1: Kerberos exchange broken off").arg(session.id()));
            session.drop();
            return;
        }
    }
    // The principal's user part names the user, as the login request did.
    const QString client = acceptor->clientName();
    // An established context is not enough: the ticket must belong to the user of the login
    // request. With login "user1", the client "User1@REALM" passes and "user2@REALM" is refused.
    const bool ok = client.section(u'@', 0, 0).compare(user.login, Qt::CaseInsensitive) == 0;
    // The session's state is settled before the final reply goes out, since the client may send
    // its next request as soon as it has that reply.
    session.loggedOn = ok;
    session.kerberos = ok;
    session.userId = ok ? user.id : 0;
    server.log(QStringLiteral("session %1: Kerberos login of \"%2\" as %3 %4")
                   .arg(session.id()).arg(user.login, client, ok ? QStringLiteral("accepted") : QStringLiteral("refused")));
    sendFinal(session, request, ok, acceptor->canWrap() ? acceptor : nullptr);
}

void acceptNtlm(DevSession& session, const TRequestPacket& request, const DevUser& user, QByteArray token)
{
    DevServer& server = session.server();
    Type1 t1;
    // This only points into token's bytes. Reading the next token can move them, so it is set anew
    // before the second decoding.
    ntlm_buf in{size_t(token.size()), token.data()};
    if (heim_ntlm_decode_type1(&in, &t1.m) != 0) {
        server.log(QStringLiteral("session %1: malformed NTLM negotiate message").arg(session.id()));
        session.drop();
        return;
    }
    const uint32_t offered = t1.m.flags;
    ntlm_type2 t2{};
    // Of the optional flags only those the client offered are echoed. The result governs
    // everything after it: how the answer is decoded, how it is checked and whether packets are
    // sealed.
    t2.flags = NTLM_NEG_NTLM | NTLM_NEG_TARGET | NTLM_TARGET_DOMAIN
               | (offered & (NTLM_NEG_UNICODE | NTLM_NEG_NTLM2_SESSION | NTLM_NEG_SIGN | NTLM_NEG_SEAL
                             | NTLM_NEG_ALWAYS_SIGN | NTLM_NEG_KEYEX | NTLM_ENC_128 | NTLM_ENC_56));
    // Exactly one of the two text encodings ends up set; OEM is the fallback for a client that did
    // not offer Unicode.
    if (!(t2.flags & NTLM_NEG_UNICODE))
        t2.flags |= NTLM_NEG_OEM;
    QByteArray target = server.config().name.toLatin1();
    // t2 borrows this pointer, so target must outlive the encoding, and t2 must not be given to
    // the library's free function.
    t2.targetname = target.data();
    // The challenge has to be unpredictable, or an old answer could fit again; without random
    // bytes the login is given up.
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
    // The answer's strings are in the encoding settled by the challenge, so the decoder is told by
    // t2.flags and not by what the client first offered.
    bool ok = heim_ntlm_decode_type3(&in, (t2.flags & NTLM_NEG_UNICODE) ? 1 : 0, &t3.m) == 0;
    if (!ok)
        server.log(QStringLiteral("session %1: malformed NTLM authenticate message").arg(session.id()));
    // The client puts its whole login name into the token, a domain before a backslash or a realm
    // after an at sign included; the user part is what names the user here, as in the login request.
    QByteArray sessionKey;
    // The order of the terms matters: t3 is looked at only if it was decoded, a missing name stops
    // the chain before it is turned into text, and the password proof, which supplies sessionKey,
    // is tried only for the right user.
    ok = ok && t3.m.username && QString::fromUtf8(CopyClearUserName(QByteArray(t3.m.username))).compare(user.login, Qt::CaseInsensitive) == 0
         && ntlm::acceptAuthenticate(t2.flags, t2.challenge, t3.m, user.password.toUtf8(), &sessionKey);
    session.loggedOn = ok;
    session.kerberos = false;
    session.userId = ok ? user.id : 0;
    server.log(QStringLiteral("session %1: login of \"%2\" %3").arg(session.id()).arg(user.login)
                   .arg(ok ? QStringLiteral("accepted") : QStringLiteral("refused")));
    // Sealing needs the client's request for it (the flags echoed above) and a session key.
    std::shared_ptr<NtlmWrapping> wrapping;
    if (ok && server.config().cryptAlgorithm == kWrapAlgorithm && (t2.flags & NTLM_NEG_SEAL)) {
        wrapping = std::make_shared<NtlmWrapping>();
        // If sealing cannot start, the wrapping is dropped and sendFinal logs that algorithm 16
        // was named without one.
        if (!wrapping->start(t2.flags, sessionKey))
            wrapping.reset();
    }
    sendFinal(session, request, ok, wrapping);
}

void answerTokenExchange(DevSession& session, TRequestPacket& request)
{
    DevServer& server = session.server();
    uint8_t* d = request.Data();
    // The word that chooses between Kerberos (non-zero) and NTLM (zero) lies in the scrambled
    // area, so it can be read only after this.
    if (session.scrambled)
        scrambleData(session, d);
    const bool kerberos = wire::u32(d, 0) != 0;

    QByteArray token;
    // The first token follows the request packet on the connection and is not part of its data.
    if (!readToken(session, token)) {
        server.log(QStringLiteral("session %1: token exchange without a readable first token").arg(session.id()));
        session.drop();
        return;
    }
    // A failed exchange leaves pendingUserId set, so a client refused for Kerberos can come back
    // with NTLM without a new login request.
    const DevUser* user = session.pendingUserId != 0 ? server.config().findUser(session.pendingUserId) : nullptr;
    if (!user || (kerberos && !server.config().offersKerberos)) {
        server.log(QStringLiteral("session %1: token exchange refused (%2)")
                       .arg(session.id())
                       .arg(user ? QStringLiteral("Kerberos not offered") : QStringLiteral("no login request")));
        session.drop();
        return;
    }
    if (kerberos)
        acceptKerberos(session, request, *user, token);
    else
        acceptNtlm(session, request, *user, token);
}

}  // namespace

// The two handlers work as a pair through the session: answerLogin leaves the key, the scrambling
// and pendingUserId behind, and answerTokenExchange relies on all three.
void installLoginHandlers(DevServer& server)
{
    server.registerHandler(op::Login, answerLogin);
    server.registerHandler(op::TokenExchange, answerTokenExchange);
}
