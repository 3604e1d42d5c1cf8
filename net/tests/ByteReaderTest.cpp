/*
 * Checks ByteReader against hex-written inputs and, where they are valid varints, against
 * ByteWriter, so that both sides agree on one encoding per value. Three tables drive the 32-bit
 * varint tests: valid bytes, refused bytes matched by reason, and refused bytes matched by the
 * whole error text with its offset. The other tests cover 64-bit varints, fixed-width reads,
 * oversized counts and error wording, and check that a refused read leaves the position unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/codec/ByteReader.h"
#include "net/codec/ByteWriter.h"
#include "net/codec/DecodeError.h"
#include "net/tests/HexBytes.h"

namespace talver::net {
namespace {

using test::HexBytes;

struct VarintCase {
    const char* hex;  // encoded bytes
    uint32_t value;   // expected value
};

class Varint32Valid : public testing::TestWithParam<VarintCase> {};

TEST_P(Varint32Valid, DecodesAndReencodesIdentically) {
    const auto bytes = HexBytes(GetParam().hex);
    ByteReader in(bytes, "test");
    EXPECT_EQ(in.Varint32("v"), GetParam().value);
    EXPECT_EQ(in.Remaining(), 0u);
    // Writing the value back must give the same bytes, which ties the reader's shortest-form rule
    // to what the writer emits.
    ByteWriter out;
    out.Varint32(GetParam().value);
    EXPECT_EQ(out.Bytes(), bytes);
}

// Most values sit in pairs around a length step. A byte carries seven bits, low group first, so 80
// 01 is 0 + 1 * 128 = 128 and ff 7f is 127 + 127 * 128 = 16383, the last value that fits two
// bytes.
INSTANTIATE_TEST_SUITE_P(Table, Varint32Valid,
                         testing::Values(VarintCase{"00", 0}, VarintCase{"7f", 127},
                                         VarintCase{"80 01", 128}, VarintCase{"ff 7f", 16383},
                                         VarintCase{"80 80 01", 16384},
                                         VarintCase{"ff ff 7f", 2097151},
                                         VarintCase{"80 80 80 01", 2097152},
                                         VarintCase{"ff ff ff ff 0f", 0xFFFFFFFFu}));

struct BadCase {
    const char* hex;      // encoded bytes
    const char* problem;  // substring expected in the error
};

class Varint32Malformed : public testing::TestWithParam<BadCase> {};

TEST_P(Varint32Malformed, IsRefusedWithReason) {
    const auto bytes = HexBytes(GetParam().hex);
    ByteReader in(bytes, "test");
    try {
        in.Varint32("count");
        FAIL() << "accepted " << GetParam().hex;
    } catch (const DecodeError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(GetParam().problem));
        EXPECT_THAT(e.what(), testing::HasSubstr("count"));
    }
}

// Four bytes use up 28 bits, so the fifth may fill only its low four: 0f is the largest, 10 would
// set bit 32, and 8f asks for a sixth byte. A closing 00 adds nothing, so 80 00 is a second
// spelling of 0.
INSTANTIATE_TEST_SUITE_P(Table, Varint32Malformed,
                         testing::Values(BadCase{"", "truncated"}, BadCase{"80", "truncated"},
                                         BadCase{"ff ff ff ff", "truncated"},
                                         BadCase{"ff ff ff ff 10", "bits beyond 32"},
                                         BadCase{"ff ff ff ff 8f 00", "longer than 5"},
                                         BadCase{"80 00", "shortest form"},
                                         BadCase{"ff 80 00", "shortest form"}));

struct VarintErrorCase {
    const char* hex;    // a one-byte tag, then the varint
    const char* error;  // the whole error expected
};

class VarintErrorAt : public testing::TestWithParam<VarintErrorCase> {};

// The error names the byte that is wrong, counted from the start of the input.
TEST_P(VarintErrorAt, NamesTheOffendingByte) {
    const auto bytes = HexBytes(GetParam().hex);
    ByteReader in(bytes, "datagram");
    // Moves the varint to byte 1, so an offset counted from the varint's own start would not
    // match.
    in.U8("tag");
    try {
        in.Varint32("count");
        FAIL() << "accepted " << GetParam().hex;
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

// A cut varint is reported at the end of the input, where the next byte was due: byte 3 for 01 80
// 80. Otherwise the offset is the byte that breaks the rule, such as the closing 00 of 01 ff 80
// 00, also byte 3.
INSTANTIATE_TEST_SUITE_P(
    Table, VarintErrorAt,
    testing::Values(
        VarintErrorCase{"01", "datagram: count at byte 1: truncated varint"},
        VarintErrorCase{"01 80 80", "datagram: count at byte 3: truncated varint"},
        VarintErrorCase{"01 80 00",
                        "datagram: count at byte 2: varint is not in its shortest form"},
        VarintErrorCase{"01 ff 80 00",
                        "datagram: count at byte 3: varint is not in its shortest form"},
        VarintErrorCase{"01 ff ff", "datagram: count at byte 3: truncated varint"},
        VarintErrorCase{"01 ff ff ff ff 10",
                        "datagram: count at byte 5: varint has bits beyond 32"},
        VarintErrorCase{"01 ff ff ff ff 8f 00",
                        "datagram: count at byte 6: varint longer than 5 bytes"}));

TEST(ByteReader, VarintsOfEveryLengthFollowOneAnother) {
    ByteWriter out;
    // These take 1, 1, 2, 2, 3, 6, 10 and 1 bytes; the closing 5 would be misread if the ten-byte
    // maximum consumed a byte too many or too few.
    const std::vector<uint64_t> values = {0, 127, 128, 16383, 16384, 1ull << 35, UINT64_MAX, 5};
    for (uint64_t v : values) out.Varint64(v);
    const auto bytes = std::move(out).Take();
    ByteReader in(bytes, "test");
    for (uint64_t v : values) EXPECT_EQ(in.Varint64("v"), v);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ByteReader, Varint64CoversTheFullRange) {
    ByteWriter out;
    out.Varint64(UINT64_MAX);
    ByteReader in(out.Bytes(), "test");
    EXPECT_EQ(in.Varint64("v"), UINT64_MAX);
    // Nine bytes carry 63 bits, so the tenth can add only bit 63: 01 completes UINT64_MAX, 02
    // would be bit 64.
    const auto beyond = HexBytes("ff ff ff ff ff ff ff ff ff 02");
    ByteReader bad(beyond, "test");
    EXPECT_THROW(bad.Varint64("v"), DecodeError);
}

TEST(ByteReader, FixedWidthReadsAreLittleEndianAndBounded) {
    const auto bytes = HexBytes("01 02 03 04 05 06 07");
    ByteReader in(bytes, "test");
    EXPECT_EQ(in.U16("a"), 0x0201);
    EXPECT_EQ(in.U32("b"), 0x06050403u);
    try {
        in.U16("c");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), DecodeError::Kind::Truncated);
    }
    EXPECT_EQ(in.Offset(), 6u);  // a refused read consumes nothing
    EXPECT_EQ(in.U8("d"), 7);
    EXPECT_THROW(in.U8("e"), DecodeError);
    in.ExpectEnd();
}

TEST(ByteReader, TakeRefusesHugeCountsWithoutOverflow) {
    const auto bytes = HexBytes("00 01 02");
    ByteReader in(bytes, "test");
    // The refusal must leave all three bytes in place: the next call takes two, and the one left
    // over makes ExpectEnd throw.
    EXPECT_THROW(in.Take(UINT64_MAX, "x"), DecodeError);
    EXPECT_EQ(in.Take(2, "x").size(), 2u);
    EXPECT_THROW(in.ExpectEnd(), DecodeError);
}

TEST(ByteReader, ErrorNamesContextFieldAndOffset) {
    const auto bytes = HexBytes("05");
    ByteReader in(bytes, "datagram");
    in.U8("kind");
    // Reads after this are reported as "field 1 (name)"; the tag read before it is not counted,
    // and without the call an error gives the bare name.
    in.BeginField();
    try {
        in.U32("sequence");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "datagram: field 1 (sequence) at byte 1: needs 4 bytes, 0 remain");
    }
}

}  // namespace
}  // namespace talver::net
