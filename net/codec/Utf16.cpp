/*
 * Converts strictly between UTF-8 and UTF-16, refusing malformed text rather than substituting
 * characters. Utf8SequenceAt does the UTF-8 parsing; DecodeUtf8 turns its zero length into an
 * exception, and Utf8ToUtf16 repeats that until the text is used up. The way back joins surrogate
 * pairs and hands code points to AppendUtf8. Bad UTF-8 raises std::invalid_argument, while bad
 * UTF-16 raises DecodeError.
 */
#include "net/codec/Utf16.h"

#include <stdexcept>

#include "net/codec/DecodeError.h"

namespace talver::net {
namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

[[noreturn]] void ThrowBadUtf8(size_t offset, const char* what) {
    throw std::invalid_argument("text is not valid UTF-8 at byte " + std::to_string(offset) + ": " +
                                what);
}

// Decodes the sequence starting at `i`; returns the code point and advances `i` past it.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    char32_t cp = 0;
    const char* why = "";
    const size_t length = Utf8SequenceAt(text, i, cp, why);
    // On failure i still points at the start of the sequence, so the error names that byte.
    if (length == 0) ThrowBadUtf8(i, why);
    i += length;
    return cp;
}

// Picks the shortest form by range: U+20AC is below 0x10000 and gives E2 82 AC. Surrogates are not
// checked here, because Utf16ToUtf8 has already ruled them out.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

// Callers must judge success by the returned length: the ASCII path leaves why untouched, and cp
// may already hold a partial value when 0 is returned.
size_t Utf8SequenceAt(std::string_view text, size_t i, char32_t& cp, const char*& why) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t length = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, which is below 0x80, so
    // it is refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        why = "invalid lead byte";
        return 0;
    }
    if (text.size() - i < length) {
        why = "truncated sequence";
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (!IsContinuation(c)) {
            why = "expected a continuation byte";
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC takes cp from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    why = cp < minimum                     ? "overlong sequence"
          : cp > 0x10FFFF                  ? "code point above U+10FFFF"
          : (cp >= 0xD800 && cp <= 0xDFFF) ? "encoded surrogate"
                                           : nullptr;
    return why ? 0 : length;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, since one to three bytes give one unit and four bytes give two.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = DecodeUtf8(text, i);
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 leaves v = 0xF600, whose upper bits 0x3D give D83D and low ten bits 0x200
            // give DE00.
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // The pair handling below steps over the low half, so a low surrogate met here has no high
        // one before it.
        if (IsLowSurrogate(u)) {
            throw DecodeError("unpaired low surrogate at UTF-16 unit " + std::to_string(i));
        }
        if (!IsHighSurrogate(u)) {
            AppendUtf8(out, u);
            continue;
        }
        if (i + 1 >= units.size() || !IsLowSurrogate(units[i + 1])) {
            throw DecodeError("unpaired high surrogate at UTF-16 unit " + std::to_string(i));
        }
        const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        AppendUtf8(out, cp);
        ++i;
    }
    return out;
}

}  // namespace talver::net
