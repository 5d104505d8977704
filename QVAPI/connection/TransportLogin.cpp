// The login on an open transport: server information, the login request and the token exchange.
#include "QVAPI/connection/TransportTcp.h"
#include "QVAPI/connection/Operations.h"

#include "QVAPI/connection/ConnectionCrypt.h"
#include "QVAPI/connection/ConnectionSecurity.h"
#include "QVAPI/foundation/HostResolver.h"
#include "QVAPI/connection/SecurityContexts.h"

#include <QDateTime>

#include <cstring>

namespace {

// Upper limit for a token in either direction: larger ones of our own end the login, and the
// receive buffer has this size.
constexpr size_t kTokenBufferSize = 12000;
// Lowest server version that gets a session key; below it the packets of the login go unscrambled.
constexpr uint32_t kSessionKeyVIntern = 2270;

// Clears the login-busy flag on every way out.
struct LoginBusy
{
    std::atomic<bool>& flag;
    explicit LoginBusy(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~LoginBusy() { flag = false; }
};

// Copies a text field out of a fixed-width record, ending where wire::textLength finds the end of
// the text within `width`.
QByteArray fieldText(const uint8_t* p, size_t off, size_t width)
{
    return QByteArray(reinterpret_cast<const char*>(p) + off, qsizetype(wire::textLength(p, off, width)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CConnectionSecurity::CConnectionSecurity() = default;
CConnectionSecurity::~CConnectionSecurity() = default;

// Derives both key words from the time. A time of 0 gives 1 and 0xFFFFFFFF, so the first word is
// not zero even then.
void CConnectionSecurity::makeSessionKey(uint32_t nowSeconds)
{
    sessionKey[0] = nowSeconds == 0 ? 1 : nowSeconds;
    sessionKey[1] = ~nowSeconds;
}

// Works in place and is its own inverse: the key stream starts afresh on each call, so a second
// call over the same bytes and length restores them.
void CConnectionSecurity::scramble(uint8_t* data, size_t len) const
{
    uint8_t key[8];
    wire::put32(key, 0, sessionKey[0]);
    wire::put32(key, 4, sessionKey[1]);
    XOR_Crypt(key, sizeof key, data, data, len);
}

// Fills in the version fields and the key, then scrambles the data area. The user name must
// already be in place, because text written afterwards would go out unscrambled. Without a session
// key the packet stays as it is.
void CConnectionSecurity::PrepareLoginRequest(TRequestPacket& request, uint16_t clientVIntern) const
{
    if (!hasSessionKey())
        return;
    uint8_t* d = request.Data();
    wire::put16(d, 408, clientVIntern);
    wire::put32(d, 410, 4);
    wire::put16(d, 414, 132);
    wire::put32(d, 400, sessionKey[0]);
    wire::put32(d, 404, sessionKey[1]);
    scramble(d, TRequestPacket::kDataSize);
    // The scramble has covered the key words as well, so they are written back in readable form
    // for the receiver.
    wire::put32(d, 400, sessionKey[0]);
    wire::put32(d, 404, sessionKey[1]);
}

// The security context must have been created before this call, since the choice of wrapping
// depends on it. The algorithm is recorded even when no wrapping results; runLogin checks for that
// case.
void CConnectionSecurity::SetCryptAlgorithmus(uint32_t algorithm, int8_t kerberosFlag)
{
    cryptAlgorithm = algorithm;
    wrapping.reset();
    if (algorithm != 16)
        return;
    // Only a context that can protect packets gets a wrapping object; without one the login refuses 16.
    const ClientSecurityContext* context = kerberosFlag ? kerberos.get() : ntlm.get();
    if (!context || !context->canWrap())
        return;
    if (kerberosFlag)
        wrapping = std::make_unique<CConnectionCryptWindowsNative>(*this);
    else
        wrapping = std::make_unique<CConnectionCryptWindowsNativeNtlm>(*this);
}

// XORs the input with a key stream built from a 256-byte permutation. Input and output may be the
// same buffer, as each byte is read before its place is written.
void XOR_Crypt(const uint8_t* key, size_t keyLength, const uint8_t* input, uint8_t* output, size_t length)
{
    uint8_t S[256];
    uint8_t K[256];
    for (int i = 0; i < 256; ++i)
        S[i] = uint8_t(i);
    // The key length comes first and the key repeats after it: with 8 key bytes, K[0] is 8, K[1]
    // to K[8] hold the key and K[9] is key[0] again. An empty key leaves K all zero.
    K[0] = uint8_t(keyLength % 256);
    for (int j = 1; j < 256; ++j)
        K[j] = keyLength ? key[(j - 1) % keyLength] : 0;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + S[i] + K[i]);
        std::swap(S[i], S[j]);
    }
    uint8_t a = 0, b = 0;
    for (size_t n = 0; n < length; ++n) {
        a = uint8_t(a + 1);
        b = uint8_t(b + S[a]);
        output[n] = input[n] ^ S[uint8_t(S[a] + S[b])];
    }
}

uint16_t clientInternalVersion()
{
    return QORVEL_CLIENT_VINTERN;
}

// ---------------------------------------------------------------------------------------------

uint32_t CTransportTcp::Authenticate(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply)
{
    return runLogin(loginData, loginReply, false);
}

uint32_t CTransportTcp::_AuthenticateAgain(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply, bool direct)
{
    return runLogin(loginData, loginReply, direct);
}

// `direct` runs on the connection thread itself (a reopen): every transfer goes straight through the
// framing instead of through the hand-over.
uint32_t CTransportTcp::runLogin(tag_SLLOGINFO* loginData, tag_SLLoginResponse* loginReply, bool direct)
{
    TRequestPacket packet;
    packet.setWhat(op::ServerInfo);
    // On a reopen m_connected is still false and the socket lock is held by this very thread, so
    // Transmit would refuse the request. Either way the reply overwrites the request in `packet`.
    const uint32_t infoRc = direct ? _SendData(packet.bytes(), TRequestPacket::kSize, packet.bytes(), TRequestPacket::kSize)
                                   : Transmit(packet.bytes(), TRequestPacket::kSize, packet.bytes(), TRequestPacket::kSize);
    if (infoRc != 0)
        return QVERR_CONNECTION_BROKEN;
    const uint16_t vIntern = wire::u16(packet.Data(), 4);

    auto security = std::make_unique<CConnectionSecurity>();
    if (vIntern >= kSessionKeyVIntern)
        security->makeSessionKey(uint32_t(QDateTime::currentSecsSinceEpoch()));

    const QByteArray loginName = fieldText(loginData->b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth);
    // The login data holds Mac OS Roman; both contexts take the password as UTF-8.
    const QByteArray password =
        HostResolver::fromMacRoman(fieldText(loginData->b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth))
            .toUtf8();
    packet.clear();
    packet.setWhat(op::Login);
    // The request carries the bare name, for example "anna" for "OFFICE\anna" or "anna@office";
    // the security context below gets the full login name.
    const QByteArray clearName = CopyClearUserName(loginName);
    // The width of 399 keeps the name below offset 400, where the key words go.
    wire::putText(packet.Data(), 0, 399, clearName.constData(), size_t(clearName.size()));
    security->PrepareLoginRequest(packet, clientInternalVersion());
    const uint32_t loginRc = direct ? _SendData(packet.bytes(), TRequestPacket::kSize, packet.bytes(), TRequestPacket::kSize)
                                    : Transmit(packet.bytes(), TRequestPacket::kSize, packet.bytes(), TRequestPacket::kSize);
    if (loginRc != 0)
        return QVERR_CONNECTION_BROKEN;
    // The reply is scrambled with the same key, so one more pass makes it readable before it is
    // copied out.
    if (security->hasSessionKey())
        security->scramble(packet.Data(), TRequestPacket::kDataSize);
    std::memcpy(loginReply->b.data(), packet.Data(), tag_SLLoginResponse::kSize);
    {
        std::lock_guard lk(m_region);
        m_security = std::move(security);
    }

    // Without bit 0 in the reply's flags Kerberos is switched off, whatever the caller asked for,
    // and the exchange uses NTLM.
    if ((loginReply->Flags() & 1) == 0)
        loginData->setCUseKerberos(0);
    const QByteArray error = fieldText(loginReply->b.data(), tag_SLLoginResponse::kErrorStringOffset,
                                       tag_SLLoginResponse::kErrorStringWidth);
    // Just this one text, in upper or lower case, ends the login here. Another error text stays in
    // loginReply for the caller while the exchange goes on.
    if (!error.isEmpty() && error.compare("Invalid User", Qt::CaseInsensitive) == 0)
        return QVERR_INVALID_USER;
    // Kept for HandleCloseEvent, which logs in again with m_loginData; on that path both are the
    // same object.
    if (loginData != &m_loginData)
        m_loginData = *loginData;
    const bool kerberos = loginData->cUseKerberos() != 0;

    packet.clear();
    packet.setWhat(op::TokenExchange);
    wire::put32(packet.Data(), 0, kerberos ? 1 : 0);
    wire::put32(packet.Data(), 4, (m_startup.dwFlags() & STARTUP_LOGON) ? 3 : 0);
    wire::put32(packet.Data(), 8, kerberos ? 16 : 0);
    // Between the raw transfers below the connection thread is idle and would read waiting token
    // bytes as a notification. Run leaves the socket alone while this flag is set.
    LoginBusy busy(m_loginBusy);

    // The first token of the security context.
    std::unique_ptr<ClientSecurityContext>& context = kerberos ? m_security->kerberos : m_security->ntlm;
    const QString user = HostResolver::fromMacRoman(loginName);
    context = kerberos ? makeKerberosClientContext(user, password, m_serverName, m_kdcHost, m_realm)
                       : makeNtlmClientContext(user, QString(), password, m_ntlmSeal);
    QByteArray token;
    int state = context ? context->step(nullptr, 0, token) : -1;
    // State 1 means that another server token is needed, state 0 that the context is complete.
    // Even a completing step must yield a token to send.
    if ((state != 0 && state != 1) || token.isEmpty() || size_t(token.size()) > kTokenBufferSize)
        return QVERR_AUTH_FAILED;
    if (m_security->hasSessionKey())
        m_security->scramble(packet.Data(), TRequestPacket::kDataSize);

    // Puts a four-byte length before the token, so 300 token bytes go out as 304. The local buffer
    // suffices because both ways of sending return after the transfer.
    auto sendToken = [&](const QByteArray& t) {
        QByteArray msg(4, '\0');
        wire::put32(reinterpret_cast<uint8_t*>(msg.data()), 0, uint32_t(t.size()));
        msg += t;
        const auto* bytes = reinterpret_cast<const uint8_t*>(msg.constData());
        return direct ? _SendData(bytes, uint32_t(msg.size()), nullptr, 0) == 0 : _TransmitBuffer(bytes, uint32_t(msg.size()));
    };
    {
        // The request packet, the token length and the first token go out as one block. Scrambling
        // covered just the packet's data area; the header and the token are sent as they are.
        QByteArray start(reinterpret_cast<const char*>(packet.bytes()), TRequestPacket::kSize);
        QByteArray msg(4, '\0');
        wire::put32(reinterpret_cast<uint8_t*>(msg.data()), 0, uint32_t(token.size()));
        start += msg + token;
        const auto* bytes = reinterpret_cast<const uint8_t*>(start.constData());
        const bool sent = direct ? _SendData(bytes, uint32_t(start.size()), nullptr, 0) == 0
                                 : _TransmitBuffer(bytes, uint32_t(start.size()));
        if (!sent)
            return QVERR_CONNECTION_BROKEN;
    }

    std::vector<uint8_t> input(kTokenBufferSize);
    for (;;) {
        if (state == 0) {
            uint8_t final[TRequestPacket::kSize];
            const bool got = direct ? _SendData(nullptr, 0, final, sizeof final) == 0 : _ReceiveBuffer(final, sizeof final);
            // The result word lies in the header, which is not scrambled, so it can be tested
            // before the data is unscrambled.
            if (!got || wire::u16(final, 34) != 0)
                return QVERR_AUTH_FAILED;
            if (m_security->hasSessionKey())
                m_security->scramble(final + TRequestPacket::kHeaderSize, TRequestPacket::kDataSize);
            const uint32_t algorithm = wire::u32(final, TRequestPacket::kHeaderSize);
            m_security->SetCryptAlgorithmus(algorithm, int8_t(kerberos));
            if (algorithm == 16 && !m_security->wrapping)
                return QVERR_AUTH_FAILED;  // a context that cannot wrap cannot use algorithm 16
            // The final packet still came in plain framing; from here on transfers use the
            // encrypting one. HandleCloseEvent puts the plain framing back before it reopens.
            if (m_security->wrapping) {
                std::lock_guard lk(m_region);
                m_framing = std::make_unique<CTcpSendReceiveCrypt>();
            }
            return QV_OK;
        }
        // Tells the two failures apart: an announced length of 20000 exceeds the 12000-byte buffer
        // and fails the login, while a lost connection leaves a length that fits.
        uint32_t len = 0;
        if (!_ReceiveMsg(input.data(), uint32_t(input.size()), &len, direct))
            return len > input.size() ? QVERR_AUTH_FAILED : QVERR_CONNECTION_BROKEN;
        token.clear();
        state = context->step(input.data(), len, token);
        if ((state != 0 && state != 1) || token.isEmpty() || size_t(token.size()) > kTokenBufferSize)
            return QVERR_AUTH_FAILED;
        if (!sendToken(token))
            return QVERR_CONNECTION_BROKEN;
    }
}
