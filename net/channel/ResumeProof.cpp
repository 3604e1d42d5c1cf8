/*
 * Builds a keyed proof over a fixed label and the client id, and checks a request by recomputing
 * the proof from the id it carries.
 */
#include "net/channel/ResumeProof.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "net/codec/DecodeError.h"
#include "net/crypto/HmacSha256.h"

namespace talver::net {

namespace {

// Hashed ahead of the id; changing it makes every proof computed with the old text fail.
constexpr std::string_view kLabel = "talver resume proof 1";

}  // namespace

ResumeProofBytes ResumeProof(std::span<const uint8_t> key, uint64_t client_id) {
    std::vector<uint8_t> data(kLabel.begin(), kLabel.end());
    // Low byte first on any machine: id 0x0102 is hashed as 02 01 and six zeros.
    for (int k = 0; k < 8; ++k) data.push_back(static_cast<uint8_t>(client_id >> (8 * k)));
    const HmacSha256Digest digest = HmacSha256(key, data);
    ResumeProofBytes proof{};
    std::copy_n(digest.begin(), proof.size(), proof.begin());
    return proof;
}

bool ProvesResume(const ConnectDatagram& connect, std::span<const uint8_t> key) {
    if (key.empty()) return false;
    try {
        const ConnectTail tail = ReadConnectTail(connect.tail);
        if (!tail.resume_proof) return false;
        return SameSecret(*tail.resume_proof, ResumeProof(key, connect.client_id));
    } catch (const DecodeError&) {
        return false;
    }
}

}  // namespace talver::net
