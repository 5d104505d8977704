// The processor time an idle HTML pane costs with an animated page in its "Content" view (a square
// turning for ever, as a page's CSS may do): the client process and the engine's renderer processes
// together, over a few seconds each, with the pane shown, then hidden (its pages frozen, as the pane
// does), then hidden with the page forced to stay active (what a hidden pane did before it froze its
// pages), and with no pane at all (the floor). Offscreen, so the figures are software drawing.
//
// The hidden pane and the floor are taken in rounds, each with a pane made anew.
//
//   bench_html_pane_idle [seconds per state, default 5] [rounds, default 3]
#include "BenchProc.h"
#include "BenchScript.h"
#include "BenchStats.h"
#include "BenchWeb.h"
#include "Client/News/HtmlPaneText.h"
#include "Client/News/Web/HtmlPane.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Client/WebViews/WebSchemes.h"
#include "tests/WebViews/WebProcesses.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Ticks (1/100 s) of user and system time of this process and of its renderer processes.
long long ticksUsed()
{
    const auto ticksOf = [](const QString& pid) -> long long {
        const QList<QByteArray> rest = bench::statFields(pid);
        return rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : 0;
    };
    long long ticks = ticksOf(QStringLiteral("self"));
    const qint64 self = getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains("--type=renderer"))
            continue;
        // Only the renderers of this process: their helper is our child.
        qint64 parent = bench::parentOf(entry);
        for (int steps = 0; steps < 8 && parent != self && parent > 1; ++steps)
            parent = bench::parentOf(QString::number(parent));
        if (parent == self)
            ticks += ticksOf(entry);
    }
    return ticks;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::WebProcess web;
    QApplication app(argc, argv);
    // The pane's window goes between rounds: that must not end the run.
    app.setQuitOnLastWindowClosed(false);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // Each round makes its pane anew: the floor is taken without one.
    std::unique_ptr<QWidget> window;
    CHtmlPane* pane = nullptr;
    CSafeWebPage* page = nullptr;
    bool shown = false;

    std::vector<double> shownPane, hidden, active, none;
    auto start = std::make_shared<long long>(0);
    const auto measure = [&](bench::Script& script, std::vector<double>& into) {
        script.then([start] { *start = ticksUsed(); });
        script.pause(seconds * 1000);
        script.then([&into, start, seconds] { into.push_back(double(ticksUsed() - *start) / seconds); });
    };
    // A change (a hidden pane freezing its pages, a renderer ending) is given two seconds to settle.
    const auto settle = [](bench::Script& script) { script.pause(2000); };

    bench::Script script;
    for (int round = 0; round < rounds; ++round) {
        script.then([&] {
            window = std::make_unique<QWidget>();
            window->resize(900, 700);
            pane = new CHtmlPane(nullptr, window.get());
            pane->resize(900, 700);
            window->show();
            pane->setPaneOptions(CHtmlPane::kWithTabs);
            page = qobject_cast<CSafeWebPage*>(pane->browser(QLatin1String(HtmlPaneText::kContentTab))->page());
            if (!page)
                return false;
            shown = false;
            QObject::connect(page, &CSafeWebPage::shown, [&shown] { shown = true; });
            page->showHtml(QByteArrayLiteral("<style>@keyframes k { to { transform: rotate(360deg); } }"
                                             "div { width: 200px; height: 200px; margin: 100px; background: #c33;"
                                             " animation: k 2s linear infinite; }</style><div></div>"));
            return true;
        });
        script.waitFor([&shown] { return shown; }, "the page did not show", 60000);
        if (round == 0)
            measure(script, shownPane);
        script.then([&] { pane->hide(); });
        settle(script);
        measure(script, hidden);
        if (round == 0) {
            script.then([&] { page->setLifecycleState(QWebEnginePage::LifecycleState::Active); });
            measure(script, active);
        }
        script.then([&] {
            window.reset();
            pane = nullptr;
            page = nullptr;
        });
        settle(script);
        measure(script, none);
    }
    script.then([&] {
        std::printf("idle processor time, this process and its renderers, %d s each, %d rounds (100 %% = one core)\n",
                    seconds, rounds);
        const std::pair<const char*, const std::vector<double>*> rows[] = {{"pane shown, page turning", &shownPane},
                                                                           {"pane hidden (its pages frozen)", &hidden},
                                                                           {"pane hidden, page kept active", &active},
                                                                           {"no pane (the floor)", &none}};
        for (const auto& [what, figures] : rows)
            std::printf("  %-34s %s %%\n", what, bench::spreadText(*figures, "%.1f").c_str());
        // The hidden pane (frozen) against no pane at all, medians of the rounds, with half a point for
        // the measure's noise (a tick is 10 ms).
        const bench::Spread h = bench::spread(hidden);
        const double floor = bench::spread(none).median;
        bench::summary("idle HTML pane: hidden", "the floor", bench::number(floor) + " %", h, "%",
                       "+" + bench::number(h.median - floor) + " points", bench::verdict(h.median <= floor + 0.5));
        bench::printPeakMemory();
    });
    return script.exec();
}
