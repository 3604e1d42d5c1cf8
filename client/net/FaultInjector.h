#pragma once
// Seeded faults on outgoing datagrams, for tests and trials of a real link: each datagram may be
// lost, sent twice, delayed (a fixed delay plus jitter), held back so that later ones overtake
// it, or damaged (one bit flipped). The same seed gives the same pattern. No clock and no socket
// here: it only plans.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace talver {

struct FaultConfig {
    double loss = 0;       // probability that a datagram is dropped
    double duplicate = 0;  // probability that it is sent twice
    double reorder = 0;    // probability that a copy is held back by reorderMs
    int delayMs = 0;       // delay of every datagram
    int jitterMs = 0;      // extra delay, uniform in [0, jitterMs]
    int reorderMs = 20;    // how long a held-back copy waits beyond its delay
    double corrupt = 0;    // probability that one bit of a datagram is flipped
    uint64_t seed = 1;     // the pattern

    // Whether any fault is configured.
    bool Active() const {
        return loss > 0 || duplicate > 0 || reorder > 0 || delayMs > 0 || jitterMs > 0 ||
               corrupt > 0;
    }
};

class FaultInjector {
  public:
    explicit FaultInjector(FaultConfig config = {});

    // The delays in milliseconds after which the copies of the next datagram go out: none when
    // it is lost, two when it is duplicated, 0 for at once.
    std::vector<int> Plan();
    // Flips one bit of `datagram` with the configured probability; returns whether it did.
    bool Damage(std::span<uint8_t> datagram);

    const FaultConfig& Config() const { return config_; }
    uint64_t Planned() const { return planned_; }        // datagrams planned
    uint64_t Lost() const { return lost_; }              // dropped
    uint64_t Duplicated() const { return duplicated_; }  // extra copies
    uint64_t Reordered() const { return reordered_; }    // copies held back
    uint64_t Damaged() const { return damaged_; }        // datagrams with a bit flipped

  private:
    bool Chance(double p);

    FaultConfig config_;
    std::mt19937_64 rng_;
    uint64_t planned_ = 0, lost_ = 0, duplicated_ = 0, reordered_ = 0, damaged_ = 0;
};

}  // namespace talver
