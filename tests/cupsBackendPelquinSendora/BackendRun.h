#pragma once
// Runs the backend program as the print system does (arguments, environment, a job on standard
// input) while the test's event loop keeps serving whatever daemon the test runs.
#include "Toolkit/WaitFor.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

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
    process.start(QStringLiteral(QORVEL_BIN_DIR "/cupsBackendPelquinSendora"), arguments);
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

// The backend's settings for a test: its daemon's port, quick retries and a spool root of its own.
inline QProcessEnvironment backendEnvironment(uint16_t port, const QString& spoolRoot, int tries = 3, int delayMs = 20)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SENDORA_PORT"), QString::number(port));
    env.insert(QStringLiteral("SENDORA_CONNECT_TRIES"), QString::number(tries));
    env.insert(QStringLiteral("SENDORA_CONNECT_DELAY_MS"), QString::number(delayMs));
    env.insert(QStringLiteral("SENDORA_SPOOL_DIR"), spoolRoot);
    return env;
}
