/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, first on valid text and then
 * on tables of bad input. The two directions refuse differently: bad UTF-8 throws
 * std::invalid_argument, while bad UTF-16 throws DecodeError.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "net/codec/DecodeError.h"
#include "net/codec/Utf16.h"

namespace talver::net {
namespace {

TEST(Utf16, RoundTripsEveryPlane) {
    // Thirteen UTF-8 bytes (1+2+2+3+4+1) become seven units, because only the emoji needs two.
    const std::string text = "A\u00e9\u0416\u20ac\U0001F600z";  // 1-, 2-, 3- and 4-byte forms
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units, u"A\u00e9\u0416\u20ac\U0001F600z");
    EXPECT_EQ(units.size(), 7u);  // the emoji is a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(units), text);
}

class InvalidUtf8 : public testing::TestWithParam<std::string> {};

TEST_P(InvalidUtf8, IsRefused) {
    EXPECT_THROW(Utf8ToUtf16(GetParam()), std::invalid_argument);
}

// Several entries have well-formed bit patterns but forbidden values: C0 AF would decode to
// U+002F, ED A0 80 to U+D800 and F4 90 80 80 to U+110000.
INSTANTIATE_TEST_SUITE_P(Table, InvalidUtf8,
                         testing::Values(std::string("\x80"),              // lone continuation
                                         std::string("\xC3"),              // truncated pair
                                         std::string("\xE2\x82"),          // truncated triple
                                         std::string("\xC0\xAF"),          // overlong '/'
                                         std::string("\xE0\x80\xAF"),      // overlong triple
                                         std::string("\xED\xA0\x80"),      // encoded surrogate
                                         std::string("\xF4\x90\x80\x80"),  // above U+10FFFF
                                         std::string("\xFF"),              // invalid lead
                                         std::string("a\xC3(")));          // bad continuation

class UnpairedSurrogate : public testing::TestWithParam<std::u16string> {};

TEST_P(UnpairedSurrogate, IsMalformed) {
    EXPECT_THROW(Utf16ToUtf8(GetParam()), DecodeError);
}

// A high half at the end, a low half alone, a high half followed by a letter, and a pair in the
// wrong order.
INSTANTIATE_TEST_SUITE_P(Table, UnpairedSurrogate,
                         testing::Values(std::u16string(1, char16_t(0xD800)),
                                         std::u16string(1, char16_t(0xDC00)),
                                         std::u16string{char16_t(0xD800), u'a'},
                                         std::u16string{char16_t(0xDC00), char16_t(0xD800)}));

}  // namespace
}  // namespace talver::net
