/*
 * Turns a relay place into six lines of text and back, and keeps that text in a file of the data
 * folder named from the match's stem. Save writes what Encode makes; Load reads the file, bounds
 * its size and lets Decode accept or refuse the text as a whole, so a half-read place never comes
 * out. Exceptions thrown while reading or writing end here as a log line and a nullopt or false.
 */
#include "core/session/RelayPlaceFile.h"

#include <exception>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/platform/DataFolder.h"
#include "core/platform/Log.h"
#include "core/session/NetConnection.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";
constexpr size_t kFields = 6;

std::string Hex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

// Empty text gives an empty vector, not nullopt, so a caller that needs bytes must check for them
// itself. Capital digits are refused, as Hex never writes them.
std::optional<std::vector<uint8_t>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0 || text.size() > 2 * RelayPlaceFile::MOST_FIELD) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "7f" gives 7 * 16 + 15 = 127.
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

}  // namespace

std::string RelayPlaceFile::Encode(const RelayServerData& place) {
    return place.address + "\n" + std::to_string(place.port) + "\n" + Hex(place.allocationIdBytes) +
           "\n" + Hex(place.key) + "\n" + Hex(place.connectionData) + "\n" +
           Hex(place.hostConnectionData) + "\n";
}

std::optional<RelayServerData> RelayPlaceFile::Decode(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Stops after a seventh line, which is enough to refuse the text without splitting all of a
    // long one.
    while (start < text.size() && lines.size() <= kFields) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return std::nullopt;  // every field ends its line
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() != kFields || start != text.size()) return std::nullopt;
    RelayServerData place;
    place.address = lines[0];
    if (place.address.empty() || place.address.size() > 255) return std::nullopt;
    for (char c : place.address) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be refused as
        // control characters without the cast.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    }
    const auto port = NetConnection::ParsePort(lines[1]);
    if (!port) return std::nullopt;
    place.port = *port;
    std::vector<uint8_t>* fields[] = {&place.allocationIdBytes, &place.key, &place.connectionData,
                                      &place.hostConnectionData};
    for (size_t i = 0; i < 4; ++i) {
        auto bytes = FromHex(lines[2 + i]);
        if (!bytes) return std::nullopt;
        *fields[i] = std::move(*bytes);
    }
    // Only hostConnectionData may be empty; its line must still be there.
    if (place.allocationIdBytes.empty() || place.key.empty() || place.connectionData.empty())
        return std::nullopt;
    return place;
}

std::optional<RelayServerData> RelayPlaceFile::Load(const std::string& stem) const {
    try {
        if (!folder_.Exists(Name(stem))) return std::nullopt;
        const auto bytes = folder_.ReadAll(Name(stem));
        // The bound is 8192 bytes. Four fields of 1024 hex digits, an address of 255 characters
        // and a port stay below 4500, so no place within Decode's limits is lost to it.
        if (bytes.size() <= 16 * MOST_FIELD) {
            if (auto place = Decode(std::string(bytes.begin(), bytes.end()))) return place;
        }
        // Names the stem only: the text itself holds the key.
        log_.Error(kDomain, "Место партии " + stem + " на релее повреждено");
    } catch (const std::exception& e) {
        log_.Error(kDomain, e.what());
    }
    return std::nullopt;
}

// The file calls report through `ec` instead of throwing, and a missing file is left missing. The
// time set here is the kind RelayRejoinChoice::NewestAge measures from.
void RelayPlaceFile::Date(const std::string& stem) const {
    std::error_code ec;
    const std::string path = folder_.FullPath(Name(stem));
    if (std::filesystem::exists(path, ec))
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
}

bool RelayPlaceFile::Save(const std::string& stem, const RelayServerData& place) const {
    try {
        const std::string text = Encode(place);
        folder_.WritePrivate(Name(stem), std::vector<uint8_t>(text.begin(), text.end()));
        return true;
    } catch (const std::exception& e) {
        log_.Error(kDomain, e.what());
        return false;
    }
}

}  // namespace talver
