// The development server under pressure: a relative data directory, a client that stops reading its
// events, connections that never log on, and a process that runs out of descriptors or of room for
// threads (a child process whose limits the test lowers while it runs).
#include "DevServer/DevServer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "support/TestServer.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int32_t kAnnaId = 2;

void addAnna(DevServer& server)
{
    DevUser u;
    u.id = kAnnaId;
    u.login = QStringLiteral("anna");
    u.password = QStringLiteral("s3cret");
    server.config().users.append(u);
}

// A plain loopback client on its own socket, so that a test decides when it reads.
struct RawClient
{
    int fd = -1;

    explicit RawClient(uint16_t port, int receiveBuffer = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Reads up to `len` bytes, waiting at most `timeout` in all; the bytes that came.
    QByteArray read(size_t len, std::chrono::milliseconds timeout)
    {
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (size_t(out.size()) < len) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, std::min(sizeof buf, len - size_t(out.size())), 0);
            if (n <= 0)
                break;
            out.append(buf, qsizetype(n));
        }
        return out;
    }

    // Whether the server closed the connection within the time (the bytes before the end are read).
    bool closedByServer(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return false;
            char buf[65536];
            if (::recv(fd, buf, sizeof buf, 0) <= 0)
                return true;
        }
    }

    // Asks for the server information; whether the answer came within the time.
    bool answersServerInformation(std::chrono::milliseconds timeout)
    {
        TRequestPacket req;
        req.setWhat(80);
        if (::send(fd, req.bytes(), TRequestPacket::kSize, MSG_NOSIGNAL) != ssize_t(TRequestPacket::kSize))
            return false;
        const QByteArray reply = read(TRequestPacket::kSize, timeout);
        return reply.size() == qsizetype(TRequestPacket::kSize) && wire::u16(reinterpret_cast<const uint8_t*>(reply.constData()), 30) == 80;
    }
};

uint32_t logOnAnna(CApiAccount& account, uint16_t port)
{
    account.setServerPort(port);
    return account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false);
}

// ---------------------------------------------------------------------------------------------
// The development server program in a child process, whose limits the test can lower.

struct ChildServer
{
    QTemporaryDir dir;
    QProcess process;
    uint16_t port = 0;

    // `stackBytes`: the child's stack limit, which is also the size of every thread stack it makes.
    explicit ChildServer(rlim_t stackBytes = 0)
    {
        if (stackBytes > 0) {
            process.setChildProcessModifier([stackBytes] {
                rlimit r{stackBytes, stackBytes};
                ::setrlimit(RLIMIT_STACK, &r);
            });
        }
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(qorvelBinDir() + QStringLiteral("/qorvel-devserver"),
                      {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(process.waitForStarted(5000));
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(QString::fromLatin1(out));
        EXPECT_TRUE(m.hasMatch()) << out.constData();
        port = uint16_t(m.captured(1).toUInt());
    }
    ~ChildServer()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    pid_t pid() const { return pid_t(process.processId()); }
    bool running() const { return process.state() == QProcess::Running; }

    // Sets the running child's soft limit (never above its hard one).
    bool setLimit(__rlimit_resource resource, rlim_t soft)
    {
        rlimit old{};
        if (::prlimit(pid(), resource, nullptr, &old) != 0)
            return false;
        const rlimit lowered{std::min(soft, old.rlim_max), old.rlim_max};
        return ::prlimit(pid(), resource, &lowered, nullptr) == 0;
    }

    int openDescriptors() const
    {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    }

    qint64 virtualBytes() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }

    // Processor time the child used so far, user and system, in clock ticks.
    long cpuTicks() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = f.readAll();
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLong() + fields.value(12).toLong();
    }
};

}  // namespace

// A data directory named relative to the current one is resolved once, so that every path the
// server compares is absolute: a job renamed to its final name is taken over.
TEST(DevServerLimits, RelativeDataDirectoryStillTakesOverHandedOverJobs)
{
    QTemporaryDir dir;
    const QString relative = QDir::current().relativeFilePath(dir.path());
    ASSERT_TRUE(QDir::isRelativePath(relative)) << relative.toStdString();
    DevServer server(relative);
    EXPECT_EQ(server.dataDir().toStdString(), dir.path().toStdString());
    addAnna(server);
    QString error;
    ASSERT_TRUE(server.start(0, &error)) << error.toStdString();

    auto account = std::make_shared<CApiAccount>();
    ASSERT_EQ(logOnAnna(*account, server.port()), 0u);
    const QString api = server.store().apiPath();
    const auto job = server.store().localPath(api + QStringLiteral("R1.JOB"));
    ASSERT_TRUE(job);
    QFile f(*job);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@@DATAFORMAT eMail\r\nbody\r\n");
    f.close();
    TRenRec names;
    ASSERT_TRUE(names.setOldName((api + QStringLiteral("R1.JOB")).toLatin1()));
    ASSERT_TRUE(names.setNewName((api + QStringLiteral("R1")).toLatin1()));
    ASSERT_TRUE(SLRenameFile(account->getApiHandle().get(), &names));
    const std::vector<DevReceivedJob> received = server.receivedJobs();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].commands, QList<QByteArray>{"@@DATAFORMAT eMail"});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("root/API/R1"))));
    account->logoff();
    server.stop();
}

