/*
 * Checks the message codec from three sides: values written and read back, hand-built bytes that
 * must be refused with a given reason, and random bytes that may fail only with DecodeError. A
 * reader is built over the bytes and takes the identifier from their front, then the fields are
 * read in turn, and ExpectEnd confirms that nothing is left over. The bytes carry no type tags, so
 * the reads must follow the order of the writes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <random>

#include "net/codec/DecodeError.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"
#include "net/tests/HexBytes.h"

namespace talver::net {
namespace {

using test::HexBytes;

TEST(MessageReader, RoundTripsEveryTypeWithExtremes) {
    const std::string cyrillic = "Произошло отключение второго игрока.";
    MessageWriter w(3706953100u);
    w.WriteInt(INT32_MIN);
    w.WriteInt(INT32_MAX);
    w.WriteInt(0);
    w.WriteSide(-7);
    w.WriteBool(true);
    w.WriteFloat(-0.0f);
    w.WriteVector2(std::numeric_limits<float>::infinity(), 1.5f);
    w.WriteIntArray(std::vector<int32_t>{INT32_MIN, -1, 0, INT32_MAX});
    // An empty array and an absent one are different values on the wire, told apart by a presence
    // byte, so both are written for arrays and strings alike.
    w.WriteIntArray(std::vector<int32_t>{});
    w.WriteIntArray(std::nullopt);
    w.WriteByteArray(std::vector<uint8_t>{0, 255, 7});
    w.WriteByteArray(std::vector<uint8_t>{});
    w.WriteByteArray(std::nullopt);
    w.WriteString(cyrillic);
    w.WriteString(std::string());
    w.WriteString(std::nullopt);
    // Finish is called on an rvalue: the writer gives up its message and is not used again.
    const auto bytes = std::move(w).Finish();

    MessageReader r(bytes);
    EXPECT_EQ(r.Id(), 3706953100u);
    EXPECT_EQ(r.ReadInt(), INT32_MIN);
    EXPECT_EQ(r.ReadInt(), INT32_MAX);
    EXPECT_EQ(r.ReadInt(), 0);
    EXPECT_EQ(r.ReadSide(), -7);
    EXPECT_TRUE(r.ReadBool());
    // Compared as bits because -0.0f == 0.0f holds; only the sign bit, 0x80000000, shows that the
    // negative zero survived.
    EXPECT_EQ(std::bit_cast<uint32_t>(r.ReadFloat()), 0x80000000u);
    const WireVector2 v = r.ReadVector2();
    EXPECT_EQ(v.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(v.y, 1.5f);
    EXPECT_EQ(r.ReadIntArray(), (std::vector<int32_t>{INT32_MIN, -1, 0, INT32_MAX}));
    EXPECT_EQ(r.ReadIntArray(), std::vector<int32_t>{});
    EXPECT_EQ(r.ReadIntArray(), std::nullopt);
    EXPECT_EQ(r.ReadByteArray(), (std::vector<uint8_t>{0, 255, 7}));
    EXPECT_EQ(r.ReadByteArray(), std::vector<uint8_t>{});
    EXPECT_EQ(r.ReadByteArray(), std::nullopt);
    EXPECT_EQ(r.ReadString(), cyrillic);
    EXPECT_EQ(r.ReadString(), std::string());
    EXPECT_EQ(r.ReadString(), std::nullopt);
    r.ExpectEnd();
}

TEST(MessageReader, EveryIntRoundTripsNearTheEdges) {
    // A varint byte carries seven bits. Seven bits hold the signed range -64 to 63 and fourteen
    // bits reach 8191, so these neighbours straddle the points where the encoding can need another
    // byte.
    for (int64_t v :
         {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{-65}, int64_t{-64}, int64_t{63},
          int64_t{64}, int64_t{8191}, int64_t{8192}, int64_t{INT32_MAX} - 1, int64_t{INT32_MAX}}) {
        MessageWriter w(9);
        w.WriteInt(static_cast<int32_t>(v));
        const auto bytes = std::move(w).Finish();
        MessageReader r(bytes);
        EXPECT_EQ(r.ReadInt(), v);
        r.ExpectEnd();
    }
}

// One malformed input: the message bytes, the reads to attempt, and the expected reason.
struct MalformedCase {
    const char* name;                          // test name
    const char* hex;                           // message bytes
    std::function<void(MessageReader&)> read;  // reads to attempt, ending with ExpectEnd
    const char* problem;                       // substring of the error message
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedMessage : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMessage, IsRefusedWithAClearReason) {
    const auto bytes = HexBytes(GetParam().hex);
    // The reader is built inside the try as well, since the rows with a missing or short
    // identifier attempt no field reads.
    try {
        MessageReader r(bytes);
        GetParam().read(r);
        r.ExpectEnd();
        // Reached only if construction, the reads and ExpectEnd all went through without throwing.
        FAIL() << "accepted";
    } catch (const DecodeError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(GetParam().problem));
    }
}

// After the first two rows the bytes begin with a whole four-byte identifier, so the fault lies in
// what follows. Array counts are little-endian: 02000000 is two ints, or 8 bytes. A count of
// ffffffff needs 4294967295 * 4 = 17179869180 bytes, which 32-bit arithmetic would wrap. Strings
// count two-byte units, so 03 asks for 6 bytes. In a varint the first four bytes give 28 bits,
// leaving 4 for the fifth: 1f has a fifth bit set, and 8f asks for a sixth byte. 80 00 spells a
// zero that fits in one byte.
const MalformedCase kMalformed[] = {
    {"EmptyMessage", "", [](MessageReader&) {}, "identifier"},
    {"ShortIdentifier", "01 02 03", [](MessageReader&) {}, "needs 4 bytes, 3 remain"},
    {"MissingInt", "01000000", [](MessageReader& r) { r.ReadInt(); }, "field 1 (int)"},
    {"TrailingByte", "01000000 02 ff", [](MessageReader& r) { r.ReadInt(); }, "1 trailing"},
    {"OverlongVarint", "01000000 ff ff ff ff 8f 01", [](MessageReader& r) { r.ReadInt(); },
     "longer than 5"},
    {"VarintBeyond32Bits", "01000000 ff ff ff ff 1f", [](MessageReader& r) { r.ReadInt(); },
     "bits beyond 32"},
    {"NonMinimalVarint", "01000000 80 00", [](MessageReader& r) { r.ReadInt(); }, "shortest form"},
    {"ShortSide", "01000000 02 00 00", [](MessageReader& r) { r.ReadSide(); }, "(Side)"},
    {"BadBool", "01000000 02", [](MessageReader& r) { r.ReadBool(); }, "neither 0 nor 1"},
    {"ShortFloat", "01000000 00 00 80", [](MessageReader& r) { r.ReadFloat(); }, "(float)"},
    {"HalfAVector", "01000000 0000803f", [](MessageReader& r) { r.ReadVector2(); }, "Vector2.y"},
    {"BadPresence", "01000000 02 00000000", [](MessageReader& r) { r.ReadIntArray(); },
     "presence byte 2"},
    {"BadStringPresence", "01000000 ff", [](MessageReader& r) { r.ReadString(); },
     "presence byte 255"},
    {"MissingCount", "01000000 01 0000", [](MessageReader& r) { r.ReadByteArray(); },
     "needs 4 bytes"},
    {"IntCountBeyondEnd", "01000000 01 02000000 01000000",
     [](MessageReader& r) { r.ReadIntArray(); }, "needs 8 bytes, 4 remain"},
    {"HugeIntCount", "01000000 01 ffffffff", [](MessageReader& r) { r.ReadIntArray(); },
     "needs 17179869180 bytes"},
    {"HugeByteCount", "01000000 01 ffffffff 00", [](MessageReader& r) { r.ReadByteArray(); },
     "needs 4294967295 bytes, 1 remain"},
    {"StringCountBeyondEnd", "01000000 01 03 4100 4200", [](MessageReader& r) { r.ReadString(); },
     "needs 6 bytes, 4 remain"},
    {"OddStringBytes", "01000000 01 01 41", [](MessageReader& r) { r.ReadString(); },
     "needs 2 bytes, 1 remain"},
    {"UnpairedHighSurrogate", "01000000 01 02 00d8 4100", [](MessageReader& r) { r.ReadString(); },
     "unpaired high surrogate"},
    {"UnpairedLowSurrogate", "01000000 01 01 00dc", [](MessageReader& r) { r.ReadString(); },
     "unpaired low surrogate"},
    {"ArrayAfterValidField", "01000000 01 01 01000000",
     [](MessageReader& r) {
         // The bool takes the first 01 and succeeds, so the array that then runs out of bytes must
         // be reported as field 2: fields are numbered from 1.
         r.ReadBool();
         r.ReadIntArray();
     },
     "field 2 (int[])"},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedMessage, testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads random bytes as a random sequence of fields: every outcome must be a value or a
// DecodeError (the sanitizer build shows that nothing is read out of bounds).
TEST(MessageReader, RandomBytesNeverEscapeDecodeError) {
    // A fixed seed makes this generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 39, so some inputs are too short even for the identifier.
        std::vector<uint8_t> bytes(rng() % 40);
        // About a quarter of the bytes are drawn from 0, 1 and 2. Valid presence bytes, bools and
        // small counts therefore turn up often enough for reads to get past their first check.
        for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 3 : rng());
        // Only DecodeError is caught, so an exception of another type, such as a failed allocation
        // for a huge count, would fail the test.
        try {
            MessageReader r(bytes);
            // Up to six fields are read; the first refusal ends the round, and the next one starts
            // with new bytes and a new reader.
            for (int field = 0; field < 6; ++field) {
                switch (rng() % 8) {
                    case 0:
                        r.ReadInt();
                        break;
                    case 1:
                        r.ReadSide();
                        break;
                    case 2:
                        r.ReadBool();
                        break;
                    case 3:
                        r.ReadFloat();
                        break;
                    case 4:
                        r.ReadVector2();
                        break;
                    case 5:
                        r.ReadIntArray();
                        break;
                    case 6:
                        r.ReadByteArray();
                        break;
                    default:
                        r.ReadString();
                        break;
                }
            }
            r.ExpectEnd();
        } catch (const DecodeError&) {
        }
    }
}

}  // namespace
}  // namespace talver::net
