#pragma once
// Counters of the relay's state machine, read by the metrics.

#include <array>
#include <cstdint>

#include "net/relay/RelayWire.h"

namespace talver::net {

struct RelayCounters {
    uint64_t records_in = 0;       // relay messages received from devices
    uint64_t records_out = 0;      // relay messages sent to devices
    uint64_t forwarded = 0;        // Data messages passed from one side to the other
    uint64_t forwarded_bytes = 0;  // payload bytes of `forwarded`
    uint64_t dropped_no_peer = 0;  // Data with nobody on the other side
    uint64_t binds = 0;            // binds accepted
    uint64_t ended_idle = 0;       // sessions ended for silence
    std::array<uint64_t, kRelayRefusalCount> refused{};  // refusals, indexed by RelayRefusal

    // Returns the refusals of `reason`.
    uint64_t Refused(RelayRefusal reason) const { return refused[static_cast<size_t>(reason)]; }
};

}  // namespace talver::net
