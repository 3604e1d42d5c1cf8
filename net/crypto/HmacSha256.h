#pragma once
// HMAC-SHA256 and a comparison of secrets that takes the same time whatever the bytes, for
// the relay's bind proofs and the DTLS cookies.

#include <array>
#include <cstdint>
#include <span>

namespace talver::net {

using HmacSha256Digest = std::array<uint8_t, 32>;

// Returns HMAC-SHA256 of `data` under `key`. Throws std::runtime_error only when OpenSSL
// itself fails (out of memory).
HmacSha256Digest HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data);

// Returns whether `a` and `b` hold the same bytes, in time that depends on their lengths only.
bool SameSecret(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace talver::net
