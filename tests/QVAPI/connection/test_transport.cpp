// The transport against the development server over loopback TCP: framing, events, streams, reopen
// and bad input from the server.
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/connection/TransportTcp.h"
#include "TransportFixtures.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include "support/RefusedPort.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A connected transport without a login (connect-only), with a handle on it.
struct Connected
{
    // Members are destroyed in reverse order: the handle first, then the transport reference, and
    // the server last, after the destructor body has already closed the connection.
    TestServer ts;
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    CApiHandle handle;

    explicit Connected(uint32_t flags = STARTUP_CONNECT_ONLY)
    {
        // The checks below use EXPECT because the fatal ASSERT macros cannot be used in a
        // constructor, so after a failed open the test body still runs.
        const auto s = startupFor(ts.port(), flags);
        EXPECT_EQ(transport->OpenConnection(&s), 0u);
        // Tests push events or drop connections right after construction, which needs the server
        // to have its session by then and not just the client side to be open.
        EXPECT_TRUE(ts.waitForSessions(1));
        handle.setConnection(transport.get());
    }
    ~Connected() { transport->CloseConnection(); }
};

// Calls until one succeeds (the connection reopens after a time-out) or the time is up.
uint32_t transmitOnceReopened(CTransportTcp& t, TRequestPacket& req, TRequestPacket& reply)
{
    // The time is checked between calls only, so the last Transmit can run past the 5 s by as long
    // as its own wait lasts. Every non-zero code is retried alike, and the caller sees only the
    // code of the last attempt.
    const auto end = std::chrono::steady_clock::now() + 5s;
    uint32_t rc = QVERR_NOT_CONNECTED;
    while (std::chrono::steady_clock::now() < end) {
        rc = t.Transmit(req.bytes(), 576, reply.bytes(), 576);
        if (rc == 0)
            break;
        std::this_thread::sleep_for(20ms);
    }
    return rc;
}


}  // namespace

TEST(Transport, StartupRecordChecks)
{
    // The reference from new is given back by the Release at the end. One object takes both
    // refused opens and then a call, so a refusal must leave it usable.
    CTransportTcp* t = new CTransportTcp;
    auto s = startupFor(1, 0);
    s.setCbSize(880);
    EXPECT_EQ(t->OpenConnection(&s), QVERR_STARTUP_SIZE);
    // A fresh record, so that the wrong size from the step before cannot hide the check of the
    // server name.
    s = startupFor(1, 0);
    // A zero first byte makes the server name an empty string.
    s.b[tag_CONNECTION_STARTUP::kServerNameOffset] = 0;
    EXPECT_EQ(t->OpenConnection(&s), QVERR_BAD_PARAMETER);
    uint8_t buf[576] = {};
    // Neither refused open may leave anything behind that passes for a connection.
    EXPECT_EQ(t->Transmit(buf, 576, buf, 576), QVERR_NOT_CONNECTED);
    t->Release();
}

TEST(Transport, ConnectToClosedPortFails)
{
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    IntrusivePtr<CTransportTcp> t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    const auto s = startupFor(refused.port(), STARTUP_CONNECT_ONLY);
    EXPECT_EQ(t->OpenConnection(&s), QVERR_CANNOT_CONNECT);
}

TEST(Transport, TransmitWithoutRequestIsBadParameter)
{
    Connected c;
    uint8_t reply[576];
    // The connection is up and the reply area is valid, so the null request alone has to account
    // for the code.
    EXPECT_EQ(c.transport->Transmit(nullptr, 576, reply, 576), QVERR_BAD_PARAMETER);
}

