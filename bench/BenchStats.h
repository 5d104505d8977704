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

inline void printPeakMemory()
{
    std::printf("peak memory (resident): %.0f MB\n", peakMegabytes());
}

}  // namespace bench
