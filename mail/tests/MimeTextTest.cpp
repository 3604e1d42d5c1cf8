#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <optional>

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

// The bytes of standard Base64 `text` (OpenSSL's decoder, which leaves the padding's zero
// bytes in place); nullopt when it is no Base64.
std::optional<std::string> Unbase64(const std::string& text) {
    std::string out(3 * (text.size() / 4), '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0 || text.size() % 4 != 0) return std::nullopt;
    const size_t padding = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
    out.resize(static_cast<size_t>(written) - padding);
    return out;
}

// Whether `text` is whole UTF-8 characters: no character cut at its start or end.
bool WholeUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The text a header value stands for: its encoded words decoded and joined (the spaces between
// them are not part of the text). Each word must be at most 75 characters of UTF-8 in Base64
// holding whole characters; a failure names the word.
std::string DecodedHeader(const std::string& encoded) {
    std::string text;
    size_t start = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find(' ', start);
        if (end == std::string::npos) end = encoded.size();
        const std::string word = encoded.substr(start, end - start);
        EXPECT_LE(word.size(), 75u) << word;
        const std::string prefix = "=?UTF-8?B?";
        if (word.size() < prefix.size() + 2 || word.rfind(prefix, 0) != 0 ||
            word.substr(word.size() - 2) != "?=") {
            ADD_FAILURE() << "not an encoded word: " << word;
            return "";
        }
        const auto bytes = Unbase64(word.substr(prefix.size(), word.size() - prefix.size() - 2));
        if (!bytes) {
            ADD_FAILURE() << "not Base64: " << word;
            return "";
        }
        EXPECT_TRUE(WholeUtf8(*bytes)) << "a character cut in " << word;
        text += *bytes;
        start = end + 1;
    }
    return text;
}

TEST(MimeText, PlainHeadersStayAndOthersAreEncodedWordsOfTheSameText) {
    const std::string plain[] = {"Report 1", "", "Talver: match (5 turns)"};
    for (const std::string& text : plain) EXPECT_EQ(HeaderText(text), text);
    const std::string encoded[] = {
        "Технический отчёт Скрелин (мультиплеер)",
        "Отчёт",
        std::string(44, 'a') + "ё",              // a character across the first cut
        "Бой — €😀ё€😀ё€😀ё€😀ё€😀ё€😀ё€😀ё€😀ё€😀ё€😀ё",  // 2-, 3- and 4-byte characters
        "😀 " + std::string(60, 'x'),             // a word of plain text after the first
    };
    for (const std::string& text : encoded) {
        const std::string header = HeaderText(text);
        EXPECT_NE(header, text);
        EXPECT_EQ(DecodedHeader(header), text) << header;
    }
    EXPECT_FALSE(IsSafeHeaderValue("a\r\nBcc: x"));
    EXPECT_TRUE(IsSafeHeaderValue(encoded[0]));
}

}  // namespace
}  // namespace talver
