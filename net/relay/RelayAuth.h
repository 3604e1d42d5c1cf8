#pragma once
// Proof of an allocation key in a bind: the device signs, the relay checks. The key never
// leaves either end; the proof is bound to one challenge nonce.

#include <span>

#include "net/relay/RelayWire.h"

namespace talver::net {

// Returns the proof of `bind` (its proof field ignored) under `key`. Throws as EncodeRelayBind.
RelayProof SignRelayBind(std::span<const uint8_t> key, const RelayBind& bind);

// Returns whether `bind.proof` is the proof of `bind` under `key` (compared in constant time).
bool VerifyRelayBind(std::span<const uint8_t> key, const RelayBind& bind);

}  // namespace talver::net
