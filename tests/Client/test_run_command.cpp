// The README's run command: the development server with the demo data and the client logged on as the
// demo user, which without a display lists the in-box it shows, with the mail in the reading pane, and
// writes a picture of its main window.
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RunCommand, StartsTheClientLoggedOnAsTheDemoUser)
{
    QTemporaryDir dir;
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString shot = dir.path() + QStringLiteral("/window.png");
    QProcess script;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QORVEL_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QORVEL_BUILD"), qorvelBinDir() + QStringLiteral("/.."));
    env.insert(QStringLiteral("QORVEL_DEMO_DATA"), dir.path() + QStringLiteral("/demo"));
    env.insert(QStringLiteral("QORVEL_PORT"), QString::number(port));
    env.insert(QStringLiteral("QORVEL_DEMO_SCREENSHOT"), shot);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {qorvelSourceDir() + QStringLiteral("/tools/run-demo.sh")});
    ASSERT_TRUE(script.waitForFinished(90000));
    const QByteArray out = script.readAll();
    EXPECT_EQ(script.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("no display")) << out.constData();
    EXPECT_TRUE(out.contains("wrote " + shot.toUtf8())) << out.constData();
    // The demo user's in-box in the list, its first mail in the reading pane.
    for (const char* subject : {"Welcome to Qorvel", "Server maintenance on Friday", "Lunch tomorrow?", "Project kick-off"})
        EXPECT_TRUE(out.contains(QByteArray("qorvel-client: shown: ") + subject + '\n')) << subject << out.constData();
    EXPECT_TRUE(out.contains("qorvel-client: reading: Welcome to Qorvel\n")) << out.constData();
    // The sound of the unread mail brought the sound output's module once the rows were drawn.
    EXPECT_FALSE(out.contains("sound output")) << out.constData();
    EXPECT_FALSE(out.contains("no sounds")) << out.constData();

    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << out.constData();
    // The main window: at least its smallest size, with toolbar, pictures and texts rather than one colour.
    EXPECT_GE(picture.width(), 700);
    EXPECT_GE(picture.height(), 500);
    QSet<QRgb> colours;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 30);
    // QFile::copy does not overwrite: the picture of an earlier run would stay.
    const QString artefact = qorvelArtefactDir() + QStringLiteral("/run_command_main_window.png");
    QFile::remove(artefact);
    QFile::copy(shot, artefact);
}

TEST(RunCommand, TheProgramStartsWithoutTheLibrariesItLoadsWhenFirstNeeded)
{
    // The web engine, the sound output and the network library (the feed catalogue's download) come
    // as modules from beside the program, Heimdal with the first logon, libcrypto with the first Base64
    // filter and libtiff with the first fax page: none of their libraries is loaded with it.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {qorvelBinDir() + QStringLiteral("/qorvel-client")});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray needed = ldd.readAllStandardOutput();
    ASSERT_TRUE(needed.contains("libQt6Widgets")) << needed.constData();
    for (const char* library : {"libQt6WebEngineCore", "libQt6Multimedia", "libpulse", "libheimntlm", "libgssapi.so.3",
                                "libkrb5.so.26", "libtiff", "libQt6Network", "libcrypto"})
        EXPECT_FALSE(needed.contains(library)) << library;
    for (const char* module : {"/qorvel-client-web.so", "/qorvel-client-sound.so"})
        EXPECT_TRUE(QFile::exists(qorvelBinDir() + QLatin1String(module))) << module;
}

TEST(RunCommand, ALogonOpensHeimdalAndNotOpenSsl)
{
    // NTLM's responses, session keys and sealing all come from Heimdal's libraries; OpenSSL's
    // libcrypto, as large again, stays out of the start.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("server"))));
    QFile ini(dir.filePath(QStringLiteral("server/server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[users]\nsize=1\n1\\id=2\n1\\login=anna\n1\\password=anna\n1\\rights=0\n");
    ini.close();
    QProcess server;
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(qorvelBinDir() + QStringLiteral("/qorvel-devserver"),
                 {QStringLiteral("--data"), dir.filePath(QStringLiteral("server")), QStringLiteral("--port"), QStringLiteral("0"),
                  QStringLiteral("--discovery-port"), QStringLiteral("off")});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray said;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QRegularExpressionMatch port;
    while (!(port = listening.match(QString::fromLatin1(said))).hasMatch() && server.waitForReadyRead(10000))
        said += server.readAllStandardOutput();
    ASSERT_TRUE(port.hasMatch()) << said.constData();

    QProcess client;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    client.setProcessEnvironment(env);
    client.start(qorvelBinDir() + QStringLiteral("/qorvel-client"),
                 {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port.captured(1),
                  QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("anna"),
                  QStringLiteral("--quit-after-logon")});
    const bool ended = client.waitForFinished(30000);
    if (!ended)
        client.kill();
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(client.readAllStandardOutput().contains("qorvel-client: logged on"));
    const QByteArray loaded = client.readAllStandardError();
    EXPECT_TRUE(loaded.contains("file=libheimntlm.so")) << "the logon took no NTLM";
    EXPECT_FALSE(loaded.contains("file=libcrypto.so"));
}

TEST(RunCommand, NoProgramLooksForLibrariesInTheCurrentFolder)
{
    // An empty entry of a run path, or a relative one, makes the loader search the folder the program
    // was started in: a library left in a download folder would be loaded in place of the system's.
    const QStringList programs = QDir(qorvelBinDir()).entryList(QDir::Files | QDir::Executable);
    ASSERT_TRUE(programs.contains(QStringLiteral("qorvel-client")));
    static const QRegularExpression runPath(QStringLiteral("\\((?:RUNPATH|RPATH)\\)[^\\[]*\\[([^\\]]*)\\]"));
    for (const QString& program : programs) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), qorvelBinDir() + u'/' + program});
        ASSERT_TRUE(readelf.waitForFinished(30000)) << qPrintable(program);
        const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        for (const QRegularExpressionMatch& m : runPath.globalMatch(dynamic))
            for (const QString& entry : m.captured(1).split(u':'))
                EXPECT_TRUE(entry.startsWith(u'/') || entry.startsWith(QLatin1String("$ORIGIN")))
                    << qPrintable(program) << ": " << qPrintable(m.captured(1));
    }
}
