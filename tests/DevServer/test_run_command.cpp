// The README's run command with the server only: the script starts the development server with the
// demo data, a client reads its server information over TCP, and a demo user's in-box lists through
// the API account. The server program also offers a client update package.
#include "DevServer/ClientUpdateOffer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/connection/ApiHandle.h"
#include "support/TestServer.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/connection/RequestPacket.h"
#include "support/TestPaths.h"

#include <QFile>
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
        // Listening on port 0 makes the system choose a free port. The probe closes at the end of
        // this block, which frees the number for the script's server.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess script;
    // The script's settings are added to the inherited environment, so bash and the tools it calls
    // are still found through PATH.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QORVEL_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QORVEL_BUILD"), qorvelBinDir() + QStringLiteral("/.."));
    env.insert(QStringLiteral("QORVEL_DEMO_DATA"), dir.path() + QStringLiteral("/demo"));
    env.insert(QStringLiteral("QORVEL_PORT"), QString::number(port));
    env.insert(QStringLiteral("QORVEL_SERVER_ONLY"), QStringLiteral("1"));
    script.setProcessEnvironment(env);
    // Error output is merged in, so whatever the script reports shows up in the failure message
    // below.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {qorvelSourceDir() + QStringLiteral("/tools/run-demo.sh")});
    ASSERT_TRUE(script.waitForStarted(5000));
    QByteArray out;
    // Output arrives in pieces, so it is gathered until the line appears. The loop also ends when
    // 20 seconds pass without output or the script exits, and the assertion then prints what came.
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
    // TCP may deliver the reply in parts; the loop collects them until one full packet is there.
    while (reply.size() < qsizetype(TRequestPacket::kSize) && s.waitForReadyRead(3000))
        reply += s.readAll();
    ASSERT_EQ(reply.size(), qsizetype(TRequestPacket::kSize));
    TFWInfoRec info;
    // The server information follows the packet header, so the copy starts behind it.
    std::memcpy(info.b.data(), reply.constData() + TRequestPacket::kHeaderSize, TFWInfoRec::kSize);
    // Built from a bare pointer, the byte array ends at the first NUL, which cuts off the rest of
    // the name field.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(info.b.data()) + TFWInfoRec::kServerNameOffset), "QORVEL-DEMO");
    EXPECT_EQ(info.VIntern(), 2700);

    {
        // This block ends the client's session and releases the account before the script is told
        // to stop.
        auto account = std::make_shared<CApiAccount>();
        account->setServerPort(port);
        ASSERT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("anna"), false), 0u);
        const auto in = account->copySpecialArchive(ApiArchiveType::InBox);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->copyDisplayName(), QStringLiteral("Inbox"));
        TExtGetRecNos filter;
        uint32_t numbers[40];
        // The room of 40 is larger than the demo in-box, so its 10 entries come in a single page.
        EXPECT_EQ(SLGetRecNosEx(account->getApiHandle().get(), in->archivePath(), RECNOS_ENTRIES, numbers, &filter, 40), 10);
        account->logoff();
    }

    script.terminate();
    EXPECT_TRUE(script.waitForFinished(5000));
}

// The command that offers a client update: the package lands where the client reads it and the login
// reply names its version; without a version nothing is offered.
TEST(RunCommand, OffersAClientUpdatePackage)
{
    // The text is 17 bytes long, so a length of 18 takes in the closing NUL. The package is thus
    // 18000 bytes with zeros in between, and a transfer that stopped at a zero would be noticed.
    const QByteArray package = QByteArray("\x1f\x8b package bytes ", 18).repeated(1000);
    QTemporaryDir source;
    const QString file = source.filePath(QStringLiteral("update.pkg"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(package);
    }
    // Runs the server program to its end and returns its exit code. With these arguments it has to
    // finish by itself within 10 seconds instead of staying up to serve.
    auto runServer = [](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qorvelBinDir() + QStringLiteral("/qorvel-devserver"), args);
        EXPECT_TRUE(p.waitForFinished(10000));
        return p.exitCode();
    };
    {
        QTemporaryDir data;
        // A package without a version is refused with exit code 2, and nothing is copied into the
        // data directory.
        EXPECT_EQ(runServer({QStringLiteral("--data"), data.path(), QStringLiteral("--offer-update"), file}), 2);
        EXPECT_FALSE(QFile::exists(DevClientUpdate::packagePath(data.path())));
    }

    // The offer is made from the callback that receives the data directory, so it is in place when
    // the server reads its configuration; the check after this relies on that.
    TestServer ts([&](const QString& dataDir) {
        ASSERT_EQ(runServer({QStringLiteral("--data"), dataDir, QStringLiteral("--offer-update"), file,
                             QStringLiteral("--offered-vintern"), QStringLiteral("2801")}),
                  0);
    });
    EXPECT_EQ(ts.server().config().offeredClientVIntern, 2801);
    DevUser anna;
    anna.id = 2;
    anna.login = QStringLiteral("anna");
    anna.password = QStringLiteral("pw");
    // The user is entered after the server has started but before the logon that needs it.
    ts.server().config().users = {anna};
    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(ts.port());
    ASSERT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("pw"), false), 0u);
    EXPECT_EQ(SLGetUpdateVIntern(account->getApiHandle().get()), 2801);
    auto stream = account->newFileStream(ts.server().store().sysPath(30) + QStringLiteral("updates\\client-update.pkg"), 0);
    ASSERT_TRUE(stream && stream->isOpen());
    // The buffer is 10 bytes larger than the package, so a file that was too long would show in
    // the count as well as one cut short.
    QByteArray read(package.size() + 10, '\0');
    uint32_t got = 0;
    EXPECT_EQ(stream->read(read.data(), uint32_t(read.size()), &got), 1);
    EXPECT_EQ(read.left(got), package);
    // The stream came from the account, so it is released while the session is still logged on.
    stream.reset();
    account->logoff();
}