// A client that watches a busy folder and stops reading holds up nobody: the changes go on, other
// clients log on as usual, and the stalled connection is dropped once its queue is full.
TEST(DevServerLimits, AClientThatStopsReadingItsEventsHoldsUpNobody)
{
    TestServer ts;
    addAnna(ts.server());
    DevStore& store = ts.server().store();
    const QString folder = *store.localPath(store.userFolder(kAnnaId) + QStringLiteral("in"));

    RawClient stalled(ts.port(), 4096);
    ASSERT_TRUE(ts.waitForSessions(1));
    const int stalledId = ts.server().openSessionIds().at(0);
    store.watch(stalledId, folder);

    // Far more events than the socket buffers and the queue hold together.
    std::atomic<bool> done{false};
    std::thread busy([&] {
        for (int i = 1; i <= 20000; ++i)
            store.notifyChange(folder, kEventAdded, i);
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(done) << "the changes wait for a client that does not read";

    auto account = std::make_shared<CApiAccount>();
    if (done) {
        EXPECT_EQ(logOnAnna(*account, ts.port()), 0u);
    }
    EXPECT_TRUE(stalled.closedByServer(5s));
    stalled.close();  // lets a blocked push end, so that a failing run ends too
    busy.join();
    account->logoff();
}

// Events queued for a reading client arrive whole and in order, behind the replies already sent.
TEST(DevServerLimits, QueuedEventsArriveInOrder)
{
    TestServer ts;
    RawClient client(ts.port());
    ASSERT_TRUE(ts.waitForSessions(1));
    for (uint32_t code = 1; code <= 3; ++code) {
        uint8_t record[TServerEvent::kSize] = {};
        wire::put32(record, 0, code);
        ASSERT_EQ(ts.server().pushEvent(record, sizeof record), 1);
    }
    for (uint32_t code = 1; code <= 3; ++code) {
        const QByteArray packet = client.read(TRequestPacket::kSize, 5s);
        ASSERT_EQ(packet.size(), qsizetype(TRequestPacket::kSize));
        const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
        EXPECT_TRUE(p[48] & PKT_OPT_EVENT);  // `Options`
        EXPECT_EQ(wire::u32(p, TRequestPacket::kHeaderSize), code);
    }
}

// A connection that never logs on is closed after the configured time; one that logged on stays.
TEST(DevServerLimits, ConnectionsThatNeverLogOnAreClosed)
{
    TestServer ts;
    addAnna(ts.server());
    ts.server().config().logonTimeoutMs = 300;
    auto account = std::make_shared<CApiAccount>();
    ASSERT_EQ(logOnAnna(*account, ts.port()), 0u);

    RawClient idle(ts.port());
    EXPECT_TRUE(idle.closedByServer(5s));

    RawClient asking(ts.port());
    EXPECT_TRUE(asking.answersServerInformation(3s));  // a request before the time is answered
    EXPECT_TRUE(asking.closedByServer(5s));            // but it is no logon

    EXPECT_EQ(ts.server().loggedOnCount(kAnnaId), 1);
    EXPECT_EQ(SLGetUserID(account->getApiHandle().get()), kAnnaId);
    account->logoff();
}

// Out of descriptors, the server neither spins nor stops accepting: once clients leave, their
// sessions are reaped and new clients are served.
TEST(DevServerLimits, OutOfDescriptorsTheServerWaitsAndServesAgainWhenClientsLeave)
{
    ChildServer child;
    ASSERT_TRUE(child.running());
    ASSERT_TRUE(child.setLimit(RLIMIT_NOFILE, rlim_t(child.openDescriptors() + 4)));

    std::vector<std::unique_ptr<RawClient>> served;
    std::unique_ptr<RawClient> waiting;
    for (int i = 0; i < 10 && !waiting; ++i) {
        auto client = std::make_unique<RawClient>(child.port);
        if (client->answersServerInformation(1500ms))
            served.push_back(std::move(client));
        else
            waiting = std::move(client);
    }
    ASSERT_FALSE(served.empty());
    ASSERT_TRUE(waiting) << "the descriptor limit was never reached";

    // A second of waiting costs (next to) no processor time.
    const long before = child.cpuTicks();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(child.cpuTicks() - before, ::sysconf(_SC_CLK_TCK) / 4);

    served.clear();
    waiting.reset();
    RawClient later(child.port);
    EXPECT_TRUE(later.answersServerInformation(5s));
    EXPECT_TRUE(child.running());
    // The log kept what happened while no descriptor was left.
    QFile log(child.dir.filePath(QStringLiteral("server.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("cannot accept connections")) << text.constData();
    EXPECT_TRUE(text.contains("accepting connections again")) << text.constData();
}

// A connection the server has no thread for is refused; the server goes on and serves the next one.
TEST(DevServerLimits, AConnectionWithoutAThreadIsRefusedAndTheServerGoesOn)
{
    constexpr rlim_t kStack = 64u << 20;  // every new thread needs this much address space
    ChildServer child(kStack);
    ASSERT_TRUE(child.running());
    ASSERT_GT(child.virtualBytes(), 0);
    ASSERT_TRUE(child.setLimit(RLIMIT_AS, rlim_t(child.virtualBytes()) + kStack / 4));

    {
        RawClient refused(child.port);
        EXPECT_FALSE(refused.answersServerInformation(1500ms));
    }
    ASSERT_TRUE(child.setLimit(RLIMIT_AS, RLIM_INFINITY));
    RawClient later(child.port);
    EXPECT_TRUE(later.answersServerInformation(5s));
    EXPECT_TRUE(child.running());
}
