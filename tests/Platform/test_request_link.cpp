// The local request/reply link: frames with a length in front and a limit, the server on a local
// socket in a thread of its own (as the daemon in its own process), the blocking caller, and what each
// end does with the other's credentials.
#include "Platform/RequestLink.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include "support/OtherUser.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <unistd.h>

namespace {

// Builds the length field alone, most significant byte first, so a test can announce bytes it does
// not send: 11 gives 00 00 00 0b.
QByteArray header(quint32 length)
{
    QByteArray h(RequestLink::kHeaderSize, '\0');
    qToBigEndian(length, h.data());
    return h;
}

// Threads need an application object for their event loops; made once, when a test here first needs it.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A name that no other test (nor another run of this one) uses.
QString uniqueName()
{
    // The process number keeps runs apart, the counter keeps calls within one run apart.
    static std::atomic<int> next{0};
    return QStringLiteral("qorvel-link-test.%1.%2").arg(::getpid()).arg(next++);
}

// A link server with its own event loop in a thread of its own; the handler answers with the request
// reversed.
class ServerThread
{
public:
    // Comes back once listen has been tried in the server's thread, so listening() is settled by
    // then. The server is built inside the queued call so that it comes into being in the thread
    // whose event loop serves it.
    explicit ServerThread(LinkServer::Limits limits, RequestLink::PeerFilter allowed = {}) : m_name(uniqueName())
    {
        ensureApplication();
        // The thread must run before the blocking call below, which would otherwise wait forever
        // for someone to take it.
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, limits, allowed] {
                m_server = new LinkServer(
                    [this](const QByteArray& request) {
                        // Counted in the server's thread and read in the test's, hence atomic. A
                        // request refused before it reaches the handler leaves the count as it
                        // was.
                        ++handled;
                        QByteArray reply(request);
                        std::reverse(reply.begin(), reply.end());
                        return reply;
                    },
                    limits, allowed);
                m_listening = m_server->listen(m_name);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server is deleted in its own thread, and before quit: without an event loop the call
        // would not be run and this would hang.
        QMetaObject::invokeMethod(&m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        // A QThread must not be destroyed while it still runs.
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    const QString& name() const { return m_name; }
    std::atomic<int> handled{0};

private:
    // An object that lives in the server's thread, used as the address for calls that are to run
    // there.
    struct Anchor : QObject
    {
        explicit Anchor(QThread* t) { moveToThread(t); }
    };
    QThread m_thread;
    // Has to be declared after the thread it moves to: it takes the thread's address on
    // construction and is destroyed before it.
    Anchor m_anchor{&m_thread};
    QString m_name;
    // Owned by this class, but created and deleted in the server's thread.
    LinkServer* m_server = nullptr;
    bool m_listening = false;
};

// Bounds in milliseconds that turn a hanging call into a failed test.
LinkClient::Timeouts quick()
{
    LinkClient::Timeouts t;
    t.connectMs = 2000;
    t.replyMs = 5000;
    return t;
}

}  // namespace

TEST(RequestLink, FramesAreReadWithinTheirLimit)
{
    const QByteArray payload("\x00\x01request\xff", 10);
    const QByteArray framed = RequestLink::frame(payload);
    // Four bytes of length and ten of payload; the length counts the payload alone, so the header
    // reads 00 00 00 0a.
    ASSERT_EQ(framed.size(), 14);
    EXPECT_EQ(framed.left(4), QByteArray("\0\0\0\x0a", 4));

    // Byte by byte.
    RequestLink::FrameReader slow(10);
    // Completeness is asked before each byte goes in, so it may not be reported until the 14th has
    // arrived. The limit of 10 equals the payload's length and still lets it through.
    for (qsizetype i = 0; i < framed.size(); ++i) {
        EXPECT_FALSE(slow.complete());
        ASSERT_TRUE(slow.append(framed.mid(i, 1)));
    }
    ASSERT_TRUE(slow.payload().has_value());
    EXPECT_EQ(*slow.payload(), payload);

    // "failed" and "complete" are what the reader must report after taking the bytes in one go.
    // The length 0xffffffff would be -1 as a signed 32-bit number and slip under the limit, so it
    // has to be compared as 4294967295. "half a payload" is the header and 5 of the 10 bytes.
    const struct
    {
        const char* what;
        QByteArray bytes;
        qint64 limit;
        bool failed, complete;
    } rows[] = {
        {"empty payload", RequestLink::frame(QByteArray()), 0, false, true},
        {"announced beyond the limit, refused before its bytes", header(11), 10, true, false},
        {"announced 4 GiB - 1", header(0xffffffffu), 64 * 1024 * 1024, true, false},
        {"bytes after the frame", framed + 'x', 10, true, false},
        {"half a header", framed.left(3), 10, false, false},
        {"half a payload", framed.left(9), 10, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RequestLink::FrameReader reader(row.limit);
        reader.append(row.bytes);
        EXPECT_EQ(reader.failed(), row.failed);
        // With bytes after the frame, the payload itself has fully arrived, so complete counts
        // here only without a failure. The next check makes sure that a failed reader hands out no
        // payload.
        EXPECT_EQ(reader.complete() && !reader.failed(), row.complete);
        EXPECT_EQ(reader.payload().has_value(), row.complete);
    }
}

TEST(RequestLink, RequestAndReplyOverALocalSocket)
{
    ServerThread server({});
    ASSERT_TRUE(server.listening());
    // Large enough to be likely to travel in several pieces. The filling changes from byte to
    // byte, so lost or swapped pieces would show in the comparison.
    QByteArray request(1024 * 1024 + 3, '\0');
    for (qsizetype i = 0; i < request.size(); ++i)
        request[i] = char(i * 7);
    QByteArray reply;
    // The reply is as long as the request, so a limit of exactly that size must let it pass.
    ASSERT_EQ(LinkClient::call(server.name(), request, reply, request.size(), quick()), LinkClient::Outcome::Answered);
    std::reverse(request.begin(), request.end());
    EXPECT_EQ(reply, request);

    // The reply is held to the caller's limit too.
    EXPECT_EQ(LinkClient::call(server.name(), "abc", reply, 2, quick()), LinkClient::Outcome::Broken);
}

TEST(RequestLink, OversizedRequestIsRefusedUnanswered)
{
    LinkServer::Limits limits;
    limits.maxRequest = 1000;
    ServerThread server(limits);
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(server.name(), QByteArray(1001, 'x'), reply, 100, quick()), LinkClient::Outcome::Broken);
    // The request is refused for its length, one byte over 1000, without the handler seeing it.
    // The call below shows that exactly 1000 is accepted.
    EXPECT_EQ(server.handled, 0);
    EXPECT_EQ(LinkClient::call(server.name(), QByteArray(1000, 'x'), reply, 1000, quick()), LinkClient::Outcome::Answered);
}

TEST(RequestLink, NobodyListening)
{
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(uniqueName(), "x", reply, 10, quick()), LinkClient::Outcome::NotReachable);
}

TEST(RequestLink, ANameIsHeldByOneServer)
{
    ServerThread first({});
    ASSERT_TRUE(first.listening());
    // Needs no event loop, since nothing beyond its attempt to listen is used.
    LinkServer second([](const QByteArray&) { return QByteArray(); }, {});
    QString error;
    EXPECT_FALSE(second.listen(first.name(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(RequestLink, EachEndSeesTheOther)
{
    std::atomic<int64_t> callerPid{0};
    // Starting at 0 would let the check below pass as root even if the filter had not run.
    std::atomic<uint32_t> callerUid{99999};
    ServerThread server({}, [&](const RequestLink::PeerCredentials& peer) {
        callerPid = peer.pid;
        callerUid = peer.uid;
        return true;
    });
    RequestLink::PeerCredentials listener;
    QByteArray reply;
    ASSERT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick(),
                               [&](const RequestLink::PeerCredentials& peer) {
                                   listener = peer;
                                   return true;
                               }),
              LinkClient::Outcome::Answered);
    // Server and caller are threads of one process here, so both ends must report this process and
    // its user.
    EXPECT_EQ(listener.pid, ::getpid());
    EXPECT_EQ(listener.uid, ::geteuid());
    EXPECT_EQ(callerPid.load(), ::getpid());
    EXPECT_EQ(callerUid.load(), ::geteuid());
}

TEST(RequestLink, NothingIsSentToAListenerTheCallerRefuses)
{
    ServerThread server({});
    QByteArray reply;
    // The caller's filter says no after connecting, which is reported differently from a server
    // that cannot be reached.
    EXPECT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick(), [](const RequestLink::PeerCredentials&) { return false; }),
              LinkClient::Outcome::WrongPeer);
    EXPECT_EQ(server.handled, 0);
}

TEST(RequestLink, ARefusedCallerIsDeniedBeforeItsRequestIsRead)
{
    // The filter refuses this very user, so a refusal can be tested without a second account.
    ServerThread server({}, [](const RequestLink::PeerCredentials& peer) { return peer.uid != ::geteuid(); });
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick()), LinkClient::Outcome::Denied);
    EXPECT_EQ(server.handled, 0);
}

