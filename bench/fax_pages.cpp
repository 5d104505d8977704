// A printed job turned into fax pages: three PDFs through the printer daemon's own code (text and
// commands, rendering 1728 pixels wide, the erased command areas, 1-bit PCX files written into a
// private folder), side by side with Ghostscript's 1-bit PCX device at the same 1728 pixels across on
// the same file, run as a program: the business letter pages made here with Qt (default 20, a fax
// command on the first), and dense text pages of 20 and 60 made by Ghostscript's ps2pdf from
// generated PostScript (about 68 lines of 9-point Times a page). Alternating rounds after a warm-up,
// wall-clock and processor time (user and system, children included), min / median / max; then the
// daemon's steps timed one by one, on one thread.
//
//   bench_fax_pages [rounds, default 5] [business pages, default 20]
#include "Platform/PrivateFolder.h"
#include "sendoraSpooler/CommandScanner.h"
#include "sendoraSpooler/FaxJob.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/PcxEncoder.h"
#include "sendoraSpooler/PdfPages.h"
#include "BenchStats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <poppler-qt6.h>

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

// Dense text pages as PostScript: a heading and lines of 9-point Times (with a line of 8-point
// Courier every fifth) from top to bottom of a Letter page.
QByteArray denseText(int pageCount)
{
    const char* const words[] = {"the", "of", "and", "to", "in", "offer", "delivery", "invoice", "quantity",
                                 "price", "terms", "payment", "order", "customer", "service", "address",
                                 "contract", "agreement", "shipment", "account", "balance", "statement",
                                 "reference", "enclosed", "regarding"};
    unsigned seed = 11;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    QByteArray ps = "%!PS-Adobe-3.0\n%%Pages: " + QByteArray::number(pageCount) + "\n%%EndComments\n"
                    "/F1 /Times-Roman findfont 9 scalefont def /F2 /Helvetica-Bold findfont 14 scalefont def\n"
                    "/F3 /Courier findfont 8 scalefont def\n";
    for (int page = 0; page < pageCount; ++page) {
        ps += "%%Page: " + QByteArray::number(page + 1) + " " + QByteArray::number(page + 1) + "\n";
        ps += "<< /PageSize [612 792] >> setpagedevice\n";
        ps += "F2 setfont 54 750 moveto (Report section " + QByteArray::number(page + 1) + ") show\n";
        int line = 0;
        for (double y = 730; y > 40; y -= 10.5, ++line) {
            QByteArray text;
            while (text.size() < 115)
                text += QByteArray(words[next() % 25]) + ' ';
            ps += (line % 5 == 4 ? "F3" : "F1") + QByteArray(" setfont 54 ") + QByteArray::number(y) + " moveto ("
                  + text + ") show\n";
        }
        ps += "showpage\n";
    }
    return ps + "%%EOF\n";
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

struct Row
{
    QString name;
    int pages = 0;
    qint64 bytes = 0;
    std::vector<double> ourWall, ourCpu, gsWall, gsCpu;
    int ourFiles = 0, gsFiles = 0;
    qint64 ourBytes = 0, gsBytes = 0;
    double tText = 0, tRender = 0, tEncode = 0;
    double tColour = 0, tColourEncode = 0;  // the former way: 32-bit colour, then the threshold
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

Row run(const QString& name, const QByteArray& pdf, const QString& pdfPath, const QString& gs, const QString& work,
        int rounds)
{
    Row row;
    row.name = name;
    row.bytes = pdf.size();
    const std::unique_ptr<sendora::PdfPages> probe = sendora::PdfPages::load(pdf);
    if (!probe) {
        std::fprintf(stderr, "%s is no readable PDF\n", qPrintable(name));
        std::exit(1);
    }
    row.pages = probe->count();
    // The same pixels as the daemon's: 1728 across, as many dots per inch down.
    const QString dpi = QString::number(72.0 * sendora::kFaxWidth / probe->size(0).width(), 'f', 4);

    const auto ours = [&] {
        return measure([&] {
            const auto folder = PrivateFolder::create(work, QStringLiteral("ours-"));
            const bool ok = folder && sendora::convertToFaxPages(pdf, 4711, *folder).has_value();
            if (ok)
                row.ourBytes = folderBytes(folder->path(), &row.ourFiles);
            return ok;
        });
    };
    const auto ghostscript = [&] {
        return measure([&] {
            const auto folder = PrivateFolder::create(work, QStringLiteral("gs-"));
            if (!folder)
                return false;
            QProcess p;
            p.start(gs, {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                         QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pcxmono"), QStringLiteral("-r") + dpi,
                         QStringLiteral("-sOutputFile=") + folder->filePath(QStringLiteral("page-%03d.pcx")), pdfPath});
            const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (ok)
                row.gsBytes = folderBytes(folder->path(), &row.gsFiles);
            return ok;
        });
    };
    ours();
    ghostscript();  // warm-up
    for (int r = 0; r < rounds; ++r) {
        const Cost a = ours();
        const Cost b = ghostscript();
        row.ourWall.push_back(a.wall);
        row.ourCpu.push_back(a.cpu);
        row.gsWall.push_back(b.wall);
        row.gsCpu.push_back(b.cpu);
    }

    // The daemon's steps, timed one by one over the whole job.
    std::unique_ptr<sendora::PdfPages> pages;
    QList<sendora::PageText> texts;
    row.tText = seconds([&] {
        pages = sendora::PdfPages::load(pdf);
        for (int i = 0; pages && i < pages->count(); ++i)
            texts += pages->text(i);
        sendora::findCommands(texts);
        return pages != nullptr;
    });
    // One page at a time, as the daemon holds them.
    for (int i = 0; i < pages->count(); ++i) {
        QImage image;
        row.tRender += seconds([&] { return !(image = sendora::renderFaxPage(*pages, i, {})).isNull(); });
        row.tEncode += seconds([&] { return !monochrome::monochromeImageDataPcxNew(image).isEmpty(); });
    }
    // The former way, for comparison: each page in 32-bit colour through the Qt interface.
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    for (int i = 0; document && i < document->numPages(); ++i) {
        QImage image;
        row.tColour += seconds([&] {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            const double dpi = 72.0 * sendora::kFaxWidth / page->pageSizeF().width();
            return !(image = page->renderToImage(dpi, dpi)).isNull();
        });
        row.tColourEncode += seconds([&] { return !monochrome::monochromeImageDataPcxNew(image).isEmpty(); });
    }
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int pageCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

    const QString gs = QStringLiteral("/usr/bin/gs");
    const QString ps2pdf = QStringLiteral("/usr/bin/ps2pdf");
    if (!QFile::exists(gs) || !QFile::exists(ps2pdf)) {
        std::fprintf(stderr, "Ghostscript (/usr/bin/gs, /usr/bin/ps2pdf) is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    struct Job
    {
        QString name;
        QByteArray pdf;
        QString path;
    };
    std::vector<Job> jobs;
    jobs.push_back({QStringLiteral("business letters, %1 pages (Qt)").arg(pageCount), makeJob(pageCount),
                    dir.filePath(QStringLiteral("business.pdf"))});
    for (const int pages : {20, 60}) {
        const QString ps = dir.filePath(QStringLiteral("text%1.ps").arg(pages));
        const QString path = dir.filePath(QStringLiteral("text%1.pdf").arg(pages));
        QProcess convert;
        if (!writeFile(ps, denseText(pages))
            || (convert.start(ps2pdf, {ps, path}), !convert.waitForFinished(120000)) || convert.exitCode() != 0) {
            std::fprintf(stderr, "ps2pdf failed\n");
            return 1;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        jobs.push_back({QStringLiteral("dense text, %1 pages (ps2pdf)").arg(pages), f.readAll(), path});
    }
    if (!writeFile(jobs[0].path, jobs[0].pdf)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(jobs[0].path));
        return 1;
    }

    std::printf("fax pages, 1728 px across, %d rounds after a warm-up, min / median / max in seconds; "
                "%d threads at most\n",
                rounds, std::min(4, QThread::idealThreadCount()));
    for (const Job& job : jobs) {
        const Row row = run(job.name, job.pdf, job.path, gs, dir.path(), rounds);
        const double ourWall = bench::spread(row.ourWall).median, gsWall = bench::spread(row.gsWall).median;
        const double ourCpu = bench::spread(row.ourCpu).median, gsCpu = bench::spread(row.gsCpu).median;
        std::printf("\n%s: %d pages, %lld bytes of PDF\n", qPrintable(row.name), row.pages,
                    static_cast<long long>(row.bytes));
        std::printf("  daemon's code    wall %s  processor %s   %d files, %lld bytes\n",
                    bench::spreadText(row.ourWall, "%.3f").c_str(), bench::spreadText(row.ourCpu, "%.3f").c_str(),
                    row.ourFiles, static_cast<long long>(row.ourBytes));
        std::printf("  Ghostscript      wall %s  processor %s   %d files, %lld bytes\n",
                    bench::spreadText(row.gsWall, "%.3f").c_str(), bench::spreadText(row.gsCpu, "%.3f").c_str(),
                    row.gsFiles, static_cast<long long>(row.gsBytes));
        std::printf("  daemon / Ghostscript (medians): wall %.2f (aim at most 1), processor %.2f (aim at most 1.5)\n",
                    ourWall / gsWall, ourCpu / gsCpu);
        bench::summary("fax pages: wall, " + row.name.toStdString(), "Ghostscript's", bench::number(gsWall) + " s",
                       bench::spread(row.ourWall), "s", bench::ratioText(ourWall, gsWall), bench::verdict(ourWall <= gsWall));
        bench::summary("fax pages: processor, " + row.name.toStdString(), "1.5x Ghostscript's", bench::number(gsCpu) + " s",
                       bench::spread(row.ourCpu), "s", bench::ratioText(ourCpu, gsCpu), bench::verdict(ourCpu <= 1.5 * gsCpu));
        std::printf("  daemon's steps on one thread (processor): text and commands %.3f s, rendering %.3f s, "
                    "PCX encoding %.3f s\n",
                    row.tText, row.tRender, row.tEncode);
        std::printf("  the former way, for comparison: rendering in 32-bit colour %.3f s, its threshold and PCX "
                    "encoding %.3f s\n",
                    row.tColour, row.tColourEncode);
    }
    bench::printPeakMemory();
    return 0;
}
