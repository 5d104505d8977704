// Packets wrapped by the login's security context once the server chose crypt algorithm 16, over
// loopback against the development server: Kerberos with a real key distribution centre, and NTLM with
// the seal request. Requests, replies, long replies and events travel as frames; a frame whose lengths
// add up to too much breaks the connection and the reopen logs on again.
#include "AccountFixture.h"
#include "KerberosFixture.h"
#include "TransportFixtures.h"

namespace {

enum class Mechanism { Kerberos, NtlmSealed };

constexpr uint16_t kLongReplyWhat = 251;
constexpr uint16_t kReplyThenBadFrameWhat = 252;
constexpr uint16_t kBadFrameWhat = 253;
constexpr uint16_t kEventThenReplyWhat = 254;

// A raw frame header (never wrapped) with the two lengths of the request's data+0 and data+2.
void writeBadHeader(DevSession& s, const TRequestPacket& request)
{
    uint8_t header[4];
    wire::put16(header, 0, wire::u16(request.Data(), 0));
    wire::put16(header, 2, wire::u16(request.Data(), 2));
    // Only the four header bytes go out, with no frame body after them, so the transport has to
    // refuse the frame by its lengths alone.
    s.writeAll(header, sizeof header);
}

void installTestHandlers(DevServer& server)
{
    installProbe(server);
    // A long reply of the size asked for at data+0, its data bytes counting up.
    server.registerHandler(kLongReplyWhat, [](DevSession& s, TRequestPacket& request) {
        const uint16_t size = wire::u16(request.Data(), 0);
        TRequestPacket reply(size);
        beginReply(s, request, reply);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(size);
        // The pattern repeats only every 256 bytes, because 7 is odd, so lost or shifted bytes
        // show up. Byte 37, for example, is 259 - 256 = 3.
        for (uint16_t i = 0; i < size; ++i)
            reply.Data()[i] = uint8_t(i * 7);
        s.sendReply(reply);
    });
    // The good reply goes first, so the request succeeds and the bad header reaches the transport
    // when no call is waiting. kBadFrameWhat sends the header in place of the reply.
    server.registerHandler(kReplyThenBadFrameWhat, [](DevSession& s, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(s, request, reply);
        s.sendReply(reply);
        writeBadHeader(s, request);
    });
    server.registerHandler(kBadFrameWhat, [](DevSession& s, TRequestPacket& request) { writeBadHeader(s, request); });
    server.registerHandler(kEventThenReplyWhat, [](DevSession& s, TRequestPacket& request) {
        uint8_t record[8] = {};
        wire::put32(record, 0, 6);
        s.sendEvent(record, sizeof record);
        TRequestPacket reply;
        beginReply(s, request, reply);
        // A marker by which the test knows that the caller got the reply and not the event record
        // sent just before it.
        wire::put32(reply.Data(), 0, 0x5EA1);
        s.sendReply(reply);
    });
}

void addUsers(DevServer& server)
{
    LoggedOnSession::addStandardUsers(server);
}

class Wrapped : public ::testing::TestWithParam<Mechanism>
{
protected:
    void SetUp() override
    {
        if (kerberos())
            START_TEST_REALM(kdc);
        addUsers(ts.server());
        ServerConfig& cfg = ts.server().config();
        // The server's choice has to be set before the login, in which the two sides settle on the
        // wrapping. The same goes for the seal request below, without which an NTLM login to this
        // server is refused.
        cfg.cryptAlgorithm = 16;
        cfg.offersKerberos = kerberos();
        cfg.keytab = kdc.keytab();
        installTestHandlers(ts.server());
        t->setReopenDelayMs(50);
        t->setNtlmSealRequest(!kerberos());
        const auto startup = startupFor(ts.port(), STARTUP_LOGON);
        ASSERT_EQ(t->OpenConnection(&startup), 0u);
        tag_SLLOGINFO info = kerberosLoginInfo(kerberos() ? "anna@TEST.QORVEL" : "anna", "s3cret", kerberos());
        tag_SLLoginResponse reply;
        ASSERT_EQ(t->Authenticate(&info, &reply), 0u);
        // Without this check the tests could pass over plain framing. A failed ASSERT in SetUp
        // also keeps the test body from running.
        ASSERT_EQ(t->cryptAlgorithm(), 16u);
        t->RegisterNotification(&events);
    }
    // The event log is the last member and so is destroyed first, while the transport still has it
    // registered; closing here comes before that.
    void TearDown() override { t->CloseConnection(); }

