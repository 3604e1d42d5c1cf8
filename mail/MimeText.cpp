/*
 * Prepares text for mail headers: one check refuses control characters, and non-ASCII text is
 * split into Base64 encoded words. HeaderText does not run the check itself, so callers do that
 * first.
 */
#include "mail/MimeText.h"

#include <openssl/evp.h>

#include <algorithm>

namespace talver {

std::string Base64(const std::string& text) {
    // The extra byte takes the terminating zero EVP_EncodeBlock writes: 4 bytes need 8 characters,
    // so 9 are reserved and the resize drops the last.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

bool IsSafeHeaderValue(const std::string& text) {
    // Unsigned, so UTF-8 bytes from 0x80 up are not negative and pass.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::string HeaderText(const std::string& text) {
    bool plain = true;
    for (unsigned char c : text) plain = plain && c < 0x80;
    if (plain) return text;
    // Encoded words of at most 45 bytes (75 characters), cut between UTF-8 characters; the
    // space between adjacent encoded words is not part of the text.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // 45 bytes make 60 Base64 characters, 72 with the wrapper. For 44 letters and a 2-byte
        // character, the cut at 45 moves back to 44. Stopping at start + 1 guarantees progress on
        // malformed UTF-8.
        size_t end = std::min(text.size(), start + 45);
        while (end < text.size() && end > start + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        out += (out.empty() ? "" : " ") + std::string("=?UTF-8?B?") +
               Base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return out;
}

}  // namespace talver
