#pragma once
// Test helper: a host and a client channel joined by a SimNetwork, with their events collected.

#include <memory>
#include <random>

#include "net/channel/ReliableChannel.h"
#include "net/tests/SimNetwork.h"

namespace talver::net::test {

// Returns a random source drawing from a generator seeded with `seed`.
inline RandomBytes SeededRandom(uint64_t seed) {
    auto rng = std::make_shared<std::mt19937_64>(seed);
    return [rng](std::span<uint8_t> out) {
        for (auto& b : out) b = static_cast<uint8_t>((*rng)());
    };
}

// Returns the default configuration with a program version text.
inline ChannelConfig TestConfig(std::string version) {
    ChannelConfig config;
    config.version_text = std::move(version);
    return config;
}

// Returns an endpoint that drives `channel`.
inline SimEndpoint EndpointOf(ReliableChannel& channel) {
    return {[&channel](std::span<const uint8_t> d, TimePoint now) { channel.Receive(d, now); },
            [&channel](TimePoint now) {
                // The other end is the only sender here: answers go back to it.
                if (auto answer = channel.PollAnswer()) return answer;
                return channel.PollDatagram(now);
            },
            [&channel] { return channel.NextDeadline(); },
            [&channel](TimePoint now) { channel.OnTimer(now); }};
}

class ChannelPair {
  public:
    explicit ChannelPair(SimLinkConfig link = {}, uint64_t seed = 1,
                         ChannelConfig host_config = TestConfig("host 1.0"),
                         ChannelConfig client_config = TestConfig("client 1.0"))
        : ChannelPair(link, link, seed, std::move(host_config), std::move(client_config)) {}

    ChannelPair(SimLinkConfig to_host, SimLinkConfig to_client, uint64_t seed,
                ChannelConfig host_config, ChannelConfig client_config)
        : host(Role::Host, std::move(host_config), SeededRandom(seed * 31 + 7)),
          client(Role::Client, std::move(client_config), SeededRandom(seed * 17 + 3)),
          net(EndpointOf(client), EndpointOf(host), to_host, to_client, seed) {}

    // Moves pending events of both channels into the event lists.
    void Drain() {
        while (auto e = host.PollEvent()) host_events.push_back(std::move(*e));
        while (auto e = client.PollEvent()) client_events.push_back(std::move(*e));
    }

    // Runs until `done()` holds (events drained before each check) or `limit` passes.
    bool Run(const std::function<bool()>& done, Duration limit = std::chrono::seconds(60)) {
        return net.RunUntil(
            [&] {
                Drain();
                return done();
            },
            limit);
    }

    // Connects the client; returns whether both ends reported Connected.
    bool Connect() {
        client.Connect(net.Now());
        return Run([&] {
            return Has(host_events, ChannelEventKind::Connected) &&
                   Has(client_events, ChannelEventKind::Connected);
        });
    }

    static bool Has(const std::vector<ChannelEvent>& events, ChannelEventKind kind) {
        for (const auto& e : events) {
            if (e.kind == kind) return true;
        }
        return false;
    }

    static const ChannelEvent* Find(const std::vector<ChannelEvent>& events,
                                    ChannelEventKind kind) {
        for (const auto& e : events) {
            if (e.kind == kind) return &e;
        }
        return nullptr;
    }

    static std::vector<std::vector<uint8_t>> Messages(const std::vector<ChannelEvent>& events) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& e : events) {
            if (e.kind == ChannelEventKind::Message) out.push_back(e.message);
        }
        return out;
    }

    TimePoint Now() const { return net.Now(); }

    ReliableChannel host;                     // the host end
    ReliableChannel client;                   // the client end
    SimNetwork net;                           // client is end a, host is end b
    std::vector<ChannelEvent> host_events;    // events the host reported
    std::vector<ChannelEvent> client_events;  // events the client reported
};

}  // namespace talver::net::test