TEST(Transport, RequestFramePersistsFieldsAndReadsReply)
{
    Connected c;
    std::vector<TRequestPacket> seen;
    std::mutex lock;
    c.ts.server().registerHandler(777, [&](DevSession& s, TRequestPacket& req) {
        {
            std::lock_guard g(lock);
            seen.push_back(req);
        }
        TRequestPacket reply;
        beginReply(s, req, reply);
        // The answer is derived from the request: 41 goes out and 42 comes back, which a stale or
        // zeroed reply packet would not show.
        reply.setPos(req.Pos() + 1);
        s.sendReply(reply);
    });
    // The request and reply packets belong to the handle, so its lock is held from filling the
    // request until the reply has been read.
    std::lock_guard frame(c.handle.getLock());
    c.handle.fullFill(777, 1, 41);
    c.handle.req().setGID(5);
    ASSERT_EQ(c.handle.transmit(), 0u);
    EXPECT_EQ(c.handle.rev().Pos(), 42);
    c.handle.basicFill(777, 2);  // keeps GID and Pos of the previous request
    ASSERT_EQ(c.handle.transmit(), 0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].GID(), 5);
    // Still 41 and not 42, because the reply was read into rev() and left the request packet
    // alone.
    EXPECT_EQ(seen[1].Pos(), 41);
    EXPECT_EQ(seen[1].FuncNr(), 2);
}

TEST(Transport, LongRequestAndLongReplies)
{
    Connected c;
    uint16_t gotSize = 0;
    QByteArray gotData;
    c.ts.server().registerHandler(700, [&](DevSession& s, TRequestPacket& req) {
        gotSize = req.DataSize();
        gotData = QByteArray(reinterpret_cast<const char*>(req.Data()), req.DataSize());
        TRequestPacket reply(1000);
        beginReply(s, req, reply);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        // Function 1 announces no data and function 2 announces 1000 bytes. The 0xAB fill is done
        // for both, so data copied by mistake for function 1 would show up in the caller's area.
        reply.setDataSize(req.FuncNr() == 1 ? 0 : 1000);
        std::memset(reply.Data(), 0xAB, 1000);
        s.sendReply(reply);
    });
    std::lock_guard frame(c.handle.getLock());
    c.handle.fullFill(700, 1);
    // The values wrap at 256, so the last byte, index 599, is 599 - 512 = 87. Checking that byte
    // on the server shows that the request arrived up to its end.
    for (int i = 0; i < 600; ++i)
        c.handle.req().Data()[i] = uint8_t(i);
    ASSERT_TRUE(c.handle.setLongRequest(600));
    // The 64-byte header plus 600 data bytes.
    EXPECT_EQ(c.handle.req().requestWireLength(), 664u);
    // Marks the reply area beyond the longest reply used here, so that each byte the transport
    // writes can be told from one it leaves alone.
    std::memset(c.handle.rev().Data(), 0x11, 1100);
    ASSERT_EQ(c.handle.transmit(), 0u);
    EXPECT_EQ(gotSize, 600);
    EXPECT_EQ(uint8_t(gotData[599]), uint8_t(599 & 0xFF));
    // DataSize 0: header only; the data area stays as it was and bit 0x80 is cleared.
    EXPECT_EQ(c.handle.rev().Options() & PKT_OPT_LONG_REPLY, 0);
    EXPECT_EQ(c.handle.rev().Data()[0], 0x11);

    c.handle.fullFill(700, 2);
    ASSERT_EQ(c.handle.transmit(), 0u);
    EXPECT_EQ(c.handle.rev().Data()[999], 0xAB);
    // The first byte after the 1000 announced ones keeps its mark, so the copy stops exactly at
    // DataSize.
    EXPECT_EQ(c.handle.rev().Data()[1000], 0x11);
}

