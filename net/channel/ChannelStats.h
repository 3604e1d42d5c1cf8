#pragma once
// Counters and current estimates of one reliable channel, for logs, tests and benchmarks.

#include <cstdint>

#include "net/channel/ChannelConfig.h"

namespace talver::net {

// Datagrams refused whole, by reason. A refused datagram changes no state.
struct RefusedCounts {
    uint64_t malformed = 0;           // a field out of range, an unknown type, bad UTF-8
    uint64_t truncated = 0;           // the datagram ended inside a field
    uint64_t oversized = 0;           // longer than the configured maximum datagram
    uint64_t duplicate = 0;           // a packet number already received (replayed or duplicated)
    uint64_t unknown_connection = 0;  // addressed to another connection id
    uint64_t unexpected = 0;          // valid, but not in this state (data before the handshake)
    uint64_t bad_ack = 0;             // acknowledges a packet never sent
    uint64_t bad_crc = 0;             // damaged on the way: the check value does not match
    uint64_t stranger = 0;            // a connect request this host turns away (busy, protocol)

    // Returns the datagrams refused for any reason.
    uint64_t Total() const {
        return malformed + truncated + oversized + duplicate + unknown_connection + unexpected +
               bad_ack + bad_crc + stranger;
    }
};

struct ChannelStats {
    uint64_t datagrams_in = 0;        // datagrams given to Receive, refused ones included
    uint64_t datagrams_out = 0;       // datagrams returned by PollDatagram
    uint64_t answers_out = 0;         // answers to turned-away clients returned by PollAnswer
    uint64_t bytes_in = 0;            // bytes of datagrams_in
    uint64_t bytes_out = 0;           // bytes of datagrams_out
    uint64_t messages_in = 0;         // whole messages delivered as events
    uint64_t messages_out = 0;        // messages accepted by Send
    uint64_t logs_in = 0;             // log lines delivered as events
    uint64_t logs_out = 0;            // log lines accepted by SendLog
    uint64_t segments_out = 0;        // message fragments sent, first transmissions
    uint64_t retransmits = 0;         // message fragments sent again after a loss
    uint64_t duplicate_segments = 0;  // fragments received again (already delivered or buffered)
    uint64_t beyond_window = 0;       // fragments dropped for lying beyond the receive window
    uint64_t packets_lost = 0;        // sent packets declared lost
    uint64_t packets_in = 0;          // the peer's packets received, each once
    uint64_t packets_in_span = 0;     // the peer's packets sent up to the newest received
    uint64_t timeouts = 0;            // retransmit timer expiries
    uint64_t tail_probes = 0;         // tail probes sent before the retransmit timer
    RefusedCounts refused;            // datagrams refused whole, by reason
    Duration smoothed_rtt{};          // current smoothed round-trip time (0 before a sample)
    Duration rtt_variation{};         // current round-trip variation
    Duration rto{};                   // current retransmit timeout, before backoff
    uint64_t congestion_window = 0;   // bytes allowed in flight
    uint64_t bytes_in_flight = 0;     // bytes sent, unacknowledged and not declared lost
};

}  // namespace talver::net
