/*
 * Makes resume proofs under two keys and for two connection ids, carries them through an encoded
 * and decoded connect request, and checks which ones ProvesResume accepts against a given host
 * key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/channel/ChannelConfig.h"
#include "net/channel/ChannelWire.h"
#include "net/channel/ResumeProof.h"

namespace talver::net {
namespace {

const std::vector<uint8_t> kKey(32, 0x11);

// The connect request of client `id` as the host decodes it; `proof` empty for none.
std::vector<uint8_t> Connect(uint64_t id, std::span<const uint8_t> proof) {
    return EncodeConnect(kChannelProtocolVersion, id, "v", 16, proof);
}

TEST(ResumeProof, OnlyTheProofOfThisClientUnderTheMatchKeyProves) {
    const ResumeProofBytes right = ResumeProof(kKey, 42);
    const ResumeProofBytes otherKey = ResumeProof(std::vector<uint8_t>(32, 0x12), 42);
    const ResumeProofBytes otherClient = ResumeProof(kKey, 43);
    const struct {
        const char* name;
        std::vector<uint8_t> connect;
        std::vector<uint8_t> hostKey;
        bool proves;
    } cases[] = {
        {"the client's own proof", Connect(42, right), kKey, true},
        {"no proof", Connect(42, {}), kKey, false},
        {"a proof under another key", Connect(42, otherKey), kKey, false},
        {"the proof of another connection id", Connect(42, otherClient), kKey, false},
        {"a host without a key", Connect(42, right), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // std::get throws if the bytes decode to another kind of datagram, so a badly encoded
        // request fails the test instead of counting as unproven.
        const auto connect = std::get<ConnectDatagram>(DecodeDatagram(c.connect));
        EXPECT_EQ(ProvesResume(connect, c.hostKey), c.proves);
    }
    // Changing only the key or only the id must change the bytes, or the rejected cases above
    // would be presenting the right proof.
    EXPECT_NE(right, otherKey);
    EXPECT_NE(right, otherClient);
}

}  // namespace
}  // namespace talver::net
