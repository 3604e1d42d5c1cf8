#pragma once
// Seeded faults on outgoing datagrams, for tests and trials of a real link: the shared
// net::FaultModel with its settings in whole milliseconds, as talver-cli's options give them.
// Each datagram may be damaged (one bit flipped), lost, sent twice, delayed (a fixed delay plus
// jitter) or held back so that later ones overtake it. The same seed gives the same pattern.
// No clock and no socket here: it only plans.

#include <cstdint>
#include <span>
#include <vector>

#include "net/util/FaultModel.h"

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
    // An outage: from outageAtMs after the transport was made, for outageMs, nothing goes out
    // and nothing that comes in is read. None while outageMs is 0.
    int64_t outageAtMs = 0;
    int64_t outageMs = 0;

    // Whether any fault is configured.
    bool Active() const { return Settings().Active(); }
    // The same faults in the shared model's terms.
    net::FaultSettings Settings() const;
};

class FaultInjector {
  public:
    explicit FaultInjector(FaultConfig config = {});

    // Plans the next datagram: may flip one bit of `datagram`, and returns the delays in
    // milliseconds after which its copies go out: none when it is lost, two when it is
    // duplicated, 0 for at once.
    std::vector<int> Plan(std::span<uint8_t> datagram);
    // Plans a datagram whose content does not matter (nothing to damage).
    std::vector<int> Plan() { return Plan({}); }
    // Plans a datagram sent `atMs` after the transport was made: lost during the outage.
    std::vector<int> Plan(std::span<uint8_t> datagram, int64_t atMs);
    // Whether `atMs` falls in the outage; one that does counts an incoming datagram cut.
    bool CutsIncoming(int64_t atMs);

    const FaultConfig& Config() const { return config_; }
    uint64_t Planned() const { return model_.Planned(); }        // datagrams planned
    uint64_t Lost() const { return model_.Lost(); }              // dropped
    uint64_t Duplicated() const { return model_.Duplicated(); }  // extra copies
    uint64_t Reordered() const { return model_.Reordered(); }    // copies held back
    uint64_t Damaged() const { return model_.Damaged(); }        // datagrams with a bit flipped
    uint64_t Cut() const { return model_.Cut(); }                // lost to the outage, either way

  private:
    static std::vector<int> Milliseconds(const std::vector<net::FaultSettings::Duration>& plan);

    FaultConfig config_;     // as given
    net::FaultModel model_;  // the shared seeded model
};

}  // namespace talver
