// The server's half of the login over real TCP, driven by a hand-made NTLM client on Heimdal, so that
// the acceptor is checked independently of the client's own security context.
#include "DevServer/DevServer.h"
#include "QVAPI/connection/ConnectionSecurity.h"
#include "support/TestServer.h"

extern "C" {
#include <heimntlm.h>
}

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Collects up to n bytes across as many reads as TCP needs. The result is shorter than n when the
// peer closes or when 3 seconds pass without new data, so callers compare its size to tell a full
// message from an ended connection.
QByteArray readN(QTcpSocket& s, qsizetype n)
{
    QByteArray out;
    // Bytes that are already buffered have to be checked first: waitForReadyRead waits for new
    // data and would sit out its 3 seconds although the rest of the message had already arrived.
    while (out.size() < n && (s.bytesAvailable() || s.waitForReadyRead(3000)))
        out += s.read(n - out.size());
    return out;
}

// Frames a token for the exchange: a 4-byte length, then the token. The length counts the token
// alone, not its own four bytes.
QByteArray lengthPrefixed(const void* data, size_t len)
{
    QByteArray out(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(out.data()), 0, uint32_t(len));
    out.append(static_cast<const char*>(data), qsizetype(len));
    return out;
}

// Adds an account to the configuration of a server that already runs, so it has to be called
// before a client logs in with it. Both strings are read as UTF-8, which lets "müller" keep its
// umlaut.
void addUser(TestServer& ts, int id, const char* login, const char* password)
{
    DevUser u;
    u.id = id;
    u.login = QString::fromUtf8(login);
    u.password = QString::fromUtf8(password);
    ts.server().config().users.append(u);
}

// One TCP connection and its scrambling state. login() sets the key and the flag, and exchange()
// scrambles its start request by them, so the two belong on the same object and in that order.
// Without a login the flag stays false and the start request goes out plain.
struct RawClient
{
    QTcpSocket s;
    uint8_t key[8] = {};
    bool scrambled = false;

    explicit RawClient(uint16_t port)
    {
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(s.waitForConnected(3000));
    }

    // Sends the login request; returns the (unscrambled) login reply's data area.
    QByteArray login(const char* name, bool withKey)
    {
        TRequestPacket req;
        req.setWhat(0);
        wire::putText(req.Data(), 0, 399, name, std::strlen(name));
        scrambled = withKey;
        // The fields at 408, 410 and 414 have to be in place before the scrambling, because the
        // whole data area is scrambled in one pass, starting with the name at offset 0.
        if (withKey) {
            const uint8_t k[8] = {0x11, 0x22, 0x33, 0x44, 0xEE, 0xDD, 0xCC, 0xBB};
            std::memcpy(key, k, sizeof key);
            wire::put16(req.Data(), 408, 2700);
            wire::put32(req.Data(), 410, 4);
            wire::put16(req.Data(), 414, 132);
            XOR_Crypt(key, 8, req.Data(), req.Data(), TRequestPacket::kDataSize);
            // The key goes in after the scrambling, over bytes 400 to 407, so that it travels
            // readable. Written earlier it would be scrambled with the rest, and the server could
            // not recover it.
            std::memcpy(req.Data() + 400, key, 8);
        }
        s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
        QByteArray reply = readN(s, TRequestPacket::kSize);
        // An empty result stands for "no complete reply"; the tests then stop at their check for
        // 512 bytes.
        if (reply.size() != qsizetype(TRequestPacket::kSize))
            return {};
        // The data area follows a 64-byte header that is not scrambled, so only what comes after
        // it is unscrambled, in place.
        QByteArray data = reply.mid(64);
        if (withKey)
            XOR_Crypt(key, 8, reinterpret_cast<uint8_t*>(data.data()), reinterpret_cast<uint8_t*>(data.data()), size_t(data.size()));
        return data;
    }

