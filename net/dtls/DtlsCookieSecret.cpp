/*
 * Derives cookies from a keyed hash, so checking one means computing it again rather than looking
 * it up. Make uses the current secret and Check tries both. Rotate does nothing unless called with
 * the time, so the owner has to drive it.
 */
#include "net/dtls/DtlsCookieSecret.h"

#include "net/crypto/HmacSha256.h"

namespace talver::net {

DtlsCookieSecret::DtlsCookieSecret(RandomBytes random, Duration rotation)
    : random_(std::move(random)), rotation_(rotation) {
    random_(current_);
    // Drawn at random as well, because Check consults this secret before any rotation has filled
    // it.
    random_(previous_);
}

void DtlsCookieSecret::Rotate(TimePoint now) {
    if (!next_) {
        next_ = now + rotation_;
        return;
    }
    if (now < *next_) return;
    // Has to come before the draw, which overwrites current_.
    previous_ = current_;
    random_(current_);
    next_ = now + rotation_;
}

DtlsCookie DtlsCookieSecret::Under(const std::array<uint8_t, 32>& secret,
                                   std::span<const uint8_t> address) {
    const HmacSha256Digest digest = HmacSha256(secret, address);
    DtlsCookie cookie{};
    std::copy(digest.begin(), digest.begin() + kDtlsCookieSize, cookie.begin());
    return cookie;
}

DtlsCookie DtlsCookieSecret::Make(std::span<const uint8_t> address) const {
    return Under(current_, address);
}

bool DtlsCookieSecret::Check(std::span<const uint8_t> address,
                             std::span<const uint8_t> cookie) const {
    const bool current = SameSecret(Under(current_, address), cookie);
    const bool previous = SameSecret(Under(previous_, address), cookie);
    return current || previous;
}

}  // namespace talver::net
