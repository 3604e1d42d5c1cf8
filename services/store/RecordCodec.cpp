/*
 * Turns lobby and allocation records into JSON objects with short keys and back. An encoder and
 * its decoder share those keys as plain literals, so a field must be added or renamed in both, and
 * stored text that lacks a key the decoder asks for is rejected. Raw byte fields pass through Hex
 * and Unhex because JSON strings must be valid UTF-8, which arbitrary bytes are not.
 */
#include "services/store/RecordCodec.h"

#include <nlohmann/json.hpp>

#include "services/store/Store.h"

namespace talver::services {
namespace {

using nlohmann::json;

// Reverses Hex, two digits to a byte: "4f" gives 4 * 16 + 15 = 79. Only lowercase digits are
// accepted, which is what Hex writes; empty text gives no bytes.
std::string Unhex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw StoreError("stored record: odd hex text");
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw StoreError("stored record: bad hex digit");
    };
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return bytes;
}

json Parse(const std::string& text) {
    // With exceptions switched off, bad text yields a discarded value, which is not an object
    // either, so the one check below covers both broken JSON and JSON of another kind.
    json parsed = json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        throw StoreError("stored record is not a JSON object");
    }
    return parsed;
}

}  // namespace

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Read as unsigned char, because a negative char would shift to a negative index. The byte
    // 0xAF gives digits 10 and 15, "af".
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string EncodeLobby(const LobbyRecord& lobby) {
    // Created as an object so that a lobby without entries is written as {} instead of null.
    json data = json::object();
    for (const auto& [key, entry] : lobby.data) {
        data[key] = {{"v", entry.value}, {"m", entry.member_only}};
    }
    return json{{"id", lobby.id},           {"name", lobby.name},
                {"max", lobby.max_players}, {"created", lobby.created_ms},
                {"host", lobby.host_id},    {"players", lobby.players},
                {"data", std::move(data)}}
        .dump();
}

LobbyRecord DecodeLobby(const std::string& text) {
    try {
        json j = Parse(text);
        LobbyRecord lobby;
        lobby.id = j.at("id").get<std::string>();
        lobby.name = j.at("name").get<std::string>();
        lobby.max_players = j.at("max").get<int>();
        lobby.created_ms = j.at("created").get<std::int64_t>();
        lobby.host_id = j.at("host").get<std::string>();
        lobby.players = j.at("players").get<std::vector<std::string>>();
        for (const auto& [key, entry] : j.at("data").items()) {
            lobby.data[key] = {entry.at("v").get<std::string>(), entry.at("m").get<bool>()};
        }
        return lobby;
    } catch (const json::exception& error) {
        // Missing keys and wrong types end up here, since at() and get() throw the library's own
        // exceptions.
        throw StoreError(std::string("stored lobby: ") + error.what());
    }
}

// Here "host" is the relay's address and "creator" the player, whereas in a lobby "host" is the
// player. Before a client joins, its fields are written as empty strings and read back empty, so
// Joined() survives the round trip.
std::string EncodeAllocation(const AllocationRecord& a) {
    return json{{"id", a.allocation_id},
                {"idBytes", Hex(a.allocation_id_bytes)},
                {"max", a.max_connections},
                {"creator", a.creator_id},
                {"node", a.relay_node},
                {"host", a.relay_host},
                {"port", a.relay_port},
                {"hostKey", Hex(a.host_key)},
                {"hostData", Hex(a.host_connection_data)},
                {"code", a.join_code},
                {"client", a.client_id},
                {"clientKey", Hex(a.client_key)},
                {"clientData", Hex(a.client_connection_data)},
                {"created", a.created_ms}}
        .dump();
}

AllocationRecord DecodeAllocation(const std::string& text) {
    try {
        json j = Parse(text);
        AllocationRecord a;
        a.allocation_id = j.at("id").get<std::string>();
        a.allocation_id_bytes = Unhex(j.at("idBytes").get<std::string>());
        a.max_connections = j.at("max").get<int>();
        a.creator_id = j.at("creator").get<std::string>();
        a.relay_node = j.at("node").get<std::string>();
        a.relay_host = j.at("host").get<std::string>();
        a.relay_port = j.at("port").get<std::uint16_t>();
        a.host_key = Unhex(j.at("hostKey").get<std::string>());
        a.host_connection_data = Unhex(j.at("hostData").get<std::string>());
        a.join_code = j.at("code").get<std::string>();
        a.client_id = j.at("client").get<std::string>();
        a.client_key = Unhex(j.at("clientKey").get<std::string>());
        a.client_connection_data = Unhex(j.at("clientData").get<std::string>());
        a.created_ms = j.at("created").get<std::int64_t>();
        return a;
    } catch (const json::exception& error) {
        throw StoreError(std::string("stored allocation: ") + error.what());
    }
}

}  // namespace talver::services
