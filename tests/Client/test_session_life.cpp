// The session under its readers and workers: logoff and logon while another thread reads it, and
// logoff, a worker's end and a new logon while a worker's server call hangs.
#include "AccountFixture.h"
#include "ServerGate.h"
#include "Client/LoginFlow.h"
#include "QVAPI/foundation/ServerEntry.h"
#include "Client/SessionWorker.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountRecords.h"

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A record-number call of the folder on the worker; `delivered` is set when its result arrives.
void askNumbers(CSessionWorker& worker, const QString& folder, std::atomic<bool>& delivered)
{
    worker.run<uint16_t>(
        0,
        [folder](CAccount& a) {
            TExtGetRecNos request;
            std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
            return a.records().getRecNosEx(folder, request, CAccount::kItemType, numbers);
        },
        [&delivered](uint16_t) { delivered = true; });
}

}  // namespace

TEST(SessionLife, AReaderNeverSeesAHalfWrittenSessionWhileItLogsOffAndOn)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString in = s.account.specialArchive(SpecialArchive::InBox);
    ASSERT_FALSE(in.isEmpty());
    const QString server = s.account.getServerName();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    std::thread reader([&] {
        while (!stop) {
            // Each answer is the logged-on session's or none, never a mixture.
            const QString path = s.account.specialArchive(SpecialArchive::InBox);
            const QString name = s.account.getServerName();
            const std::shared_ptr<const SessionState> state = s.account.state();
            if (!(path.isEmpty() || path == in) || name != server ||
                !(state->root.isEmpty() || (state->handle && state->uid == SessionServer::kAnnaId)))
                ++wrong;
            s.account.isSpecialArchive(SpecialArchive::Trash, path);
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        s.account.logoff();
        ASSERT_TRUE(s.logon()) << i;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 300);
    EXPECT_EQ(s.account.specialArchive(SpecialArchive::InBox), in);
}

// Pieces asked one after the other run in that order when their priority is the same, and a higher
// priority goes first, also when the first piece is asked while the worker's thread is idle (the
// thread pool alone queues that one below every priority).
TEST(SessionLife, AWorkersPiecesRunByPriorityThenInTheOrderAsked)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CSessionWorker worker;
    worker.setSession(&s.account);
    std::mutex lock;
    std::vector<int> ran, answered;
    const auto piece = [&](int priority, int name) {
        return worker.run<int>(
            priority,
            [&, name](CAccount&) {
                std::lock_guard lk(lock);
                ran.push_back(name);
                return name;
            },
            [&](int n) { answered.push_back(n); });
    };
    // Waiting for the pool to be done would end its thread; the rounds find it idle instead.
    for (int round = 0; round < 200; ++round) {
        spinFor(1);
        answered.clear();
        {
            std::lock_guard lk(lock);
            ran.clear();
        }
        ASSERT_TRUE(piece(5, 1));
        ASSERT_TRUE(piece(5, 2));
        ASSERT_TRUE(piece(5, 3));
        ASSERT_TRUE(waitFor([&] { return answered.size() == 3; }, 5000));
        std::lock_guard lk(lock);
        ASSERT_EQ(ran, (std::vector<int>{1, 2, 3})) << "round " << round;
        EXPECT_EQ(answered, (std::vector<int>{1, 2, 3}));
    }
    // Behind a piece that holds the thread, the higher priority goes first and equals keep their order.
    ASSERT_TRUE(worker.waitForIdle(5000));
    spinFor(0);
    answered.clear();
    {
        std::lock_guard lk(lock);
        ran.clear();
    }
    std::atomic<bool> go{false};
    worker.run<int>(
        0,
        [&](CAccount&) {
            while (!go)
                std::this_thread::yield();
            return 0;
        },
        [](int) {});
    ASSERT_TRUE(piece(1, 1));
    ASSERT_TRUE(piece(2, 2));
    ASSERT_TRUE(piece(1, 3));
    ASSERT_TRUE(piece(2, 4));
    go = true;
    ASSERT_TRUE(waitFor([&] { return answered.size() == 4; }, 5000));
    std::lock_guard lk(lock);
    EXPECT_EQ(ran, (std::vector<int>{2, 4, 1, 3}));
}

