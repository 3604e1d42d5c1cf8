/*
 * Derives a record's name from the match key and seals and opens join codes, with HMAC-SHA256 as
 * the only primitive. Seal encrypts the code, puts the nonce before it and a MAC after it, and
 * writes all as hex; Open undoes this in reverse and checks the MAC before it decrypts. Both
 * devices must agree on the labels, the sizes and the layout, or one cannot find or read the
 * other's record.
 */
#include "core/session/ResumeLobby.h"

#include <vector>

#include "net/crypto/HmacSha256.h"

namespace talver {

namespace {

// One key serves three purposes; a label of its own for each keeps their digests apart.
constexpr std::string_view kNameLabel = "talver resume lobby";
constexpr std::string_view kStreamLabel = "talver resume code stream";
constexpr std::string_view kMacLabel = "talver resume code mac";

std::vector<uint8_t> Labelled(std::string_view label, std::span<const uint8_t> tail) {
    std::vector<uint8_t> data(label.begin(), label.end());
    // The zero ends the label, which contains none itself, so no label and tail can run together
    // into the bytes of another pair.
    data.push_back(0);
    data.insert(data.end(), tail.begin(), tail.end());
    return data;
}

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

// The code's bytes XORed with the key's stream for `nonce` (at most 32 bytes long).
std::vector<uint8_t> Crypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                           std::span<const uint8_t> bytes) {
    // One digest of 32 bytes is the whole stream, so MOST_CODE cannot grow without more of it.
    // Seal and Open check the length before they call this.
    const auto stream = net::HmacSha256(key, Labelled(kStreamLabel, nonce));
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    // XOR undoes itself, so the same call encrypts and decrypts.
    for (size_t i = 0; i < out.size(); ++i) out[i] ^= stream[i];
    return out;
}

// The MAC over the nonce and the sealed bytes.
std::vector<uint8_t> Mac(std::span<const uint8_t> key, std::span<const uint8_t> nonceAndCode) {
    const auto digest = net::HmacSha256(key, Labelled(kMacLabel, nonceAndCode));
    return {digest.begin(), digest.begin() + ResumeLobby::MAC_SIZE};
}

}  // namespace

std::string ResumeLobby::Name(std::span<const uint8_t> key) {
    // Depends on the key alone, so both devices reach the same name and the client can query for
    // it by equality.
    const auto digest = net::HmacSha256(key, Labelled(kNameLabel, {}));
    return "resume-" + Hex(std::span(digest).first(12));
}

std::optional<std::string> ResumeLobby::Seal(std::span<const uint8_t> key, const std::string& code,
                                             const Nonce& nonce) {
    if (code.empty() || code.size() > MOST_CODE) return std::nullopt;
    std::vector<uint8_t> sealed(nonce.begin(), nonce.end());
    const auto crypted =
        Crypt(key, nonce, std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()));
    sealed.insert(sealed.end(), crypted.begin(), crypted.end());
    // `sealed` holds the nonce and the encrypted code at this point, so a change to either is
    // caught.
    const auto mac = Mac(key, sealed);
    sealed.insert(sealed.end(), mac.begin(), mac.end());
    // A code of 6 characters gives 16 + 6 + 16 = 38 bytes, or 76 hex digits.
    return Hex(sealed);
}

std::optional<std::string> ResumeLobby::Open(std::span<const uint8_t> key,
                                             const std::string& sealed) {
    const auto bytes = FromHex(sealed);
    // Leaves 33 to 64 bytes, that is a code of 1 to 32; the spans cut below rely on this.
    if (!bytes || bytes->size() <= NONCE_SIZE + MAC_SIZE ||
        bytes->size() > NONCE_SIZE + MOST_CODE + MAC_SIZE)
        return std::nullopt;
    const std::span<const uint8_t> all(*bytes);
    const auto body = all.first(all.size() - MAC_SIZE);
    if (!net::SameSecret(Mac(key, body), all.last(MAC_SIZE))) return std::nullopt;
    const auto code = Crypt(key, body.first(NONCE_SIZE), body.subspan(NONCE_SIZE));
    return std::string(code.begin(), code.end());
}

}  // namespace talver