TEST(RequestLink, AnotherUsersCallerIsDeniedEvenWhenItSendsAtOnce)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    ServerThread server({}, [](const RequestLink::PeerCredentials& peer) { return peer.uid == ::geteuid(); });
    // The whole frame is sent along with connecting, so the request may already be waiting when
    // the server decides about the caller.
    const auto other = OtherUser::connectTo(server.name(), 1, RequestLink::frame("ab"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->report(1), QByteArray("D"));
    EXPECT_EQ(server.handled, 0);
    // The server's own user is still served.
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick()), LinkClient::Outcome::Answered);
}

TEST(RequestLink, SlotsAreCountedPerUser)
{
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    LinkServer::Limits limits;
    limits.connectionsPerPeer = 2;
    limits.idleMs = 400;
    ServerThread server(limits);

    // Another user's idle callers take its own slots, and a third of them is turned away...
    const auto other = OtherUser::connectTo(server.name(), 3);
    ASSERT_TRUE(other);
    // One letter for each of the three connections: two get in, and the third exceeds the two
    // places a user has. If places were counted over all users, the call below would be turned
    // away as well.
    EXPECT_EQ(other->report(3), QByteArray("RRB"));
    // ... while this user is served at once.
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick()), LinkClient::Outcome::Answered);
    EXPECT_EQ(reply, QByteArray("ba"));
}

