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

namespace {

// Returns `text` with invalid UTF-8 replaced and each control character given to `control`
// (with the code point) to write its stand-in; a tab is kept when `keep_tab`.
template <typename Control>
std::string Clean(std::string_view text, bool keep_tab, Control control) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const size_t length = ValidSequence(text, i, cp);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else if (IsControl(cp) && !(keep_tab && cp == '\t')) {
            control(out, cp);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace

std::string SanitizeLogLine(std::string_view text) {
    return Clean(text, true, [](std::string& out, char32_t) { out += ' '; });
}

std::string EscapeControls(std::string_view text) {
    return Clean(text, false, [](std::string& out, char32_t cp) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        switch (cp) {
            case '\n':
                out += "\\n";
                return;
            case '\r':
                out += "\\r";
                return;
            case '\t':
                out += "\\t";
                return;
            default:
                break;
        }
        if (cp <= 0xFF) {
            out += "\\x";
            out += kHex[cp >> 4];
            out += kHex[cp & 0xF];
            return;
        }
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    });
}

}  // namespace talver::net
