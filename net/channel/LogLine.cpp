#include "net/channel/LogLine.h"

#include "net/codec/Utf16.h"

namespace talver::net {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Returns the length of the valid UTF-8 sequence at `i` and its code point, or 0 when the
// bytes there are not a valid sequence.
size_t ValidSequence(std::string_view text, size_t i, char32_t& cp) {
    const char* why = nullptr;
    return Utf8SequenceAt(text, i, cp, why);
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string CutUtf8(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string SanitizeLogLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t length = ValidSequence(text, i, cp);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else if (IsControl(cp) && cp != '\t') {
            out += ' ';
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace talver::net