TEST(Transport, EventDuringRequestReachesReceiverAndCallerGetsReply)
{
    Connected c;
    EventLog events;
    EventLog chat;
    c.transport->RegisterNotification(&events);
    c.transport->RegisterChatNotification(&chat);
    // The event is written before the reply on the same connection, so it is the first thing to
    // arrive while the caller waits. The transport has to hand it to the receiver and go on
    // waiting for the reply.
    c.ts.server().registerHandler(701, [&](DevSession& s, TRequestPacket& req) {
        uint8_t ev[512] = {};
        wire::put32(ev, 0, 3);
        s.sendEvent(ev, sizeof ev);
        TRequestPacket reply;
        beginReply(s, req, reply);
        reply.setPos(99);
        s.sendReply(reply);
    });
    std::lock_guard frame(c.handle.getLock());
    c.handle.fullFill(701, 0);
    ASSERT_EQ(c.handle.transmit(), 0u);
    EXPECT_EQ(c.handle.rev().Pos(), 99);
    ASSERT_TRUE(events.waitFor(3));
    EXPECT_TRUE(chat.codes.empty());
}

// A chat event reaches only the chat receiver, which is handed the data area (packet offset 64).
struct ChatLog : IApiNotification
{
    // Written by the thread that delivers the event and read by the test's thread, hence atomic.
    std::atomic<uint32_t> code{0};
    bool notificationProc(const uint8_t* data) override
    {
        code = wire::u32(data, 0);
        return true;
    }
};

TEST(Transport, IdleEventsGoToTheirReceivers)
{
    Connected c;
    EventLog events;
    ChatLog chat;
    c.transport->RegisterNotification(&events);
    c.transport->RegisterChatNotification(&chat);
    uint8_t ev[512] = {};
    wire::put32(ev, 0, 43);
    ASSERT_EQ(c.ts.server().pushEvent(ev, sizeof ev), 1);
    wire::put32(ev, 0, 5);
    wire::put32(ev, 264, 1000);  // more record numbers than a record holds
    ASSERT_EQ(c.ts.server().pushEvent(ev, sizeof ev), 1);
    // Event 43 was pushed first on the same connection, so once 5 has arrived the chat event has
    // been dealt with too, and its code can be read below without a wait of its own.
    ASSERT_TRUE(events.waitFor(5));
    EXPECT_EQ(chat.code.load(), 43u);
    std::lock_guard g(events.lock);
    // The whole list is compared, which also shows that 43 did not reach the general receiver.
    EXPECT_EQ(events.codes, std::vector<uint32_t>{5});
}

TEST(Transport, StreamReadAnsweredInSeveralPacketsJoinsUp)
{
    Connected c;
    c.ts.server().registerHandler(199, 3, [&](DevSession& s, TRequestPacket& req) {
        ASSERT_TRUE(req.Options() & PKT_OPT_STREAM_READ);
        const char* chunks[] = {"abcd", "efghijklmnopqrst"};
        for (int i = 0; i < 2; ++i) {
            TRequestPacket reply;
            beginReply(s, req, reply);
            reply.setOptions(i == 0 ? PKT_OPT_MORE : PKT_OPT_LAST);
            // Each stream packet carries its byte count at data+8 and the bytes themselves from
            // data+16. The option tells whether another packet follows.
            wire::put32(reply.Data(), 8, uint32_t(strlen(chunks[i])));
            std::memcpy(reply.Data() + 16, chunks[i], strlen(chunks[i]));
            s.sendReply(reply);
        }
    });
    c.ts.server().registerHandler(80, [](DevSession& s, TRequestPacket& req) {
        TRequestPacket reply;
        beginReply(s, req, reply);
        s.sendReply(reply);
    });
    auto file = c.transport->CreateFileDescriptor();
    file->setFileDescr(7);
    char dest[32] = {};
    std::lock_guard frame(c.handle.getLock());
    // Ten bytes are asked for: 4 come from the first packet and 6 from the 16 in the second, so
    // the read has to join packets and also stop in the middle of one.
    CTransportTcpExecRead read(&c.handle, reinterpret_cast<uint8_t*>(dest), 10, file);
    ASSERT_EQ(c.transport->ContextSwitch(&read), 0u);
    EXPECT_EQ(read.resultCode(), 0u);
    EXPECT_EQ(read.total(), 10);
    // dest starts zeroed and the text ends after ten characters, so dest[10] was not written
    // either.
    EXPECT_EQ(std::string(dest), "abcdefghij");
    // The rest of the stream (6 bytes nobody asked for) must not be taken for the next reply.
    std::this_thread::sleep_for(400ms);
    c.handle.fullFill(80, 0);
    EXPECT_EQ(c.handle.transmit(), 0u);
    EXPECT_EQ(c.handle.rev().What(), 80);
    c.transport->ReleaseFileDescriptor(file);
    // A null descriptor is accepted, and the count checked next must not be upset by it.
    c.transport->ReleaseFileDescriptor(nullptr);
    EXPECT_EQ(c.transport->fileDescriptorCount(), 0u);
}

