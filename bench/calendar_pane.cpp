// The calendar pane on the development server with a day of many entries (default 5,000, the
// "MaxEntries" default), half in the user's calendar and half in a calendar shared with the user:
// the time from choosing the day to the painted view (record numbers and records read on the
// session's worker, occurrences expanded, entries inserted and laid out, one paint), and the time of
// one repaint. Beside them the protocol floor of the same run: the same record-number requests and
// record reads made straight through the session, nothing else.
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/Archives.h"
#include "DevServer/CalendarDemo.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QApplication>
#include <QImage>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fills one calendar with `count` records that start on a half hour of the day and last one to
// four half hours. A draw of 47 starts at 47 * 1800 = 84,600 s, which is 23:30, so late entries
// may run into the next day. The fixed seed makes the same records in each run, which keeps
// figures of different runs comparable.
void fill(DevStore& store, const QString& local, int count, uint32_t day, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<QByteArray> records;
    for (int i = 0; i < count; ++i) {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        // All-day entries are those with i = 0, 50, 100 and so on: 50 of them among 2,500 records.
        r.setFlags(SR_FLAG_CALENDAR | (i % 50 == 0 ? SR_FLAG_ALL_DAY : 0u));
        const uint32_t start = day + uint32_t(random() % 48) * 1800;
        r.setSendTime(start);
        r.setStopTime(start + 1800 * uint32_t(1 + random() % 4));
        SetSRSubjectUnicode(&r, QStringLiteral("Appointment %1 with a longer subject").arg(i));
        // The byte array copies the record, so `r` may end with this pass while the list keeps its
        // bytes.
        records.emplace_back(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
    }
    store.appendRecords(local, 34, records);
}

// The floor: the same record-number batches and record reads, straight through the session.
double protocolFloor(CAccount& account, const std::vector<QString>& calendars, uint32_t from, uint32_t to, uint32_t filter)
{
    const auto t = Clock::now();
    for (const QString& path : calendars) {
        // One query object serves all batches of a calendar, and its total is read after each
        // call. The next calendar begins with a new one, so no total carries over.
        TExtGetRecNos query;
        query.setWord(12, from);
        query.setWord(16, to);
        query.setWord(20, filter | 0x20000000);
        uint32_t received = 0;
        // Two things end the loop: an empty batch, or as many numbers received as the query's
        // total. With a total of 2,500 and batches of 1,000, the third batch ends it and no fourth
        // request is made.
        for (;;) {
            std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
            const uint16_t n = account.records().getRecNosEx(path, query, 34, numbers);
            if (n == 0)
                break;
            for (uint16_t i = 0; i < n; ++i) {
                TSendRec r;
                // Each number costs one read into a scratch record that is then dropped, so no
                // expanding, sorting or drawing enters the floor.
                account.records().getNewSysRecAbsolute(path, 34, int32_t(numbers[i]), r.bytes(), TSendRec::kSize);
            }
            received += n;
            if (received >= query.total())
                break;
        }
    }
    return since(t);
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number counts as 0 and is raised to the minimum: 1 round here, 10 entries
    // below.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;

    bench::Server server;
    if (!server.start())
        return 1;
    // Bernd only owns the second calendar; no session is opened for him. His id must differ from
    // anna's, since the store's folders are found by user id.
    DevUser bernd;
    bernd.id = 3;
    bernd.login = QStringLiteral("bernd");
    bernd.password = QStringLiteral("s3cret");
    server.server.config().users.append(bernd);
    DevStore& store = server.server.store();
    const QString annas = store.userFolder(bench::kUserId) + QStringLiteral("cal");
    const QString bernds = store.userFolder(bernd.id) + QStringLiteral("cal");
    store.makeFolder(annas);
    store.makeFolder(bernds);
    const QDate day(2010, 2, 1);
    // Midnight in the machine's time zone. The records and the floor's query both count from this
    // value, so they cover the same day.
    const uint32_t dayStart = uint32_t(DateCustom::qorvelTime(day.startOfDay()));
    // The second calendar takes the remainder, so an odd count is kept whole: 5,001 gives 2,500
    // and 2,501. Different seeds keep the two calendars from being copies of each other.
    fill(store, *store.localPath(annas), count / 2, dayStart, 1);
    fill(store, *store.localPath(bernds), count - count / 2, dayStart, 2);
    DevCalendarDemo::shareCalendar(store, bernd.id, bench::kUserId, DevArchiveRights::kSharedCalendar, QStringLiteral("Bernd"), 5);

    CAccount account;
    account.setServerPort(server.server.port());
    std::optional<LogonMessage> message;
    if (!account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message)) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }

    CCalendarDayFrame pane(&account);
    pane.resize(1400, 1000);
    pane.show();
    CArchiveTreeCtrlData node;
    node.setArchivePath(annas);
    pane.setArchive(node, 0, 6, false);

    // Allocated once and drawn over in each round, so making the picture stays out of the measured
    // times.
    QImage picture(pane.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> firstPaint, repaint, floor;
    // The counter and the start time pass from step to step by reference, so they must live until
    // script.exec() has returned.
    int loads = 0;
    Clock::time_point t;
    bench::Script script;
    script.waitFor([&] { return pane.calendars().size() == 2; }, "the shared calendar was not found", 10000);
    // One pass more than the rounds asked for: with 5 rounds, passes 0 to 5 run and pass 0 is not
    // recorded.
    for (int i = 0; i <= rounds; ++i) {
        // Another day first, so that each round chooses the day afresh.
        script.then([&] {
            // The count is noted before the date changes. Noted afterwards, it could already
            // include the new load, and the wait would then look for one more that never comes.
            loads = pane.loadsDone();
            pane.setDayViewDate(QDateTime(day.addDays(-1), QTime(12, 0)));
        });
        script.waitFor([&] { return pane.loadsDone() > loads; }, "the day before was not read");
        script.then([&] {
            loads = pane.loadsDone();
            // Started right before the date is set, so only the pane's own work and the script
            // noticing the finished load are timed.
            t = Clock::now();
            pane.setDayViewDate(QDateTime(day, QTime(12, 0)));
        });
        script.waitFor([&] { return pane.loadsDone() > loads; }, "the day was not read");
        // `i` is copied, because the loop variable is gone when the step runs; the rest are locals
        // of main and may be referenced.
        script.then([&, i] {
            pane.render(&picture);
            // render() paints before it returns, so the time includes the finished picture. It
            // must be read before `t` is set again for the repaint.
            const double first = since(t);
            t = Clock::now();
            pane.dayView()->grid()->render(&picture);
            const double again = since(t);
            // Measured right after the pane in the same round, so a slow spell of the machine
            // tends to touch both. 86,400 s is the one day shown.
            const double f = protocolFloor(account, {annas, bernds}, dayStart, dayStart + 86400, 0x301FB);
            // Placed after all three measurements, so that the first pass warms up the floor as
            // well as the pane.
            if (i == 0)
                return;  // warm-up
            firstPaint.push_back(first);
            repaint.push_back(again);
            floor.push_back(f);
        });
    }
    script.then([&] {
        std::printf("%d entries (%zu shown), %d rounds, ms min / median / max\n", count, pane.arrEntries().count(), rounds);
        std::printf("choosing the day to the painted view:  %s\n", bench::spreadText(firstPaint, "%.1f", 1000).c_str());
        std::printf("floor: the same reads, nothing else:    %s\n", bench::spreadText(floor, "%.1f", 1000).c_str());
        std::printf("one repaint of the time grid:          %s\n", bench::spreadText(repaint, "%.2f", 1000).c_str());
        const bench::Spread paint = bench::scaled(bench::spread(firstPaint), 1000);
        const bench::Spread reads = bench::scaled(bench::spread(floor), 1000);
        // Both limits must hold. With a floor of 300 ms the pane may take 360 ms; with 450 ms the
        // factor would allow 540 ms, and the fixed 500 ms decides.
        bench::summary("calendar pane: day to painted view", "1.2x floor, 500 ms", bench::number(reads.median) + " ms", paint, "ms",
                       bench::ratioText(paint.median, reads.median),
                       bench::verdict(paint.median <= 1.2 * reads.median && paint.median <= 500));
        const bench::Spread again = bench::scaled(bench::spread(repaint), 1000);
        // Here the limit itself is a miss: a median of exactly 16 ms gives "missed", whereas 500
        // ms above still passes.
        bench::summary("calendar pane: repaint", "16 ms", "-", again, "ms", "-", bench::verdict(again.median < 16));
        bench::printPeakMemory();
    });
    // A missed aim shows only in the summary lines; the exit code is whatever the script returns.
    const int code = script.exec();
    account.logoff();
    return code;
}
