/*
 * Builds an argument vector for /bin/sh, with pkexec in front unless the effective user is root,
 * runs it in a QProcess and turns the way it ended into a Result. runScript blocks on a local
 * process, while startScript makes the process a child of m_runs and answers through signals. Both
 * use the same helpers for a run that did not start, took too long or ended. Processes still under
 * m_runs are killed when the runner goes.
 */
#include "Platform/PrivilegedRunner.h"

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <unistd.h>

namespace {

const QString kOverdue = QStringLiteral("\nnot finished within the limit");

bool runAsRoot()
{
    return ::geteuid() == 0;
}

QProcess* newProcess(QObject* parent)
{
    auto* process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A script that reads its input gets end of file at once instead of waiting for input that
    // cannot come.
    process->setStandardInputFile(QProcess::nullDevice());
    return process;
}

IPrivilegedRunner::Result missingScript(const QString& script)
{
    IPrivilegedRunner::Result result;
    result.output = QStringLiteral("no script at %1").arg(script);
    return result;
}

IPrivilegedRunner::Result notStarted(QProcess& process, bool asRoot)
{
    IPrivilegedRunner::Result result;
    // Without root the program that failed to start is pkexec, so no rights were granted; as root
    // it is /bin/sh, and that is a plain failure.
    result.refused = !asRoot;
    result.output = process.errorString();
    return result;
}

IPrivilegedRunner::Result overdue(QProcess& process)
{
    process.kill();
    process.waitForFinished(1000);
    IPrivilegedRunner::Result result;
    result.output = QString::fromUtf8(process.readAll()) + kOverdue;
    return result;
}

// Of a process that has ended.
IPrivilegedRunner::Result ended(QProcess& process, bool asRoot)
{
    IPrivilegedRunner::Result result;
    result.output = QString::fromUtf8(process.readAll());
    // A crashed or killed process has no usable exit code: exitStatus stays -1 and succeeded
    // false, but the output is kept.
    if (process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitStatus = process.exitCode();
    result.succeeded = result.exitStatus == 0;
    // 126 and 127 count as a refusal only behind pkexec. As root, a script that exits with 127
    // gives refused false and exitStatus 127.
    result.refused = !asRoot && (result.exitStatus == PkexecRunner::kDismissed || result.exitStatus == PkexecRunner::kNotAuthorized);
    return result;
}

}  // namespace

PkexecRunner::PkexecRunner() : m_runs(std::make_unique<QObject>()) {}

PkexecRunner::~PkexecRunner()
{
    // Their answers would reach an owner that is going too.
    for (QProcess* process : m_runs->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // Disconnected first, because waitForFinished can emit finished and so reach a callback.
        // The wait is per process: three that are slow to end can hold up destruction for three
        // seconds.
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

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
    if (!QFileInfo(script).isFile())
        return missingScript(script);
    const bool asRoot = runAsRoot();
    QStringList command = commandLine(script, arguments, asRoot);
    const QString program = command.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, command);
    if (!process.waitForStarted(m_limitMs))
        return notStarted(process, asRoot);
    // waitForFinished also returns false for a process that has already ended; the state check
    // sends that case to ended instead of overdue.
    if (!process.waitForFinished(m_limitMs) && process.state() != QProcess::NotRunning)
        return overdue(process);
    return ended(process, asRoot);
}

void PkexecRunner::startScript(const QString& script, const QStringList& arguments, Done done)
{
    QObject* runs = m_runs.get();
    if (!QFileInfo(script).isFile()) {
        // The timer defers the answer to the event loop, and runs as its context drops the call if
        // the runner goes first.
        QTimer::singleShot(0, runs, [done = std::move(done), result = missingScript(script)] { done(result); });
        return;
    }
    const bool asRoot = runAsRoot();
    QStringList command = commandLine(script, arguments, asRoot);
    const QString program = command.takeFirst();
    QProcess* process = newProcess(runs);
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    // Exactly one of the ends below answers; what it reads is taken with every other end cut off,
    // since ending an overdue process reports its end once more. The process goes with its answer.
    auto finish = [process, limit, done = std::move(done)](const std::function<Result()>& read) {
        process->disconnect();
        limit->disconnect();
        limit->stop();
        const Result result = read();
        process->deleteLater();
        done(result);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, asRoot, finish] { finish([&] { return ended(*process, asRoot); }); });
    // Queued: a program that cannot start says so inside start().
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, asRoot, finish](QProcess::ProcessError e) {
            // Other errors, such as a crash, are followed by finished, which gives the answer; a
            // failed start has no finished signal.
            if (e == QProcess::FailedToStart)
                finish([&] { return notStarted(*process, asRoot); });
        },
        Qt::QueuedConnection);
    QObject::connect(limit, &QTimer::timeout, process, [process, finish] { finish([&] { return overdue(*process); }); });
    limit->start(m_limitMs);
    process->start(program, command);
}