TEST(SessionLife, LogoffWhileAWorkersCallHangsReturnsWithinTheLimitAndDropsTheResult)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("slow"));
    const auto gate = ServerGate::install(s.ts.server(), op::RecordNumbers);
    CSessionWorker worker;
    worker.setSession(&s.account);
    std::atomic<bool> delivered{false};
    askNumbers(worker, folder, delivered);
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));

    QElapsedTimer clock;
    clock.start();
    s.account.logoff();
    EXPECT_LT(clock.elapsed(), CAccount::kStopWorkersMs + 1000);
    EXPECT_FALSE(s.account.isConnected());
    // The call fails once its connection is closed; what it brings is not for the session now.
    EXPECT_TRUE(worker.waitForIdle(3000));
    spinFor(100);
    EXPECT_FALSE(delivered);
    gate->release();
}

TEST(SessionLife, AWorkerThatGoesWhileItsCallHangsIsAbandonedAndANewLogonIsNotHeldUp)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("slow"));
    const auto gate = ServerGate::install(s.ts.server(), op::RecordNumbers);
    std::atomic<bool> delivered{false};
    {
        auto worker = std::make_unique<CSessionWorker>();
        worker->setSession(&s.account);
        askNumbers(*worker, folder, delivered);
        ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
        QElapsedTimer clock;
        clock.start();
        worker.reset();
        EXPECT_LT(clock.elapsed(), CSessionWorker::kStopMs + 1000);
    }
    // Work asked for before a logon is dropped, work asked for after it runs on the new session.
    CSessionWorker second;
    second.setSession(&s.account);
    std::atomic<bool> early{false}, late{false};
    askNumbers(second, folder, early);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(s.logon());
    EXPECT_LT(clock.elapsed(), 3000);
    gate->release();
    askNumbers(second, folder, late);
    EXPECT_TRUE(waitFor([&] { return bool(late); }));
    spinFor(100);
    EXPECT_FALSE(early);
    EXPECT_FALSE(delivered);
}

TEST(SessionLife, ALogonGivenUpAtItsLimitNeverPublishesAfterTheNextOne)
{
    SessionServer s;
    // Only the first logon's first request is held at the server.
    auto gate = std::make_shared<ServerGate>();
    auto first = std::make_shared<std::atomic<bool>>(true);
    const DevServer::Handler real = s.ts.server().handlerFor(op::Login);
    s.ts.server().registerHandler(op::Login, [gate, first, real](DevSession& session, TRequestPacket& request) {
        if (first->exchange(false))
            gate->hold();
        real(session, request);
    });
    CLoginFlow flow(s.account);
    flow.defaultPort = s.ts.port();
    flow.logonLimitMs = 300;
    const ServerEntry profile = CLoginFlow::newProfile(QStringLiteral("127.0.0.1"), QStringLiteral("anna"),
                                                       QStringLiteral("s3cret"), true);
    EXPECT_FALSE(flow.logOn(profile, nullptr));
    ASSERT_EQ(gate->held.load(), 1);
    ASSERT_TRUE(flow.logOn(profile, nullptr));
    const std::shared_ptr<CApiAccount> second = s.account.getApiAccount();
    ASSERT_TRUE(second);
    EXPECT_EQ(s.ts.server().openSessionCount(), 2);

    // The first logon goes on at the server and finds itself overtaken: its connection closes.
    gate->release();
    EXPECT_TRUE(waitFor([&] { return s.ts.server().openSessionCount() == 1; }, 10000));
    spinFor(200);
    EXPECT_EQ(s.account.getApiAccount(), second);
    EXPECT_TRUE(s.account.isConnected());
    EXPECT_FALSE(s.account.specialArchive(SpecialArchive::InBox).isEmpty());
}