    // Runs the exchange with the given type-1 flags; returns the final reply's Status, or -1 when the
    // server ended the connection instead.
    int exchange(const char* user, const char* password, uint32_t flags, bool breakType1 = false, bool breakType3 = false)
    {
        // The start request has to match the login: after a keyed login its data area is scrambled
        // with the same key, while the header with the operation number 195 stays readable.
        TRequestPacket start;
        start.setWhat(195);
        if (scrambled)
            XOR_Crypt(key, 8, start.Data(), start.Data(), TRequestPacket::kDataSize);
        ntlm_type1 t1{};
        t1.flags = flags;
        ntlm_buf type1{0, nullptr};
        EXPECT_EQ(heim_ntlm_encode_type1(&t1, &type1), 0);
        // An NTLM message opens with an 8-byte signature. Overwriting just that makes the token
        // invalid while its length, and so the framing on the wire, stays correct.
        if (breakType1)
            std::memset(type1.data, 'X', 8);
        // The start request and the first token go out in one write, so the server has to split
        // them by their sizes and not by how they arrive.
        QByteArray out(reinterpret_cast<const char*>(start.bytes()), TRequestPacket::kSize);
        out += lengthPrefixed(type1.data, type1.length);
        heim_ntlm_free_buf(&type1);
        s.write(out);

        // The server answers a usable first token with a length and its challenge. Fewer than four
        // bytes here mean that it gave up on the connection.
        const QByteArray len = readN(s, 4);
        if (len.size() != 4)
            return -1;
        const QByteArray type2 = readN(s, qsizetype(wire::u32(reinterpret_cast<const uint8_t*>(len.constData()), 0)));
        ntlm_type2 t2{};
        // Heimdal's buffer type has no const pointer, hence the cast. The buffer borrows the
        // memory of type2, which has to live until the decoding is done.
        ntlm_buf in{size_t(type2.size()), const_cast<char*>(type2.constData())};
        EXPECT_EQ(heim_ntlm_decode_type2(&in, &t2), 0);

        // The NT key is derived from the password alone. A wrong password therefore still yields a
        // well-formed response, and the server can notice it only by comparing.
        ntlm_buf ntKey{0, nullptr};
        heim_ntlm_nt_key(password, &ntKey);
        ntlm_type3 t3{};
        // The flags come from the server's challenge and not from the caller, so the form of the
        // response follows what the server agreed to.
        t3.flags = t2.flags;
        t3.username = const_cast<char*>(user);
        t3.targetname = const_cast<char*>("");
        t3.ws = const_cast<char*>("");
        ntlm_buf lm{0, nullptr}, nt{0, nullptr};
        // With NTLM2 session security the response covers a client nonce as well as the server's
        // challenge, and the nonce travels in the LM field. The plain form covers the challenge
        // only and leaves lm empty. The nonce is fixed to keep the test repeatable.
        if (t2.flags & NTLM_NEG_NTLM2_SESSION) {
            const unsigned char nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            EXPECT_EQ(heim_ntlm_calculate_ntlm2_sess(nonce, t2.challenge, static_cast<unsigned char*>(ntKey.data), &lm, &nt), 0);
        } else {
            EXPECT_EQ(heim_ntlm_calculate_ntlm1(ntKey.data, ntKey.length, t2.challenge, &nt), 0);
        }
        // t3 merely borrows lm, nt and the strings. The buffers are released one by one after the
        // encoding, and t3 itself must not go to a Heimdal free function, which would free the
        // literals too.
        t3.lm = lm;
        t3.ntlm = nt;
        ntlm_buf type3{0, nullptr};
        EXPECT_EQ(heim_ntlm_encode_type3(&t3, &type3, nullptr), 0);
        if (breakType3)
            std::memset(type3.data, 'X', 8);
        s.write(lengthPrefixed(type3.data, type3.length));
        heim_ntlm_free_buf(&type3);
        heim_ntlm_free_buf(&lm);
        heim_ntlm_free_buf(&nt);
        heim_ntlm_free_buf(&ntKey);
        heim_ntlm_free_type2(&t2);

        // A refused password still brings a complete packet with a Status. Only a missing or short
        // packet becomes -1, which keeps "login failed" apart from "connection ended".
        const QByteArray final = readN(s, TRequestPacket::kSize);
        if (final.size() != qsizetype(TRequestPacket::kSize))
            return -1;
        return wire::u16(reinterpret_cast<const uint8_t*>(final.constData()), 34);
    }
};

}  // namespace

