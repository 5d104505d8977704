// The server information record carries the server's name as a server text (code page 850, the
// euro sign as 0x7F), which the client reads back with the same rule.
#include "DevServer/DevServer.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "support/TestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

TEST(DevServer, WritesTheServerNameInDOSLatin)
{
    TestServer ts;
    const QString name = QStringLiteral("B\u00FCro \u20AC");
    ts.server().config().name = name;
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    TRequestPacket req;
    req.setWhat(80);
    s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
    QByteArray reply;
    while (reply.size() < qsizetype(TRequestPacket::kSize) && (s.bytesAvailable() || s.waitForReadyRead(3000)))
        reply += s.read(qsizetype(TRequestPacket::kSize) - reply.size());
    ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
    const char* field = reply.constData() + TRequestPacket::kHeaderSize + TFWInfoRec::kServerNameOffset;
    EXPECT_EQ(QByteArray(field), QByteArray("B\x81ro \x7F"));
    QString read;
    ConvertDOSLatinUTF8(field, read);
    EXPECT_EQ(read, name);
}
