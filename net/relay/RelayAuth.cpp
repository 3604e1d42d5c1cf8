/*
 * Signs a bind's encoded proof input with HMAC-SHA256, and verifies by recomputing that proof and
 * comparing it through SameSecret.
 */
#include "net/relay/RelayAuth.h"

#include "net/crypto/HmacSha256.h"

namespace talver::net {

RelayProof SignRelayBind(std::span<const uint8_t> key, const RelayBind& bind) {
    return HmacSha256(key, RelayProofInput(bind));
}

bool VerifyRelayBind(std::span<const uint8_t> key, const RelayBind& bind) {
    const RelayProof expected = SignRelayBind(key, bind);
    return SameSecret(expected, bind.proof);
}

}  // namespace talver::net
