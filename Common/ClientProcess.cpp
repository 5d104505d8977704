#include "Common/ClientProcess.h"

#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace ClientProcess {

namespace {

QString ownExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// A folder of the user's own, mode 0700; made when missing.
bool ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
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
        if (!number || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        struct stat st{};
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

void ClientProcessControl::quit()
{
    const std::vector<pid_t> clients = ClientProcess::runningProcesses(m_Name);
    for (pid_t pid : clients)
        ::kill(pid, SIGTERM);
    const QDeadlineTimer deadline(kQuitWaitMs);
    const bool mainThread = onMainThread();
    while (!deadline.hasExpired() && !ClientProcess::runningProcesses(m_Name).empty()) {
        // The window that asked stays drawn meanwhile.
        if (mainThread && QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

bool ClientProcessControl::start()
{
    return QProcess::startDetached(ClientProcess::programPath(m_Name), {});
}
