#pragma once
// Time, roles, randomness and tunables of the reliable channel.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace talver::net {

// The channel never reads a clock: every call takes the caller's `now` on this time line.
// Tests pass simulated points (TimePoint{} + offset); adapters pass steady_clock::now().
using ChannelClock = std::chrono::steady_clock;
using TimePoint = ChannelClock::time_point;
using Duration = ChannelClock::duration;

// Fills its argument with unpredictable bytes (a CSPRNG in the program, a seeded generator in
// tests). Must not throw.
using RandomBytes = std::function<void(std::span<uint8_t> out)>;

// The wire protocol this implementation speaks; a peer speaking another is refused.
// 2: every datagram carries a CRC-32C.
inline constexpr uint32_t kChannelProtocolVersion = 2;

// Which end of the connection this channel is.
enum class Role {
    Host,    // waits for the one client's connect request
    Client,  // sends the connect request
};

struct ChannelConfig {
    std::string version_text;                             // program version sent in the handshake
    uint32_t protocol_version = kChannelProtocolVersion;  // wire protocol announced (tests vary it)
    size_t max_datagram = 1200;          // largest datagram sent or accepted, bytes
    uint64_t max_message = 64ull << 20;  // largest message sent or accepted, bytes
    size_t max_log_line = 16 << 10;      // longer log lines are cut to this, bytes
    uint32_t receive_window = 4096;      // segments buffered ahead of the next expected
    uint32_t initial_window = 32;        // congestion window at start, datagrams
    uint32_t min_window = 4;             // congestion window floor, datagrams
    Duration initial_rto =
        std::chrono::milliseconds(500);                // retransmit timeout before an RTT sample
    Duration min_rto = std::chrono::milliseconds(10);  // lower bound of the retransmit timeout
    Duration max_rto = std::chrono::seconds(2);        // upper bound, backoff included
    Duration max_ack_delay = std::chrono::milliseconds(5);  // longest an acknowledgement waits
    uint32_t ack_every = 2;  // acknowledge at once after this many packets
    // Ping after sending nothing this long: a fifth of the 5 s of silence that counts as a drop,
    // so a lossy link does not lose every ping of that time.
    Duration keepalive_interval = std::chrono::seconds(1);
    Duration idle_timeout = std::chrono::seconds(10);  // disconnect after hearing nothing this long
    Duration connect_timeout = std::chrono::seconds(10);  // client gives up connecting after this
    uint32_t stranger_burst = 8;  // turned-away clients answered (and reported) at once, at most
    Duration stranger_interval =
        std::chrono::milliseconds(250);  // then one more answer per this interval
    // The match's resume key, when known. A client proves with it in its connect request that
    // it returns to that match; a host takes a new connect request in place of its silent
    // client only with that proof (ResumeProof.h). Never logged.
    std::vector<uint8_t> resume_key;
    // A host continuing a match whose key it holds takes as its first client too only one
    // that proves the key; any other is turned away as busy.
    bool demand_resume_proof = false;
};

}  // namespace talver::net
