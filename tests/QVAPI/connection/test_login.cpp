// The login over loopback TCP against the development server's NTLM acceptor: passwords, unknown
// users, both server generations, and the re-login after the server dropped the connection.
#include "QVAPI/connection/TransportTcp.h"
#include "TransportFixtures.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

// Each text may fill at most its field's width less one, so the last byte of the user and password
// fields is never given to text.
tag_SLLOGINFO loginInfo(const char* user, const char* password)
{
    tag_SLLOGINFO info;
    wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, user, std::strlen(user));
    wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, password,
                  std::strlen(password));
    return info;
}

// Runs a development server whose only account is anna with id 7. The versions go into the
// configuration before a client connects. Each test builds its own instance, so one that edits the
// user list or drops connections does not disturb the others.
struct LoginServer
{
    TestServer ts;
    explicit LoginServer(uint16_t vIntern, uint16_t offered = 0)
    {
        ts.server().config().vIntern = vIntern;
        ts.server().config().offeredClientVIntern = offered;
        DevUser anna;
        anna.id = 7;
        anna.login = QStringLiteral("anna");
        anna.password = QStringLiteral("s3cret");
        ts.server().config().users.append(anna);
    }
};

// Opens the connection and then authenticates on it, returning the first nonzero code, so a failed
// connect comes back without a login attempt. The connection stays open whatever the login
// returns, and the caller closes it. Without `replyOut` the login reply goes into a local that is
// dropped.
uint32_t logon(LoginServer& server, IntrusivePtr<CTransportTcp>& t, const char* user, const char* password,
               uint32_t flags = STARTUP_LOGON, tag_SLLoginResponse* replyOut = nullptr)
{
    const auto startup = startupFor(server.ts.port(), flags);
    if (const uint32_t rc = t->OpenConnection(&startup))
        return rc;
    tag_SLLOGINFO info = loginInfo(user, password);
    tag_SLLoginResponse reply;
    const uint32_t rc = t->Authenticate(&info, replyOut ? replyOut : &reply);
    return rc;
}

}  // namespace

TEST(Login, PasswordsUsersAndServerGenerations)
{
    // Both 2269 and 2270 are tried with a good login, a bad password and an unknown user, since
    // the two failures have different codes. The 2700 row also spells the user with a capital A,
    // while the account is stored as "anna".
    struct Case
    {
        uint16_t vIntern;
        const char* user;
        const char* password;
        uint32_t expected;
    } cases[] = {
        {2269, "anna", "s3cret", QV_OK},
        {2270, "anna", "s3cret", QV_OK},
        {2700, "DOMAIN\\Anna", "s3cret", QV_OK},  // the domain part never reaches the login request
        {2270, "anna", "wrong", QVERR_AUTH_FAILED},
        {2269, "anna", "", QVERR_AUTH_FAILED},
        {2270, "nobody", "s3cret", QVERR_INVALID_USER},
        {2269, "nobody", "s3cret", QVERR_INVALID_USER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vIntern) + " " + c.user + "/" + c.password);
        // The server's version is set in the constructor, so every row needs a server and a
        // transport of its own.
        LoginServer server(c.vIntern);
        auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
        EXPECT_EQ(logon(server, t, c.user, c.password), c.expected);
        t->CloseConnection();
    }
}

TEST(Login, ReplyCarriesTheOfferedVersionAndRequestsWorkAfterwards)
{
    // The offered 2800 differs from the server's own 2700, so the check on the reply cannot pass
    // by reading the wrong version.
    LoginServer server(2700, 2800);
    auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    tag_SLLoginResponse reply;
    ASSERT_EQ(logon(server, t, "anna", "s3cret", STARTUP_LOGON, &reply), QV_OK);
    EXPECT_EQ(reply.UpdateVIntern(), 2800);
    // After the login the server stamps its replies with the user's id.
    TRequestPacket req;
    req.setWhat(80);
    // The same buffer is sent and received into, so afterwards `req` holds the server's reply and
    // UID() reads what the server wrote: 7, the id of anna.
    ASSERT_EQ(t->Transmit(req.bytes(), TRequestPacket::kSize, req.bytes(), TRequestPacket::kSize), QV_OK);
    EXPECT_EQ(req.UID(), 7);
    t->CloseConnection();
}

