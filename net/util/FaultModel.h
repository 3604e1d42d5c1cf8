#pragma once
// The one seeded model of a bad link, shared by the simulated link of the tests, the UDP fault
// injector of talver-cli and the channel benchmark: each datagram may be damaged (one bit
// flipped), lost, sent twice, delayed (a fixed delay plus uniform jitter) and held back so that
// later ones overtake it. It draws from the project's own Random (PCG32), so a seed gives the
// same pattern on every compiler and platform. No clock and no socket: it only plans.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "net/util/Random.h"

namespace talver::net {

struct FaultSettings {
    using Duration = std::chrono::microseconds;
    double loss = 0;       // probability that a datagram is dropped
    double duplicate = 0;  // probability that it is sent twice
    double reorder = 0;    // probability that a copy is held back by reorder_delay
    double corrupt = 0;    // probability that one bit of a datagram is flipped
    Duration delay{};      // delay of every copy
    Duration jitter{};     // extra delay of each copy, uniform in [0, jitter]
    Duration reorder_delay = std::chrono::milliseconds(7);  // how long a held copy waits more
    // An outage: from outage_at (on the caller's time line, from its start) for outage_for,
    // every datagram is lost, whichever way it goes. None while outage_for is zero.
    Duration outage_at{};
    Duration outage_for{};

    // Whether any fault is configured.
    bool Active() const {
        return loss > 0 || duplicate > 0 || reorder > 0 || corrupt > 0 || delay.count() > 0 ||
               jitter.count() > 0 || outage_for.count() > 0;
    }
    // Whether `at` (from the start of the caller's time line) falls in the outage.
    bool InOutage(Duration at) const {
        return outage_for.count() > 0 && at >= outage_at && at < outage_at + outage_for;
    }
};

class FaultModel {
  public:
    // The model with `settings` drawing from a generator seeded with `seed` (64 bits folded to
    // the generator's 32).
    FaultModel(FaultSettings settings, uint64_t seed);

    // Plans one datagram: first flips one of its bits (with probability corrupt), then returns
    // the delays after which its copies go out or arrive — none when it is lost, two when it
    // is duplicated. Draws nothing for a fault whose probability or range is zero, so adding a
    // fault kind leaves the patterns of the others' settings as they were.
    std::vector<FaultSettings::Duration> Plan(std::span<uint8_t> datagram);
    // Plans one datagram sent at `at` (from the start of the caller's time line): lost without
    // a draw during the outage, as Plan otherwise.
    std::vector<FaultSettings::Duration> Plan(std::span<uint8_t> datagram,
                                              FaultSettings::Duration at);
    // Counts a datagram that arrived during the outage and was dropped unread.
    void CutIncoming() { ++cut_; }

    // Changes the settings from now on; the generator runs on.
    void Reconfigure(FaultSettings settings) { settings_ = settings; }
    const FaultSettings& Settings() const { return settings_; }

    uint64_t Planned() const { return planned_; }        // datagrams planned
    uint64_t Lost() const { return lost_; }              // dropped
    uint64_t Duplicated() const { return duplicated_; }  // extra copies
    uint64_t Reordered() const { return reordered_; }    // copies held back
    uint64_t Damaged() const { return damaged_; }        // datagrams with a bit flipped
    uint64_t Cut() const { return cut_; }                // lost to the outage, either way

  private:
    bool Chance(double p);

    FaultSettings settings_;  // what happens, how often
    Random rng_;              // the seeded pattern
    uint64_t planned_ = 0, lost_ = 0, duplicated_ = 0, reordered_ = 0, damaged_ = 0, cut_ = 0;
};

}  // namespace talver::net
