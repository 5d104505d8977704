#include "Platform/PrivilegedRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <unistd.h>

QStringList PkexecRunner::commandLine(const QString& script, const QStringList& arguments, bool asRoot)
{
    QStringList command;
    if (!asRoot)
        command << QStringLiteral("/usr/bin/pkexec");
    command << QStringLiteral("/bin/sh") << script << arguments;
    return command;
}

IPrivilegedRunner::Result PkexecRunner::runScript(const QString& script, const QStringList& arguments)
{
    Result result;
    if (!QFileInfo(script).isFile()) {
        result.output = QStringLiteral("no script at %1").arg(script);
        return result;
    }
    const bool asRoot = ::geteuid() == 0;
    QStringList command = commandLine(script, arguments, asRoot);
    const QString program = command.takeFirst();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    QEventLoop loop;
    if (mainThread) {
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop, &process](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart || process.state() == QProcess::NotRunning)
                loop.quit();
        });
    }
    QTimer limit;
    limit.setSingleShot(true);
    bool overdue = false;
    if (mainThread)
        QObject::connect(&limit, &QTimer::timeout, &loop, [&loop, &overdue] {
            overdue = true;
            loop.quit();
        });
    process.start(program, command);
    if (!process.waitForStarted(m_limitMs)) {
        result.refused = !asRoot;
        result.output = process.errorString();
        return result;
    }
    if (mainThread) {
        if (process.state() != QProcess::NotRunning) {
            limit.start(m_limitMs);
            loop.exec();
        }
    } else {
        overdue = !process.waitForFinished(m_limitMs) && process.state() != QProcess::NotRunning;
    }
    if (overdue || process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        result.output = QString::fromUtf8(process.readAll()) + QStringLiteral("\nnot finished within the limit");
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitStatus = process.exitCode();
    result.succeeded = result.exitStatus == 0;
    result.refused = !asRoot && (result.exitStatus == kDismissed || result.exitStatus == kNotAuthorized);
    return result;
}
