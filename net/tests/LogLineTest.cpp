/*
 * Runs two log text functions over tables of input and expected output, and checks a third that
 * cuts UTF-8 to a byte limit. One table type serves both suites, whose inputs largely match so
 * that their results can be compared.
 */
#include <gtest/gtest.h>

#include "net/channel/LogLine.h"

namespace talver::net {
namespace {

struct SanitizeCase {
    std::string in;   // received text
    std::string out;  // safe line
};

class SanitizeLogLine_ : public testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeLogLine_, GivesOneSafeLine) {
    EXPECT_EQ(SanitizeLogLine(GetParam().in), GetParam().out);
}

// CR and LF each become a space, so "a\r\nb" gets two; a tab stays. A stray or cut-off byte
// becomes U+FFFD, whose UTF-8 form is EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeLogLine_,
    testing::Values(SanitizeCase{"Хост запущен", "Хост запущен"}, SanitizeCase{"a\r\nb", "a  b"},
                    SanitizeCase{"tab\tkept", "tab\tkept"}, SanitizeCase{"esc\x1b[31m", "esc [31m"},
                    SanitizeCase{"bad\xff", "bad\xEF\xBF\xBD"},
                    SanitizeCase{"cut\xD0", "cut\xEF\xBF\xBD"},
                    SanitizeCase{"sep\xE2\x80\xA8x", "sep x"}, SanitizeCase{"c1\xC2\x85", "c1 "}));

class EscapeControls_ : public testing::TestWithParam<SanitizeCase> {};

TEST_P(EscapeControls_, ShowsEveryControlCharacter) {
    EXPECT_EQ(EscapeControls(GetParam().in), GetParam().out);
}

// Here controls become visible text, tabs included, so a forged second log line stays on the
// first.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeControls_,
    testing::Values(SanitizeCase{"Клиент 0.1", "Клиент 0.1"},
                    SanitizeCase{"x\r\n[host] ERROR net: forged",
                                 "x\\r\\n[host] ERROR net: forged"},
                    SanitizeCase{"tab\t", "tab\\t"}, SanitizeCase{"esc\x1b[31m", "esc\\x1B[31m"},
                    SanitizeCase{"del\x7f", "del\\x7F"}, SanitizeCase{"bad\xff", "bad\xEF\xBF\xBD"},
                    SanitizeCase{"sep\xE2\x80\xA8x", "sep\\u2028x"},
                    SanitizeCase{"c1\xC2\x85", "c1\\x85"}, SanitizeCase{"nul", "nul"}));

TEST(CutUtf8, NeverSplitsACharacter) {
    // Each letter takes two bytes, so a limit of 5 falls inside the third and the result stops at
    // 4.
    EXPECT_EQ(CutUtf8("ЖЖЖ", 5), "ЖЖ");
    EXPECT_EQ(CutUtf8("ЖЖЖ", 6), "ЖЖЖ");
    EXPECT_EQ(CutUtf8("abc", 0), "");
}

}  // namespace
}  // namespace talver::net
