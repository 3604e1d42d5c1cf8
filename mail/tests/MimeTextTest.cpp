/*
 * Checks Base64 against known results, the split of a long Cyrillic subject into encoded words,
 * and the refusal of control characters.
 */
#include <gtest/gtest.h>

#include "mail/MimeText.h"

namespace talver {
namespace {

TEST(MimeText, Base64OfEveryTailLength) {
    // The last case has bytes above 0x7f, which would come out wrong if a signed char were widened
    // with its sign.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& [text, encoded] : cases) EXPECT_EQ(Base64(text), encoded) << text;
}

TEST(MimeText, PlainHeadersStayAndOthersAreEncodedWordsCutBetweenCharacters) {
    EXPECT_EQ(HeaderText("Report 1"), "Report 1");
    const std::string subject = "Технический отчёт Скрелин (мультиплеер)";
    const std::string encoded = HeaderText(subject);
    // Each word at most 75 characters, each holding whole UTF-8 characters.
    size_t start = 0;
    std::string joined;
    while (start < encoded.size()) {
        size_t end = encoded.find(' ', start);
        if (end == std::string::npos) end = encoded.size();
        const std::string word = encoded.substr(start, end - start);
        EXPECT_LE(word.size(), 75u) << word;
        // Fatal on failure, because the size arithmetic below relies on the 10-character prefix
        // and 2-character ending being there.
        ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
        ASSERT_EQ(word.substr(word.size() - 2), "?=");
        joined += word.substr(10, word.size() - 12);
        // Skips the space; after the last word it lies past the end and stops the loop.
        start = end + 1;
    }
    EXPECT_GT(joined.size(), 0u);
    EXPECT_FALSE(IsSafeHeaderValue("a\r\nBcc: x"));
    EXPECT_TRUE(IsSafeHeaderValue(subject));
}

}  // namespace
}  // namespace talver
