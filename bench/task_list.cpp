// Opening a task folder in the task list until its first screen of rows is drawn, for folders of
// 1,000 and 10,000 tasks on the development server (in this process): the time should not grow with
// the folder. Side by side with as many minimal round trips (server information, one 576-byte packet
// each way) through the same logged-on session in the same run, which is the floor the list is
// measured against.
//
//   bench_task_list [rounds, default 5] [sizes, default 1000,10000]
#include "BenchGrid.h"
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/TaskGrid.h"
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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;

// Sorts its own copy, so the caller's figures keep their round order. With an even count the upper
// of the two middle values is taken: four values give index 2, the third smallest. An empty list
// gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One folder size: its list of the round, where its step started, and the figures of the rounds.
struct SizeRun
{
    // Given its path by the step that writes the folder, then opened again in each round of this
    // size.
    CArchiveTreeCtrlData node;
    std::unique_ptr<CTaskGrid> grid;
    // Set in the step that opens the folder and read in a later one, so it has to live outside
    // both.
    bench::Mark openMark;
    // The last measured round. Its trip and call counts are printed beside the medians, so they
    // belong to one round and are not medians themselves.
    bench::Measure openLast;
    // In seconds, one entry per measured round; the warm-up adds none.
    std::vector<double> openT, openServer, openFloor;
};

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, because that is when Qt picks its
    // platform plugin. The grid is then drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Settings kept under the user's configuration folder go to the temporary one, so the run
    // neither depends on them nor changes them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> sizes = {1000, 10000};
    if (argc > 2) {
        sizes.clear();
        // "500,2000" gives two sizes; an entry that is no number becomes a folder of one task.
        for (const QString& s : QString::fromLatin1(argv[2]).split(u','))
            sizes.push_back(std::max(1, s.toInt()));
    }

    bench::Server benchServer;
    if (!benchServer.start(QStringLiteral("Anna Berger")))
        return 1;
    DevServer& server = benchServer.server;
    bench::countRequests(server, {32, 38, 80, 164, 196}, {38, 164});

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
    // Every task of the folder is listed: no maximum hides the size of the folder.
    settings.allEntries = true;

    // The floor: as many minimal round trips through the session's handle.
    const CApiHandlePtr handle = account.getApiHandle();

    std::printf("task list on the development server, median of %d rounds (after a warm-up)\n", rounds);
    std::printf("%-9s %-28s %9s %7s %13s %10s %12s | %9s %10s\n", "records", "step", "time", "trips", "numbers+rows", "per trip", "in server",
                "floor", "list/floor");
    bench::Script script;
    for (const int records : sizes) {
        // Shared with the steps queued below, which run in script.exec() after this loop iteration
        // has ended. For the same reason they take run and records by value, and by reference only
        // what lives in main until the end.
        auto run = std::make_shared<SizeRun>();
        script.then([&server, run, records] {
            DevStore& store = server.store();
            // A folder of its own per size.
            const QString folder = store.userFolder(kUserId) + QStringLiteral("tasks%1").arg(records);
            if (!store.makeFolder(folder)) {
                std::fprintf(stderr, "cannot make the folder\n");
                return false;
            }
            std::vector<QByteArray> items;
            items.reserve(size_t(records));
            for (int i = 0; i < records; ++i) {
                TSendRec r;
                r.setKind(SR_KIND_EXTENDED);
                r.set_ExtDocType(SR_EXT_TASK);
                TSRTaskRec task;
                // Status and percentage move together through a cycle of five: i = 0 to 4 gives
                // status 0 to 4 with 0, 25, 50, 75 and 100 percent, and i = 5 starts again at 0
                // and 0.
                task.setStatus(unsigned(i % 5));
                task.setPercentCompleted(unsigned((i * 25) % 125));
                r.setTask(task);
                // Stop times rise by an hour per record while the status times below fall by a
                // minute, so the two columns have opposite orders.
                r.setStopTime(uint32_t(1700000000 + i * 3600));
                // Records 0, 3, 6 and so on lack the viewed flag, so the folder mixes viewed and
                // unviewed tasks.
                r.setStatus(uint16_t(SR_STATUS_RECEIVED | (i % 3 ? SR_STATUS_VIEWED : 0)));
                r.setStatusTime(uint32_t(1700000000 - i * 60));
                r.setRecno(uint32_t(i + 1));
                const QByteArray subject = "Task number " + QByteArray::number(i + 1);
                _addstrbyid(r.Text(), TSendRec::kTextSize, subject.constData(), 95, SR_TAG_SUBJECT);
                _addstrbyid(r.Text(), TSendRec::kTextSize, "sender@qorvel.example", 99, SR_TAG_FROM);
                _addstrbyid(r.Text(), TSendRec::kTextSize, "Sender Name", 35, SR_TAG_FROM_DISPLAY_NAME);
                // The byte array makes a deep copy, so the record may go at the end of the
                // iteration.
                items.emplace_back(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
            }
            // A folder without a local path is passed on as an empty path; a result other than 1
            // ends the step as failed.
            if (store.appendRecords(store.localPath(folder).value_or(QString()), 34, items) != 1) {
                std::fprintf(stderr, "cannot write the folder\n");
                return false;
            }
            run->node.setArchivePath(folder);
            return true;
        });
        // Runs rounds + 1 times, because round 0 is the warm-up: the default of 5 opens each
        // folder six times.
        for (int round = 0; round <= rounds; ++round) {
            script.then([&account, &settings, run] {
                // A new grid for each round, so that no rows loaded by the round before are still
                // in it.
                run->grid = std::make_unique<CTaskGrid>();
                CTaskGrid& grid = *run->grid;
                grid.setSession(&account);
                grid.setSettings(settings);
                grid.resize(900, 600);
                grid.show();
                // Taken after the grid is built, sized and shown, so the measured time starts with
                // opening the folder and leaves out the widget's own setup.
                run->openMark = bench::mark();
                grid.setArchive(run->node, 0, GridDisplayType::Tasks);
            });
            script.waitFor([run] { return bench::screenLoaded(*run->grid); }, "the first screen was not loaded");
            script.then([&handle, run, round] {
                // Unlike update(), repaint() draws before it returns, so the drawing falls inside
                // the time taken on the next line.
                run->grid->viewport()->repaint();
                const bench::Measure open = bench::measuredSince(run->openMark);
                // The floor after the list is done, so that nothing of the list runs beside it.
                const bench::Mark from = bench::mark();
                // Uses the trip count just measured: a list that needed 12 trips is compared with
                // 12 minimal ones.
                const bool pinged = bench::minimalRoundTrips(handle.get(), open.trips);
                const bench::Measure openPing = bench::measuredSince(from);
                // Dropped before the result is checked, so the grid is gone on the failing path
                // too, and before the next round makes its own.
                run->grid.reset();
                if (!pinged) {
                    std::fprintf(stderr, "a minimal round trip failed\n");
                    return false;
                }
                if (round == 0)
                    return true;  // the warm-up
                run->openT.push_back(open.seconds);
                run->openServer.push_back(open.serverSeconds);
                run->openFloor.push_back(openPing.seconds);
                run->openLast = open;
                return true;
            });
        }
        script.then([run, records] {
            // Times come in as seconds. The time per trip is in microseconds: 0.012 s over 10
            // trips prints 1200.0us. A round without trips is divided by 1, and a floor of 0
            // prints a ratio of 0.
            const auto line = [&](const char* step, double t, double serverT, const bench::Measure& last, double floor) {
                const QByteArray split = QByteArray::number(qlonglong(last.numberCalls)) + '+' + QByteArray::number(qlonglong(last.rowCalls));
                std::printf("%-9d %-28s %8.4fs %7ld %13s %8.1fus %10.4fs | %8.4fs %10.2f\n", records, step, t, last.trips,
                            split.constData(), 1e6 * t / double(std::max(1L, last.trips)), serverT, floor, floor > 0 ? t / floor : 0.0);
            };
            line("open: first screen drawn", median(run->openT), median(run->openServer), run->openLast, median(run->openFloor));
            std::printf("%-9d time min / median / max: open %s ms\n", records, bench::spreadText(run->openT, "%.1f", 1e3).c_str());
            // Scaled from seconds to milliseconds, so the floor has to be multiplied by 1000 as
            // well before the two are compared.
            const bench::Spread open = bench::scaled(bench::spread(run->openT), 1000);
            bench::summary("task list: first screen, " + std::to_string(records), "not growing with the folder",
                           bench::number(1000 * median(run->openFloor)) + " ms", open, "ms",
                           bench::ratioText(open.median, 1000 * median(run->openFloor)), "-");
        });
    }
    // The steps queued above run here, in the order they were added. The session is logged off
    // before the server stops, while there is still a server to talk to.
    const int code = script.exec();
    account.logoff();
    server.stop();
    if (code == 0)
        bench::printPeakMemory();
    return code;
}
