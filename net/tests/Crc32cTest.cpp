/*
 * Compares Crc32c with known results and then checks that flipping a single bit alters the value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/codec/Crc32c.h"

namespace talver::net {
namespace {

// Returns a view, not a copy. A temporary string passed in lives until the end of the full
// expression, so the span may be used there but not stored.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Crc32c, KnownVectors) {
    // The check value of the Castagnoli polynomial, and the iSCSI test patterns (RFC 3720 B.4).
    EXPECT_EQ(Crc32c(Bytes("123456789")), 0xE3069283u);
    EXPECT_EQ(Crc32c({}), 0u);
    EXPECT_EQ(Crc32c(std::vector<uint8_t>(32, 0x00)), 0x8A9136AAu);
    EXPECT_EQ(Crc32c(std::vector<uint8_t>(32, 0xFF)), 0x62A8AB43u);
    std::vector<uint8_t> ascending(32), descending(32);
    for (int k = 0; k < 32; ++k) {
        ascending[k] = static_cast<uint8_t>(k);
        descending[k] = static_cast<uint8_t>(31 - k);
    }
    EXPECT_EQ(Crc32c(ascending), 0x46DD794Eu);
    EXPECT_EQ(Crc32c(descending), 0x113FDB5Cu);
}

TEST(Crc32c, EverySingleBitFlipChangesTheValue) {
    std::vector<uint8_t> bytes(64);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 37 + 11);
    const uint32_t clean = Crc32c(bytes);
    // Covers 64 * 8 = 512 flips; the second XOR undoes the first, so each round differs from the
    // clean bytes in one bit.
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_NE(Crc32c(bytes), clean) << "bit " << bit;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
}

}  // namespace
}  // namespace talver::net