TEST(Transport, OversizedLongReplyIsRefusedWithoutOverrun)
{
    Connected c;
    c.ts.server().registerHandler(702, [&](DevSession& s, TRequestPacket& req) {
        TRequestPacket reply(9000);
        beginReply(s, req, reply);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(9000);
        s.sendReply(reply);
    });
    // The area handed over is 576 bytes; the 64 bytes behind it are a guard that would show a
    // write past the end.
    uint8_t area[576 + 64] = {};
    std::memset(area + 576, 0x5A, 64);
    TRequestPacket req;
    req.setWhat(702);
    // The reply announces 9000 data bytes for an area of 576 in all. The call fails with a broken
    // connection and the guard keeps its 0x5A.
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, area, 576), QVERR_CONNECTION_BROKEN);
    for (int i = 576; i < 640; ++i)
        ASSERT_EQ(area[i], 0x5A);
}

TEST(Transport, TruncatedReplyBreaksTheCall)
{
    Connected c;
    c.ts.server().registerHandler(703, [&](DevSession& s, TRequestPacket&) {
        // 100 bytes of a 576-byte reply and then the end of the connection. The call ends because
        // the connection is gone, not because its time is up, hence the broken code and not
        // QVERR_NO_ANSWER.
        uint8_t half[100] = {};
        s.writeAll(half, sizeof half);
        s.drop();
    });
    TRequestPacket req;
    req.setWhat(703);
    uint8_t area[576];
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, area, 576), QVERR_CONNECTION_BROKEN);
}

TEST(Transport, ServerThatStopsAnsweringGivesNoAnswerAndCloseIsPrompt)
{
    Connected c;
    c.transport->setReplyTimeoutMs(300);
    c.transport->setReopenDelayMs(50);
    c.ts.server().registerHandler(704, [&](DevSession& s, TRequestPacket& req) {
        if (req.FuncNr() == 0)
            return;  // never answers
        TRequestPacket reply;
        beginReply(s, req, reply);
        reply.setPos(5);
        s.sendReply(reply);
    });
    TRequestPacket req;
    req.setWhat(704);
    TRequestPacket reply;
    // Function 0 gets no reply at all, so the 300 ms limit ends the call while the connection
    // itself is still open.
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576), QVERR_NO_ANSWER);
    // The connection is usable again once it has been reopened.
    req.setFuncNr(1);
    EXPECT_EQ(transmitOnceReopened(*c.transport, req, reply), 0u);
    EXPECT_EQ(reply.Pos(), 5);

    // Close while a caller waits for an answer that never comes.
    c.transport->setReplyTimeoutMs(60000);
    req.setFuncNr(0);
    std::atomic<uint32_t> rc{1};
    std::thread caller([&] { rc = c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576); });
    // Lets the caller get into its wait first. The clock starts afterwards, so this pause is not
    // counted.
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    c.transport->CloseConnection();
    // Joined before the time is taken, so the limit covers both the close and the return of the
    // waiting call.
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(rc.load(), QVERR_CONNECTION_BROKEN);
}

