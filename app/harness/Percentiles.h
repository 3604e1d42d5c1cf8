#pragma once
// The median and the 99th percentile of a series of times, as the figures print them.

#include <algorithm>
#include <vector>

namespace talver {

struct Percentiles {
    double p50, p99;

    // `times` is not empty.
    static Percentiles Of(std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return {times[times.size() / 2], times[times.size() * 99 / 100]};
    }
};

}  // namespace talver