TEST(Login, ReopenLogsInAgainAndReportsTheVersions)
{
    LoginServer server(2270, 2800);
    auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    // A short delay keeps the wait for the automatic reopen small.
    t->setReopenDelayMs(50);
    ASSERT_EQ(logon(server, t, "anna", "s3cret"), QV_OK);
    EventLog events;
    t->RegisterNotification(&events);
    server.ts.server().dropConnections();
    ASSERT_TRUE(events.waitFor(20));
    // Event 21 is the one whose versions are read below. Waiting for it first guarantees that the
    // search finds an entry.
    ASSERT_TRUE(events.waitFor(21));
    {
        // The lock covers only the reading of the log. It is released before the next Transmit, so
        // an event arriving then does not have to wait for this test.
        std::lock_guard g(events.lock);
        // `codes` and `versions` run in parallel, so the position of the first 21 also selects the
        // versions reported with it.
        const auto at = std::find(events.codes.begin(), events.codes.end(), 21u) - events.codes.begin();
        EXPECT_EQ(events.versions[size_t(at)][0], 2800);
    }
    TRequestPacket req;
    req.setWhat(80);
    ASSERT_EQ(t->Transmit(req.bytes(), TRequestPacket::kSize, req.bytes(), TRequestPacket::kSize), QV_OK);
    EXPECT_EQ(req.UID(), 7);  // logged on again, not merely connected
    t->CloseConnection();
}

TEST(Login, ReopenWhosePasswordNoLongerWorksStaysConnectedWithZeroVersions)
{
    LoginServer server(2270, 2800);
    auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    t->setReopenDelayMs(50);
    ASSERT_EQ(logon(server, t, "anna", "s3cret"), QV_OK);
    EventLog events;
    t->RegisterNotification(&events);
    // Changed after the first login and before the drop: the first login succeeds, and the
    // automatic one, which still has "s3cret", is refused.
    server.ts.server().config().users[0].password = QStringLiteral("changed");
    server.ts.server().dropConnections();
    ASSERT_TRUE(events.waitFor(21));
    {
        std::lock_guard g(events.lock);
        const auto at = std::find(events.codes.begin(), events.codes.end(), 21u) - events.codes.begin();
        // The event arrives although the login failed. The 0 in place of the offered 2800 is what
        // tells the two cases apart.
        EXPECT_EQ(events.versions[size_t(at)][0], 0);
    }
    t->CloseConnection();
}

TEST(Login, GarbageOrOversizedServerTokensFailTheLogin)
{
    // In the first two rows the announced length matches the bytes sent, so the content has to be
    // refused. The third announces 20000 but sends 64, so a client that waited for the rest would
    // never get it.
    struct Case
    {
        const char* what;
        QByteArray token;    // what the server sends as its token
        uint32_t declared;   // the length it announces
    } cases[] = {
        {"garbage", QByteArray(40, '\x5a'), 40},
        {"truncated challenge", QByteArray("NTLMSSP\0\2\0\0\0", 12), 12},
        {"oversized", QByteArray(64, '\0'), 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginServer server(2269);
        // Takes the place of the server's answer to request 195. It first reads the client's own
        // token, a four-byte length and then that many bytes, and answers with the forged length
        // and token in the same form.
        server.ts.server().registerHandler(195, [&](DevSession& s, TRequestPacket&) {
            uint8_t len[4];
            if (!s.readExact(len, 4))
                return;
            std::vector<uint8_t> token(wire::u32(len, 0));
            if (token.size() > 12000 || !s.readExact(token.data(), token.size()))
                return;
            uint8_t hdr[4];
            wire::put32(hdr, 0, c.declared);
            s.writeAll(hdr, 4);
            s.writeAll(reinterpret_cast<const uint8_t*>(c.token.constData()), size_t(c.token.size()));
        });
        auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
        t->setReplyTimeoutMs(2000);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(logon(server, t, "anna", "s3cret"), QVERR_AUTH_FAILED);
        // The limit lies above the 2000 ms reply timeout, so a login that waits out one timeout
        // still passes while one that hangs does not.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        t->CloseConnection();
    }
}
