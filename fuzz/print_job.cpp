// The fax job list the fax program is started with (a property list from the printer daemon). What
// reads must hold the page list and the command list exactly as the list gives them; deciding on a
// direct send and writing every command's job line must hold for any list that reads.
#include "FuzzSession.h"
#include "PelquinSendora/PrintJob.h"
#include "QVAPI/items/PrintCommand.h"
#include "sendoraSpooler/JobListKeys.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<PrintJob> job = PrintJob::fromData(xml);
    if (!job)
        return 0;
    if (job->pictureList.size() != job->entries.value(sendora::kPictureList).toList().size()
        || job->commands.size() != job->entries.value(sendora::kCommands).toList().size())
        std::abort();
    const bool direct = isDirectFax(job->commands);
    bool dialog = false;
    bool number = false;
    for (const QByteArray& archive : job->commands) {
        std::optional<PrintCommand> command = PrintCommand::unarchive(archive);
        if (!command)
            continue;
        dialog = dialog || command->getCmdType() == PRINTCMD_DIALOG;
        number = number || (command->isNummerCmd() && !PrintCommand::argumentOf(command->cmdStr()).isEmpty());
        // A job line is one line: it cannot start a command of its own.
        const QString line = command->copyCompleteCmd();
        if (!line.startsWith(QLatin1String("@@")) || !line.endsWith(QLatin1String("\r\n"))
            || line.indexOf(u'\n') != line.size() - 1 || line.indexOf(u'\r') != line.size() - 2)
            std::abort();
    }
    if (direct != (number && !dialog))
        std::abort();
    return 0;
}