    bool kerberos() const { return GetParam() == Mechanism::Kerberos; }
    void expectWrappedSession()
    {
        // The probe's answer tells how the server saw the request's frame. It serves both as proof
        // of wrapping and, after a disturbance, as proof that the session still works.
        const ProbeAnswer a = probe(*t);
        ASSERT_EQ(a.rc, 0u);
        EXPECT_EQ(a.framePlainLength, 546) << "a 576-byte request travels from byte 30 on";
        // The Kerberos overhead is not fixed here and only has to exist, while the NTLM one is
        // exactly 16 bytes.
        if (kerberos())
            EXPECT_GT(a.frameOverhead, 0);
        else
            EXPECT_EQ(a.frameOverhead, 16) << "the NTLM signature";
        EXPECT_EQ(a.kerberos, kerberos());
        EXPECT_EQ(a.userId, LoggedOnSession::kAnnaId);
    }
    // Looks once and does not wait, so it suits checks that something has not happened. The lock
    // is needed because deliveries add to the list from another thread.
    bool heard(uint32_t code)
    {
        std::lock_guard g(events.lock);
        return std::find(events.codes.begin(), events.codes.end(), code) != events.codes.end();
    }

    KdcPortScope portScope;
    TestKdc kdc;
    TestServer ts;
    IntrusivePtr<CTransportTcp> t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    EventLog events;
};

}  // namespace

TEST_P(Wrapped, RequestsRepliesAndEventsTravelAsFrames)
{
    expectWrappedSession();

    // A request the server answers from its own state.
    TRequestPacket info;
    info.setWhat(80);
    // The same packet is request and reply area, so the reply overwrites what was sent.
    ASSERT_EQ(t->Transmit(info.bytes(), TRequestPacket::kSize, info.bytes(), TRequestPacket::kSize), 0u);
    EXPECT_EQ(wire::u16(info.Data(), 4), 2700);
    EXPECT_EQ(info.UID(), LoggedOnSession::kAnnaId);

    // An event while the connection is idle.
    uint8_t record[8] = {};
    wire::put32(record, 0, 5);
    ASSERT_EQ(ts.server().pushEvent(record, sizeof record), 1);
    EXPECT_TRUE(events.waitFor(5));

    // An event just before a reply goes to the receiver; the caller gets the reply.
    TRequestPacket request;
    request.setWhat(kEventThenReplyWhat);
    ASSERT_EQ(t->Transmit(request.bytes(), TRequestPacket::kSize, request.bytes(), TRequestPacket::kSize), 0u);
    EXPECT_EQ(wire::u32(request.Data(), 0), 0x5EA1u);
    EXPECT_TRUE(events.waitFor(6));
    // Event 20 would mean that the connection had been lost and reopened unnoticed along the way.
    EXPECT_FALSE(heard(20));
}

TEST_P(Wrapped, LongRepliesAreReadWholeOrRefusedWithoutBreakingTheConnection)
{
    TRequestPacket request;
    request.setWhat(kLongReplyWhat);
    wire::put16(request.Data(), 0, 3000);
    TRequestPacket reply(8704);
    ASSERT_EQ(t->Transmit(request.bytes(), TRequestPacket::kSize, reply.bytes(),
                          uint32_t(TRequestPacket::kHeaderSize + reply.dataCapacity())),
              0u);
    EXPECT_EQ(reply.DataSize(), 3000);
    EXPECT_EQ(reply.Options() & PKT_OPT_LONG_REPLY, 0) << "cleared as by the plain framing";
    bool same = true;
    // Collected in one flag, so that a damaged reply gives one failure and not up to 3000.
    for (uint16_t i = 0; i < 3000; ++i)
        same = same && reply.Data()[i] == uint8_t(i * 7);
    EXPECT_TRUE(same);

    // Into a 576-byte area the same reply does not fit: refused, nothing written beyond the area.
    std::vector<uint8_t> small(TRequestPacket::kSize + 16, 0xEE);
    // The reply needs 64 + 3000 = 3064 bytes. Only this call fails: the probe below still works
    // and no event 20 is heard, whereas the oversized reply in the plain framing test ends with a
    // broken connection.
    EXPECT_EQ(t->Transmit(request.bytes(), TRequestPacket::kSize, small.data(), TRequestPacket::kSize), QVERR_BAD_PARAMETER);
    EXPECT_TRUE(std::all_of(small.end() - 16, small.end(), [](uint8_t b) { return b == 0xEE; }));
    expectWrappedSession();
    EXPECT_FALSE(heard(20));
}

TEST_P(Wrapped, LongRequestsTravelWholeOrAreRefusedWhenTooLongForAFrame)
{
    TRequestPacket request(8704);
    request.setWhat(kProbeWhat);
    request.setOptions(PKT_OPT_LONG_REQUEST);
    request.setDataSize(2000);
    ASSERT_EQ(t->Transmit(request.bytes(), 64 + 2000, request.bytes(), 64 + 8704), 0u);
    // The 34 bytes are what remains of the 64-byte header when the frame starts at byte 30.
    EXPECT_EQ(wire::u16(request.Data(), 6), 34 + 2000);

    // The packet was also the reply area, so the probe's answer has to be wiped before it is
    // filled again.
    request.clear();
    request.setWhat(kProbeWhat);
    request.setOptions(PKT_OPT_LONG_REQUEST);
    request.setDataSize(4500);
    // It would take 34 + 4500 = 4534 plain bytes, more than the total of 4093 that already counts
    // as too long below. The request is refused on its own and the connection stays up.
    EXPECT_EQ(t->Transmit(request.bytes(), 64 + 4500, request.bytes(), 64 + 8704), QVERR_BAD_PARAMETER);
    expectWrappedSession();
    EXPECT_FALSE(heard(20));
}

