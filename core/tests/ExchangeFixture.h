#pragma once
// A device pair on a fresh match that records every order each device applies, and helpers
// that build raw messages as the networking layer hands them over.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/PairFixture.h"
#include "net/codec/MessageWriter.h"

namespace talver::testing {

using Applied = std::vector<std::pair<std::string, bool>>;  // operation, from the other device

class ExchangeTest : public PairTest {
  protected:
    void Record() {
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            applied[d].clear();
            d->exchange.OnApplied = [this, d](std::string_view op, bool remote) {
                applied[d].emplace_back(std::string(op), remote);
            };
        }
    }
    Device& Other(Device& d) { return &d == &pair->Host() ? pair->Client() : pair->Host(); }

    std::map<Device*, Applied> applied;
};

// A fresh match, recording from the start.
class ExchangeWireTest : public ExchangeTest {
  protected:
    void SetUp() override {
        StartPair();
        Record();
    }
};

// A message with identifier id followed by raw payload bytes.
inline std::vector<uint8_t> Message(uint32_t id, std::vector<uint8_t> payload = {}) {
    std::vector<uint8_t> bytes = net::MessageWriter(id).Bytes();
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A message written parameter by parameter.
inline std::vector<uint8_t> Written(uint32_t id,
                                    const std::function<void(net::MessageWriter&)>& fill) {
    net::MessageWriter out(id);
    fill(out);
    return std::move(out).Finish();
}

}  // namespace talver::testing
