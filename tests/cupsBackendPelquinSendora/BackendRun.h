#pragma once
// Runs the backend program as the print system does (arguments, environment, a job on standard
// input) while the test's event loop keeps serving whatever daemon the test runs.
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

struct BackendRun
{
    int exitCode = -1;
    qint64 pid = 0;
    QByteArray out;
    QByteArray err;
};

inline BackendRun runBackendProgram(const QStringList& arguments, const QByteArray& input,
                                    const QProcessEnvironment& environment, int timeoutMs = 30000)
{
    BackendRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(qorvelBinDir() + QStringLiteral("/cupsBackendPelquinSendora"), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    run.pid = process.processId();
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs));
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The test process's own name in the process table, given to it here (from the main thread, whose name
// the table shows): the backend takes a process of this name and the printing user's for the user's
// daemon, and finds no other test's.
inline QString testDaemonProcessName()
{
    static const QByteArray name = "qvtest" + QByteArray::number(qint64(::getpid()));
    static const bool named = ::prctl(PR_SET_NAME, name.constData(), 0, 0, 0) == 0;
    EXPECT_TRUE(named);
    return QString::fromLatin1(name);
}

// The backend's settings for a test: the daemon's process name to look for (the test process when none
// is given), quick retries and a spool root of its own.
inline QProcessEnvironment backendEnvironment(const QString& spoolRoot, int tries = 3, int delayMs = 20,
                                              const QString& daemonName = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SENDORA_DAEMON_NAME"), daemonName.isEmpty() ? testDaemonProcessName() : daemonName);
    env.insert(QStringLiteral("SENDORA_CONNECT_TRIES"), QString::number(tries));
    env.insert(QStringLiteral("SENDORA_CONNECT_DELAY_MS"), QString::number(delayMs));
    env.insert(QStringLiteral("SENDORA_SPOOL_DIR"), spoolRoot);
    return env;
}
