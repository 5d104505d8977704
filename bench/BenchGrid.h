// What the list benchmarks share: the development server's answers counted with the time it spends
// on them, whether the list's first screen is loaded, and what one step measured.
#pragma once

#include "Client/ClientContentViews/MainMessageGrid.h"
#include "DevServer/DevServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <vector>

namespace bench {

using GridClock = std::chrono::steady_clock;

struct GridCounters
{
    std::atomic<long> answered{0};
    std::atomic<long> numberCalls{0};  // What 32
    std::atomic<long> rowCalls{0};     // the requests that read rows
    std::atomic<long long> serverNs{0};
};

inline GridCounters& gridCounters()
{
    static GridCounters counters;
    return counters;
}

// Counts every answer to the requests `whats`; those in `rowWhats` also as row reads. `answered`
// runs on the server's thread after each answer.
inline void countRequests(DevServer& server, std::initializer_list<uint16_t> whats, std::vector<uint16_t> rowWhats,
                          std::function<void(uint16_t what, GridClock::time_point end)> answered = {})
{
    for (const uint16_t what : whats) {
        const DevServer::Handler inner = server.handlerFor(what);
        server.registerHandler(what, [inner, rowWhats, answered](DevSession& s, TRequestPacket& request) {
            GridCounters& c = gridCounters();
            const uint16_t asked = request.What();
            ++c.answered;
            if (asked == 32)
                ++c.numberCalls;
            if (std::find(rowWhats.begin(), rowWhats.end(), asked) != rowWhats.end())
                ++c.rowCalls;
            const auto start = GridClock::now();
            inner(s, request);
            const auto end = GridClock::now();
            c.serverNs += std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
            if (answered)
                answered(asked, end);
        });
    }
}

// Every row the view shows is loaded.
inline bool screenLoaded(CMessageGrid& grid)
{
    CMessageGridModel& model = *grid.gridModel();
    if (model.rowCount() == 0)
        return false;
    const int first = std::max(0, grid.rowAt(0));
    int last = grid.rowAt(grid.viewport()->height() - 1);
    if (last < 0)
        last = model.rowCount() - 1;
    for (int i = first; i <= last; ++i)
        if (!model.rowAt(i)->isLoaded())
            return false;
    return true;
}

struct Measure
{
    double seconds = 0;
    double serverSeconds = 0;
    long trips = 0;
    long numberCalls = 0;
    long rowCalls = 0;
};

// Where the counters and the clock stood when a step started.
struct Mark
{
    long answered = 0;
    long numberCalls = 0;
    long rowCalls = 0;
    long long serverNs = 0;
    GridClock::time_point start;
};

inline Mark mark()
{
    const GridCounters& c = gridCounters();
    return {c.answered, c.numberCalls, c.rowCalls, c.serverNs, GridClock::now()};
}

// The step that started at `from`: its time, the requests it made and the server's time on them.
inline Measure measuredSince(const Mark& from)
{
    const GridCounters& c = gridCounters();
    Measure m;
    m.seconds = std::chrono::duration<double>(GridClock::now() - from.start).count();
    m.trips = c.answered - from.answered;
    m.numberCalls = c.numberCalls - from.numberCalls;
    m.rowCalls = c.rowCalls - from.rowCalls;
    m.serverSeconds = double(c.serverNs - from.serverNs) / 1e9;
    return m;
}

}  // namespace bench
