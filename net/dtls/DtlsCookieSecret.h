#pragma once
// The secret behind DTLS cookies: a cookie is a truncated HMAC-SHA256 of the client's address
// under a secret that is replaced every `rotation`. A cookie made under the current or the
// previous secret is accepted, so one stays good for between one and two rotations. Nothing
// per client is kept.

#include <array>
#include <optional>
#include <span>

#include "net/channel/ChannelConfig.h"

namespace talver::net {

inline constexpr size_t kDtlsCookieSize = 16;  // bytes of a cookie
using DtlsCookie = std::array<uint8_t, kDtlsCookieSize>;

class DtlsCookieSecret {
  public:
    // Draws the first secret from `random` (which outlives this object).
    DtlsCookieSecret(RandomBytes random, Duration rotation = std::chrono::seconds(30));

    // Replaces the secret when a rotation is due at `now` (the first call starts the clock).
    void Rotate(TimePoint now);
    // Returns when Rotate next has work, nullopt before the first call.
    std::optional<TimePoint> NextRotation() const { return next_; }

    // Returns the cookie of `address` under the current secret.
    DtlsCookie Make(std::span<const uint8_t> address) const;
    // Returns whether `cookie` is the cookie of `address` under the current or previous secret.
    bool Check(std::span<const uint8_t> address, std::span<const uint8_t> cookie) const;

  private:
    static DtlsCookie Under(const std::array<uint8_t, 32>& secret,
                            std::span<const uint8_t> address);

    RandomBytes random_;                  // draws secrets
    Duration rotation_;                   // how long a secret is current
    std::array<uint8_t, 32> current_{};   // cookies are made under this
    std::array<uint8_t, 32> previous_{};  // and still accepted under this
    std::optional<TimePoint> next_;       // when the secret is next replaced
};

}  // namespace talver::net
