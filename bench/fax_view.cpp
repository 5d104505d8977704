// A received fax of 40 pages (default) on the development server (in this process): from "show this
// item" until the fax viewer (offscreen) has its first page on screen and drawn, against the floor
// of reading the same content file over the protocol alone (the file stream, in the viewer's blocks
// of 8192 bytes) in the same run; alternating rounds after a warm-up, min / median / max. Then the
// memory of one viewer: resident size before it is made, and after every page was shown once and
// the thumbnail overview was opened with all thumbnails made (the window keeps the file's compressed
// bytes, the pages around the one on screen and the thumbnails); and the process's peak.
//
// The pages are 1728 by 2287 pixels (A4 at 204 by 196 dots per inch), Group 3, each with a letter's
// worth of "words" (letters of stems and bars, in words of random widths, in lines), which compress
// about as text pages do.
//
//   bench_fax_view [rounds, default 5] [pages, default 40]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/FaxPageThumbs.h"
#include "Client/ClientContentViews/FaxPageViewer.h"
#include "DevServer/DevServer.h"
#include "DevServer/Store.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;
constexpr int kWidth = 1728, kHeight = 2287;

bool writeFax(const QString& path, int pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    QRandomGenerator random(4711);
    std::vector<uint8_t> row(kWidth / 8);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX3));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pages));
        // 60 lines of text, 24 rows of letters and 14 of space each, words in a margin of 150.
        std::vector<std::pair<int, int>> words;
        for (int y = 0; y < kHeight; ++y) {
            const int line = (y - 200) / 36, inLine = (y - 200) % 36;
            if (y >= 200 && line < 58 && inLine == 0) {
                words.clear();
                for (int x = 150; x < kWidth - 250;) {
                    const int w = 30 + int(random.bounded(120));
                    words.emplace_back(x, std::min(x + w, kWidth - 150));
                    x += w + 20;
                }
            }
            std::fill(row.begin(), row.end(), 0);
            if (y >= 200 && line < 58 && inLine < 22)
                for (const auto& [from, to] : words)
                    for (int x = from; x < to; ++x)
                        if (inLine < 3 || inLine > 18 || (x - from) % 14 < 3)  // letters: stems and bars
                            row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) {
                TIFFClose(tiff);
                return false;
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;

    bench::Server benchServer;
    if (!benchServer.start())
        return 1;
    DevServer& server = benchServer.server;
    CAccount account;
    account.setServerPort(server.port());
    std::optional<LogonMessage> message;
    if (!account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message)) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    DevStore& store = server.store();
    const QString folder = store.userFolder(kUserId) + QStringLiteral("faxes");
    store.makeFolder(folder);
    const QString item = folder + QStringLiteral("\\i0000001.001");
    const std::optional<QString> local = store.localPath(item);
    if (!local || !writeFax(*local, pages)) {
        std::fprintf(stderr, "cannot write the fax\n");
        return 1;
    }
    const qint64 fileBytes = QFileInfo(*local).size();
    const std::shared_ptr<CApiAccount> api = account.getApiAccount();
    const auto makeStream = [api, item] { return api->newFileStream(item, 0); };

    // One viewer's memory, with every page shown once and every thumbnail made; first, so that what
    // the timed rounds leave in the allocator does not hide it.
    double before = 0;
    double most = 0;
    std::unique_ptr<CContentDisplayFax> view;
    int last = -1;
    bool thumbs = false;
    bench::Script script;
    script.then([&] {
        malloc_trim(0);
        before = residentMegabytes();
        most = before;
        view = std::make_unique<CContentDisplayFax>();
        view->resize(900, 700);
        view->show();
        QObject::connect(view.get(), &CContentDisplayFax::pageShown, [&last](int index) { last = index; });
        view->loadFromStream(makeStream);
    });
    script.waitFor([&] { return last == 0; }, "no page was shown");
    for (int p = 1; p < pages; ++p) {
        script.then([&] { view->onNextPage(); });
        script.waitFor([&, p] { return last == p; }, "page " + std::to_string(p + 1) + " was not shown");
        script.then([&] {
            view->grab();
            most = std::max(most, residentMegabytes());
        });
    }
    script.then([&] {
        QObject::connect(view.get(), &CContentDisplayFax::thumbnailsReady, [&thumbs] { thumbs = true; });
        view->onShowThumbnails(true);
    });
    script.waitFor([&] { return thumbs; }, "the thumbnails were not made");
    script.then([&] {
        view->grab();
        most = std::max(most, residentMegabytes());
        view.reset();
    });

    std::vector<double> floorMs, viewMs;
    double floor = 0;
    Clock::time_point start;
    bool shown = false;
    for (int r = 0; r <= rounds; ++r) {
        script.then([&] {
            // The floor: the content file over the protocol, in the viewer's blocks.
            start = Clock::now();
            qint64 read = 0;
            {
                std::unique_ptr<CApiFileStream> stream = makeStream();
                std::vector<char> block(8192);
                for (;;) {
                    uint32_t got = 0;
                    const int result = stream->read(block.data(), 8192, &got);
                    read += got;
                    if (result != 0 || got == 0)
                        break;
                }
            }
            floor = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (read != fileBytes)
                return std::fprintf(stderr, "read %lld of %lld bytes\n", qlonglong(read), qlonglong(fileBytes)), false;

            view = std::make_unique<CContentDisplayFax>();
            view->resize(900, 700);
            view->show();
            start = Clock::now();
            shown = false;
            QObject::connect(view.get(), &CContentDisplayFax::pageShown, [&shown](int) { shown = true; });
            view->loadFromStream(makeStream);
            return true;
        });
        script.waitFor([&] { return shown; }, "no page was shown");
        script.then([&, r] {
            // Drawn: the viewer as it is painted on screen.
            const QImage drawn = view->grab().toImage();
            const double shownMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const int count = view->pageCount();
            view.reset();
            if (drawn.isNull() || count != pages)
                return std::fprintf(stderr, "the viewer has %d pages\n", count), false;
            if (r > 0) {
                floorMs.push_back(floor);
                viewMs.push_back(shownMs);
            }
            return true;
        });
    }
    script.then([&] {
        std::printf("fax of %d pages, %lld bytes (Group 3, 1728 x 2287), development server in this process\n", pages,
                    qlonglong(fileBytes));
        std::printf("rounds: %d after a warm-up (min / median / max)\n", rounds);
        std::printf("  floor: the file over the protocol      %s ms\n", bench::spreadText(floorMs, "%.1f").c_str());
        std::printf("  viewer: first page shown and drawn      %s ms\n", bench::spreadText(viewMs, "%.1f").c_str());
        std::printf("  viewer above the floor (medians)        %.1f ms\n",
                    bench::spread(viewMs).median - bench::spread(floorMs).median);
        std::printf("resident before the viewer %.1f MB, most while every page was shown and with all thumbnails %.1f MB:"
                    " the window %.1f MB\n",
                    before, most, most - before);
        const bench::Spread view = bench::spread(viewMs), reads = bench::spread(floorMs);
        bench::summary("fax view: first page, " + std::to_string(pages) + " pages", "floor +100 ms", bench::number(reads.median) + " ms",
                       view, "ms", "+" + bench::number(view.median - reads.median) + " ms",
                       bench::verdict(view.median - reads.median <= 100));
        bench::summary("fax view: the window's memory, " + std::to_string(pages) + " pages", "50 MB", "-",
                       {most - before, most - before, most - before}, "MB", "-", bench::verdict(most - before < 50));
        bench::printPeakMemory();
    });
    return script.exec();
}