TEST(DevServerLogin, ChecksTheNtlmResponseAgainstThePassword)
{
    constexpr uint32_t kV1 = NTLM_NEG_UNICODE | NTLM_NEG_OEM | NTLM_NEG_TARGET | NTLM_NEG_NTLM;  // 0x207
    constexpr uint32_t kNtlm2 = kV1 | NTLM_NEG_NTLM2_SESSION;
    // `login` is the name in the login request and `user` the one inside the token. Status 0 is a
    // successful login and 1 a refused one; the "ANNA" row expects the two names to match
    // regardless of case.
    struct Case
    {
        const char* login;
        const char* user;
        const char* password;
        uint32_t flags;
        bool withKey;
        int status;
    } cases[] = {
        {"anna", "anna", "s3cret", kV1, false, 0},
        {"anna", "ANNA", "s3cret", kV1, true, 0},
        {"anna", "anna", "s3cret", kNtlm2, true, 0},
        {"anna", "anna", "wrong", kV1, false, 1},
        {"anna", "anna", "wrong", kNtlm2, true, 1},
        {"anna", "bernd", "s3cret", kV1, false, 1},  // the token names someone else
        {"müller", "müller", "pässwörd€", kV1, false, 0},
    };
    TestServer ts;
    ts.server().config().vIntern = 2270;
    addUser(ts, 2, "anna", "s3cret");
    addUser(ts, 3, "bernd", "other");
    addUser(ts, 4, "müller", "pässwörd€");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        RawClient client(ts.port());
        // The login request carries the name in Latin-1, where "müller" has 6 bytes, while the
        // token is built from the UTF-8 form with 7. The euro sign has no place in Latin-1, but
        // the password never goes through this conversion.
        const QByteArray latin1 = QString::fromUtf8(c.login).toLatin1();
        const QByteArray reply = client.login(latin1.constData(), c.withKey);
        ASSERT_EQ(reply.size(), 512);
        EXPECT_EQ(reply.at(0), '\0');  // no error text
        EXPECT_EQ(client.exchange(c.user, c.password, c.flags), c.status);
    }
}

TEST(DevServerLogin, UnknownUserGetsInvalidUserInBothForms)
{
    TestServer ts;
    ts.server().config().vIntern = 2270;
    ts.server().config().offeredClientVIntern = 2800;
    addUser(ts, 2, "anna", "s3cret");
    for (bool withKey : {false, true}) {
        RawClient client(ts.port());
        const QByteArray reply = client.login("nobody", withKey);
        ASSERT_EQ(reply.size(), 512);
        // Building the array from a plain pointer stops at the first zero byte, so this compares
        // the error text without the rest of the data area.
        EXPECT_EQ(QByteArray(reply.constData()), QByteArray("Invalid User"));
        // The refusal still carries the configured client version, at offset 40 behind the text.
        EXPECT_EQ(wire::u16(reinterpret_cast<const uint8_t*>(reply.constData()), 40), 2800);
    }
}

TEST(DevServerLogin, BrokenTokensEndTheConnectionNotTheServer)
{
    TestServer ts;
    addUser(ts, 2, "anna", "s3cret");
    {
        RawClient client(ts.port());
        client.login("anna", false);
        EXPECT_EQ(client.exchange("anna", "s3cret", 0x207, /*breakType1=*/true), -1);
    }
    {
        // An exchange without a login request first.
        RawClient client(ts.port());
        EXPECT_EQ(client.exchange("anna", "s3cret", 0x207), -1);
    }
    {
        // A token length beyond the exchange's buffers.
        RawClient client(ts.port());
        client.login("anna", false);
        TRequestPacket start;
        start.setWhat(195);
        QByteArray out(reinterpret_cast<const char*>(start.bytes()), TRequestPacket::kSize);
        // Read with the low byte first this is 2147483647. No such token follows, so the server
        // has to close on the length alone and not wait for the bytes.
        out += QByteArray("\xff\xff\xff\x7f", 4);
        client.s.write(out);
        EXPECT_TRUE(client.s.waitForDisconnected(3000));
    }
    // A fresh, correct login after the three broken ones shows that the server itself kept
    // running.
    RawClient client(ts.port());
    client.login("anna", false);
    EXPECT_EQ(client.exchange("anna", "s3cret", 0x207), 0);
}

// A malformed authenticate message fails the login as a wrong password does; the client may try
// again on the same connection.
TEST(DevServerLogin, MalformedAuthenticateMessageFailsTheLoginAndKeepsTheConnection)
{
    TestServer ts;
    addUser(ts, 2, "anna", "s3cret");
    RawClient client(ts.port());
    client.login("anna", false);
    // Status 1 and not -1: the reply arrived, so the socket is still open for the second attempt
    // below.
    EXPECT_EQ(client.exchange("anna", "s3cret", 0x207, false, /*breakType3=*/true), 1);
    EXPECT_EQ(ts.server().loggedOnCount(2), 0);
    // The second attempt starts over with a login request on the same socket. The count of 0
    // before it and 1 after it shows that the failed attempt left no session behind.
    client.login("anna", false);
    EXPECT_EQ(client.exchange("anna", "s3cret", 0x207), 0);
    EXPECT_EQ(ts.server().loggedOnCount(2), 1);
}
