// The news ticker over a feeds folder of 20,000 items on the development server (in this process):
// from the start of a load until the ticker's list is first drawn with rows, and until the loader has
// ended. Beside it, in the same run, the floor: the same reads (the folder's record numbers, then the
// display lines 30 records a request) made straight through the session, without items or ticker.
//
// An empty ticker is first drawn with the loader's first items; the end is when it holds them all.
//
//   bench_news_loader [rounds, default 5] [records, default 20000]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/RowInformation.h"
#include "Client/News/MainClientSubViewTicker.h"
#include "Client/News/RSSItem.h"
#include "Client/News/RSSTickerBarLoadThread.h"
#include "DevServer/DevServer.h"
#include "DevServer/FeedFixture.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;

// Notes when the list's viewport is first painted with rows.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    QWidget* viewport = nullptr;
    CRSSTickerBar* bar = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // An event filter runs before the widget handles the event, so the flag marks the arrival
        // of the first paint that has rows to draw. Paints of the still empty list are passed over
        // by the itemCount test, and once set the flag stays set.
        if (o == viewport && e->type() == QEvent::Paint && bar->itemCount() > 0)
            painted = true;
        // False lets the event go on to the viewport, which would otherwise never paint.
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // QApplication chooses its platform plugin while it is constructed, so this has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max turns that into 1, so there is at least
    // one counted round and one record.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;

    bench::Server benchServer;
    if (!benchServer.start(QStringLiteral("Anna Berger")))
        return 1;
    DevServer& server = benchServer.server;
    DevStore& store = server.store();
    if (DevFeedFixture::storeFeedRecord(store, kUserId, QStringLiteral("Bench"), QStringLiteral("http://bench.example/rss"), 1) < 0 ||
        !DevFeedFixture::makeFeedsArchive(store, kUserId)) {
        std::fprintf(stderr, "cannot make the feed\n");
        return 1;
    }
    const QString feedsPath = DevFeedFixture::feedsArchive(store, kUserId);
    std::vector<QByteArray> items;
    items.reserve(size_t(records));
    for (int i = 0; i < records; ++i) {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        // Items whose index divides by 3 (0, 3, 6, ...) lack the viewed bit, so about a third of
        // the folder is unread.
        r.setStatus(uint16_t(SR_STATUS_RECEIVED | (i % 3 ? SR_STATUS_VIEWED : 0)));
        r.setFlagsEx(0x10);
        // Arrival order is not time order, as on a server that fetches several feeds.
        const uint32_t time = uint32_t(1700000000 - ((i * 7919) % records) * 60);
        // With 20000 records, item 1 lies 7919 minutes before the base time, item 2 15838 and item
        // 3 only 3757 (23757 mod 20000). As 7919 is prime, the times are all different unless the
        // record count is a multiple of it.
        r.setStatusTime(time);
        r.setRecno(uint32_t(i + 1));
        const QByteArray from = StringCustom::cStringUsingDOSLatinEncoding(QStringLiteral("Bench"));
        _addstrbyid(r.Text(), TSendRec::kTextSize, from.constData(), -1, SR_TAG_FROM);
        const QByteArray subject = QStringLiteral("Item %1 of the bench feed").arg(i).toLatin1();
        _addstrbyid(r.Text(), TSendRec::kTextSize, subject.constData(), -1, SR_TAG_SUBJECT);
        // The size is passed explicitly, so the whole fixed-size record is copied, zero bytes
        // included, and no item depends on r after the iteration.
        items.emplace_back(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
    }
    if (store.appendRecords(store.localPath(feedsPath).value(), 34, items) < 0) {
        std::fprintf(stderr, "cannot fill the feeds folder\n");
        return 1;
    }

    CAccount account;
    account.setServerPort(server.port());
    std::optional<LogonMessage> message;
    if (!account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message)) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    // Both settings are in place before round 0 builds the first ticker.
    WriteProfileInt32("Settings\\NewsTicker", "FirstTimeRun", 0);
    WriteServerProfileInt32("", account.getServerName(), "InAdded", 1);
    const QString feeds = account.specialArchive(SpecialArchive::Feeds);

    // The floor: the same requests, straight through the session.
    const auto floorRun = [&] {
        // The loader's own record filter and the item's own field list are used here, so that the
        // floor asks for the same records and the same columns as the ticker.
        CUIntArray recNos;
        account.records().getArchiveDatRecNos(feeds, recNos, CRSSTickerBarLoadThread::kRecordFilter);
        CUIntArray ids;
        for (const uint32_t f : CRSSItem::lineInfo())
            ids.addObject(f);
        std::array<uint8_t, RowInfo::kBufferSize> buffer{};
        std::vector<uint32_t> positions;
        uint32_t next = 0;
        long lines = 0;
        // Each request takes up to 30 record numbers, so 20000 records need 667 full answers, the
        // last one for 20 records. The position moves on by the number of lines answered, not
        // asked for, so after a short answer the next request begins at the first record still to
        // come.
        while (next < recNos.count()) {
            positions.clear();
            for (uint32_t i = next; i < recNos.count() && positions.size() < 30; ++i)
                positions.push_back(recNos.objectAtIndex(i));
            const uint16_t got = account.records().getShowRecInfo(buffer, feeds, 34, positions.data(), uint32_t(positions.size()), ids, ids.count());
            // An answer without lines would leave next where it is and repeat the loop forever.
            // Leaving here makes the line total too small, which the round reports as a failure.
            if (got == 0)
                break;
            next += got;
            lines += got;
        }
        return lines;
    };

    std::printf("news loader over a feeds folder of %d items on the development server, %d rounds\n", records, rounds);
    std::vector<double> firstPaint, end, floor;
    // Copied out of the ticker in each round, because the ticker is already destroyed when the
    // results are printed.
    long shown = 0;
    // What a round keeps between its steps.
    std::unique_ptr<CMainClientSubViewTicker> ticker;
    std::unique_ptr<PaintWatch> watch;
    Clock::time_point start, painted;
    // The steps capture the variables above by reference. Declared after them, the script is
    // destroyed before them.
    bench::Script script;
    // The bound is inclusive: 5 rounds mean 6 loads, of which 5 are counted.
    for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        script.then([&] {
            ticker = std::make_unique<CMainClientSubViewTicker>();
            ticker->resize(320, 600);
            ticker->show();
            watch = std::make_unique<PaintWatch>();
            watch->bar = ticker->tickerBar();
            watch->viewport = ticker->tickerBar()->viewport();
            // The filter is installed before the load begins, so the first paint with rows cannot
            // slip past it.
            watch->viewport->installEventFilter(watch.get());
            // The clock starts after the window is built and shown, so the time covers the load
            // alone.
            start = Clock::now();
            ticker->loadRSS(&account, true);
        });
        script.waitFor([&] { return watch->painted; }, "the ticker was never drawn with rows", 120000);
        script.then([&] { painted = Clock::now(); });
        // The end: the ticker holds the whole list (after the loader's message).
        script.waitFor([&] { return ticker->allItems().count() == records; }, "the ticker did not get every item", 120000);
        // The round number is captured by value, since the loop variable is gone when the step
        // runs. The end time is read first, to keep the floor's reads out of the loader's time.
        script.then([&, round] {
            const auto done = Clock::now();
            shown = ticker->allItems().count();
            const auto floorStart = Clock::now();
            // The floor is measured in every round right after the load, so both medians come from
            // the same stretch of machine load.
            const long lines = floorRun();
            const auto floorEnd = Clock::now();
            // A floor that read fewer lines would look too fast and make the loader's ratio
            // meaningless.
            if (lines != records) {
                std::fprintf(stderr, "the floor read %ld lines\n", lines);
                return false;
            }
            ticker->close();
            // The watch goes first: it holds plain pointers into the ticker, and destroying it
            // removes the filter, so no event reaches it while the ticker is torn down.
            watch.reset();
            ticker.reset();
            // Round 0 leaves only here, after the floor and the teardown, so those are warmed up
            // too.
            if (round == 0)
                return true;
            firstPaint.push_back(std::chrono::duration<double>(painted - start).count());
            end.push_back(std::chrono::duration<double>(done - start).count());
            floor.push_back(std::chrono::duration<double>(floorEnd - floorStart).count());
            return true;
        });
    }
    script.then([&] {
        // The verdict compares medians: with a floor of 0.50 s, a loader median of 0.55 s is 1.10x
        // and passes, while 0.65 s is 1.30x and does not.
        const double f = bench::spread(floor).median;
        std::printf("items in the ticker: %ld\n", shown);
        std::printf("first paint with rows  min/median/max %s s\n", bench::spreadText(firstPaint, "%.3f").c_str());
        std::printf("loader to its end      min/median/max %s s  (%.2fx the floor)\n", bench::spreadText(end, "%.3f").c_str(),
                    f > 0 ? bench::spread(end).median / f : 0.0);
        std::printf("floor (same reads)     min/median/max %s s\n", bench::spreadText(floor, "%.3f").c_str());
        bench::summary("news loader, " + std::to_string(records), "1.2x floor", bench::number(f) + " s", bench::spread(end), "s",
                       bench::ratioText(bench::spread(end).median, f), bench::verdict(bench::spread(end).median <= 1.2 * f));
        std::printf("peak memory %.1f MB\n", bench::peakMegabytes());
    });
    return script.exec();
}
