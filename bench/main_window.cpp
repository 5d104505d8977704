// The client program from its start to the in-box's first screen of rows drawn in the main window,
// side by side with the same program ending right after its logon, in the same run: both with the
// saved profile of the demo user against the development server (a process of its own, the demo data,
// loopback), offscreen. Times are taken from the start of the process to the line the program prints
// (--report-first-rows, --quit-after-logon); the program's own count from its main() is shown too, and
// the difference: the time before main(), mostly the loading of the program's libraries.
// Rounds alternate the two after a warm-up that saves the profile; medians are compared. Each round
// starts once the processes the last one left behind (the web engine's, which the client starts once
// its first rows are drawn) have ended, so that none of them runs beside the start being timed.
//
//   bench_main_window [rounds, default 7]
#include "BenchProc.h"
#include "BenchStats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kServerIni = "[server]\nname=QORVEL-BENCH\nvintern=2700\nofferedClientVIntern=0\nversion=6.0.0\n\n"
                               "[users]\nsize=2\n1\\id=1\n1\\login=admin\n1\\mail=admin@qorvel-bench.example\n"
                               "1\\name=Administrator\n1\\password=admin\n1\\rights=4\n2\\id=2\n2\\login=anna\n"
                               "2\\mail=anna@qorvel-bench.example\n2\\name=Anna Berger\n2\\password=anna\n2\\rights=0\n";

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

qint64 serverPid = 0;

// The server is a process of its own: it would outlive an exit that skips main()'s locals.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_main_window: %s\n", what);
    if (serverPid > 0)
        ::kill(pid_t(serverPid), SIGKILL);
    std::exit(1);
}

// This program takes the processes its clients leave behind (see main()); waits until every one of them
// but the server has ended, ten seconds at most.
void awaitLeftovers()
{
    const auto limit = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool alive = false;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : entries) {
            bool number = false;
            const qint64 pid = name.toLongLong(&number);
            if (number && pid != serverPid && bench::parentOf(name) == getpid() && waitpid(pid_t(pid), nullptr, WNOHANG) == 0)
                alive = true;
        }
        if (!alive || Clock::now() > limit)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Run
{
    double seconds = 0;  // from the process's start to the line
    double ownMs = 0;    // what the program counted from its main()
};

// Starts the program and waits for the line that starts with `prefix` (and a number of milliseconds);
// the program is ended afterwards when it does not end by itself.
std::optional<Run> runUntil(QProcess& p, const QString& program, const QStringList& args, const QByteArray& prefix)
{
    awaitLeftovers();
    QByteArray seen;
    const auto start = Clock::now();
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return std::nullopt;
    static const QRegularExpression number(QStringLiteral("after (\\d+) ms"));
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine();
            seen += line;
            if (line.startsWith(prefix)) {
                Run r;
                r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const QRegularExpressionMatch m = number.match(QString::fromUtf8(line));
                r.ownMs = m.hasMatch() ? m.captured(1).toDouble() : 0;
                if (!p.waitForFinished(200)) {
                    p.kill();
                    p.waitForFinished(5000);
                }
                return r;
            }
        }
        if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(30000)) {
            std::fprintf(stderr, "%s", seen.constData());
            p.kill();
            p.waitForFinished(5000);
            return std::nullopt;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A client's processes that outlive it come to this program, which can then wait for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString server = bin + QStringLiteral("/qorvel-devserver");
    const QString client = bin + QStringLiteral("/qorvel-client");

    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    QDir().mkpath(data);
    QFile ini(data + QStringLiteral("/server.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(kServerIni) < 0)
        fail("cannot write the server's configuration");
    ini.close();
    if (QProcess::execute(server, {QStringLiteral("--data"), data, QStringLiteral("--make-demo")}) != 0)
        fail("cannot make the demo data");

    QProcess devserver;
    devserver.setProcessChannelMode(QProcess::MergedChannels);
    devserver.start(server, {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--discovery-port"), QStringLiteral("off")});
    QString port;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    while (port.isEmpty() && devserver.waitForReadyRead(10000)) {
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(devserver.readAll()));
        if (m.hasMatch())
            port = m.captured(1);
    }
    if (port.isEmpty())
        fail("the development server did not start");
    serverPid = devserver.processId();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);

    // The warm-up saves the profile of the demo user; later starts use it.
    if (!runUntil(p, client,
                  {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port, QStringLiteral("--user"),
                   QStringLiteral("anna"), QStringLiteral("--password"), QStringLiteral("anna"), QStringLiteral("--quit-after-logon")},
                  "qorvel-client: logged on"))
        fail("the warm-up did not log on");
    if (!runUntil(p, client, {QStringLiteral("--report-first-rows")}, "qorvel-client: first rows drawn"))
        fail("the warm-up drew no rows");

    std::vector<double> window, logon, windowOwn, logonOwn, before;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool first = (k == 0) == (round % 2 == 0);
            const auto r = first ? runUntil(p, client, {QStringLiteral("--report-first-rows")}, "qorvel-client: first rows drawn")
                                 : runUntil(p, client, {QStringLiteral("--quit-after-logon")}, "qorvel-client: logged on");
            if (!r)
                fail("a run did not finish");
            (first ? window : logon).push_back(r->seconds * 1000);
            (first ? windowOwn : logonOwn).push_back(r->ownMs);
            if (first)
                before.push_back(r->seconds * 1000 - r->ownMs);
        }
    }
    devserver.kill();
    devserver.waitForFinished(5000);

    const double w = median(window), l = median(logon);
    std::printf("client program, saved profile, development server on loopback, offscreen; median of %d rounds\n", rounds);
    std::printf("%-44s %10s %16s\n", "", "from start", "from main()");
    std::printf("%-44s %7.0f ms %13.0f ms\n", "logged on (the program ends there)", l, median(logonOwn));
    std::printf("%-44s %7.0f ms %13.0f ms\n", "in-box's first screen of rows drawn", w, median(windowOwn));
    std::printf("%-44s %7.0f ms\n", "the window's share (first rows less logon)", w - l);
    std::printf("%-44s %7.0f ms\n", "before main() (from start less from main())", median(before));
    bench::summary("main window: start to first rows", "120 ms, window < logon", bench::number(l) + " ms (logon)",
                   bench::spread(window), "ms", "window +" + bench::number(w - l) + " ms", bench::verdict(w <= 120 && w - l < l));
    std::printf("aim: first rows within 120 ms of the process's start, and the window's share below the logon's time: %s\n",
                w <= 120 && w - l < l ? "met" : "not met");
    return 0;
}