// Event 20 reports the loss and event 21 the reopened connection. The second one comes only with
// the startup flag, as the connect-only test further down shows.
TEST(Transport, DroppedConnectionReopensAndReportsEvents20And21)
{
    Connected c(STARTUP_CONNECT_ONLY | STARTUP_EVENT21_ON_REOPEN);
    c.transport->setReopenDelayMs(50);
    EventLog events;
    c.transport->RegisterNotification(&events);
    c.ts.server().dropConnections();
    ASSERT_TRUE(events.waitFor(20));
    // Once 21 has arrived the connection is up again, so the request below is sent just once,
    // without transmitOnceReopened.
    ASSERT_TRUE(events.waitFor(21));
    TRequestPacket req;
    req.setWhat(80);
    TRequestPacket reply;
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576), 0u);
}

TEST(Transport, TheReopenPausesStayShortSoThatAServerThatIsBackIsFoundWithinSeconds)
{
    // From the default first pause, and a longer first pause (tests that want no reopen) kept.
    int delay = 1000, longest = 0;
    // Feeds each pause into the next step, as successive failed attempts would. A longest value
    // equal to the maximum shows that the maximum is reached and not passed.
    for (int i = 0; i < 20; ++i) {
        longest = std::max(longest, delay);
        delay = CTransportTcp::nextReopenDelayMs(delay);
    }
    EXPECT_EQ(longest, CTransportTcp::kMaxReopenDelayMs);
    EXPECT_LE(CTransportTcp::kMaxReopenDelayMs, 2000);
    // A first pause already above the maximum is kept as it is and not cut down to it.
    EXPECT_EQ(CTransportTcp::nextReopenDelayMs(60000), 60000);

    // An outage of eight seconds with the default pauses: the transport is back within 5 s of the
    // server (with pauses doubling beyond that, the attempt after the server's return would come
    // about seven seconds later).
    Connected c(STARTUP_CONNECT_ONLY | STARTUP_EVENT21_ON_REOPEN);
    EventLog events;
    c.transport->RegisterNotification(&events);
    // Noted before the stop, because the transport keeps trying this port and the server has to
    // come back on the same one.
    const uint16_t port = c.ts.port();
    c.ts.server().stop();
    ASSERT_TRUE(events.waitFor(20));
    std::this_thread::sleep_for(8s);  // the outage itself
    QString error;
    ASSERT_TRUE(c.ts.server().start(port, &error)) << error.toStdString();
    const auto back = std::chrono::steady_clock::now();
    // The wait is longer than the 5 s allowed, so a late reopen is reported by its measured time
    // and not as a missing event.
    ASSERT_TRUE(events.waitFor(21, 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - back, 5s);
    TRequestPacket req;
    req.setWhat(80);
    TRequestPacket reply;
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576), 0u);
}

TEST(Transport, ConnectOnlyReopenDeliversNoEvent21)
{
    Connected c(STARTUP_CONNECT_ONLY);
    c.transport->setReopenDelayMs(50);
    EventLog events;
    c.transport->RegisterNotification(&events);
    c.ts.server().dropConnections();
    ASSERT_TRUE(events.waitFor(20));
    // With a pause of 50 ms the transport has time for several attempts in these 500 ms, so
    // silence means that 21 is not sent, not that the reopen is still to come.
    EXPECT_FALSE(events.waitFor(21, 500ms));
}

TEST(Transport, CallsDuringAnOutageFailAndCloseEndsTheReopen)
{
    // Held by pointer so that the server can be destroyed in mid-test while the transport lives
    // on.
    auto ts = std::make_unique<TestServer>();
    IntrusivePtr<CTransportTcp> t = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    t->setReopenDelayMs(50);
    const auto s = startupFor(ts->port(), STARTUP_CONNECT_ONLY);
    ASSERT_EQ(t->OpenConnection(&s), 0u);
    EventLog events;
    t->RegisterNotification(&events);
    ts.reset();  // the server goes away for good
    ASSERT_TRUE(events.waitFor(20));
    TRequestPacket req;
    req.setWhat(80);
    TRequestPacket reply;
    // Covers both the call and the close: the call must fail at once instead of waiting for a
    // reopen, and the close must end the reopen attempts.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t->Transmit(req.bytes(), 576, reply.bytes(), 576), QVERR_NOT_CONNECTED);
    t->CloseConnection();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Transport, CopyClearUserName)
{
    // Only what follows the last backslash is kept, so both DOMAIN and sub are dropped; in the
    // next case it is the part before the @.
    EXPECT_EQ(CopyClearUserName("DOMAIN\\sub\\anna"), QByteArray("anna"));
    EXPECT_EQ(CopyClearUserName("anna@EXAMPLE.COM"), QByteArray("anna"));
    EXPECT_EQ(CopyClearUserName("anna"), QByteArray("anna"));
}

