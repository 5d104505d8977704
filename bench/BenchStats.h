// What every benchmark reports beside its figures: the spread of its rounds and the process's peak
// memory.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

inline Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// "min / median / max" of the rounds, each scaled and printed with the format given (e.g. "%.3f").
inline std::string spreadText(const std::vector<double>& v, const char* format, double scale = 1)
{
    const Spread s = spread(v);
    char buf[160];
    std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(buf, sizeof buf, f.c_str(), s.min * scale, s.median * scale, s.max * scale);
    return buf;
}

// The process's largest resident size so far, in megabytes.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One line for bench/run-all beside the human figures: "summary" and, tab-separated, what is measured,
// the aim, the floor's median (or "-"), the figure's min / median / max with its unit, the figure set
// against the floor or the aim ("-" when there is nothing to set it against) and the verdict: "met",
// "missed" or "-" (no aim, figures to report).
inline std::string number(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, v < 100 && v > -100 ? "%.3g" : "%.0f", v);
    return buf;
}

inline const char* verdict(bool met)
{
    return met ? "met" : "missed";
}

inline void summary(const std::string& what, const std::string& aim, const std::string& floor, const Spread& figure,
                    const std::string& unit, const std::string& against, const std::string& verdict)
{
    std::printf("summary\t%s\t%s\t%s\t%s / %s / %s %s\t%s\t%s\n", what.c_str(), aim.c_str(), floor.c_str(),
                number(figure.min).c_str(), number(figure.median).c_str(), number(figure.max).c_str(), unit.c_str(),
                against.c_str(), verdict.c_str());
    std::fflush(stdout);
}

// Scales every value, e.g. seconds to milliseconds.
inline Spread scaled(const Spread& s, double by)
{
    return {s.min * by, s.median * by, s.max * by};
}

inline std::string ratioText(double figure, double floor)
{
    return floor > 0 ? number(figure / floor) + "x" : std::string("-");
}

inline void printPeakMemory()
{
    std::printf("peak memory (resident): %.0f MB\n", peakMegabytes());
}

}  // namespace bench
