#pragma once
// Whether a saved relay match is continued by going back into the match the other device
// still waits in (with the relay place kept beside the match file), or through a continued
// lobby as a new meeting. The other device waits for its resume window from the drop; the
// newest write of this device's files of the match (the place, the match file) tells when this
// device was last in it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace talver {

class RelayRejoinChoice {
  public:
    // The least wait for the other device's word, so that a return late in the window still
    // has time to bind at the relay and meet.
    static constexpr std::chrono::seconds LEAST_WAIT{10};

    // How long to wait for the other device's word after going back into the match, or
    // nullopt to continue through a lobby: when there is no place, the match is over, or the
    // device was last in it (`age` ago) no sooner than `window` before now. An unknown age is
    // no return; an age a little below zero (a clock set back) counts as none.
    static std::optional<std::chrono::seconds> Wait(bool hasPlace, bool finished,
                                                    std::optional<std::chrono::seconds> age,
                                                    std::chrono::seconds window);
    // The time since the newest write of the files at `paths` that exist; nullopt when none.
    static std::optional<std::chrono::seconds> NewestAge(const std::vector<std::string>& paths);
};

}  // namespace talver
