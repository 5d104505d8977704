// What composer windows leave behind once closed: the client's resident memory and the web engine's
// renderer processes, after one composer opened and closed (the floor: the engine, the profile and
// the composer's code warmed up), and after N more (default 20), each opened with "New" through the
// program's own command, its body loaded, its window closed; the windows are given their second to
// end, then the engine its moment to end the renderers. Development server in this process, offscreen.
//
//   bench_composer_windows [composers, default 20]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "BenchWeb.h"
#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/WebViews/WebSchemes.h"
#include "tests/WebViews/WebProcesses.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

struct Figures
{
    long residentKiB = 0;
    int renderers = 0;
};

Figures now() { return Figures{WebProcesses::residentKiB(), WebProcesses::renderers()}; }

// One composer opened with "New", its body loaded, and its window closed.
void openAndClose(bench::Script& script, std::vector<QPointer<CMessageViewEditor>>& composers)
{
    auto ready = std::make_shared<bool>(false);
    script.then([&composers, ready] {
        MainViewWindows::installed().startEditorNew(0, QString());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<CMessageViewEditor*>();
                c && w->isVisible() && std::find(composers.begin(), composers.end(), c) == composers.end()) {
                composers.emplace_back(c);
                QObject::connect(c, &CMessageViewEditor::contentReady, [ready] { *ready = true; });
                return true;
            }
        std::fprintf(stderr, "no composer window opened\n");
        return false;
    });
    script.waitFor([ready] { return *ready; }, "the composer's body did not load", 60000);
    script.then([&composers] { composers.back()->window()->close(); });
}

void waitUntilEnded(bench::Script& script, std::vector<QPointer<CMessageViewEditor>>& composers, const Figures* floor)
{
    script.waitFor([&composers] { return std::all_of(composers.begin(), composers.end(), [](const auto& c) { return c.isNull(); }); },
                   "a closed composer window stayed", 60000);
    // The engine ends a renderer a moment after its last page; without a floor, until the count settles.
    // Both figures are taken 3 s after the last change, as a user would look a moment later.
    auto last = std::make_shared<std::optional<int>>();
    auto since = std::make_shared<QElapsedTimer>();
    script.waitFor([floor, last, since] {
        const int count = WebProcesses::renderers();
        if (floor) {
            if (!since->isValid())
                since->start();
            return (count <= floor->renderers && since->elapsed() > 3000) || since->elapsed() > 20000;
        }
        if (*last != count) {
            *last = count;
            since->start();
        }
        return since->elapsed() > 3000;
    }, "the renderer count did not settle", 60000);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::WebProcess web;
    QApplication app(argc, argv);
    // The composers are the only windows: closing one must not end the run.
    app.setQuitOnLastWindowClosed(false);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    bench::Server benchServer;
    if (!benchServer.start())
        return 1;
    CAccount account;
    if (!bench::logon(account, benchServer))
        return 1;
    CApplicationDelegate delegate;
    delegate.applicationWillFinishLaunching();
    InstallMessageComposer([&account] { return &account; });

    std::vector<QPointer<CMessageViewEditor>> composers;
    Figures start, floor, after;
    bench::Script script;
    script.then([&] { start = now(); });
    openAndClose(script, composers);
    waitUntilEnded(script, composers, nullptr);
    script.then([&] { floor = now(); });
    for (int i = 0; i < count; ++i)
        openAndClose(script, composers);
    waitUntilEnded(script, composers, &floor);
    script.then([&] {
        after = now();
        std::printf("%d composer windows opened (New), their bodies loaded, closed\n", count);
        std::printf("  before any composer:            %6.1f MB resident, %d renderer processes\n", start.residentKiB / 1024.0,
                    start.renderers);
        std::printf("  after the first (the floor):    %6.1f MB resident, %d renderer processes\n", floor.residentKiB / 1024.0,
                    floor.renderers);
        std::printf("  after %2d more:                  %6.1f MB resident, %d renderer processes\n", count,
                    after.residentKiB / 1024.0, after.renderers);
        std::printf("  memory against the floor:       %+.1f %% (aim: within 10 %%); renderers %+d (aim: 0)\n",
                    100.0 * double(after.residentKiB - floor.residentKiB) / double(std::max(1L, floor.residentKiB)),
                    after.renderers - floor.renderers);
        std::printf("  windows still open:             %d\n", delegate.documents().openDocumentCount());
        const double grown = 100.0 * double(after.residentKiB - floor.residentKiB) / double(std::max(1L, floor.residentKiB));
        const double mb = after.residentKiB / 1024.0;
        bench::summary("composer windows: memory after " + std::to_string(count), "floor +10 %, no renderer left",
                       bench::number(floor.residentKiB / 1024.0) + " MB", {mb, mb, mb}, "MB", bench::number(grown) + " %",
                       bench::verdict(grown <= 10 && after.renderers <= floor.renderers));
        bench::printPeakMemory();
        MainViewPaneFactories::installed().editor = {};
        InstallMessageComposer({});
    });
    return script.exec();
}
