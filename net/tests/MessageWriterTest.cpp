/*
 * Pins the byte format of MessageWriter by writing fields in order and comparing the whole buffer
 * with hex text. The constructor's number comes first as four little-endian bytes, so each
 * expected string opens with it. Later writes append in call order.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "net/codec/MessageWriter.h"
#include "net/tests/HexBytes.h"

namespace talver::net {
namespace {

using test::HexBytes;

// 381174924 is 0x16b8448c, hence 8c 44 b8 16. Single integers are zigzag varints (5 gives 0a, -3
// gives 05), but array counts and elements take four bytes each.
TEST(MessageWriter, MoveTokenHasTheDocumentedLayout) {
    MessageWriter w(381174924);
    w.WriteInt(5);
    w.WriteInt(-3);
    w.WriteIntArray(std::vector<int32_t>{1, 256});
    w.WriteInt(2);
    EXPECT_EQ(std::move(w).Finish(),
              HexBytes("8c 44 b8 16  0a  05  01 02000000 01000000 00010000  04"));
}

TEST(MessageWriter, FixedWidthFieldsAreLittleEndian) {
    MessageWriter w(1);
    w.WriteSide(2);
    w.WriteBool(true);
    w.WriteBool(false);
    w.WriteFloat(1.0f);
    w.WriteVector2(-2.0f, 0.5f);
    EXPECT_EQ(w.Bytes(), HexBytes("01000000  02000000  01  00  0000803f  000000c0 0000003f"));
}

TEST(MessageWriter, AbsentAndEmptyAreDistinct) {
    MessageWriter w(0);
    w.WriteIntArray(std::nullopt);
    w.WriteIntArray(std::vector<int32_t>{});
    w.WriteByteArray(std::nullopt);
    w.WriteByteArray(std::vector<uint8_t>{});
    w.WriteString(std::nullopt);
    w.WriteString(std::string());
    EXPECT_EQ(w.Bytes(), HexBytes("00000000  00  01 00000000  00  01 00000000  00  01 00"));
}

// The 04 counts UTF-16 units, not characters: 1 + 1 + 2, the last being the pair d83d de00.
TEST(MessageWriter, StringsTravelAsUtf16Units) {
    MessageWriter w(0);
    w.WriteString(std::string("\u0416a\U0001F600"));  // Cyrillic, ASCII, a surrogate pair
    EXPECT_EQ(w.Bytes(), HexBytes("00000000  01 04  1604 6100 3dd8 00de"));
}

// Zigzag maps -64 to 127, which fits one byte, and 64 to 128, which needs two.
TEST(MessageWriter, IntegersUseZigZagVarints) {
    MessageWriter w(0);
    w.WriteInt(0);
    w.WriteInt(-1);
    w.WriteInt(1);
    w.WriteInt(-64);
    w.WriteInt(64);
    w.WriteInt(INT32_MAX);
    w.WriteInt(INT32_MIN);
    EXPECT_EQ(w.Bytes(), HexBytes("00000000 00 01 02 7f 8001 feffffff0f ffffffff0f"));
}

TEST(MessageWriter, InvalidUtf8IsRefused) {
    MessageWriter w(0);
    EXPECT_THROW(w.WriteString(std::string("\xD0")), std::invalid_argument);
}

}  // namespace
}  // namespace talver::net