// Four threads share one transport without a handle or a lock of their own, so matching replies to
// requests is left entirely to Transmit.
TEST(Transport, ConcurrentCallersEachGetTheirOwnReply)
{
    Connected c;
    EventLog events;
    c.transport->RegisterNotification(&events);
    std::atomic<int> mismatches{0}, failures{0};
    std::vector<std::thread> callers;
    for (uint16_t n = 1; n <= 4; ++n) {
        callers.emplace_back([&, n] {
            for (int i = 0; i < 200; ++i) {
                TRequestPacket req;
                req.setWhat(80);
                // Gives each of the 800 calls its own number: caller 1 uses 1000 to 1199 and
                // caller 4 uses 4000 to 4199. The reply repeats the number, so one handed to the
                // wrong caller is noticed.
                req.setFuncNr(uint16_t(n * 1000 + i));
                TRequestPacket reply;
                if (c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576) != 0)
                    ++failures;
                else if (reply.FuncNr() != req.FuncNr())
                    ++mismatches;
            }
        });
    }
    // Events keep arriving in between; they must never be taken for a reply.
    uint8_t ev[TServerEvent::kSize] = {};
    // Spreads the events over at least 50 ms so that they mix with the requests.
    for (int i = 0; i < 50; ++i) {
        wire::put32(ev, 0, 3);
        c.ts.server().pushEvent(ev, sizeof ev);
        std::this_thread::sleep_for(1ms);
    }
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(events.waitFor(3));
}

TEST(Transport, ReplyAfterTheCallerGaveUpNeverReachesTheNextCaller)
{
    Connected c;
    c.transport->setReplyTimeoutMs(200);
    c.transport->setReopenDelayMs(50);
    // The caller gives up after 200 ms, but the handler answers function 0 only after 600 ms. The
    // next call can already be waiting when the late reply is written.
    c.ts.server().registerHandler(705, [&](DevSession& s, TRequestPacket& req) {
        if (req.FuncNr() == 0)
            std::this_thread::sleep_for(600ms);  // long after the caller gave up
        TRequestPacket reply;
        beginReply(s, req, reply);
        reply.setPos(req.FuncNr() == 0 ? 111 : 222);
        s.sendReply(reply);
    });
    TRequestPacket req;
    req.setWhat(705);
    TRequestPacket reply;
    EXPECT_EQ(c.transport->Transmit(req.bytes(), 576, reply.bytes(), 576), QVERR_NO_ANSWER);
    req.setFuncNr(1);
    ASSERT_EQ(transmitOnceReopened(*c.transport, req, reply), 0u);
    // The number and the value (222, not the late 111) both tie the reply to the second request.
    EXPECT_EQ(reply.FuncNr(), 1);
    EXPECT_EQ(reply.Pos(), 222);
}

