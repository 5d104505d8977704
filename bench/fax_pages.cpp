// A printed job turned into fax pages: a generated PDF of text pages (default 20) through the printer
// daemon's own code (text and commands, rendering 1728 pixels wide, the erased command area, 1-bit PCX
// files written into a private folder), side by side with Ghostscript's 1-bit PCX device at fax
// resolution (204 × 196 dots per inch) on the same file; alternating rounds after a warm-up, medians
// compared. A last round times the daemon's steps one by one, on one thread.
//
//   bench_fax_pages [rounds, default 5] [pages, default 20]
#include "Platform/PrivateFolder.h"
#include "sendoraSpooler/CommandScanner.h"
#include "sendoraSpooler/FaxJob.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/PcxEncoder.h"
#include "sendoraSpooler/PdfPages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWords[] = {"offer", "delivery", "invoice", "quantity", "price", "terms", "payment", "order",
                              "Pelquin", "Sendora", "fax", "number", "customer", "service", "address", "week"};

// Letter pages of business text: a letterhead, a table with ruled lines, about 50 lines of 10-point
// text; the first page carries a fax command.
QByteArray makeJob(int pageCount)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(10);
    QFont head = body;
    head.setPixelSize(18);
    head.setBold(true);
    unsigned seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(head);
        painter.drawText(QPointF(72, 80), QStringLiteral("Pelquin Trading - page %1").arg(page + 1));
        painter.fillRect(QRectF(72, 88, 468, 3), Qt::black);
        painter.setFont(body);
        if (page == 0)
            painter.drawText(QPointF(72, 110), QStringLiteral("@@NUMMER 0123 456789 @@BETREFF Offer"));
        for (int line = 0; line < 50; ++line) {
            QString text;
            while (text.size() < 90)
                text += QString::fromLatin1(kWords[next() % 16]) + u' ';
            painter.drawText(QPointF(72, 130 + line * 12), text);
        }
        painter.setPen(QPen(Qt::black, 0.5));
        for (int row = 0; row <= 4; ++row)
            painter.drawLine(QPointF(72, 740 + row * 8), QPointF(540, 740 + row * 8));
        painter.fillRect(QRectF(450, 20, 90, 40), QColor(120, 120, 120));
    }
    painter.end();
    return buffer.data();
}

// Processor time (user and system) of this process and of its waited-for children, in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Cost
{
    double wall = 0;
    double cpu = 0;  // on a loaded machine the steadier figure
};

Cost measure(const std::function<bool()>& work)
{
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    if (!work()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpuStart};
}

double seconds(const std::function<bool()>& work)
{
    return measure(work).cpu;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

qint64 folderBytes(const QString& path, int* files)
{
    qint64 total = 0;
    *files = 0;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files)) {
        total += info.size();
        ++*files;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int pageCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    QTemporaryDir dir;
    const QByteArray pdf = makeJob(pageCount);
    const QString pdfPath = dir.filePath(QStringLiteral("job.pdf"));
    {
        QFile f(pdfPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(pdfPath));
            return 1;
        }
    }
    const QString gs = QStringLiteral("/usr/bin/gs");
    if (!QFile::exists(gs)) {
        std::fprintf(stderr, "Ghostscript (/usr/bin/gs) is not installed\n");
        return 1;
    }

    qint64 ourBytes = 0, gsBytes = 0;
    int ourFiles = 0, gsFiles = 0;
    const auto ours = [&] {
        return measure([&] {
            const auto folder = PrivateFolder::create(dir.path(), QStringLiteral("ours-"));
            const bool ok = folder && sendora::convertToFaxPages(pdf, 4711, *folder).has_value();
            if (ok)
                ourBytes = folderBytes(folder->path(), &ourFiles);
            return ok;
        });
    };
    const auto ghostscript = [&] {
        return measure([&] {
            const auto folder = PrivateFolder::create(dir.path(), QStringLiteral("gs-"));
            if (!folder)
                return false;
            QProcess p;
            p.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                         QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pcxmono"), QStringLiteral("-r204x196"),
                         QStringLiteral("-sOutputFile=") + folder->filePath(QStringLiteral("page-%03d.pcx")), pdfPath});
            const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (ok)
                gsBytes = folderBytes(folder->path(), &gsFiles);
            return ok;
        });
    };

    ours();
    ghostscript();  // warm-up
    std::vector<double> ourWall, ourCpu, gsWall, gsCpu;
    for (int r = 0; r < rounds; ++r) {
        const Cost a = ours();
        const Cost b = ghostscript();
        ourWall.push_back(a.wall);
        ourCpu.push_back(a.cpu);
        gsWall.push_back(b.wall);
        gsCpu.push_back(b.cpu);
    }

    // The daemon's steps, timed one by one over the whole job.
    double tText = 0, tRender = 0, tEncode = 0;
    {
        std::unique_ptr<sendora::PdfPages> pages;
        QList<sendora::PageText> texts;
        tText = seconds([&] {
            pages = sendora::PdfPages::load(pdf);
            for (int i = 0; pages && i < pages->count(); ++i)
                texts += pages->text(i);
            return pages && !sendora::findCommands(texts).isEmpty();
        });
        std::vector<QImage> images;
        tRender = seconds([&] {
            for (int i = 0; i < pages->count(); ++i)
                images.push_back(sendora::renderFaxPage(*pages, i, {}));
            return !images.front().isNull();
        });
        tEncode = seconds([&] {
            bool ok = true;
            for (const QImage& image : images)
                ok = ok && !monochrome::monochromeImageDataPcxNew(image).isEmpty();
            return ok;
        });
    }

    const double ourMedian = median(ourCpu), gsMedian = median(gsCpu);
    std::printf("fax pages of a %d-page PDF (%lld bytes), %d rounds, medians (processor time; wall-clock time):\n",
                pageCount, static_cast<long long>(pdf.size()), rounds);
    std::printf("  daemon's code, 1728 px wide:      %6.3f s, %5.1f ms/page; %6.3f s   %d files, %lld bytes\n",
                ourMedian, 1000 * ourMedian / pageCount, median(ourWall), ourFiles, static_cast<long long>(ourBytes));
    std::printf("  Ghostscript pcxmono, 204x196 dpi: %6.3f s, %5.1f ms/page; %6.3f s   %d files, %lld bytes\n",
                gsMedian, 1000 * gsMedian / pageCount, median(gsWall), gsFiles, static_cast<long long>(gsBytes));
    std::printf("  ratio (daemon / Ghostscript):     %6.2f (processor time); %.2f (wall-clock time)\n", ourMedian / gsMedian,
                median(ourWall) / median(gsWall));
    std::printf("  daemon's steps (processor time): text and commands %.3f s, rendering %.3f s, PCX encoding %.3f s\n",
                tText, tRender, tEncode);
    return 0;
}
