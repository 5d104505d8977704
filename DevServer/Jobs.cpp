/*
 * Turns a finished rename into a job on disk and in memory. renamed asks handedOverStem whether
 * the rename was a hand-over and, if so, gives the new path to takeOver, which reads the file,
 * moves it and its side files into a folder of their own, logs the commands and has the job
 * delivered. When delivery returns false, fail moves the whole folder on. A job that could be read
 * and moved ends up in m_received, failed or not; m_lock guards that list and lets one take-over
 * run at a time.
 */
#include "DevServer/Jobs.h"

#include "DevServer/DevServer.h"
#include "DevServer/JobCommands.h"
#include "DevServer/JobDelivery.h"
#include "Platform/CodePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using CodePages::CodePage;

namespace {

const QLatin1String kJobSuffix(".JOB");
const QLatin1String kNmrSuffix(".nmr");

bool sameFolder(const QString& a, const QString& b)
{
    // cleanPath works on the text alone: it evens out "..", "." and doubled separators, but two
    // routes to one folder through a link still count as different.
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// The "@@" lines of a job, each without its CR LF.
QList<QByteArray> commandLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The "@@" must be the very first bytes; an indented line is no command.
        if (line.startsWith("@@"))
            lines.append(line);
    }
    return lines;
}

// A folder below the root for the name: the name itself, or with "~2", "~3" … when one of that name
// (without regard to case) is there already.
QString freeFolder(const QString& root, const QString& name)
{
    // Plain files and hidden entries count as taken too, since they would stand in the way as
    // well. With "K3" and "k3~2" present, "K3" gives "K3~3". A root that does not exist yet lists
    // nothing, so the name comes back unchanged.
    const QStringList taken = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const auto isTaken = [&taken](const QString& n) { return taken.contains(n, Qt::CaseInsensitive); };
    QString folder = name;
    for (int n = 2; isTaken(folder); ++n)
        folder = name + QStringLiteral("~%1").arg(n);
    return root + QLatin1Char('/') + folder;
}

}  // namespace

DevJobs::DevJobs(DevServer& server) : m_server(server) {}

QString DevJobs::receivedRoot() const
{
    return m_server.dataDir() + QStringLiteral("/jobs/received");
}

QString DevJobs::failedRoot() const
{
    return m_server.dataDir() + QStringLiteral("/jobs/failed");
}

bool DevJobs::prepareFolders()
{
    DevStore& store = m_server.store();
    return store.makeFolder(store.apiPath()) && store.makeFolder(store.sysPath(14));
}

QString DevJobs::handedOverStem(const QString& fromLocal, const QString& toLocal) const
{
    const QFileInfo from(fromLocal);
    const QFileInfo to(toLocal);
    if (!sameFolder(from.absolutePath(), to.absolutePath()))
        return {};
    const QString fromName = from.fileName();
    // A file named just ".JOB" has an empty stem, which callers could not tell from the empty text
    // that means "no hand-over".
    if (!fromName.endsWith(kJobSuffix, Qt::CaseInsensitive) || fromName.size() == kJobSuffix.size())
        return {};
    const QString stem = fromName.chopped(kJobSuffix.size());
    DevStore& store = m_server.store();
    const auto api = store.localPath(store.apiPath());
    const auto nmr = store.localPath(store.sysPath(14));
    // The folder decides which final name counts: "K3F0A2M7.JOB" must become "K3F0A2M7" in the API
    // folder but "K3F0A2M7.nmr" in folder 14. A folder without a local path matches nothing.
    if (api && sameFolder(from.absolutePath(), *api) && to.fileName().compare(stem, Qt::CaseInsensitive) == 0)
        return stem;
    if (nmr && sameFolder(from.absolutePath(), *nmr) && to.fileName().compare(stem + kNmrSuffix, Qt::CaseInsensitive) == 0)
        return stem;
    return {};
}

void DevJobs::renamed(const DevSession& session, const QString& fromLocal, const QString& toLocal)
{
    if (!handedOverStem(fromLocal, toLocal).isEmpty())
        takeOver(session.userId, toLocal);
}

