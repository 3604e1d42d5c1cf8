#pragma once
// The lobby record a device on the relay route finds its match through again after the link
// dropped: the host publishes the relay join code of the match there, and the client, or the
// same client started again, reads it back. Both hold the match's resume key, so the record
// carries nothing a stranger could use: its name is a tag derived from the key, and the join
// code is sealed under the key (encrypted, and authenticated with an HMAC-SHA256, so a record
// a stranger made under the same name is told apart). The key itself never leaves the device.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talver {

class ResumeLobby {
  public:
    static constexpr size_t NONCE_SIZE = 16;
    static constexpr size_t MAC_SIZE = 16;
    // The longest join code that can be sealed.
    static constexpr size_t MOST_CODE = 32;
    // The record's data entry holding the sealed join code (public: it is sealed).
    static constexpr const char* KEY_SEALED_CODE = "ResumeCode";

    using Nonce = std::array<uint8_t, NONCE_SIZE>;

    // The record's name for the match of `key`: "resume-" and 24 hex digits.
    static std::string Name(std::span<const uint8_t> key);
    // `code` sealed under `key` with `nonce` (unpredictable, never used twice), as hex text;
    // nullopt for an empty code or one longer than MOST_CODE.
    static std::optional<std::string> Seal(std::span<const uint8_t> key, const std::string& code,
                                           const Nonce& nonce);
    // The join code in `sealed` when it was sealed under `key`; nullopt for anything else
    // (another key, a changed byte, text that is not such hex). Compares in constant time.
    static std::optional<std::string> Open(std::span<const uint8_t> key, const std::string& sealed);
};

}  // namespace talver
