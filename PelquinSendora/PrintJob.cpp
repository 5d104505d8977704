/*
 * Turns the bytes of a job list into a PrintJob, answers questions about it and clears its files
 * away afterwards. read() loads the file and leaves the checking to fromData(), which gives back a
 * whole job or nothing. removeJobFiles() finds the preview pictures by deriving their names again
 * with the two preview functions, so a change to a name rule also changes what is removed.
 */
#include "PelquinSendora/PrintJob.h"

#include "Platform/KeyedArchive.h"
#include "QVAPI/items/PrintCommand.h"
#include "sendoraSpooler/JobListKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The daemon's job folders begin with this.
const QString kJobFolderPrefix = QStringLiteral("sendora-");

// The list's entries of one type; nothing when an entry has another.
template <typename T>
std::optional<QList<T>> listOf(const QVariantMap& entries, const QString& key, QMetaType::Type type)
{
    // A missing key is valid and gives an empty list, while a wrong type gives nothing; callers
    // must keep the two apart. Types are compared exactly, so a number among texts rejects the
    // list instead of being converted.
    QList<T> out;
    const auto it = entries.find(key);
    if (it == entries.end())
        return out;
    if (it->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& element : it->toList()) {
        if (element.typeId() != type)
            return std::nullopt;
        out.append(element.value<T>());
    }
    return out;
}

}  // namespace

std::optional<PrintJob> PrintJob::fromData(const QByteArray& xml)
{
    const std::optional<QVariant> top = PropertyList::read(xml, PropertyList::Form::Document, kMaxListBytes);
    if (!top || top->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    PrintJob job;
    job.entries = top->toMap();
    const std::optional<QList<QString>> pictures = listOf<QString>(job.entries, sendora::kPictureList, QMetaType::QString);
    const std::optional<QList<QByteArray>> commands =
        listOf<QByteArray>(job.entries, sendora::kCommands, QMetaType::QByteArray);
    if (!pictures || !commands)
        return std::nullopt;
    // path stays empty here; read() fills it in, and removeJobFiles() takes an empty path as a job
    // with nothing to remove.
    job.pictureList = *pictures;
    job.commands = *commands;
    return job;
}

std::optional<PrintJob> PrintJob::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxListBytes)
        return std::nullopt;
    // One byte over the limit is requested, so a file that grew after the size check is not
    // mistaken for one that ends exactly at the limit.
    const QByteArray bytes = file.read(kMaxListBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    std::optional<PrintJob> job = fromData(bytes);
    if (job)
        job->path = path;
    return job;
}

QString findJobArgument(const QStringList& arguments)
{
    // The program's own path is passed over: a program installed below a folder whose name holds
    // "plist" would otherwise read itself instead of its job.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].contains(QLatin1String("plist")))
            return arguments[i];
    return QString();
}

bool isDirectFax(const QList<QByteArray>& commands)
{
    bool number = false;
    for (const QByteArray& data : commands) {
        std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        if (!command)
            continue;
        if (command->getCmdType() == PRINTCMD_DIALOG)
            return false;
        // The number is just noted, since a DIALOG command further on must still win.
        if (command->isNummerCmd() && !PrintCommand::argumentOf(command->cmdStr()).isEmpty())
            number = true;
    }
    return number;
}

QString previewPageOf(const QString& page)
{
    // Only the last name's extension goes; a name that only begins with a dot has none.
    const qsizetype dot = page.lastIndexOf(u'.');
    // In "/a/p1.tif" the dot at 5 lies beyond 3, which gives "/a/p1.tiff"; in "/a/.p1" the dot at
    // 3 does not, which gives "/a/.p1.tiff".
    const bool extension = dot > page.lastIndexOf(u'/') + 1;
    return (extension ? page.left(dot) : page) + QStringLiteral(".tiff");
}

QString previewJoinedOf(const QString& firstPage)
{
    return previewPageOf(firstPage) + QStringLiteral("complet.tiff");
}

bool removeJobFiles(const PrintJob& job)
{
    if (job.path.isEmpty())
        return true;
    const QFileInfo list(job.path);
    const QDir folder = list.absoluteDir();
    bool ok = true;
    // A file already gone is no failure. The removal stands before "&& ok", so it still runs after
    // an earlier one failed.
    const auto removeBeside = [&](const QString& path) {
        const QFileInfo info(path);
        if (info.absoluteDir() == folder && info.exists())
            ok = QFile::remove(info.absoluteFilePath()) && ok;
    };
    for (const QString& page : job.pictureList) {
        removeBeside(page);
        removeBeside(previewPageOf(page));
    }
    if (!job.pictureList.isEmpty())
        removeBeside(previewJoinedOf(job.pictureList.first()));
    if (list.exists())
        ok = QFile::remove(list.absoluteFilePath()) && ok;
    // The folder comes last, as it can be empty only after the files in it are gone.
    if (folder.dirName().startsWith(kJobFolderPrefix) && folder.isEmpty())
        ok = QDir().rmdir(folder.absolutePath()) && ok;
    return ok;
}
