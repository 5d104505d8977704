// The processor time an idle HTML pane costs with an animated page in its "Content" view (a square
// turning for ever, as a page's CSS may do): the client process and the engine's renderer processes
// together, over a few seconds each, with the pane shown, then hidden (its pages frozen, as the pane
// does), then hidden with the page forced to stay active (what a hidden pane did before it froze its
// pages), and with no pane at all (the floor). Offscreen, so the figures are software drawing.
//
//   bench_html_pane_idle [seconds per state, default 5]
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
#include <QElapsedTimer>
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
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : 0;
    };
    long long ticks = ticksOf(QStringLiteral("self"));
    const QString self = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!command.open(QIODevice::ReadOnly) || !command.readAll().contains("--type=renderer"))
            continue;
        // Only the renderers of this process: their helper is our child.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        QString parent = QString::fromLatin1(line.mid(line.lastIndexOf(')') + 2).split(' ').value(1));
        for (int steps = 0; steps < 8 && parent != self && parent != QLatin1String("1") && !parent.isEmpty(); ++steps) {
            QFile up(QStringLiteral("/proc/%1/stat").arg(parent));
            if (!up.open(QIODevice::ReadOnly))
                break;
            const QByteArray upLine = up.readAll();
            parent = QString::fromLatin1(upLine.mid(upLine.lastIndexOf(')') + 2).split(' ').value(1));
        }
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
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QWidget window;
    window.resize(900, 700);
    auto* pane = new CHtmlPane(nullptr, &window);
    pane->resize(900, 700);
    window.show();
    pane->setPaneOptions(CHtmlPane::kWithTabs);
    auto* page = qobject_cast<CSafeWebPage*>(pane->browser(QLatin1String(HtmlPaneText::kContentTab))->page());
    if (!page)
        return 1;
    bool shown = false;
    QObject::connect(page, &CSafeWebPage::shown, [&shown] { shown = true; });

    struct Sample
    {
        const char* what;
        double percent = 0;
    };
    std::vector<Sample> samples;
    auto start = std::make_shared<long long>(0);
    const auto measure = [&](bench::Script& script, const char* what) {
        script.then([start] { *start = ticksUsed(); });
        auto until = std::make_shared<QElapsedTimer>();
        script.then([until] { until->start(); });
        script.waitFor([until, seconds] { return until->elapsed() >= seconds * 1000; }, "the clock stopped", seconds * 1000 + 60000);
        script.then([&samples, start, what, seconds] {
            samples.push_back(Sample{what, double(ticksUsed() - *start) / seconds});
        });
    };

    bench::Script script;
    script.then([page] {
        page->showHtml(QByteArrayLiteral("<style>@keyframes k { to { transform: rotate(360deg); } }"
                                         "div { width: 200px; height: 200px; margin: 100px; background: #c33;"
                                         " animation: k 2s linear infinite; }</style><div></div>"));
    });
    script.waitFor([&shown] { return shown; }, "the page did not show", 60000);
    measure(script, "pane shown, page turning");
    script.then([pane] { pane->hide(); });
    measure(script, "pane hidden (its pages frozen)");
    script.then([page] { page->setLifecycleState(QWebEnginePage::LifecycleState::Active); });
    measure(script, "pane hidden, page kept active");
    script.then([pane] { delete pane; });
    measure(script, "no pane (the floor)");
    script.then([&] {
        std::printf("idle processor time, this process and its renderers, %d s each (100 %% = one core)\n", seconds);
        for (const Sample& s : samples)
            std::printf("  %-34s %6.1f %%\n", s.what, s.percent);
        // The hidden pane (frozen) against no pane at all, with half a point for the measure's noise.
        if (samples.size() == 4) {
            const double hidden = samples[1].percent, none = samples[3].percent;
            bench::summary("idle HTML pane: hidden", "the floor", bench::number(none) + " %", {hidden, hidden, hidden}, "%",
                           "+" + bench::number(hidden - none) + " points", bench::verdict(hidden <= none + 0.5));
        }
        bench::printPeakMemory();
    });
    return script.exec();
}
