#include "sendoraSpooler/FaxJob.h"

#include "Platform/KeyedArchive.h"
#include "Platform/PrivateFolder.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "sendoraSpooler/CommandScanner.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/PcxEncoder.h"
#include "sendoraSpooler/PdfPages.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <utility>
#include <thread>
#include <vector>

namespace sendora {

QString pageFileName(int64_t jobId, int page)
{
    return QStringLiteral("newTiff%1-%2.pcx").arg(jobId).arg(page);
}

namespace {

// At most this many threads: each reads the document again and builds font caches of its own.
constexpr int kMaxRenderThreads = 4;

enum PageResult : char { NotMade, Written, NotRendered, NotWritten };

PageResult writeFaxPage(const PdfPages& pages, int page, const QList<PrintCommand*>& commands, int64_t jobId,
                        const PrivateFolder& folder)
{
    const QByteArray pcx = monochrome::monochromeImageDataPcxNew(renderFaxPage(pages, page, commands));
    if (pcx.isEmpty()) {
        qWarning("page %d of the printed job %lld cannot be rendered", page, static_cast<long long>(jobId));
        return NotRendered;
    }
    const QString name = pageFileName(jobId, page);
    if (!folder.writeFile(name, pcx)) {
        qWarning("cannot write the fax page %s", qPrintable(folder.filePath(name)));
        return NotWritten;
    }
    return Written;
}

// Runs work over every page on a few threads, each with a document of its own (a document works on
// one page at a time). A thread's document is read once and serves every run.
class PageThreads
{
public:
    PageThreads(const QByteArray& pdf, const PdfPages& pages)
        : m_pdf(pdf),
          m_pages(pages),
          m_threads(std::min({pages.count(), kMaxRenderThreads, std::max(1, QThread::idealThreadCount())})),
          m_own(size_t(m_threads))
    {
    }

    // Runs `pageWork` once for every page from `from` up to `to` (every page by default).
    void forEachPage(const std::function<void(const PdfPages&, int)>& pageWork, int from = 0, int to = -1)
    {
        const int count = to < 0 ? m_pages.count() : to;
        std::atomic<int> next{from};
        auto work = [&](const PdfPages& document) {
            for (int i = next++; i < count; i = next++)
                pageWork(document, i);
        };
        std::vector<std::thread> workers;
        for (int t = 1; t < m_threads; ++t) {
            workers.emplace_back([&, t] {
                std::unique_ptr<PdfPages>& own = m_own[size_t(t)];
                if (!own)
                    own = PdfPages::load(m_pdf);
                if (own)
                    work(*own);
            });
        }
        work(m_pages);
        for (std::thread& worker : workers)
            worker.join();
    }

private:
    const QByteArray& m_pdf;
    const PdfPages& m_pages;
    const int m_threads;
    std::vector<std::unique_ptr<PdfPages>> m_own;  // slot 0 unused: the caller's thread has `m_pages`
};

}  // namespace

std::optional<FaxJobFiles> convertToFaxPages(const QByteArray& pdf, int64_t jobId, const PrivateFolder& folder,
                                             QString* documentFault)
{
    const std::unique_ptr<PdfPages> pages = PdfPages::load(pdf);
    if (!pages) {
        qWarning("the printed job %lld is no readable PDF document", static_cast<long long>(jobId));
        if (documentFault)
            *documentFault = QStringLiteral("the printed document is not a readable PDF document");
        return std::nullopt;
    }
    // A page too tall (or without a size) is refused before any page is rendered.
    for (int i = 0; i < pages->count(); ++i) {
        const float height = faxHeight(pages->size(i));
        if (height > 0 && height <= float(kMaxFaxHeight))
            continue;
        qWarning("page %d of the printed job %lld has no usable size", i + 1, static_cast<long long>(jobId));
        if (documentFault)
            *documentFault = height > 0 ? QStringLiteral("page %1 of the printed document is too tall for a fax page: "
                                                         "%2 pixels at fax width, the limit is %3")
                                              .arg(i + 1)
                                              .arg(qint64(std::ceil(height)))
                                              .arg(kMaxFaxHeight)
                                        : QStringLiteral("page %1 of the printed document has no usable size").arg(i + 1);
        return std::nullopt;
    }
    PageThreads threads(pdf, *pages);
    QList<PageText> texts(pages->count());
    PageText* const text = texts.data();
    // The text is read a block at a time, so that a document over the limit is refused early. Each
    // page with a series command but the first begins another fax, as the fax program counts them.
    int faxPages = 0;
    bool seriesSeen = false;
    for (int from = 0; from < pages->count(); from += kMaxFaxPages + 1) {
        const int to = std::min(pages->count(), from + kMaxFaxPages + 1);
        threads.forEachPage([&](const PdfPages& document, int i) { text[i] = document.text(i); }, from, to);
        for (int i = from; i < to; ++i) {
            bool series = false;
            for (PrintCommand& command : findCommands({texts[i]})) {
                command.getCmdType();
                series = series || command.isSeriesFax();
            }
            if (series && std::exchange(seriesSeen, true))
                faxPages = 0;
            if (++faxPages <= kMaxFaxPages)
                continue;
            qWarning("the printed job %lld has more than %d pages for one fax", static_cast<long long>(jobId), kMaxFaxPages);
            if (documentFault)
                *documentFault = QStringLiteral("the printed document has more than %1 pages for one fax (page %2); a fax "
                                                "takes at most %1 pages")
                                     .arg(kMaxFaxPages)
                                     .arg(i + 1);
            return std::nullopt;
        }
    }
    QList<PrintCommand> commands = findCommands(texts);
    // The job list is XML: characters it cannot carry are dropped from the printed text.
    for (PrintCommand& command : commands)
        command.setCmdStr(PropertyList::carriableText(command.cmdStr()));

    QList<QList<PrintCommand*>> onPage(pages->count());
    for (PrintCommand& command : commands) {
        if (command.cmdPage() >= 0 && command.cmdPage() < onPage.size())
            onPage[command.cmdPage()] += &command;
    }
    // Every page's commands belong to that page alone, so pages are made side by side.
    std::vector<PageResult> written(size_t(pages->count()), NotMade);
    threads.forEachPage([&](const PdfPages& document, int i) {
        written[size_t(i)] = writeFaxPage(document, i, onPage[i], jobId, folder);
    });

    for (int i = 0; i < pages->count(); ++i) {
        if (written[size_t(i)] == NotRendered) {
            if (documentFault)
                *documentFault = QStringLiteral("page %1 of the printed document cannot be made into a fax page "
                                                "(damaged, or too tall)")
                                     .arg(i + 1);
            return std::nullopt;
        }
    }
    FaxJobFiles files;
    for (int i = 0; i < pages->count(); ++i) {
        if (written[size_t(i)] != Written)
            return std::nullopt;
        files.pictureList += folder.filePath(pageFileName(jobId, i));
        for (const PrintCommand* command : std::as_const(onPage[i])) {
            const QByteArray archive = command->archivedData();
            if (!archive.isNull())
                files.commands += archive;
        }
    }
    return files;
}

static_assert(kMaxFaxPages == CApiFaxItem::kMaxPagesPerJob);

}  // namespace sendora
