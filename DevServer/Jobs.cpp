#include "DevServer/Jobs.h"

#include "DevServer/DevServer.h"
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
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// The "@@" lines of a job, each without its CR LF.
QList<QByteArray> commandLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("@@"))
            lines.append(line);
    }
    return lines;
}

}  // namespace

DevJobs::DevJobs(DevServer& server) : m_server(server) {}

QString DevJobs::receivedRoot() const
{
    return m_server.dataDir() + QStringLiteral("/jobs/received");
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
    if (!fromName.endsWith(kJobSuffix, Qt::CaseInsensitive) || fromName.size() == kJobSuffix.size())
        return {};
    const QString stem = fromName.chopped(kJobSuffix.size());
    DevStore& store = m_server.store();
    const auto api = store.localPath(store.apiPath());
    const auto nmr = store.localPath(store.sysPath(14));
    if (api && sameFolder(from.absolutePath(), *api) && to.fileName().compare(stem, Qt::CaseInsensitive) == 0)
        return stem;
    if (nmr && sameFolder(from.absolutePath(), *nmr) && to.fileName().compare(stem + kNmrSuffix, Qt::CaseInsensitive) == 0)
        return stem;
    return {};
}

void DevJobs::renamed(const DevSession& session, const QString& fromLocal, const QString& toLocal)
{
    const QString stem = handedOverStem(fromLocal, toLocal);
    if (stem.isEmpty())
        return;
    std::lock_guard lock(m_lock);
    const QFileInfo job(toLocal);
    DevReceivedJob received;
    received.name = job.fileName();
    received.serverPath = m_server.store().serverPath(toLocal);
    received.userId = session.userId;
    QFile file(toLocal);
    if (!file.open(QIODevice::ReadOnly)) {
        m_server.log(QStringLiteral("job %1: cannot be read, left waiting").arg(received.serverPath));
        return;
    }
    received.content = file.readAll();
    file.close();
    received.commands = commandLines(received.content);

    // A job of the same name (without regard to case) taken over before keeps its folder.
    const QStringList taken = QDir(receivedRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const auto isTaken = [&taken](const QString& name) { return taken.contains(name, Qt::CaseInsensitive); };
    QString folderName = received.name;
    for (int n = 2; isTaken(folderName); ++n)
        folderName = received.name + QStringLiteral("~%1").arg(n);
    const QString target = receivedRoot() + QLatin1Char('/') + folderName;
    QDir dir;
    if (!dir.mkpath(target) || !dir.rename(toLocal, target + QLatin1Char('/') + received.name)) {
        dir.rmdir(target);
        m_server.log(QStringLiteral("job %1: cannot be moved to %2, left waiting").arg(received.serverPath, target));
        return;
    }
    received.folder = target;

    // Side files share the stem: the property file, attachments. A new job file of the same stem is
    // another job.
    const QStringList names = job.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!name.startsWith(stem + QLatin1Char('.'), Qt::CaseInsensitive) || DevStore::isInternalFile(name)
            || name.compare(stem + kJobSuffix, Qt::CaseInsensitive) == 0)
            continue;
        if (dir.rename(job.dir().filePath(name), target + QLatin1Char('/') + name))
            received.sideFiles.append(name);
        else
            m_server.log(QStringLiteral("job %1: side file %2 cannot be moved").arg(received.name, name));
    }
    log(received);
    m_received.push_back(std::move(received));
}

void DevJobs::log(const DevReceivedJob& job)
{
    m_server.log(QStringLiteral("job %1 of user %2 taken over into %3: %4 bytes, side files: %5")
                     .arg(job.serverPath)
                     .arg(job.userId)
                     .arg(job.folder)
                     .arg(job.content.size())
                     .arg(job.sideFiles.isEmpty() ? QStringLiteral("none") : job.sideFiles.join(QStringLiteral(", "))));
    // Command lines are Windows Latin 1 until "@@UTF8COMMANDS 1" switches them to UTF-8.
    bool utf8 = false;
    for (const QByteArray& line : job.commands) {
        const QString text = utf8 ? QString::fromUtf8(line) : CodePages::decode(CodePage::WindowsLatin1, line);
        m_server.log(QStringLiteral("job %1: %2").arg(job.name, text));
        const QByteArray word = line.mid(2).trimmed().toUpper();
        if (word.startsWith("UTF8COMMANDS"))
            utf8 = word.mid(12).trimmed() != "0";
    }
}

std::vector<DevReceivedJob> DevJobs::receivedJobs() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}
