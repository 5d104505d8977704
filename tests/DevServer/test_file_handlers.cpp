// Server files are for logged-on connections only.
#include "DevServer/DevServer.h"
#include "support/TestServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

TEST(DevServerFiles, RefusedBeforeTheLogin)
{
    TestServer ts;
    // The folder exists, so a refusal cannot come from a missing directory and has to come from
    // the missing login.
    ASSERT_TRUE(ts.server().store().makeFolder(ts.server().store().shareRoot() + QStringLiteral("Files\\")));
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(s.waitForConnected(3000));
    const QByteArray path = (ts.server().store().shareRoot() + QStringLiteral("Files\\x.txt")).toLatin1();
    // Both operations go over one connection, so the first refusal must leave it usable for the
    // second.
    for (uint16_t funcNr : {1, 20}) {
        SCOPED_TRACE(funcNr);
        TRequestPacket req;
        req.setWhat(199);
        req.setFuncNr(funcNr);
        req.setFfs68(0x8101);  // create, for the open
        req.setFfs72(64);
        // The path goes to offset 16 of the data area, in Latin-1 and with the server's own share
        // prefix.
        std::memcpy(req.Data() + 16, path.constData(), size_t(path.size()));
        s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
        QByteArray reply;
        while (reply.size() < qsizetype(TRequestPacket::kSize) && (s.bytesAvailable() || s.waitForReadyRead(3000)))
            reply += s.read(TRequestPacket::kSize - reply.size());
        ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
        const auto* p = reinterpret_cast<const uint8_t*>(reply.constData());
        // The refusal is a regular reply with Status 0xFFFF, not a dropped connection.
        EXPECT_EQ(wire::u16(p, 34), 0xFFFF);  // Status
        EXPECT_EQ(wire::i32(p, 64), 0);       // no handle
        EXPECT_EQ(wire::i32(p, 72), 0);       // does not exist
    }
    // The reply alone would not show whether the create flag had taken effect, so the disk is
    // checked as well.
    EXPECT_FALSE(QFile::exists(ts.dataDir() + QStringLiteral("/root/Files/x.txt")));
}
