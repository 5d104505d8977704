// Opening a folder in the message list until its first screen of rows is drawn, and scrolling to the
// end of it, for folders of 10,000 and 100,000 items on the development server (in this process).
// Side by side with as many minimal round trips (server information, one 576-byte packet each way)
// through the same logged-on session in the same run, which is the floor the list is measured
// against. The development server counts the requests it answers and the time it spends on them.
//
//   bench_message_list [rounds, default 5] [sizes, default 10000,100000]
#include "BenchGrid.h"
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "DevServer/DevServer.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// When each call for record numbers was answered: while the list is scrolled to the end, the time
// between two such calls stays level from the first tenth of the folder to the last when paging
// takes time linear in the folder's size.
std::mutex g_numbersLock;
std::vector<Clock::time_point> g_numberTimes;

// One folder size: its list of the round, where its steps started, and the figures of the rounds.
struct SizeRun
{
    int records = 0;
    CArchiveTreeCtrlData node;
    std::unique_ptr<CMessageGrid> grid;
    bench::Mark openMark, endMark;
    bench::Measure open, end, openLast, endLast;
    std::vector<double> openT, openServer, openFloor, endT, endServer, endFloor;
    std::vector<double> paceByTenth[10];  // between two calls for numbers, by the tenth of the calls
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> sizes = {10000, 100000};
    if (argc > 2) {
        sizes.clear();
        for (const QString& s : QString::fromLatin1(argv[2]).split(u','))
            sizes.push_back(std::max(1, s.toInt()));
    }

    bench::Server benchServer;
    if (!benchServer.start(QStringLiteral("Anna Berger")))
        return 1;
    DevServer& server = benchServer.server;
    bench::countRequests(server, {32, 38, 80, 196}, {38}, [](uint16_t what, Clock::time_point end) {
        if (what == 32) {
            std::lock_guard lock(g_numbersLock);
            g_numberTimes.push_back(end);
        }
    });

