/*
 * Turns fax job requests arriving over a local link into job folders and starts the fax program on
 * them. startServer puts up the link and admits callers by user id; answer decodes a request and
 * hands it to takeJob, which converts the PDF, writes the pages and a job list into a new private
 * folder and launches the program with the list's path. The outcome goes back encoded as the
 * reply. A job is accepted only once the program has started.
 */
#include "sendoraSpooler/ServerDaemon.h"

#include "Platform/KeyedArchive.h"
#include "Platform/PrivateFolder.h"
#include "Platform/RequestLink.h"
#include "sendoraSpooler/FaxJob.h"
#include "sendoraSpooler/FaxProgramLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sendora {

// A lookup that fails is passed over here and shows later: startServer makes a folder of its own
// for an empty link name, and takeJob refuses every job while the user name is empty.
DaemonSettings DaemonSettings::defaults(const QString& backendUser)
{
    DaemonSettings settings;
    const QString runtime = privateRuntimeFolder();
    if (!runtime.isEmpty())
        settings.linkName = linkPath(runtime, ::getpid());
    settings.callerUids = {0, uint32_t(::geteuid())};
    // The entry may lie in static storage that the getpwuid call below reuses, so its id is copied
    // out at once.
    if (const passwd* backend = ::getpwnam(QFile::encodeName(backendUser).constData()))
        settings.callerUids += uint32_t(backend->pw_uid);
    settings.jobRoot = PrivateFolder::defaultRoot();
    if (const passwd* user = ::getpwuid(::geteuid()))
        settings.userName = QFile::decodeName(user->pw_name);
    // Taken from the daemon's own directory, so the search path has no say in which program runs.
    settings.faxProgram = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pelquin-sendora"));
    return settings;
}

ServerDaemon::ServerDaemon(DaemonSettings settings, FaxProgramLauncher& launcher, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_launcher(launcher)
{
}

ServerDaemon::~ServerDaemon() = default;

bool ServerDaemon::startServer(QString* error)
{
    LinkServer::Limits limits;
    limits.maxRequest = kMaxRequest;
    // The caller check captures this copy, so it does not reach into the daemon's settings.
    const QList<uint32_t> callers = m_settings.callerUids;
    m_link = std::make_unique<LinkServer>([this](const QByteArray& request) { return answer(request); }, limits,
                                          [callers](const RequestLink::PeerCredentials& peer) {
                                              if (callers.contains(peer.uid))
                                                  return true;
                                              qWarning("denied a caller of the user id %u", peer.uid);
                                              return false;
                                          });
    QString name = m_settings.linkName;
    if (name.isEmpty()) {
        // Kept in a member because the socket's folder has to outlast this call.
        m_linkFolder = PrivateFolder::create(QDir::tempPath(), QStringLiteral("sendoraSpooler-"));
        if (!m_linkFolder) {
            if (error)
                *error = QStringLiteral("no private folder for the link can be made in %1").arg(QDir::tempPath());
            return false;
        }
        name = linkPath(m_linkFolder->path(), ::getpid());
    } else if (RequestLink::isPath(name)) {
        // Only a process of this id can have made a file of this name, and it is gone.
        const QByteArray path = QFile::encodeName(name);
        struct stat left {};
        // Anything at this path that is not a socket of the effective user, such as a plain file,
        // is left in place.
        if (::lstat(path.constData(), &left) == 0 && S_ISSOCK(left.st_mode) && left.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
    return m_link->listen(name, error);
}

// Empty until startServer has created the link.
QString ServerDaemon::linkName() const
{
    return m_link ? m_link->name() : QString();
}

QString privateRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The path must be absolute and name a directory of the effective user, closed to group and
    // others: mode 0700 passes, while 0750 leaves 050 under the mask and gives an empty result.
    if (!folder.startsWith('/') || ::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return {};
    return QFile::decodeName(folder);
}

QByteArray ServerDaemon::answer(const QByteArray& bytes)
{
    const std::optional<FaxJobRequest> request = decodeRequest(bytes);
    if (!request) {
        qWarning("refused a malformed fax job request");
        return encodeAnswer(FaxJobAnswer::refused(QStringLiteral("the request is malformed")));
    }
    return encodeAnswer(takeJob(*request));
}

FaxJobAnswer ServerDaemon::takeJob(const FaxJobRequest& request)
{
    // The daemon's own name is tested for emptiness first, as a request with an empty name would
    // otherwise match it.
    if (m_settings.userName.isEmpty() || request.userName != m_settings.userName) {
        qWarning("refused the fax job %lld of the user %s", static_cast<long long>(request.jobId),
                 qPrintable(request.userName));
        return FaxJobAnswer::refused(QStringLiteral("the job is not of the daemon's user"));
    }
    const std::unique_ptr<PrivateFolder> folder =
        PrivateFolder::create(m_settings.jobRoot, QStringLiteral("sendora-%1-").arg(request.jobId));
    if (!folder) {
        qWarning("cannot make a folder for the fax job %lld in %s", static_cast<long long>(request.jobId),
                 qPrintable(m_settings.jobRoot));
        return FaxJobAnswer::refused(QStringLiteral("no folder for the job can be made"));
    }
    QString documentFault;
    const std::optional<FaxJobFiles> files = convertToFaxPages(request.pdf, request.jobId, *folder, &documentFault);
    // A fault text means the document itself is to blame; without one the pages could not be
    // written, and the caller gets a different kind of refusal.
    if (!files)
        return documentFault.isEmpty() ? FaxJobAnswer::refused(QStringLiteral("the fax pages cannot be written"))
                                       : FaxJobAnswer::documentRefused(documentFault);

    QVariantList pictures;
    for (const QString& path : files->pictureList)
        pictures += path;
    QVariantList commands;
    for (const QByteArray& archive : files->commands)
        commands += archive;
    const QVariantMap list{
        {kNumberOfCopies, request.copies},
        {kTitle, PropertyList::carriableText(request.title)},
        {kPictureList, pictures},
        {kCommands, commands},
    };
    // Job 42 gets the list 42.plist, in the same folder as its pages.
    const QString listName = QStringLiteral("%1.plist").arg(request.jobId);
    const QByteArray xml = PropertyList::write(list);
    if (xml.isNull() || !folder->writeFile(listName, xml)) {
        qWarning("cannot write the fax job list %s", qPrintable(folder->filePath(listName)));
        return FaxJobAnswer::refused(QStringLiteral("the job list cannot be written"));
    }
    // Started only after the pages and the list are written, since the list's path is its sole
    // argument.
    if (!m_launcher.start(m_settings.faxProgram, {folder->filePath(listName)})) {
        qWarning("cannot start the fax program %s", qPrintable(m_settings.faxProgram));
        return FaxJobAnswer::refused(QStringLiteral("the fax program does not start"));
    }
    // Comes last: on every earlier return the folder, with whatever was written to it, still
    // belongs to this call.
    folder->handOver();
    return FaxJobAnswer::accepted();
}

}  // namespace sendora
