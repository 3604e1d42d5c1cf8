#pragma once
// Benchmark helper: round-trip times in microseconds on the steady clock, and their median.

#include <algorithm>
#include <chrono>
#include <vector>

namespace talver::net::test {

// Returns `d` in microseconds.
inline double Us(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Returns the median of `samples` (which it reorders), 0 when there are none.
inline double MedianUs(std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

}  // namespace talver::net::test
