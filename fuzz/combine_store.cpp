// The fax program's combine store: a job list it wrote itself earlier, read back from the user's
// folder, into which the next print job is merged (and which is merged into a fresh job). Whatever
// reads, the merge keeps every page in order, moves each command on by the earlier page count and
// writes a store that reads back the same.
#include "FuzzSession.h"
#include "PelquinSendora/CombineStore.h"
#include "QVAPI/items/PrintCommand.h"

#include <QByteArray>

#include <cstdlib>
#include <limits>

namespace {

PrintJob printed()
{
    PrintJob job;
    job.path = QStringLiteral("/run/user/1000/sendora-12-abcdef/12.plist");
    job.pictureList = {QStringLiteral("/run/user/1000/sendora-12-abcdef/newTiff12-0.pcx"),
                       QStringLiteral("/run/user/1000/sendora-12-abcdef/newTiff12-1.pcx")};
    job.commands = {PrintCommand(QStringLiteral("NUMMER 0123"), QRectF(72, 700, 80, 12), 0).archivedData(),
                    PrintCommand(QStringLiteral("BETREFF Angebot"), QRectF(72, 680, 80, 12), 1).archivedData()};
    return job;
}

qsizetype commandsIn(const QList<QByteArray>& list)
{
    qsizetype n = 0;
    for (const QByteArray& data : list)
        n += PrintCommand::unarchive(data) ? 1 : 0;
    return n;
}

void check(const PrintJob& merged, const PrintJob& target, const PrintJob& source)
{
    if (merged.pictureList != target.pictureList + source.pictureList)
        std::abort();
    if (!CombineStore::holdsJob(target))
        return;
    if (merged.commands.size() != target.commands.size() + commandsIn(source.commands))
        std::abort();
    qsizetype i = target.commands.size();
    for (const QByteArray& data : source.commands) {
        const std::optional<PrintCommand> before = PrintCommand::unarchive(data);
        if (!before)
            continue;
        const std::optional<PrintCommand> after = PrintCommand::unarchive(merged.commands[i++]);
        const qint64 page = qint64(before->cmdPage()) + target.pictureList.size();
        if (!after || after->cmdStr() != before->cmdStr()
            || after->cmdPage() != std::min<qint64>(page, std::numeric_limits<int32_t>::max()))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const std::optional<PrintJob> store = PrintJob::fromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!store)
        return 0;
    const PrintJob job = printed();

    PrintJob intoStore = *store;
    CombineStore::mergeIntoSendDict(intoStore, job);
    check(intoStore, *store, job);
    PrintJob intoJob = job;
    CombineStore::mergeIntoSendDict(intoJob, *store);
    check(intoJob, job, *store);

    // What is written reads back the same.
    const std::optional<PrintJob> back = PrintJob::fromData(CombineStore::toData(intoStore));
    if (!back || back->pictureList != intoStore.pictureList || back->commands != intoStore.commands
        || CombineStore::combinedJobLists(*back) != CombineStore::combinedJobLists(intoStore))
        std::abort();
    return 0;
}
