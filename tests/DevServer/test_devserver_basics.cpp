// The development server over real TCP: server information, garbage input, event push.
#include "DevServer/DevServer.h"
#include "support/TestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Loops because TCP may deliver a packet in pieces. The 3 seconds apply to each wait, not to the
// whole read; on a timeout or a closed connection the result is short, so callers check its size.
QByteArray readN(QTcpSocket& s, qsizetype n)
{
    QByteArray out;
    while (out.size() < n && (s.bytesAvailable() || s.waitForReadyRead(3000)))
        out += s.read(n - out.size());
    return out;
}

}  // namespace

TEST(DevServer, AnswersServerInformation)
{
    TestServer ts;
    // Set before the client connects, so that the request finds these values.
    ts.server().config().name = QStringLiteral("UNIT");
    ts.server().config().vIntern = 2345;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    TRequestPacket req;
    req.setWhat(80);
    s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
    const QByteArray reply = readN(s, TRequestPacket::kSize);
    ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
    const auto* p = reinterpret_cast<const uint8_t*>(reply.constData());
    EXPECT_EQ(wire::u16(p, 30), 80);
    // The data follows the 64-byte header, so this number is at byte 68 and the name at byte 82.
    // The name is read up to its first zero byte.
    EXPECT_EQ(wire::u16(p, 64 + 4), 2345);
    EXPECT_EQ(QByteArray(reply.constData() + 64 + 18), QByteArray("UNIT"));
}

TEST(DevServer, DropsGarbageAndHalfPacketsAndKeepsServing)
{
    TestServer ts;
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
        ASSERT_TRUE(s.waitForConnected(3000));
        QByteArray garbage(64, '\xff');  // long request asking for 65535 data bytes
        s.write(garbage);
        ASSERT_TRUE(s.waitForBytesWritten(3000));
        // The state is tested first because waitForDisconnected returns false on a socket that is
        // already closed.
        EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(3000));
    }
    {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
        ASSERT_TRUE(s.waitForConnected(3000));
        s.write(QByteArray(100, '\0'));  // and go away mid-packet
        // write() only queues the bytes. Waiting sends them before the socket's destructor drops
        // the connection at the end of the block.
        s.waitForBytesWritten(3000);
    }
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    TRequestPacket req;
    req.setWhat(80);
    s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
    // A full reply on a third connection shows that neither broken client stopped the server.
    EXPECT_EQ(readN(s, TRequestPacket::kSize).size(), qsizetype(TRequestPacket::kSize));
}

TEST(DevServer, UnknownRequestGetsFailureStatus)
{
    TestServer ts;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    TRequestPacket req;
    req.setWhat(9999);
    s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
    const QByteArray reply = readN(s, TRequestPacket::kSize);
    ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
    // The status is at byte 34 of the header. An unknown request still gets a whole packet back,
    // not a dropped connection.
    EXPECT_NE(wire::u16(reinterpret_cast<const uint8_t*>(reply.constData()), 34), 0);
}
