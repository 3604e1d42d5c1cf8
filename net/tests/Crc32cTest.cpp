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
    // The check value of the Castagnoli polynomial, and the iSCSI test patterns (RFC 3720 B.4),
    // by the instruction where there is one and by the tables.
    for (auto crc : {&Crc32c, &Crc32cByTable}) {
        EXPECT_EQ(crc(Bytes("123456789")), 0xE3069283u);
        EXPECT_EQ(crc({}), 0u);
        EXPECT_EQ(crc(std::vector<uint8_t>(32, 0x00)), 0x8A9136AAu);
        EXPECT_EQ(crc(std::vector<uint8_t>(32, 0xFF)), 0x62A8AB43u);
        std::vector<uint8_t> ascending(32), descending(32);
        for (int k = 0; k < 32; ++k) {
            ascending[k] = static_cast<uint8_t>(k);
            descending[k] = static_cast<uint8_t>(31 - k);
        }
        EXPECT_EQ(crc(ascending), 0x46DD794Eu);
        EXPECT_EQ(crc(descending), 0x113FDB5Cu);
    }
}

// Eight bytes at a time and the bytes left over: every length and every start in a word.
TEST(Crc32c, TheInstructionAndTheTablesAgreeOnEveryLengthAndAlignment) {
    std::vector<uint8_t> bytes(300);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 131 + 7);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; start + length <= 280; ++length) {
            const auto part = std::span<const uint8_t>(bytes).subspan(start, length);
            ASSERT_EQ(Crc32c(part), Crc32cByTable(part)) << start << "+" << length;
        }
    }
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
