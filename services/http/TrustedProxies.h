#pragma once
// The address ranges (CIDR, "10.0.0.0/8", "::1/128") of proxies and balancers whose word on a
// client's address is taken: their PROXY protocol header, their X-Forwarded-For. No other peer
// may say who the client is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talver::services {

class TrustedProxies {
  public:
    TrustedProxies() = default;
    // Throws std::invalid_argument naming a range that is not ADDRESS/BITS (or ADDRESS).
    explicit TrustedProxies(const std::vector<std::string>& ranges);

    // Returns whether any range was given.
    bool Any() const { return !ranges_.empty(); }
    // Returns whether `address` (numeric, IPv4 or IPv6) is in a range.
    bool Contains(const std::string& address) const;
    // Returns the client's address by `forwarded_for` (an X-Forwarded-For value) from a
    // trusted peer: the rightmost address that is not itself a trusted proxy, or nullopt when
    // the header names none (or is malformed).
    std::optional<std::string> ClientOf(const std::string& forwarded_for) const;

  private:
    struct Range {
        std::array<std::uint8_t, 16> bytes{};  // the network, IPv4 as IPv4-mapped IPv6
        int bits = 0;                          // prefix length over the 16 bytes
    };

    std::vector<Range> ranges_;
};

// Returns `text` as a normalised numeric address ("::ffff:1.2.3.4" as "1.2.3.4"), nullopt
// when it is no address.
std::optional<std::string> NormalAddress(const std::string& text);

}  // namespace talver::services
