#pragma once
// Test helper: one direction of a simulated network link on simulated time, deterministic for
// a given seed (after picoquic's sim_link); its faults are drawn by the shared FaultModel.
// Datagrams are delayed by a base latency plus jitter, may be lost, duplicated, held back
// (reordered) or damaged (one bit flipped), and may queue behind a bandwidth limit with a tail-drop
// queue.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/util/FaultModel.h"

namespace talver::net::test {

struct SimLinkConfig {
    Duration latency = std::chrono::milliseconds(10);       // base one-way delay
    Duration jitter{};                                      // extra delay, uniform in [0, jitter]
    double loss = 0;                                        // probability a datagram is dropped
    double duplicate = 0;                                   // probability it arrives twice
    double reorder = 0;                                     // probability it is held back
    Duration reorder_delay = std::chrono::milliseconds(7);  // how long a held datagram waits
    double corrupt = 0;                                     // probability one bit is flipped
    uint64_t bytes_per_second = 0;                          // bandwidth; 0 is unlimited
    uint64_t queue_bytes = 0;                               // bottleneck queue; 0 is unlimited
    // An outage: every datagram sent from outage_at (simulated time from its start) for
    // outage_for is lost. None while outage_for is zero.
    Duration outage_at{};
    Duration outage_for{};
};

class SimLink {
  public:
    SimLink(SimLinkConfig config, uint64_t seed) : config_(config), faults_(Faults(config), seed) {}

    // Puts a datagram on the link at `now`.
    void Send(std::vector<uint8_t> datagram, TimePoint now) {
        ++sent_;
        const auto delays = faults_.Plan(
            datagram, std::chrono::duration_cast<FaultSettings::Duration>(now - TimePoint{}));
        if (delays.empty()) {
            ++dropped_;
            return;
        }
        TimePoint leave = now;
        if (config_.bytes_per_second > 0) {
            const TimePoint start = std::max(now, link_free_);
            const auto backlog = std::chrono::duration<double>(start - now).count() *
                                 static_cast<double>(config_.bytes_per_second);
            if (config_.queue_bytes > 0 && backlog > static_cast<double>(config_.queue_bytes)) {
                ++dropped_;
                ++queue_drops_;
                return;
            }
            link_free_ = start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
                                     static_cast<double>(datagram.size()) /
                                     static_cast<double>(config_.bytes_per_second)));
            leave = link_free_;
        }
        for (const auto delay : delays) {
            in_flight_.emplace(std::make_pair(leave + config_.latency + delay, order_++), datagram);
        }
    }

    // Returns the next datagram due at `now`, std::nullopt when none is.
    // One due to arrive during the outage is lost on the way.
    std::optional<std::vector<uint8_t>> Deliver(TimePoint now) {
        while (!in_flight_.empty() && in_flight_.begin()->first.first <= now) {
            const TimePoint at = in_flight_.begin()->first.first;
            auto datagram = std::move(in_flight_.begin()->second);
            in_flight_.erase(in_flight_.begin());
            if (faults_.Settings().InOutage(
                    std::chrono::duration_cast<FaultSettings::Duration>(at - TimePoint{}))) {
                ++dropped_;
                faults_.CutIncoming();
                continue;
            }
            ++delivered_;
            return datagram;
        }
        return std::nullopt;
    }

    // Returns when the next datagram arrives, std::nullopt when the link is empty.
    std::optional<TimePoint> NextArrival() const {
        if (in_flight_.empty()) return std::nullopt;
        return in_flight_.begin()->first.first;
    }

    // Changes the link's behaviour from now on (datagrams already on it are kept).
    void Reconfigure(SimLinkConfig config) {
        config_ = config;
        faults_.Reconfigure(Faults(config));
    }

    uint64_t Sent() const { return sent_; }
    uint64_t Dropped() const { return dropped_; }
    uint64_t QueueDrops() const { return queue_drops_; }
    uint64_t Duplicated() const { return faults_.Duplicated(); }
    uint64_t Delivered() const { return delivered_; }
    uint64_t Corrupted() const { return faults_.Damaged(); }
    uint64_t Cut() const { return faults_.Cut(); }

  private:
    // The shared fault model's part of the link: everything but latency and the bottleneck.
    static FaultSettings Faults(const SimLinkConfig& config) {
        using std::chrono::duration_cast;
        FaultSettings faults;
        faults.loss = config.loss;
        faults.duplicate = config.duplicate;
        faults.reorder = config.reorder;
        faults.corrupt = config.corrupt;
        faults.jitter = duration_cast<FaultSettings::Duration>(config.jitter);
        faults.reorder_delay = duration_cast<FaultSettings::Duration>(config.reorder_delay);
        faults.outage_at = duration_cast<FaultSettings::Duration>(config.outage_at);
        faults.outage_for = duration_cast<FaultSettings::Duration>(config.outage_for);
        return faults;
    }

    SimLinkConfig config_;   // behaviour
    FaultModel faults_;      // the seeded pattern of damage, losses, copies and delays
    TimePoint link_free_{};  // when the bottleneck finishes its queue
    uint64_t order_ = 0;     // tie-breaker keeping equal arrival times in send order
    std::map<std::pair<TimePoint, uint64_t>, std::vector<uint8_t>> in_flight_;  // by arrival
    uint64_t sent_ = 0;         // datagrams put on the link
    uint64_t dropped_ = 0;      // lost, by chance or at the queue
    uint64_t queue_drops_ = 0;  // dropped at the full queue
    uint64_t delivered_ = 0;    // datagrams handed out
};

}  // namespace talver::net::test
