// The test hook that drops a connection at a chosen request: by count or by operation, before the
// request is carried out or after it with the reply withheld.
#include "DevServer/DevServer.h"
#include "support/TestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr uint16_t kCount = 9001;  // counts up and answers the count
constexpr uint16_t kEcho = 9002;   // answers at once

struct Client
{
    QTcpSocket socket;

    explicit Client(uint16_t port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(socket.waitForConnected(3000));
    }
    // The reply's `Pos`, or nothing when the connection ended instead.
    std::optional<int32_t> ask(uint16_t what, uint16_t funcNr = 0)
    {
        // Sends one request and waits for its whole reply. Each request is answered before the
        // next one is sent, so the order in which the server sees them is fixed.
        TRequestPacket req;
        req.setWhat(what);
        req.setFuncNr(funcNr);
        socket.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
        QByteArray reply;
        while (reply.size() < qsizetype(TRequestPacket::kSize)
               && (socket.bytesAvailable() || socket.waitForReadyRead(3000)))
            reply += socket.read(qsizetype(TRequestPacket::kSize) - reply.size());
        // A partial or missing reply counts as a dropped connection. A server that stays silent
        // looks the same here, after 3 seconds.
        if (reply.size() < qsizetype(TRequestPacket::kSize))
            return std::nullopt;
        TRequestPacket r;
        std::memcpy(r.bytes(), reply.constData(), TRequestPacket::kSize);
        return r.Pos();
    }
};

// A server with two extra operations, registered before a client connects. The counter is atomic
// because the handler raises it while the test body reads it.
struct Fixture
{
    TestServer ts;
    std::atomic<int> count{0};

    Fixture()
    {
        ts.server().registerHandler(kCount, [this](DevSession& s, TRequestPacket& r) {
            TRequestPacket reply;
            beginReply(s, r, reply);
            // The counter goes up when the request is carried out, not when the reply arrives.
            // That is how the tests tell a drop before the work from one after it.
            reply.setPos(++count);
            s.sendReply(reply);
        });
        ts.server().registerHandler(kEcho, [](DevSession& s, TRequestPacket& r) {
            TRequestPacket reply;
            beginReply(s, r, reply);
            // Returns the sub-function number, which leaves no trace on the server, so the echo
            // requests do not disturb the counter.
            reply.setPos(r.FuncNr());
            s.sendReply(reply);
        });
    }
};

using Moment = DevDropRule::Moment;

}  // namespace

TEST(DevDropHook, DropsAtTheChosenRequestBeforeOrAfterCarryingItOut)
{
    // A rule names the how-manieth matching request to drop, the operation, the sub-function and
    // the moment. An empty operation or sub-function matches any request.
    const struct
    {
        const char* what;
        DevDropRule rule;
        int answered;  // requests answered before the drop (of kEcho 1, kCount, kEcho 2, kCount)
        int counted;   // what the counter holds afterwards
    } cases[] = {
        {"the first request", {1, {}, {}, Moment::Before}, 0, 0},
        {"the third request", {3, {}, {}, Moment::Before}, 2, 1},
        {"the second count, before", {2, kCount, {}, Moment::Before}, 3, 1},
        {"the second count, after", {2, kCount, {}, Moment::After}, 3, 2},
        {"the first count, after", {1, kCount, {}, Moment::After}, 1, 1},
        {"an echo by sub-function", {1, kEcho, 2, Moment::Before}, 2, 1},
        {"a request that never comes", {1, kEcho, 7, Moment::Before}, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.ts.drops().watch(c.rule);
        Client client(f.ts.port());
        // For "the second count, after", echo 1, the first count and echo 2 are answered, which
        // makes 3. The second count is carried out but its reply is withheld, so the counter holds
        // 2.
        const std::vector<std::pair<uint16_t, uint16_t>> steps{{kEcho, 1}, {kCount, 0}, {kEcho, 2}, {kCount, 0}};
        int answered = 0;
        for (const auto& [what, funcNr] : steps) {
            // This tests whether a reply came, not its value; a reply with Pos 0 would count as
            // answered.
            if (!client.ask(what, funcNr))
                break;
            ++answered;
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(f.count.load(), c.counted);
        // Four answers mean that the rule matched nothing, as with sub-function 7, and the hook
        // must not report a drop.
        EXPECT_EQ(f.ts.drops().fired(), c.answered < 4);
        // Every request up to the dropped one was seen, on the one session.
        const std::vector<DevSeenRequest> seen = f.ts.drops().seen();
        // The dropped request is recorded too, hence one more than was answered: the third request
        // dropped gives 2 answers and 3 records. Without a drop all 4 were answered, and the cap
        // keeps the sum from reaching 5.
        ASSERT_EQ(seen.size(), size_t(std::min(c.answered + 1, 4)));
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], (DevSeenRequest{steps[i].first, steps[i].second, seen[0].session}));
    }
}

TEST(DevDropHook, DropsOnceThenServesTheNextConnection)
{
    Fixture f;
    f.ts.drops().watch(DevDropRule{1, kCount, {}, Moment::After});
    {
        Client first(f.ts.port());
        EXPECT_FALSE(first.ask(kCount));
    }
    Client second(f.ts.port());
    // The first client's count was carried out although its reply was withheld, so this one is the
    // second. A reply at all shows that the rule does not fire again.
    EXPECT_EQ(second.ask(kCount), 2);
    f.ts.drops().stop();
    EXPECT_EQ(second.ask(kCount), 3);
    // The two records are the dropped count and the one answered after it; the third count came
    // after stop().
    EXPECT_EQ(f.ts.drops().seen().size(), 2u);  // nothing is recorded once stopped
}

TEST(DevDropHook, RefusesEveryRequestUntilToldToServeAgain)
{
    Fixture f;
    // Connecting still works, as the client's constructor checks. It is the request that ends
    // without a reply.
    f.ts.drops().refuse(true);
    {
        Client refused(f.ts.port());
        EXPECT_FALSE(refused.ask(kEcho, 1));
    }
    {
        Client again(f.ts.port());
        EXPECT_FALSE(again.ask(kCount));
    }
    // The refused count must not have been carried out, so the first served one below answers 1.
    EXPECT_EQ(f.count.load(), 0);
    f.ts.drops().refuse(false);
    Client served(f.ts.port());
    EXPECT_EQ(served.ask(kCount), 1);
}
