/*
 * Turns stored lobbies and allocations into JSON, and request bodies into checked values. Lobbies
 * are appended straight to a string, while allocations are built as json objects. On the way in, a
 * body goes through ParseBodyObject first, because ReadInt and ReadText look their field up in an
 * object; they check type and size before copying a value out. A failed check throws ApiError, so
 * a reader that returns has a value within its limits.
 */
#include "services/api/JsonWire.h"

#include <openssl/evp.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "services/api/ApiError.h"

namespace talver::services {
namespace {

using nlohmann::json;

[[noreturn]] void Malformed(const std::string& message) {
    throw ApiError(400, "malformed_request", message);
}

// The explicit json::array keeps the result a list even though it holds a single endpoint object.
// Host and client answers share this form.
json EndpointsJson(const AllocationRecord& allocation) {
    return json::array({{{"connectionType", "dtls"},
                         {"host", allocation.relay_host},
                         {"port", allocation.relay_port}}});
}

}  // namespace

json ParseBodyObject(const std::string& body) {
    // With exceptions off, bad input comes back as a discarded value, which has to be tested
    // before any other use. Valid JSON such as [1] or 7 gets past that test and is refused by the
    // object check instead.
    json parsed = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        throw ApiError(400, "malformed_json", "the body is not JSON");
    }
    if (!parsed.is_object()) {
        Malformed("the body must be a JSON object");
    }
    return parsed;
}

void AppendJsonString(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // Plain char may be signed, and a UTF-8 byte such as 0xc3 would then be negative and pass
        // for a control character. As unsigned it is above 0x7f and is copied unchanged.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void AppendLobbyJson(std::string& out, const LobbyRecord& lobby, bool member) {
    out += "{\"id\":";
    AppendJsonString(out, lobby.id);
    out += ",\"name\":";
    AppendJsonString(out, lobby.name);
    out += ",\"maxPlayers\":" + std::to_string(lobby.max_players);
    out += ",\"availableSlots\":" + std::to_string(lobby.AvailableSlots());
    // The time text holds only digits and fixed punctuation, so it goes between plain quotes
    // without escaping; the closing quote is at the start of the next piece.
    out += ",\"created\":\"" + IsoTimeMs(lobby.created_ms);
    out += "\",\"hostId\":";
    AppendJsonString(out, lobby.host_id);
    out += ",\"players\":[";
    for (std::size_t i = 0; i < lobby.players.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        AppendJsonString(out, lobby.players[i]);
    }
    out += "],\"data\":{";
    // Entries can be skipped, so the comma depends on whether one has been written and not on the
    // position in the map. Otherwise a hidden first entry would leave a leading comma and break
    // the JSON.
    bool first = true;
    for (const auto& [key, entry] : lobby.data) {
        if (entry.member_only && !member) {
            continue;
        }
        if (!first) {
            out.push_back(',');
        }
        first = false;
        AppendJsonString(out, key);
        out += ":{\"value\":";
        AppendJsonString(out, entry.value);
        out += entry.member_only ? ",\"visibility\":\"member\"}" : ",\"visibility\":\"public\"}";
    }
    out += "}}";
}

std::string LobbyJson(const LobbyRecord& lobby, bool member) {
    std::string out;
    AppendLobbyJson(out, lobby, member);
    return out;
}

std::map<std::string, LobbyEntry> ReadLobbyData(const json& data) {
    if (!data.is_object()) {
        Malformed("\"data\" must be an object of {\"value\", \"visibility\"} entries");
    }
    if (data.size() > kMaxDataEntries) {
        Malformed("\"data\" holds more than " + std::to_string(kMaxDataEntries) + " entries");
    }
    std::map<std::string, LobbyEntry> entries;
    // One bad entry refuses the whole object, so callers never get a partial map. Fields of an
    // entry other than value and visibility are ignored.
    for (const auto& [key, item] : data.items()) {
        if (key.empty() || key.size() > kMaxDataKey) {
            Malformed("a data key must have 1 to " + std::to_string(kMaxDataKey) + " bytes");
        }
        if (!item.is_object()) {
            Malformed("data entry \"" + key + "\" must be {\"value\", \"visibility\"}");
        }
        auto value = item.find("value");
        if (value == item.end() || !value->is_string() ||
            value->get_ref<const std::string&>().size() > kMaxDataValue) {
            Malformed("data entry \"" + key + "\" needs a text \"value\" of at most " +
                      std::to_string(kMaxDataValue) + " bytes");
        }
        LobbyEntry entry;
        entry.value = value->get<std::string>();
        // A missing visibility leaves the entry's default in place. A present one must equal one
        // of the two texts, so null or a number is refused too.
        auto visibility = item.find("visibility");
        if (visibility != item.end()) {
            if (*visibility == "member") {
                entry.member_only = true;
            } else if (*visibility != "public") {
                Malformed("data entry \"" + key +
                          "\": \"visibility\" must be \"public\" or \"member\"");
            }
        }
        entries[key] = std::move(entry);
    }
    return entries;
}

json AllocationJson(const AllocationRecord& allocation) {
    return {{"allocationId", allocation.allocation_id},
            {"serverEndpoints", EndpointsJson(allocation)},
            {"allocationIdBytes", Base64(allocation.allocation_id_bytes)},
            {"key", Base64(allocation.host_key)},
            {"connectionData", Base64(allocation.host_connection_data)},
            {"maxConnections", allocation.max_connections}};
}

// Differs from the host's form in carrying the client's key and connection data; the host's
// connection data is added, but not the host's key.
json JoinedAllocationJson(const AllocationRecord& allocation) {
    return {{"allocationId", allocation.allocation_id},
            {"serverEndpoints", EndpointsJson(allocation)},
            {"allocationIdBytes", Base64(allocation.allocation_id_bytes)},
            {"key", Base64(allocation.client_key)},
            {"connectionData", Base64(allocation.client_connection_data)},
            {"hostConnectionData", Base64(allocation.host_connection_data)}};
}

std::string Base64(const std::string& bytes) {
    // Every started group of 3 bytes takes 4 characters, and EVP_EncodeBlock also writes a closing
    // NUL, hence the extra byte. For 16 bytes the buffer is 4 * 6 + 1 = 25 long and 24 are
    // reported written; the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string IsoTimeMs(std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    // Fixed widths make the text order of two such times match their time order, which query
    // filters on "created" rely on. For example, 1500 gives 1970-01-01T00:00:01.500Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

int ReadInt(const json& object, const char* name, int low, int high, int fallback) {
    auto found = object.find(name);
    if (found == object.end()) {
        return fallback;
    }
    // The range is checked on the json number, before get narrows it to int. With a range of 1 to
    // 16, the values 17, 4.0 and "4" are all refused. The fallback is not checked against the
    // range, so a caller can pass one outside it to detect absence.
    if (!found->is_number_integer() || *found < low || *found > high) {
        Malformed(std::string("\"") + name + "\" must be a whole number from " +
                  std::to_string(low) + " to " + std::to_string(high));
    }
    return found->get<int>();
}

std::string ReadText(const json& object, const char* name, std::size_t max_bytes) {
    auto found = object.find(name);
    // The type test must come before get_ref, which throws its own error on a value that is not a
    // string. Unlike ReadInt there is no fallback: an absent field is refused.
    if (found == object.end() || !found->is_string() ||
        found->get_ref<const std::string&>().empty() ||
        found->get_ref<const std::string&>().size() > max_bytes) {
        Malformed(std::string("\"") + name + "\" must be text of 1 to " +
                  std::to_string(max_bytes) + " bytes");
    }
    return found->get<std::string>();
}

}  // namespace talver::services