    CAccount account;
    account.setServerPort(server.port());
    std::optional<LogonMessage> message;
    if (!account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message)) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    InitializeMessageGridHeaderInformations();
    MessageListSettings settings;
    settings.userId = kUserId;

    // The floor: as many minimal round trips through the session's handle.
    const CApiHandlePtr handle = account.getApiHandle();

    std::printf("message list on the development server, median of %d rounds (after a warm-up)\n", rounds);
    std::printf("%-9s %-28s %9s %7s %13s %10s %12s | %9s %10s\n", "records", "step", "time", "trips", "numbers+rows", "per trip", "in server",
                "floor", "list/floor");
    bench::Script script;
    for (const int records : sizes) {
        auto run = std::make_shared<SizeRun>();
        run->records = records;
        script.then([&server, run, records] {
            DevStore& store = server.store();
            // A folder of its own per size.
            const QString folder = store.userFolder(kUserId) + QStringLiteral("bench%1").arg(records);
            if (!store.makeFolder(folder)) {
                std::fprintf(stderr, "cannot make the folder\n");
                return false;
            }
            std::vector<QByteArray> items;
            items.reserve(size_t(records));
            for (int i = 0; i < records; ++i) {
                TSendRec r;
                r.setKind(SR_KIND_EMAIL);
                r.setStatus(uint16_t(SR_STATUS_RECEIVED | (i % 3 ? SR_STATUS_VIEWED : 0)));
                r.setStatusTime(uint32_t(1700000000 - i * 60));
                r.setRecno(uint32_t(i + 1));
                const QByteArray subject = "Subject of item " + QByteArray::number(i + 1);
                _addstrbyid(r.Text(), TSendRec::kTextSize, subject.constData(), 95, SR_TAG_SUBJECT);
                _addstrbyid(r.Text(), TSendRec::kTextSize, "sender@qorvel.example", 99, SR_TAG_FROM);
                _addstrbyid(r.Text(), TSendRec::kTextSize, "Sender Name", 35, SR_TAG_FROM_DISPLAY_NAME);
                items.emplace_back(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
            }
            if (store.appendRecords(store.localPath(folder).value_or(QString()), 34, items) != 1) {
                std::fprintf(stderr, "cannot write the folder\n");
                return false;
            }
            run->node.setArchivePath(folder);
            return true;
        });
        for (int round = 0; round <= rounds; ++round) {
            script.then([&account, &settings, run] {
                run->grid = std::make_unique<CMessageGrid>();
                CMessageGrid& grid = *run->grid;
                grid.setSession(&account);
                grid.setSettings(settings);
                grid.resize(900, 600);
                grid.show();
                {
                    std::lock_guard lock(g_numbersLock);
                    g_numberTimes.clear();
                }
                run->openMark = bench::mark();
                grid.setArchive(run->node, 0, GridDisplayType::Archive);
            });
            script.waitFor([run] { return bench::screenLoaded(*run->grid); }, "the first screen was not loaded");
            script.then([run] {
                run->grid->viewport()->repaint();
                run->open = bench::measuredSince(run->openMark);
                run->endMark = bench::mark();
            });
            script.waitFor(
                [run] {
                    CMessageGrid& grid = *run->grid;
                    grid.scrollToBottom();
                    return grid.gridModel()->allNumbersKnown() && grid.gridModel()->rowCount() == run->records
                           && bench::screenLoaded(grid);
                },
                "the list did not reach its end");
            script.then([&handle, run, round] {
                run->grid->viewport()->repaint();
                run->end = bench::measuredSince(run->endMark);
                // The floor after the list is done, so that nothing of the list runs beside it (the rest
                // of the record numbers follow the first screen in the background and count for the
                // scroll).
                bench::Mark from = bench::mark();
                const bool openPinged = bench::minimalRoundTrips(handle.get(), run->open.trips);
                const bench::Measure openPing = bench::measuredSince(from);
                from = bench::mark();
                const bool endPinged = openPinged && bench::minimalRoundTrips(handle.get(), run->end.trips);
                const bench::Measure endPing = bench::measuredSince(from);
                run->grid.reset();
                if (!endPinged) {
                    std::fprintf(stderr, "a minimal round trip failed\n");
                    return false;
                }
                if (round == 0)
                    return true;  // the warm-up
                {
                    std::lock_guard lock(g_numbersLock);
                    const size_t calls = g_numberTimes.size();
                    for (size_t i = 1; i < calls; ++i)
                        run->paceByTenth[i * 10 / calls].push_back(
                            std::chrono::duration<double>(g_numberTimes[i] - g_numberTimes[i - 1]).count());
                }
                run->openT.push_back(run->open.seconds);
                run->openServer.push_back(run->open.serverSeconds);
                run->openFloor.push_back(openPing.seconds);
                run->openLast = run->open;
                run->endT.push_back(run->end.seconds);
                run->endServer.push_back(run->end.serverSeconds);
                run->endFloor.push_back(endPing.seconds);
                run->endLast = run->end;
                return true;
            });
        }
        script.then([run, records] {
            const auto line = [&](const char* step, double t, double serverT, const bench::Measure& last, double floor) {
                const QByteArray split = QByteArray::number(qlonglong(last.numberCalls)) + '+' + QByteArray::number(qlonglong(last.rowCalls));
                std::printf("%-9d %-28s %8.4fs %7ld %13s %8.1fus %10.4fs | %8.4fs %10.2f\n", records, step, t, last.trips,
                            split.constData(), 1e6 * t / double(std::max(1L, last.trips)), serverT, floor, floor > 0 ? t / floor : 0.0);
            };
            line("open: first screen drawn", median(run->openT), median(run->openServer), run->openLast, median(run->openFloor));
            line("scroll to the end", median(run->endT), median(run->endServer), run->endLast, median(run->endFloor));
            std::printf("%-9d time min / median / max: open %s ms, scroll %s s; floor of the scroll %s s\n", records,
                        bench::spreadText(run->openT, "%.1f", 1e3).c_str(), bench::spreadText(run->endT, "%.3f").c_str(),
                        bench::spreadText(run->endFloor, "%.3f").c_str());
            const bench::Spread open = bench::scaled(bench::spread(run->openT), 1000);
            bench::summary("message list: first screen, " + std::to_string(records), "200 ms", bench::number(1000 * median(run->openFloor)) + " ms",
                           open, "ms", bench::ratioText(open.median, 1000 * median(run->openFloor)), bench::verdict(open.median < 200));
            bench::summary("message list: scroll to the end, " + std::to_string(records), "linear", bench::number(median(run->endFloor)) + " s",
                           bench::spread(run->endT), "s", bench::ratioText(median(run->endT), median(run->endFloor)), "-");
            std::printf("%-9d between two calls for record numbers, by the tenth of the calls, median (us):", records);
            for (const auto& tenth : run->paceByTenth)
                std::printf(" %.1f", 1e6 * median(tenth));
            std::printf("\n");
        });
    }
    const int code = script.exec();
    account.logoff();
    server.stop();
    if (code == 0)
        bench::printPeakMemory();
    return code;
}
