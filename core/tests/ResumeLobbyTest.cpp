/*
 * Checks how a code is sealed with a key and a nonce into hex text and opened again. The text
 * holds nonce, code and mac in that order, so the cases can damage one part at a time by its
 * offset and expect Open to return nothing. The remaining tests cover the lengths Seal accepts and
 * the name derived from the key.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/session/ResumeLobby.h"

namespace talver {
namespace {

const std::vector<uint8_t> kKey(32, 0x21);
const std::vector<uint8_t> kOtherKey(32, 0x22);
const ResumeLobby::Nonce kNonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// `text` with the hex digit at `at` changed to another one.
std::string Flipped(std::string text, size_t at) {
    // The new digit is still lower-case hex ('0' becomes '1', any other becomes '0'), so the
    // refusal comes from the changed value, not from text that cannot be read as hex.
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
}

TEST(ResumeLobby, OnlyACodeSealedUnderTheMatchKeyOpens) {
    const std::string sealed = *ResumeLobby::Seal(kKey, "JC7Q2X", kNonce);
    const struct {
        const char* name;
        std::string text;
        std::vector<uint8_t> key;
        std::optional<std::string> opens;
    } cases[] = {
        {"as sealed", sealed, kKey, "JC7Q2X"},
        {"under another key", sealed, kOtherKey, std::nullopt},
        {"a nonce digit changed", Flipped(sealed, 3), kKey, std::nullopt},
        {"a code digit changed", Flipped(sealed, 2 * ResumeLobby::NONCE_SIZE + 1), kKey,
         std::nullopt},
        {"a mac digit changed", Flipped(sealed, sealed.size() - 1), kKey, std::nullopt},
        {"cut by one byte", sealed.substr(0, sealed.size() - 2), kKey, std::nullopt},
        {"an odd length", sealed.substr(1), kKey, std::nullopt},
        {"upper-case hex", "AB" + sealed.substr(2), kKey, std::nullopt},
        {"not hex", std::string(sealed.size(), 'z'), kKey, std::nullopt},
        {"empty", "", kKey, std::nullopt},
        {"nonce and mac without a code",
         sealed.substr(0, 2 * ResumeLobby::NONCE_SIZE) +
             sealed.substr(sealed.size() - 2 * ResumeLobby::MAC_SIZE),
         kKey, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResumeLobby::Open(c.key, c.text), c.opens);
    }
}

TEST(ResumeLobby, TheSealedTextHidesTheCodeAndDiffersByNonce) {
    const std::string sealed = *ResumeLobby::Seal(kKey, "JC7Q2X", kNonce);
    EXPECT_EQ(sealed.find("4a43375132"), std::string::npos);  // "JC7Q2" in hex
    ResumeLobby::Nonce other = kNonce;
    // One flipped bit (1 becomes 0) is enough to change the text. Open is not given the nonce,
    // since it reads it from the text itself.
    other[0] ^= 1;
    EXPECT_NE(*ResumeLobby::Seal(kKey, "JC7Q2X", other), sealed);
    EXPECT_EQ(ResumeLobby::Open(kKey, *ResumeLobby::Seal(kKey, "JC7Q2X", other)), "JC7Q2X");
}

TEST(ResumeLobby, CodesOfEveryAllowedLengthRoundTripAndLongerOnesAreNotSealed) {
    for (size_t length = 1; length <= ResumeLobby::MOST_CODE; ++length) {
        SCOPED_TRACE(length);
        const std::string code(length, 'K');
        EXPECT_EQ(ResumeLobby::Open(kKey, *ResumeLobby::Seal(kKey, code, kNonce)), code);
    }
    // Both ends just outside the loop's range, 0 and MOST_CODE + 1, give an empty optional.
    EXPECT_FALSE(ResumeLobby::Seal(kKey, "", kNonce));
    EXPECT_FALSE(ResumeLobby::Seal(kKey, std::string(ResumeLobby::MOST_CODE + 1, 'K'), kNonce));
}

TEST(ResumeLobby, TheNameDependsOnTheKeyAndShowsNoneOfIt) {
    const std::string name = ResumeLobby::Name(kKey);
    EXPECT_EQ(name.size(), std::string("resume-").size() + 24);
    EXPECT_EQ(name.rfind("resume-", 0), 0u);
    EXPECT_NE(ResumeLobby::Name(kOtherKey), name);
    // Every byte of kKey is 0x21, so two neighbouring key bytes written in hex would read "2121".
    EXPECT_EQ(name.find("2121"), std::string::npos);
}

}  // namespace
}  // namespace talver
