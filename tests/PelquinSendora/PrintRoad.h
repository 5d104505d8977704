#pragma once
// The programs of the print road run as the system runs them: the printer daemon under a process name
// of the test's own (so that a backend finds no other test's daemon) with a job folder of its own (it
// starts the fax program beside it), and the ending of the fax programs a test caused, found by the
// test's own profile folder in their environment.
#include "Toolkit/WaitFor.h"
#include "sendoraLink/ServerProtocol.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

inline uint16_t freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

inline bool acceptsConnections(uint16_t port, int timeoutMs)
{
    return waitFor(
        [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        },
        timeoutMs);
}

// Ends, by their process ids, the fax programs whose environment carries this profile folder.
inline int endFaxPrograms(const QString& profileFolder)
{
    const QString program = QFileInfo(qorvelBinDir() + QStringLiteral("/pelquin-sendora")).canonicalFilePath();
    const QByteArray marker = "XDG_CONFIG_HOME=" + QFile::encodeName(profileFolder);
    int ended = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(marker))
            continue;
        if (::kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}

// Ends the test's fax programs when the test ends, however it ends.
struct FaxProgramsEnded
{
    QString profileFolder = qEnvironmentVariable("XDG_CONFIG_HOME");
    ~FaxProgramsEnded() { endFaxPrograms(profileFolder); }
};

// The printer daemon program, ended with the test.
struct SpoolerProcess
{
    QTemporaryDir jobRoot;
    QTemporaryDir runtime;  // the user's runtime folder for the daemon, where it makes its link
    QTemporaryDir programFolder;
    QProcess process;
    // The daemon's process name: the name of the link to the program it is started through.
    QString name = QStringLiteral("qvsp%1").arg(::getpid());

    // Starts it and waits (a few seconds at most) until it listens.
    bool start()
    {
        const QString program = programFolder.filePath(name);
        if (!QFile::link(qorvelBinDir() + QStringLiteral("/sendoraSpooler"), program))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--job-folder"), jobRoot.path()});
        if (!process.waitForStarted(5000))
            return false;
        const QString link = sendora::linkPath(runtime.path(), process.processId());
        return waitFor(
            [&] {
                QLocalSocket socket;
                socket.connectToServer(link);
                return socket.waitForConnected(200);
            },
            5000);
    }
    // The job folders the daemon made and the fax program has not yet removed.
    QStringList jobFolders() const { return QDir(jobRoot.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    ~SpoolerProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};