TEST(RequestLink, StalledCallersAreDroppedAndDoNotHoldUpOthers)
{
    LinkServer::Limits limits;
    limits.connectionsPerPeer = 2;
    limits.idleMs = 300;
    ServerThread server(limits);
    // Plain sockets are used because a test can leave them half way through a request, which the
    // blocking caller does not offer. The abstract namespace option has to be set before
    // connecting, as the name is not a file path.
    const auto open = [&](QLocalSocket& socket) {
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(server.name());
        return socket.waitForConnected(2000);
    };

    QLocalSocket stalled;
    ASSERT_TRUE(open(stalled));
    // The full frame has 18 bytes, 4 of length and 14 of text. With 8 sent, the server knows the
    // length and waits for 10 more.
    stalled.write(RequestLink::frame("never finished").left(8));
    ASSERT_TRUE(stalled.waitForBytesWritten(2000));

    // Served while the stalled one waits.
    QByteArray reply;
    ASSERT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick()), LinkClient::Outcome::Answered);
    EXPECT_EQ(reply, QByteArray("ba"));

    // With both of the user's slots taken, a caller is told the server is busy, before it sends.
    QLocalSocket second;
    ASSERT_TRUE(open(second));
    // Waits until the server has written to this socket, which shows that it has taken the
    // connection; otherwise the call below might still find a free place.
    ASSERT_TRUE(waitFor([&] { second.waitForReadyRead(10); return second.bytesAvailable() >= 5; }, 2000));
    EXPECT_EQ(LinkClient::call(server.name(), "ab", reply, 10, quick()), LinkClient::Outcome::Busy);
    EXPECT_EQ(server.handled, 1);

    // The stalled caller is dropped after the idle time, which frees its place.
    EXPECT_TRUE(stalled.state() == QLocalSocket::UnconnectedState || stalled.waitForDisconnected(3000));
    second.abort();
    // Tried repeatedly, because the server notices the freed places in its own thread and a little
    // later. Attempts turned away as busy do not reach the handler, so the count still ends at 2.
    EXPECT_TRUE(waitFor(
        [&] { return LinkClient::call(server.name(), "cd", reply, 10, quick()) == LinkClient::Outcome::Answered; }, 3000));
    EXPECT_EQ(reply, QByteArray("dc"));
    EXPECT_EQ(server.handled, 2);
}