std::optional<DevReceivedJob> DevJobs::takeOver(int32_t userId, const QString& jobLocal)
{
    // Held to the end, through delivery and fail, so that two hand-overs cannot pick the same free
    // folder name. The mutex is not recursive: nothing called from here may come back to takeOver
    // or receivedJobs.
    std::lock_guard lock(m_lock);
    const QFileInfo job(jobLocal);
    const QString stem = job.fileName().endsWith(kNmrSuffix, Qt::CaseInsensitive) ? job.fileName().chopped(kNmrSuffix.size())
                                                                                   : job.fileName();
    DevReceivedJob received;
    received.name = job.fileName();
    received.serverPath = m_server.store().serverPath(jobLocal);
    received.userId = userId;
    QFile file(jobLocal);
    if (!file.open(QIODevice::ReadOnly)) {
        m_server.log(QStringLiteral("job %1: cannot be read, left waiting").arg(received.serverPath));
        return std::nullopt;
    }
    received.content = file.readAll();
    // Closed before the move below, because Windows does not rename a file held open this way.
    file.close();
    received.commands = commandLines(received.content);

    // A job of the same name (without regard to case) taken over before keeps its folder.
    const QString target = freeFolder(receivedRoot(), received.name);
    QDir dir;
    // The job file moves before its side files, so a job that has to stay keeps them beside it.
    // The rmdir removes only an empty folder and so cannot lose anything.
    if (!dir.mkpath(target) || !dir.rename(jobLocal, target + QLatin1Char('/') + received.name)) {
        dir.rmdir(target);
        m_server.log(QStringLiteral("job %1: cannot be moved to %2, left waiting").arg(received.serverPath, target));
        return std::nullopt;
    }
    received.folder = target;

    // Side files share the stem: the property file, attachments, fax pages. A new job file of the
    // same stem is another job.
    const QStringList names = job.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // The dot after the stem keeps "K3F0A2M70.0tx" out of job "K3F0A2M7". The job's own ".nmr"
        // file would match as well, but it has already moved when the names are listed.
        if (!name.startsWith(stem + QLatin1Char('.'), Qt::CaseInsensitive) || DevStore::isInternalFile(name)
            || name.compare(stem + kJobSuffix, Qt::CaseInsensitive) == 0)
            continue;
        if (dir.rename(job.dir().filePath(name), target + QLatin1Char('/') + name))
            received.sideFiles.append(name);
        else
            m_server.log(QStringLiteral("job %1: side file %2 cannot be moved").arg(received.name, name));
    }
    log(received);

    QString reason;
    if (!DevJobDelivery::deliver(m_server, received, &reason))
        fail(received, reason);
    // Stored last, because the list takes a copy: delivery fills in the items, and fail changes
    // the folder and the failure fields.
    m_received.push_back(received);
    return received;
}

void DevJobs::fail(DevReceivedJob& job, const QString& reason)
{
    job.failed = true;
    job.failure = reason;
    // Starting from the folder's name keeps an earlier suffix: "K3~2" stays "K3~2", or becomes
    // "K3~2~2" when that is taken in the failed area.
    const QString target = freeFolder(failedRoot(), QFileInfo(job.folder).fileName());
    QDir dir;
    // If the move fails, job.folder keeps pointing into the received area, and the reason is
    // written there instead.
    if (dir.mkpath(failedRoot()) && dir.rename(job.folder, target))
        job.folder = target;
    QFile log(job.folder + QStringLiteral("/failure.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(reason.toUtf8() + '\n') < 0)
        m_server.log(QStringLiteral("job %1: the reason cannot be written into %2").arg(job.name, log.fileName()));
    m_server.log(QStringLiteral("job %1 failed, kept in %2: %3").arg(job.name, job.folder, reason));
}

void DevJobs::log(const DevReceivedJob& job)
{
    m_server.log(QStringLiteral("job %1 of user %2 taken over into %3: %4 bytes, side files: %5")
                     .arg(job.serverPath)
                     .arg(job.userId)
                     .arg(job.folder)
                     .arg(job.content.size())
                     .arg(job.sideFiles.isEmpty() ? QStringLiteral("none") : job.sideFiles.join(QStringLiteral(", "))));
    // Each line in its writers' code page until "@@UTF8COMMANDS 1" switches them to UTF-8.
    bool utf8 = false;
    for (const QByteArray& line : job.commands) {
        const std::optional<DevJobCommand> command = DevJobCommands::parseLine(line, utf8, nullptr);
        const QString text = command ? command->line
                                     : utf8 ? QString::fromUtf8(line) : CodePages::decode(CodePage::WindowsLatin1, line);
        m_server.log(QStringLiteral("job %1: %2").arg(job.name, text));
        // Changed only after the line is parsed and logged, so the switching line itself is still
        // read the old way and the new setting holds from the next line on.
        if (command && command->kind == DevJobCommandKind::Utf8Commands)
            utf8 = command->numbers[0] == 1;
    }
}

std::vector<DevReceivedJob> DevJobs::receivedJobs() const
{
    std::lock_guard lock(m_lock);
    // Returns a copy made under the lock, so the caller can walk through it while further jobs
    // arrive.
    return m_received;
}
