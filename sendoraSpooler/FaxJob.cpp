#include "sendoraSpooler/FaxJob.h"

#include "Platform/KeyedArchive.h"
#include "Platform/PrivateFolder.h"
#include "sendoraSpooler/CommandScanner.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/PcxEncoder.h"
#include "sendoraSpooler/PdfPages.h"

#include <QtGlobal>

namespace sendora {

QString pageFileName(int64_t jobId, int page)
{
    return QStringLiteral("newTiff%1-%2.pcx").arg(jobId).arg(page);
}

std::optional<FaxJobFiles> convertToFaxPages(const QByteArray& pdf, int64_t jobId, const PrivateFolder& folder)
{
    const std::unique_ptr<PdfPages> pages = PdfPages::load(pdf);
    if (!pages) {
        qWarning("the printed job %lld is no readable PDF document", static_cast<long long>(jobId));
        return std::nullopt;
    }
    QList<PageText> texts;
    for (int i = 0; i < pages->count(); ++i)
        texts += pages->text(i);
    QList<PrintCommand> commands = findCommands(texts);
    // The job list is XML: characters it cannot carry are dropped from the printed text.
    for (PrintCommand& command : commands)
        command.setCmdStr(PropertyList::carriableText(command.cmdStr()));

    FaxJobFiles files;
    qsizetype next = 0;
    for (int i = 0; i < pages->count(); ++i) {
        QList<PrintCommand*> onPage;
        while (next < commands.size() && commands[next].cmdPage() == i)
            onPage += &commands[next++];
        const QImage image = renderFaxPage(*pages, i, onPage);
        const QByteArray pcx = monochrome::monochromeImageDataPcxNew(image);
        if (pcx.isEmpty()) {
            qWarning("page %d of the printed job %lld cannot be rendered", i, static_cast<long long>(jobId));
            return std::nullopt;
        }
        const QString name = pageFileName(jobId, i);
        if (!folder.writeFile(name, pcx)) {
            qWarning("cannot write the fax page %s", qPrintable(folder.filePath(name)));
            return std::nullopt;
        }
        files.pictureList += folder.filePath(name);
        for (const PrintCommand* command : std::as_const(onPage)) {
            const QByteArray archive = command->archivedData();
            if (!archive.isNull())
                files.commands += archive;
        }
    }
    return files;
}

}  // namespace sendora
