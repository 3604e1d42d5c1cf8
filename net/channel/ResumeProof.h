#pragma once
// The proof a client returning to a match gives in its connect request: an HMAC-SHA256 under
// the match's resume key (made by the host when the match starts and kept in both devices'
// match files) over the client's new connection id, cut to kResumeProofSize bytes. The key
// itself never travels in a connect request, and a proof names one connection id only.

#include <array>
#include <cstdint>
#include <span>

#include "net/channel/ChannelWire.h"

namespace talver::net {

using ResumeProofBytes = std::array<uint8_t, kResumeProofSize>;

// Returns the proof of `client_id` under `key`.
ResumeProofBytes ResumeProof(std::span<const uint8_t> key, uint64_t client_id);

// Whether the connect request `connect` of this protocol carries the proof of its client id
// under `key`; false for an empty key, a request without a proof or a malformed tail. The
// comparison takes the same time whatever the bytes.
bool ProvesResume(const ConnectDatagram& connect, std::span<const uint8_t> key);

}  // namespace talver::net