TEST(Transport, PartOfAReplyEndsTheCallAtItsDeadline)
{
    // Each case stops at a different place: before the first byte, inside the 64-byte header, one
    // byte short of a full 576-byte packet, and 100 bytes into the 1000 data bytes of a long
    // reply.
    const struct
    {
        size_t bytes;
        bool longReply;
    } cases[] = {{0, false}, {30, false}, {575, false}, {64 + 100, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bytes);
        // Declared before the server, so that it outlives the handler still waiting on it.
        std::atomic<bool> release{false};
        Connected c;
        c.transport->setReplyTimeoutMs(300);
        c.transport->setReopenDelayMs(50);
        c.ts.server().registerHandler(706, [&](DevSession& s, TRequestPacket& req) {
            if (req.FuncNr() == 0) {
                TRequestPacket reply(1000);
                beginReply(s, req, reply);
                if (k.longReply) {
                    reply.setOptions(PKT_OPT_LONG_REPLY);
                    reply.setDataSize(1000);
                }
                s.writeAll(reply.bytes(), k.bytes);
                // Waits at most 3 s, so the handler also ends when the test stops early and does
                // not set release.
                for (int i = 0; i < 300 && !release; ++i)
                    std::this_thread::sleep_for(10ms);  // then silent, the connection left open
                return;
            }
            TRequestPacket reply;
            beginReply(s, req, reply);
            reply.setPos(7);
            s.sendReply(reply);
        });
        TRequestPacket req;
        req.setWhat(706);
        TRequestPacket reply(1000);
        const auto start = std::chrono::steady_clock::now();
        // Runs on its own thread so that a call which misses its deadline can be noticed and then
        // freed by closing the connection, instead of hanging the test.
        auto call = std::async(std::launch::async, [&] {
            return c.transport->Transmit(req.bytes(), 576, reply.bytes(), 64 + 1000);
        });
        const bool ended = call.wait_for(3s) == std::future_status::ready;
        if (!ended)
            c.transport->CloseConnection();
        // Fetched before the ASSERT, which leaves the test when it fails; by then the call has
        // ended and nothing still uses the packets on this stack.
        const uint32_t rc = call.get();
        ASSERT_TRUE(ended) << "the caller stalled";
        EXPECT_EQ(rc, QVERR_NO_ANSWER);
        // The limit is 300 ms. Bytes that did arrive must not make the wait start over without
        // end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        release = true;
        // The rest of the packet never reaches the next caller.
        TRequestPacket next;
        next.setWhat(706);
        next.setFuncNr(1);
        TRequestPacket answer;
        ASSERT_EQ(transmitOnceReopened(*c.transport, next, answer), 0u);
        EXPECT_EQ(answer.Pos(), 7);
    }
}

namespace {

// Records the thread each event is delivered on, by event code.
struct ThreadLog : IApiNotification
{
    std::mutex lock;
    std::map<uint32_t, std::thread::id> threads;
    bool notificationProc(const uint8_t* packet) override
    {
        std::lock_guard g(lock);
        // A general receiver gets the whole packet, so the event code is at 64, the start of the
        // data area; ChatLog reads it at 0.
        threads[wire::u32(packet, 64)] = std::this_thread::get_id();
        return true;
    }
    std::optional<std::thread::id> waitFor(uint32_t code)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard g(lock);
                if (auto it = threads.find(code); it != threads.end())
                    return it->second;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
};

}  // namespace

TEST(Transport, EventsAreDeliveredOnTheConnectionThreadNeverOnACallersThread)
{
    Connected c;
    ThreadLog log;
    c.transport->RegisterNotification(&log);
    c.ts.server().registerHandler(707, [&](DevSession& s, TRequestPacket& req) {
        uint8_t ev[512] = {};
        wire::put32(ev, 0, 3);
        // Event 3 arrives while the caller is inside transmit, event 4 below when no call is
        // running. These are the two situations whose threads are compared.
        s.sendEvent(ev, sizeof ev);
        TRequestPacket reply;
        beginReply(s, req, reply);
        s.sendReply(reply);
    });
    {
        // The caller holds its handle's lock for the whole call, as every remote call does.
        std::lock_guard frame(c.handle.getLock());
        c.handle.fullFill(707, 0);
        ASSERT_EQ(c.handle.transmit(), 0u);
    }
    uint8_t ev[512] = {};
    wire::put32(ev, 0, 4);
    ASSERT_EQ(c.ts.server().pushEvent(ev, sizeof ev), 1);
    const auto duringRequest = log.waitFor(3);
    const auto idle = log.waitFor(4);
    ASSERT_TRUE(duringRequest && idle);
    EXPECT_NE(*duringRequest, std::this_thread::get_id());
    // This thread made the call, so the first check rules out delivery by the caller, and this one
    // shows that both events used the same thread.
    EXPECT_EQ(*duringRequest, *idle);
}

