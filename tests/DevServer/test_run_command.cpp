// The README's run command with the server only: the script starts the development server with the
// demo data, a client reads its server information over TCP, and a demo user's in-box lists through
// the API account.
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RunCommand, StartsTheDemoServerThatAnswersServerInformation)
{
    QTemporaryDir dir;
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess script;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QORVEL_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QORVEL_BUILD"), QStringLiteral(QORVEL_BIN_DIR "/.."));
    env.insert(QStringLiteral("QORVEL_DEMO_DATA"), dir.path() + QStringLiteral("/demo"));
    env.insert(QStringLiteral("QORVEL_PORT"), QString::number(port));
    env.insert(QStringLiteral("QORVEL_SERVER_ONLY"), QStringLiteral("1"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(QORVEL_SOURCE_DIR "/tools/run-demo.sh")});
    ASSERT_TRUE(script.waitForStarted(5000));
    QByteArray out;
    while (!out.contains("listening on") && script.waitForReadyRead(20000))
        out += script.readAll();
    ASSERT_TRUE(out.contains("listening on 127.0.0.1:" + QByteArray::number(port))) << out.constData();

    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(s.waitForConnected(3000));
    TRequestPacket req;
    req.setWhat(80);
    s.write(reinterpret_cast<const char*>(req.bytes()), TRequestPacket::kSize);
    QByteArray reply;
    while (reply.size() < qsizetype(TRequestPacket::kSize) && s.waitForReadyRead(3000))
        reply += s.readAll();
    ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
    TFWInfoRec info;
    std::memcpy(info.b.data(), reply.constData() + TRequestPacket::kHeaderSize, TFWInfoRec::kSize);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(info.b.data()) + TFWInfoRec::kServerNameOffset), "QORVEL-DEMO");
    EXPECT_EQ(info.VIntern(), 2700);

    {
        auto account = std::make_shared<CApiAccount>();
        account->setServerPort(port);
        ASSERT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("anna"), false), 0u);
        const auto in = account->copySpecialArchive(ApiArchiveType::InBox);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->copyDisplayName(), QStringLiteral("Inbox"));
        TExtGetRecNos filter;
        uint32_t numbers[40];
        EXPECT_EQ(SLGetRecNosEx(account->getApiHandle().get(), in->archivePath(), RECNOS_ENTRIES, numbers, &filter, 40), 6);
        account->logoff();
    }

    script.terminate();
    EXPECT_TRUE(script.waitForFinished(5000));
}
