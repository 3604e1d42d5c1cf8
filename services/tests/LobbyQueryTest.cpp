// Lobby list queries: filters, orders and the count.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/api/ApiError.h"
#include "services/api/LobbyQuery.h"

namespace talver::services {
namespace {

using nlohmann::json;

// Runs lobby queries given as JSON text over a fixed set of eight lobbies and compares the
// resulting ids, in order, with the expected ones; malformed queries must throw ApiError. Ids
// applies each query to a newly built set, so cases share no state. Lobby Li has a name starting
// with 900 - i, is created at 1000 + i ms, and is full when i is divisible by 3. Name order is
// therefore the reverse of creation order, which tells the two sorts apart.
std::vector<LobbyRecord> Lobbies() {
    std::vector<LobbyRecord> lobbies;
    for (int i = 0; i < 8; ++i) {
        LobbyRecord lobby;
        lobby.id = "L" + std::to_string(i);
        lobby.name = std::to_string(900 - i) + " host";
        lobby.max_players = 2;
        lobby.created_ms = 1000 + i;
        lobby.host_id = "h" + std::to_string(i);
        lobby.players = {lobby.host_id};
        if (i % 3 == 0) {
            lobby.players.push_back("guest");  // full
        }
        // Odd i gives "1", so L1, L3, L5 and L7 match; L3 is full and drops out once a free slot
        // is also asked for.
        lobby.data["IsContinue"] = {i % 2 == 0 ? "0" : "1", false};
        lobby.data["RelayCode"] = {"", true};
        lobbies.push_back(lobby);
    }
    return lobbies;
}

std::vector<std::string> Ids(const json& query) {
    std::vector<std::string> ids;
    for (const auto& lobby : LobbyQuery::Parse(query).Apply(Lobbies())) {
        ids.push_back(lobby.id);
    }
    return ids;
}

TEST(LobbyQueryTest, Answers) {
    struct Case {
        const char* query;
        std::vector<std::string> ids;
    };
    // An order without asc sorts upwards. Names compare as text: "893 host" is below "894", but
    // "894 host" is above it as the longer string, so only L7 matches. The last case matches L6
    // and L7 (1006 and 1007 ms, above 1005), and count 1 keeps L6.
    const std::vector<Case> cases = {
        {R"({"count": 5, "filters": [{"field": "availableSlots", "op": "GT", "value": "0"}],
             "order": [{"field": "created", "asc": true}]})",
         {"L1", "L2", "L4", "L5", "L7"}},
        {R"({})", {"L0", "L1", "L2", "L3", "L4"}},
        {R"({"count": 2, "order": [{"field": "created", "asc": false}]})", {"L7", "L6"}},
        {R"({"count": 3, "order": [{"field": "name"}]})", {"L7", "L6", "L5"}},
        {R"({"count": 9, "filters": [{"field": "availableSlots", "op": "EQ", "value": 0}]})",
         {"L0", "L3", "L6"}},
        {R"({"count": 9, "filters": [{"field": "data.IsContinue", "op": "EQ", "value": "1"},
             {"field": "availableSlots", "op": "GE", "value": "1"}]})",
         {"L1", "L5", "L7"}},
        {R"({"count": 9, "filters": [{"field": "data.RelayCode", "op": "EQ", "value": ""}]})", {}},
        {R"({"count": 9, "filters": [{"field": "name", "op": "LT", "value": "894"}]})", {"L7"}},
        {R"({"count": 9, "filters": [{"field": "maxPlayers", "op": "NE", "value": "2"}]})", {}},
        {R"({"count": 1, "filters": [{"field": "created", "op": "GT",
             "value": "1970-01-01T00:00:01.005Z"}]})",
         {"L6"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ids(json::parse(c.query)), c.ids) << c.query;
    }
}

TEST(LobbyQueryTest, RefusesMalformedQueries) {
    const std::vector<const char*> cases = {
        R"({"count": 0})",
        R"({"count": 101})",
        R"({"count": 2.5})",
        R"({"filters": {}})",
        R"({"filters": [1]})",
        R"({"filters": [{"field": "hostId", "op": "EQ", "value": "x"}]})",
        R"({"filters": [{"field": "availableSlots", "op": "gt", "value": "0"}]})",
        R"({"filters": [{"field": "availableSlots", "op": "GT", "value": "0x"}]})",
        R"({"filters": [{"field": "availableSlots", "op": "GT"}]})",
        R"({"filters": [{"field": "name", "op": "EQ", "value": 5}]})",
        R"({"order": [{"field": "data.IsContinue"}]})",
        R"({"order": [{"field": "created", "asc": 1}]})",
    };
    for (const char* query : cases) {
        // The texts are valid JSON, so the throw must come from Parse; a JSON syntax error is not
        // an ApiError and would fail the case.
        EXPECT_THROW(LobbyQuery::Parse(json::parse(query)), ApiError) << query;
    }
}

}  // namespace
}  // namespace talver::services
