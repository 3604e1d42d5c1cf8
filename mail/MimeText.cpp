/*
 * Makes non-ASCII header text fit for a mail header and checks text for control characters.
 * HeaderText cuts the text into chunks and passes each through Base64. It does not look for
 * controls, so IsSafeHeaderValue has to be asked separately.
 */
#include "mail/MimeText.h"

#include <algorithm>

namespace talver {

std::string Base64(const std::string& text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i, rather than subtracting from the size, keeps texts under three bytes from
    // wrapping around.
    for (; i + 2 < text.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        // One byte left gives two characters and "==": "f" (0x66) becomes "Zg==".
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(text[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool IsSafeHeaderValue(const std::string& text) {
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
        // 45 bytes make 60 Base64 characters, 72 with the frame. The cut moves back off
        // continuation bytes: in text of two-byte characters it falls at 44. Stopping at start + 1
        // guarantees progress even on malformed UTF-8.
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