namespace {

// A receiver that stays inside its delivery until released.
struct SlowReceiver : IApiNotification
{
    // entered stays set once a delivery has begun, while inside is true only during it. The wait
    // for release is limited to 5 s, so a failing test still ends.
    std::atomic<bool> entered{false}, inside{false}, release{false};
    bool notificationProc(const uint8_t*) override
    {
        entered = true;
        inside = true;
        for (int i = 0; i < 500 && !release; ++i)
            std::this_thread::sleep_for(10ms);
        inside = false;
        return true;
    }
};

}  // namespace

TEST(Transport, CancellingAReceiverWaitsForItsDeliveryInFlight)
{
    Connected c;
    // Serves both cases: pushEvent takes the record from byte 64 on, while the handle's
    // notificationProc takes the whole packet.
    uint8_t packet[TRequestPacket::kSize] = {};
    wire::put32(packet, 64, 3);
    const struct
    {
        const char* where;
        std::function<void(IApiNotification*)> registerReceiver;
        std::function<std::thread()> deliver;
    } cases[] = {
        {"transport", [&](IApiNotification* r) { c.transport->RegisterNotification(r); },
         [&] {
             c.ts.server().pushEvent(packet + 64, 512);
             // An empty thread, because the transport delivers on its own; the joinable check at
             // the end is there for this case.
             return std::thread();
         }},
        {"request handle", [&](IApiNotification* r) { c.handle.setNotification(r); },
         [&] { return std::thread([&] { c.handle.notificationProc(packet); }); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.where);
        SlowReceiver slow;
        k.registerReceiver(&slow);
        std::thread delivering = k.deliver();
        for (int i = 0; i < 500 && !slow.entered; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(slow.entered);
        // Starts as true, so the check at the end passes only if the canceller really ran and
        // found the delivery over.
        std::atomic<bool> cancelled{false}, insideWhenCancelled{true};
        std::thread canceller([&] {
            // Must not return while the delivery is still running. Otherwise the owner could
            // destroy a receiver that is in use, as slow would be at the end of each pass.
            k.registerReceiver(nullptr);
            insideWhenCancelled = slow.inside.load();
            cancelled = true;
        });
        std::this_thread::sleep_for(200ms);
        // After 200 ms the receiver is still held inside its delivery, so the cancelling thread
        // must still be waiting.
        EXPECT_FALSE(cancelled);
        slow.release = true;
        canceller.join();
        EXPECT_FALSE(insideWhenCancelled);
        if (delivering.joinable())
            delivering.join();
    }
}

TEST(Transport, ReceiverMayCancelItselfFromItsDelivery)
{
    CApiHandle handle;
    struct SelfCancelling : IApiNotification
    {
        CApiHandle* handle = nullptr;
        int calls = 0;
        bool notificationProc(const uint8_t*) override
        {
            ++calls;
            // Runs inside the delivery itself. If cancelling waited here for the delivery in
            // flight, it would wait for itself and hang.
            handle->setNotification(nullptr);
            return true;
        }
    } receiver;
    receiver.handle = &handle;
    handle.setNotification(&receiver);
    uint8_t packet[TRequestPacket::kSize] = {};
    wire::put32(packet, 64, 3);
    handle.notificationProc(packet);
    // Finds no receiver any more, so the count stays at 1.
    handle.notificationProc(packet);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(handle.notification(), nullptr);
}
