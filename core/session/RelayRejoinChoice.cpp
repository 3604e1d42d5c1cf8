/*
 * Judges from file write times whether a return into a match can still meet the other device, and
 * how long to wait for it: NewestAge measures an age and Wait weighs such an age against the
 * window.
 */
#include "core/session/RelayRejoinChoice.h"

#include <algorithm>
#include <filesystem>

namespace talver {

namespace {
// A clock set back by less than this still counts the files as written just now.
constexpr std::chrono::seconds kClockSlack{60};
}  // namespace

std::optional<std::chrono::seconds> RelayRejoinChoice::Wait(bool hasPlace, bool finished,
                                                            std::optional<std::chrono::seconds> age,
                                                            std::chrono::seconds window) {
    // An age of -60 s still passes, -61 s does not.
    if (!hasPlace || finished || !age || *age < -kClockSlack || *age >= window) return std::nullopt;
    // With a window of 120 s, an age of 30 s gives 90 s, 115 s gives 10 s instead of 5, and -20 s
    // counts as zero and gives 120 s.
    return std::max(window - std::max(*age, std::chrono::seconds{0}), LEAST_WAIT);
}

std::optional<std::chrono::seconds> RelayRejoinChoice::NewestAge(
    const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    std::optional<fs::file_time_type> newest;
    for (const std::string& path : paths) {
        std::error_code ec;
        const auto written = fs::last_write_time(path, ec);
        // A file that is missing or cannot be read is passed over, so the others still decide.
        if (ec) continue;
        if (!newest || written > *newest) newest = written;
    }
    if (!newest) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                            *newest);
}

}  // namespace talver
