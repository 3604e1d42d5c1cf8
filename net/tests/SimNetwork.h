#pragma once
// Test helper: two sans-I/O endpoints joined by two SimLinks, run on simulated time. Each step
// jumps to the next arrival or deadline, delivers, runs timers and drains the endpoints'
// outgoing datagrams onto the links.

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "net/tests/SimLink.h"

namespace talver::net::test {

// The four calls the network makes on one end, so that a bare channel and a channel inside
// DTLS plug in alike.
struct SimEndpoint {
    std::function<void(std::span<const uint8_t>, TimePoint)> receive;    // a datagram arrived
    std::function<std::optional<std::vector<uint8_t>>(TimePoint)> poll;  // next to send
    std::function<std::optional<TimePoint>()> deadline;                  // next timer
    std::function<void(TimePoint)> on_timer;                             // run timers
};

class SimNetwork {
  public:
    SimNetwork(SimEndpoint a, SimEndpoint b, SimLinkConfig a_to_b, SimLinkConfig b_to_a,
               uint64_t seed)
        : a_(std::move(a)), b_(std::move(b)), ab_(a_to_b, seed), ba_(b_to_a, seed * 7919 + 1) {}

    // Moves every datagram the endpoints have ready onto the links.
    void Flush() {
        while (auto d = a_.poll(now_)) {
            if (tap_ab_) tap_ab_(*d);
            ab_.Send(std::move(*d), now_);
        }
        while (auto d = b_.poll(now_)) {
            if (tap_ba_) tap_ba_(*d);
            ba_.Send(std::move(*d), now_);
        }
    }

    // Runs until `done()` returns true (checked after every step) or simulated time passes
    // `limit` from now. Returns whether `done()` became true.
    bool RunUntil(const std::function<bool()>& done, Duration limit) {
        const TimePoint end = now_ + limit;
        Flush();
        for (uint64_t steps = 0; !done(); ++steps) {
            if (steps > 50'000'000) throw std::runtime_error("SimNetwork: no progress");
            auto next =
                Earliest({ab_.NextArrival(), ba_.NextArrival(), a_.deadline(), b_.deadline()});
            if (!next || *next > end) {
                now_ = end;
                return done();
            }
            if (*next > now_) now_ = *next;
            Step();
        }
        return true;
    }

    // Advances simulated time by `d`, doing whatever falls due on the way.
    void Advance(Duration d) {
        RunUntil([] { return false; }, d);
    }

    TimePoint Now() const { return now_; }
    SimLink& AtoB() { return ab_; }
    SimLink& BtoA() { return ba_; }
    // Sees (and may change) every datagram from a before it enters the link.
    void TapAtoB(std::function<void(std::vector<uint8_t>&)> tap) { tap_ab_ = std::move(tap); }
    void TapBtoA(std::function<void(std::vector<uint8_t>&)> tap) { tap_ba_ = std::move(tap); }

  private:
    static std::optional<TimePoint> Earliest(std::initializer_list<std::optional<TimePoint>> ts) {
        std::optional<TimePoint> best;
        for (const auto& t : ts) {
            if (t && (!best || *t < *best)) best = t;
        }
        return best;
    }

    void Step() {
        while (auto d = ab_.Deliver(now_)) b_.receive(*d, now_);
        while (auto d = ba_.Deliver(now_)) a_.receive(*d, now_);
        if (auto t = a_.deadline(); t && *t <= now_) a_.on_timer(now_);
        if (auto t = b_.deadline(); t && *t <= now_) b_.on_timer(now_);
        Flush();
    }

    SimEndpoint a_;                                      // first end
    SimEndpoint b_;                                      // second end
    SimLink ab_;                                         // a -> b
    SimLink ba_;                                         // b -> a
    TimePoint now_{std::chrono::seconds(1000)};          // simulated time
    std::function<void(std::vector<uint8_t>&)> tap_ab_;  // sees a's datagrams
    std::function<void(std::vector<uint8_t>&)> tap_ba_;  // sees b's datagrams
};

}  // namespace talver::net::test
