// The local request/reply link: frames with a length in front and a limit, the server on 127.0.0.1
// in a thread of its own (as the daemon in its own process), and the blocking caller.
#include "Platform/RequestLink.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include "support/RefusedPort.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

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

// A link server with its own event loop in a thread of its own; the handler answers with the request
// reversed.
class ServerThread
{
public:
    explicit ServerThread(LinkServer::Limits limits)
    {
        ensureApplication();
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, limits] {
                m_server = new LinkServer(
                    [this](const QByteArray& request) {
                        ++handled;
                        QByteArray reply(request);
                        std::reverse(reply.begin(), reply.end());
                        return reply;
                    },
                    limits);
                m_listening = m_server->listen(0);
                m_port = m_server->port();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listening() const { return m_listening; }
    uint16_t port() const { return m_port; }
    std::atomic<int> handled{0};

private:
    struct Anchor : QObject
    {
        explicit Anchor(QThread* t) { moveToThread(t); }
    };
    QThread m_thread;
    Anchor m_anchor{&m_thread};
    LinkServer* m_server = nullptr;
    bool m_listening = false;
    uint16_t m_port = 0;
};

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
    ASSERT_EQ(framed.size(), 14);
    EXPECT_EQ(framed.left(4), QByteArray("\0\0\0\x0a", 4));

    // Byte by byte.
    RequestLink::FrameReader slow(10);
    for (qsizetype i = 0; i < framed.size(); ++i) {
        EXPECT_FALSE(slow.complete());
        ASSERT_TRUE(slow.append(framed.mid(i, 1)));
    }
    ASSERT_TRUE(slow.payload().has_value());
    EXPECT_EQ(*slow.payload(), payload);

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
        EXPECT_EQ(reader.complete() && !reader.failed(), row.complete);
        EXPECT_EQ(reader.payload().has_value(), row.complete);
    }
}

TEST(RequestLink, RequestAndReplyOverLoopback)
{
    ServerThread server({});
    ASSERT_TRUE(server.listening());
    QByteArray request(1024 * 1024 + 3, '\0');
    for (qsizetype i = 0; i < request.size(); ++i)
        request[i] = char(i * 7);
    QByteArray reply;
    ASSERT_EQ(LinkClient::call(server.port(), request, reply, request.size(), quick()), LinkClient::Outcome::Answered);
    std::reverse(request.begin(), request.end());
    EXPECT_EQ(reply, request);

    // The reply is held to the caller's limit too.
    EXPECT_EQ(LinkClient::call(server.port(), "abc", reply, 2, quick()), LinkClient::Outcome::Broken);
}

TEST(RequestLink, OversizedRequestIsRefusedUnanswered)
{
    LinkServer::Limits limits;
    limits.maxRequest = 1000;
    ServerThread server(limits);
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(server.port(), QByteArray(1001, 'x'), reply, 100, quick()), LinkClient::Outcome::Broken);
    EXPECT_EQ(server.handled, 0);
    EXPECT_EQ(LinkClient::call(server.port(), QByteArray(1000, 'x'), reply, 1000, quick()), LinkClient::Outcome::Answered);
}

TEST(RequestLink, NobodyListening)
{
    const RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    QByteArray reply;
    EXPECT_EQ(LinkClient::call(refused.port(), "x", reply, 10, quick()), LinkClient::Outcome::NotReachable);
}

TEST(RequestLink, StalledCallersAreDroppedAndDoNotHoldUpOthers)
{
    LinkServer::Limits limits;
    limits.maxConnections = 2;
    limits.idleMs = 300;
    ServerThread server(limits);

    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(stalled.waitForConnected(2000));
    stalled.write(RequestLink::frame("never finished").left(8));
    ASSERT_TRUE(stalled.waitForBytesWritten(2000));

    // Served while the stalled one waits.
    QByteArray reply;
    ASSERT_EQ(LinkClient::call(server.port(), "ab", reply, 10, quick()), LinkClient::Outcome::Answered);
    EXPECT_EQ(reply, QByteArray("ba"));

    // A connection beyond the limit is closed at once.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(second.waitForConnected(2000));
    EXPECT_EQ(LinkClient::call(server.port(), "ab", reply, 10, quick()), LinkClient::Outcome::Broken);

    // The stalled caller is dropped after the idle time, which frees its place.
    EXPECT_TRUE(stalled.state() == QAbstractSocket::UnconnectedState || stalled.waitForDisconnected(3000));
    second.abort();
    QThread::msleep(50);
    EXPECT_EQ(LinkClient::call(server.port(), "cd", reply, 10, quick()), LinkClient::Outcome::Answered);
    EXPECT_EQ(server.handled, 2);
}

TEST(RequestLink, OnlyLoopbackIsServed)
{
    ServerThread server({});
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        SCOPED_TRACE(address.toString().toStdString());
        QTcpSocket socket;
        socket.connectToHost(address, server.port());
        EXPECT_FALSE(socket.waitForConnected(1000));
    }
}