TEST_P(Wrapped, OverlongFrameBreaksTheConnectionAndTheReopenLogsOnAgain)
{
    // The overhead is worked out from the total wanted: 4093 - 546 = 3547, and 65535 - 546 =
    // 64989, which still fits 16 bits. The case with 40 and 0 is short enough but has no plain
    // bytes, which is refused as well.
    struct Case
    {
        const char* what;
        uint16_t requestWhat;
        uint16_t overhead;
        uint16_t plain;
        uint32_t expected;  // of the request that provokes it
    } cases[] = {
        {"while idle, lengths adding up to 4093", kReplyThenBadFrameWhat, 4093 - 546, 546, QV_OK},
        {"while idle, no plain bytes", kReplyThenBadFrameWhat, 40, 0, QV_OK},
        {"as a reply, lengths adding up to 4093", kBadFrameWhat, 4093 - 546, 546, QVERR_CONNECTION_BROKEN},
        {"as a reply, lengths adding up to 65535", kBadFrameWhat, 65535 - 546, 546, QVERR_CONNECTION_BROKEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard g(events.lock);
            // Events 20 and 21 of the case before would otherwise satisfy the waits below at once.
            events.codes.clear();
            events.versions.clear();
        }
        TRequestPacket request;
        request.setWhat(c.requestWhat);
        wire::put16(request.Data(), 0, c.overhead);
        wire::put16(request.Data(), 2, c.plain);
        EXPECT_EQ(t->Transmit(request.bytes(), TRequestPacket::kSize, request.bytes(), TRequestPacket::kSize), c.expected);
        ASSERT_TRUE(events.waitFor(20));
        ASSERT_TRUE(events.waitFor(21));
        EXPECT_EQ(t->cryptAlgorithm(), 16u);
        // The probe also checks the user, so the reopen must have logged on again and set up a new
        // security context, not just connected.
        expectWrappedSession();
    }
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, Wrapped, ::testing::Values(Mechanism::Kerberos, Mechanism::NtlmSealed),
                         [](const auto& info) {
                             return info.param == Mechanism::Kerberos ? std::string("Kerberos") : std::string("NtlmSealed");
                         });

TEST(WrappingChoice, AlgorithmSixteenNeedsAContextThatSeals)
{
    struct Case
    {
        bool sealRequest;
        uint32_t algorithm;
        uint32_t expected;
        uint16_t plainLength;  // of a probe's frame; 0 for the plain framing
    } cases[] = {
        {false, 0, QV_OK, 0},
        {true, 0, QV_OK, 0},
        {false, 16, QVERR_AUTH_FAILED, 0},  // the login's own flags cannot seal: refused, not retried for ever
        {true, 16, QV_OK, 546},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sealRequest) + " " + std::to_string(c.algorithm));
        TestServer ts;
        addUsers(ts.server());
        ts.server().config().cryptAlgorithm = c.algorithm;
        installProbe(ts.server());
        auto t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
        t->setNtlmSealRequest(c.sealRequest);
        const auto startup = startupFor(ts.port(), STARTUP_LOGON);
        ASSERT_EQ(t->OpenConnection(&startup), 0u);
        tag_SLLOGINFO info = kerberosLoginInfo("anna", "s3cret", false);
        tag_SLLoginResponse reply;
        EXPECT_EQ(t->Authenticate(&info, &reply), c.expected);
        // A refused login leaves no session to probe. For the others, a plain length of 0 means
        // plain framing and 546 a sealed frame.
        if (c.expected == QV_OK) {
            const ProbeAnswer a = probe(*t);
            EXPECT_EQ(a.rc, 0u);
            EXPECT_EQ(a.framePlainLength, c.plainLength);
            EXPECT_EQ(a.userId, LoggedOnSession::kAnnaId);
        }
        t->CloseConnection();
    }
}

TEST(WrappingChoice, AccountLogonWithoutSealingToAServerThatWrapsFailsOnce)
{
    AccountSession s([](ServerConfig& cfg) { cfg.cryptAlgorithm = 16; });
    EXPECT_EQ(s.logon(QStringLiteral("anna"), QStringLiteral("s3cret"), false), QVERR_AUTH_FAILED);
    // A failed logon must leave the account without a connection, not with one that is open but
    // not logged on.
    EXPECT_EQ(s.account->getConnection(), nullptr);
    EXPECT_FALSE(s.account->authenticated());
}
