/*
 * Finds the client through /proc, asks it to quit and starts it again, and works out the paths
 * that the client and its tools share. Program paths start from the folder of the running
 * executable, so they follow the install tree wherever it lies. The process control builds on
 * runningProcesses: isRunning asks once, while quit signals what it finds and repeats the question
 * from a timer until nothing is left or the limit passes, which needs a running event loop.
 */
#include "Common/ClientProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace ClientProcess {

namespace {

QString ownExecutableFolder()
{
    // applicationDirPath needs an application object; without one the link /proc/self/exe leads to
    // the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// A folder of the user's own, mode 0700; made when missing.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow a link, so a link standing here fails the S_ISDIR test below even when
    // it points to a folder.
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (::mkdir(native.constData(), 0700) != 0)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // An existing folder with mode 0755, say, is narrowed to 0700; when that fails the folder
    // counts as unusable.
    return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

}  // namespace

QString installPrefix()
{
    return QDir::cleanPath(ownExecutableFolder() + QStringLiteral("/.."));
}

QString programPath(QLatin1String name)
{
    return ownExecutableFolder() + u'/' + name;
}

QString updatePackageFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString qorvel = cache + QStringLiteral("/qorvel");
    const QString folder = qorvel + QStringLiteral("/update");
    // The outer folder goes first: otherwise the mkpath call made for the inner one would create
    // it with the default mode.
    if (!ensurePrivateFolder(qorvel) || !ensurePrivateFolder(folder))
        return QString();
    return folder;
}

QString updatePackagePath()
{
    const QString folder = updatePackageFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + kUpdatePackageName;
}

std::vector<pid_t> runningProcesses(QLatin1String name)
{
    std::vector<pid_t> found;
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toLongLong(&number));
        // Drops entries such as /proc/sys, and the caller, which quit would otherwise signal if it
        // bore the name.
        if (!number || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat st{};
        // A process may end between the listing and this call; stat then fails and the entry is
        // skipped.
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
            continue;
        QString exe = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        // A client whose file was replaced by an update still runs from the old, deleted file.
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (!exe.isEmpty() && QFileInfo(exe).fileName() == name)
            found.push_back(pid);
    }
    return found;
}

}  // namespace ClientProcess

bool ClientProcessControl::isRunning()
{
    return !ClientProcess::runningProcesses(m_Name).empty();
}

void ClientProcessControl::quit(std::function<void(bool)> done)
{
    for (pid_t pid : ClientProcess::runningProcesses(m_Name))
        ::kill(pid, SIGTERM);
    // The caller's window goes on meanwhile: the clients' end is looked for from the event loop.
    auto* poll = new QTimer(&m_Waits);
    poll->setInterval(kQuitPollMs);
    const QDeadlineTimer deadline(m_QuitWaitMs);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, deadline, done = std::move(done)]() mutable {
        // Looked at before the deadline, so clients gone by the last tick still count as ended.
        // With none running at the start, the first tick, after 20 ms, answers true.
        const bool ended = ClientProcess::runningProcesses(m_Name).empty();
        if (!ended && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        // The answer may end this object; nothing of it is touched afterwards.
        const auto answer = std::move(done);
        if (answer)
            answer(ended);
    });
    poll->start();
}

bool ClientProcessControl::start()
{
    return QProcess::startDetached(ClientProcess::programPath(m_Name), {});
}
