#pragma once
// Test helper: a host and a client ChannelNetworkLayer joined by two simulated datagram links
// (latency, jitter, seeded loss, duplication, reordering and damage) on simulated time, and on
// demand a stranger: a third device with links of its own that knocks on the host. Each step
// jumps to the next arrival, layer deadline or frame, delivers, polls and runs the frame
// callback.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/ChannelNetworkLayer.h"
#include "core/platform/Log.h"
#include "net/tests/SimLink.h"

namespace talver::testing {

using namespace std::chrono_literals;
using net::test::SimLink;
using net::test::SimLinkConfig;

// One end's transport: what it sends goes onto its outgoing link while it is open.
class SimTransport : public DatagramTransport {
  public:
    SimTransport(SimLink& out, const net::TimePoint& now) : out_(out), now_(now) {}

    std::optional<std::string> Open(Role, const std::string&, uint16_t) override {
        if (failOpen) return failOpen;
        open = true;
        return std::nullopt;
    }
    void Close() override { open = false; }
    void Send(std::span<const uint8_t> datagram) override {
        if (!open) return;
        ++sent;
        out_.Send({datagram.begin(), datagram.end()}, now_);
    }
    // Answers go back on the link towards the sender being handed over (replyTo).
    void Reply(std::span<const uint8_t> datagram) override {
        if (!open) return;
        ++replies;
        (replyTo ? *replyTo : out_).Send({datagram.begin(), datagram.end()}, now_);
    }
    TransportKind Kind() const override { return kind; }
    void Configure(const RelayServerData& data, bool) override { configured.push_back(data); }

    bool open = false;                    // between Open and Close
    uint64_t sent = 0;                    // datagrams put on the link
    uint64_t replies = 0;                 // answers to the sender being handed over
    SimLink* replyTo = nullptr;           // the link back to that sender, while handing over
    std::optional<std::string> failOpen;  // Open fails with this text
    TransportKind kind = TransportKind::Direct;
    std::vector<RelayServerData> configured;  // the relay places given, in order

  private:
    SimLink& out_;
    const net::TimePoint& now_;
};

// Lines a log received, as "domain: text".
struct LogLines {
    explicit LogLines(Log& log) : log_(log) {
        log_.Subscribe(this, [this](LogLevel, std::string_view domain, const std::string& line) {
            lines.push_back(std::string(domain) + ": " + line);
        });
    }
    ~LogLines() { log_.Unsubscribe(this); }
    bool Has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    std::vector<std::string> lines;

  private:
    Log& log_;
};

inline net::RandomBytes SeededBytes(uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](std::span<uint8_t> out) {
        for (auto& b : out) b = static_cast<uint8_t>((*rng)());
    };
}

// A third device on the simulated network: its own links to and from the host.
struct SimStranger {
    SimStranger(SimLinkConfig link, uint64_t seed, const net::TimePoint& now)
        : toHost(link, seed * 2 + 101),
          fromHost(link, seed * 2 + 102),
          transport(toHost, now),
          layer(
              transport, [&now] { return now; }, SeededBytes(seed * 13 + 9), log) {}

    SimLink toHost, fromHost;
    SimTransport transport;
    Log log;
    ChannelNetworkLayer layer;
};

class SimLayerPair {
  public:
    static constexpr net::Duration FRAME = std::chrono::microseconds(16667);

    explicit SimLayerPair(SimLinkConfig link = {}, uint64_t seed = 1)
        : toHost(link, seed * 2 + 1),
          toClient(link, seed * 2 + 2),
          hostTransport(toClient, now),
          clientTransport(toHost, now),
          host(
              hostTransport, [this] { return now; }, SeededBytes(seed * 7 + 3), hostLog),
          client(
              clientTransport, [this] { return now; }, SeededBytes(seed * 11 + 5), clientLog) {}

    // Adds the stranger (once); it starts nothing by itself.
    SimStranger& AddStranger(SimLinkConfig link = {}, uint64_t seed = 1) {
        if (!stranger) stranger = std::make_unique<SimStranger>(link, seed, now);
        return *stranger;
    }

    // Changes both links from now on.
    void Reconfigure(SimLinkConfig link) {
        toHost.Reconfigure(link);
        toClient.Reconfigure(link);
    }

    // Runs until `done()` holds (checked after every step) or `limit` of simulated time passes;
    // returns whether it held. `onFrame`, when set, runs every FRAME.
    bool RunUntil(const std::function<bool()>& done, net::Duration limit) {
        const net::TimePoint end = now + limit;
        for (uint64_t steps = 0; !done(); ++steps) {
            if (steps > 20'000'000) throw std::runtime_error("SimLayerPair: no progress");
            std::optional<net::TimePoint> next;
            for (auto t : {toHost.NextArrival(), toClient.NextArrival(), host.NextDeadline(),
                           client.NextDeadline()}) {
                if (t && (!next || *t < *next)) next = t;
            }
            if (stranger) {
                for (auto t : {stranger->toHost.NextArrival(), stranger->fromHost.NextArrival(),
                               stranger->layer.NextDeadline()}) {
                    if (t && (!next || *t < *next)) next = t;
                }
            }
            if (onFrame && (!next || nextFrame_ < *next)) next = nextFrame_;
            if (!next || *next > end) {
                now = end;
                return done();
            }
            if (*next > now) now = *next;
            Step();
        }
        return true;
    }
    void Advance(net::Duration d) {
        RunUntil([] { return false; }, d);
    }

    net::TimePoint now{};
    SimLink toHost, toClient;
    SimTransport hostTransport, clientTransport;
    Log hostLog, clientLog;
    ChannelNetworkLayer host, client;
    std::function<void()> onFrame;
    net::TimePoint hostHeard{}, clientHeard{};  // when each end last received a datagram
    std::unique_ptr<SimStranger> stranger;      // a third device, once added

  private:
    static void Deliver(SimLink& link, SimTransport& to, ChannelNetworkLayer& layer,
                        net::TimePoint now, net::TimePoint& heard, SimLink* back = nullptr) {
        bool any = false;
        while (auto d = link.Deliver(now)) {
            if (!to.open) continue;  // a closed port
            to.replyTo = back;
            layer.Receive(*d, now);
            to.replyTo = nullptr;
            heard = now;
            any = true;
        }
        if (any) layer.Poll(now);
    }
    static void PollDue(ChannelNetworkLayer& layer, net::TimePoint now) {
        if (auto t = layer.NextDeadline(); t && *t <= now) layer.Poll(now);
    }
    void Step() {
        Deliver(toHost, hostTransport, host, now, hostHeard);
        Deliver(toClient, clientTransport, client, now, clientHeard);
        if (stranger) {
            Deliver(stranger->toHost, hostTransport, host, now, hostHeard, &stranger->fromHost);
            net::TimePoint heard{};
            Deliver(stranger->fromHost, stranger->transport, stranger->layer, now, heard);
            PollDue(stranger->layer, now);
        }
        PollDue(host, now);
        PollDue(client, now);
        if (onFrame && now >= nextFrame_) {
            nextFrame_ += FRAME;
            onFrame();
        }
    }

    net::TimePoint nextFrame_{};
};

}  // namespace talver::testing
