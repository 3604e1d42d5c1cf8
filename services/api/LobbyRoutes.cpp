/*
 * Answers the lobby routes by checking the request's JSON, calling the store and writing the
 * resulting lobby as JSON. The store decides whether a join, update, delete or heartbeat is
 * allowed; its status goes through Refuse, which throws unless it is kOk, so the code after it
 * handles success only. Queries take another path: they pick lobbies from the store's shared list
 * and join texts already rendered for it. What a caller sees of a lobby depends on being among its
 * players.
 */
#include "services/api/LobbyRoutes.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "services/api/ApiError.h"
#include "services/api/JsonWire.h"
#include "services/api/LobbyQuery.h"
#include "services/api/RandomIds.h"

namespace talver::services {
namespace {

using nlohmann::json;

bool IsMember(const LobbyRecord& lobby, const std::string& player_id) {
    return std::find(lobby.players.begin(), lobby.players.end(), player_id) != lobby.players.end();
}

// Turns a refused store result into its ApiError.
void Refuse(LobbyStatus status) {
    // Returns for kOk only; handlers rely on the throw and use the result without another test.
    switch (status) {
        case LobbyStatus::kOk:
            return;
        case LobbyStatus::kNotFound:
            throw ApiError(404, "unknown_lobby", "no such lobby");
        case LobbyStatus::kFull:
            throw ApiError(409, "lobby_full", "the lobby is full");
        case LobbyStatus::kNotHost:
            throw ApiError(403, "not_host", "only the lobby's host may do that");
    }
}

// Returns the query of `body`; a thread's clients tend to send the same one again and again, so
// the last one parsed on the thread is kept.
const LobbyQuery& ParsedQuery(const std::string& body) {
    // Kept per thread, so no lock is needed. The returned reference holds until the next call on
    // the same thread.
    thread_local std::string last_body;
    thread_local std::optional<LobbyQuery> last;
    if (!last || body != last_body) {
        last.reset();  // a body that fails to parse leaves nothing kept
        last = LobbyQuery::Parse(ParseBodyObject(body));
        // Set only after a successful parse, so `last_body` always matches the query kept in
        // `last`.
        last_body = body;
    }
    return *last;
}

std::int64_t WallNowMs() {
    // Uses the wall clock rather than a steady one, because created_ms is shown and filtered as a
    // calendar time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

HttpResponse LobbyRoutes::Create(const ApiCall& call) {
    json body = ParseBodyObject(call.request.body);
    LobbyRecord lobby;
    lobby.name = ReadText(body, "name", kMaxLobbyName);
    // The fallback 0 lies outside the allowed range, so it can only mean that the field is absent.
    lobby.max_players = ReadInt(body, "maxPlayers", 1, kMaxLobbyPlayers, 0);
    if (lobby.max_players == 0) {
        throw ApiError(400, "malformed_request", "\"maxPlayers\" is needed");
    }
    if (auto data = body.find("data"); data != body.end()) {
        lobby.data = ReadLobbyData(*data);
    }
    lobby.id = RandomHex(12);
    lobby.created_ms = WallNowMs();
    lobby.host_id = call.player_id;
    // The host takes the first player slot, so a lobby with maxPlayers 1 has no room for others.
    lobby.players = {call.player_id};
    return JsonTextReply(201, LobbyJson(store_.CreateLobby(lobby), true));
}

HttpResponse LobbyRoutes::Query(const ApiCall& call) {
    const LobbyQuery& query = ParsedQuery(call.request.body);
    // Holding `rendered` keeps the list and its texts alive while `chosen` points into them, even
    // if another thread renders a newer list meanwhile.
    auto rendered = rendered_.Of(store_.SharedLobbies());
    const auto& lobbies = *rendered->lobbies;
    std::vector<const std::string*> chosen;
    // Covers the 14 characters around the results; each lobby adds its length and one for a comma.
    // Texts of 300 and 200 bytes reserve 518 for an answer of 515, so the text is never
    // reallocated while being built.
    std::size_t size = 16;
    for (std::size_t i : query.Select(lobbies)) {
        const bool member = IsMember(lobbies[i], call.player_id);
        chosen.push_back(member ? &rendered->member_json[i] : &rendered->public_json[i]);
        size += chosen.back()->size() + 1;
    }
    std::string text;
    text.reserve(size);
    text += "{\"results\":[";
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0) {
            text.push_back(',');
        }
        text += *chosen[i];
    }
    text += "]}";
    return JsonTextReply(200, std::move(text));
}

HttpResponse LobbyRoutes::Join(const ApiCall& call) {
    LobbyResult result = store_.JoinLobby(call.params.at(0), call.player_id);
    Refuse(result.status);
    return JsonTextReply(200, LobbyJson(result.lobby, true));
}

HttpResponse LobbyRoutes::Get(const ApiCall& call) {
    auto lobby = store_.GetLobby(call.params.at(0));
    if (!lobby) {
        // Throws, so the null `lobby` is not dereferenced below.
        Refuse(LobbyStatus::kNotFound);
    }
    return JsonTextReply(200, LobbyJson(*lobby, IsMember(*lobby, call.player_id)));
}

HttpResponse LobbyRoutes::Update(const ApiCall& call) {
    json body = ParseBodyObject(call.request.body);
    auto data = body.find("data");
    if (data == body.end()) {
        throw ApiError(400, "malformed_request", "\"data\" is needed");
    }
    auto changes = ReadLobbyData(*data);
    auto before = store_.GetLobby(call.params.at(0));
    if (!before) {
        Refuse(LobbyStatus::kNotFound);
    }
    // Counts distinct keys, as replacing an entry adds none: with 15 held, one replaced and two
    // new make 17, which is over the limit of 16.
    std::size_t entries = before->data.size();
    for (const auto& [key, entry] : changes) {
        entries += before->data.count(key) == 0 ? 1 : 0;
    }
    if (entries > kMaxDataEntries) {
        throw ApiError(400, "malformed_request",
                       "a lobby holds at most " + std::to_string(kMaxDataEntries) + " entries");
    }
    LobbyResult result = store_.UpdateLobby(call.params.at(0), call.player_id, changes);
    Refuse(result.status);
    return JsonTextReply(200, LobbyJson(result.lobby, true));
}

HttpResponse LobbyRoutes::Delete(const ApiCall& call) {
    Refuse(store_.DeleteLobby(call.params.at(0), call.player_id));
    return EmptyReply(204);
}

HttpResponse LobbyRoutes::Heartbeat(const ApiCall& call) {
    Refuse(store_.HeartbeatLobby(call.params.at(0), call.player_id));
    return EmptyReply(204);
}

}  // namespace talver::services
