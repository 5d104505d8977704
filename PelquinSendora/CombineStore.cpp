/*
 * Keeps print jobs put aside in one property list and joins further jobs to it. A job's pages and
 * commands live in its own lists, while its entries map may hold older copies; entriesOf brings
 * the map in line before it is written and after each merge. Each merge also notes the source's
 * job list and those merged into it earlier, so the record of files to clean up survives repeated
 * merging.
 */
#include "PelquinSendora/CombineStore.h"

#include "Platform/KeyedArchive.h"
#include "Platform/PrivateFolder.h"
#include "QVAPI/items/PrintCommand.h"
#include "sendoraSpooler/JobListKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace CombineStore {

namespace {

const QString kFolderName = QStringLiteral("pelquin-sendora");

// Whether the path is a folder of the user's own that nobody else may enter, not a link.
bool isPrivateFolder(const QByteArray& native)
{
    // lstat looks at the name itself, so a link to a private folder fails the folder test. The
    // mask finds any right of group or others: 0750 & 077 leaves 050 and is refused, 0700 leaves
    // 0.
    struct stat info{};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

QVariantList variants(const QStringList& texts)
{
    QVariantList out;
    for (const QString& t : texts)
        out += t;
    return out;
}

// The entries with the page and command lists as the job holds them.
QVariantMap entriesOf(const PrintJob& job)
{
    QVariantMap entries = job.entries;
    // An empty list is still written when the entry exists, as the map would otherwise keep pages
    // the job no longer has.
    if (!job.pictureList.isEmpty() || entries.contains(sendora::kPictureList))
        entries.insert(sendora::kPictureList, variants(job.pictureList));
    if (!job.commands.isEmpty() || entries.contains(sendora::kCommands)) {
        QVariantList commands;
        for (const QByteArray& c : job.commands)
            commands += c;
        entries.insert(sendora::kCommands, commands);
    }
    return entries;
}

void addJobList(PrintJob& target, const QString& list)
{
    if (list.isEmpty())
        return;
    // Empty paths and paths already listed are passed over, so each job list is named once.
    QStringList lists = combinedJobLists(target);
    if (lists.contains(list))
        return;
    lists += list;
    target.entries.insert(kCombinedJobLists, variants(lists));
}

}  // namespace

QString storePath()
{
    const QString folder = QDir(PrivateFolder::defaultRoot()).filePath(kFolderName);
    const QByteArray native = QFile::encodeName(folder);
    // An existing name is no failure yet; the check below decides whether it is a folder fit for
    // use.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (!isPrivateFolder(native))
        return QString();
    return folder + u'/' + kFileName;
}

bool holdsJob(const PrintJob& store)
{
    return !store.entries.isEmpty() || !store.pictureList.isEmpty() || !store.commands.isEmpty();
}

void mergeIntoSendDict(PrintJob& target, const PrintJob& source)
{
    if (!holdsJob(target)) {
        // The target keeps its own path, since it is a store in another file; the source's path
        // goes into the list of merged job lists instead.
        const QString path = target.path;
        target = source;
        target.path = path;
        // The copied list is dropped and built again through addJobList, which leaves out empty
        // and repeated paths.
        target.entries.remove(kCombinedJobLists);
        for (const QString& list : combinedJobLists(source))
            addJobList(target, list);
        addJobList(target, source.path);
        target.entries = entriesOf(target);
        return;
    }
    // Counted before the source's pages are appended, as this is the shift for its commands. With
    // 3 pages in the target, a command for page 0 moves to 3 and one for page 1 to 4, while -1
    // stays -1.
    const qsizetype pages = target.pictureList.size();
    for (const QByteArray& data : source.commands) {
        std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        if (!command)
            continue;
        // A command of no page (below the first or beyond the last index) must not move onto a real one.
        if (command->cmdPage() >= 0) {
            // Added in 64 bits, because the sum may exceed the 32-bit page index before it is
            // capped.
            const qint64 page = qint64(command->cmdPage()) + pages;
            command->setCmdPage(int32_t(std::min<qint64>(page, std::numeric_limits<int32_t>::max())));
        }
        target.commands.append(command->archivedData());
    }
    target.pictureList += source.pictureList;
    for (const QString& list : combinedJobLists(source))
        addJobList(target, list);
    addJobList(target, source.path);
    target.entries = entriesOf(target);
}

QStringList combinedJobLists(const PrintJob& store)
{
    QStringList out;
    // Entries of the list that are not strings are skipped; a missing list gives an empty result.
    for (const QVariant& v : store.entries.value(kCombinedJobLists).toList())
        if (v.typeId() == QMetaType::QString)
            out += v.toString();
    return out;
}

PrintJob read(const QString& path)
{
    if (path.isEmpty())
        return PrintJob();
    std::optional<PrintJob> store = PrintJob::read(path);
    if (!store)
        return PrintJob();
    return *store;
}

QByteArray toData(const PrintJob& store)
{
    return PropertyList::write(entriesOf(store));
}

bool write(const PrintJob& store, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = toData(store);
    // A store the writer refuses (a text it cannot carry) must not replace the one on disk.
    if (bytes.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Without the commit QSaveFile discards what was written, so a short write leaves the old file
    // in place.
    return file.write(bytes) == bytes.size() && file.commit();
}

bool remove(const QString& path)
{
    // The name is checked before anything is deleted, so a wrong path, perhaps from the
    // preference, cannot remove another file. A store that is already missing counts as removed.
    const QFileInfo info(path);
    if (path.isEmpty() || info.fileName() != kFileName)
        return false;
    return !info.exists() || QFile::remove(info.absoluteFilePath());
}

}  // namespace CombineStore
