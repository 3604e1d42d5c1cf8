#pragma once
// A lobby list query: {"count", "filters": [{"field", "op", "value"}], "order": [{"field",
// "asc"}]}. Fields: "availableSlots", "maxPlayers" (whole numbers), "created" (ISO text),
// "name" and "data.KEY" (a public data entry's text). Ops: EQ, NE, LT, LE, GT, GE. Filters all
// hold; without an order the oldest lobby comes first; at most "count" (5 by default) lobbies.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "services/store/LobbyRecord.h"

namespace talver::services {

class LobbyQuery {
  public:
    // Returns the query of `body`. Throws ApiError 400 naming a bad field, op, value or count.
    static LobbyQuery Parse(const nlohmann::json& body);

    // Returns the lobbies of `lobbies` (oldest first) that pass, in the query's order.
    std::vector<LobbyRecord> Apply(std::vector<LobbyRecord> lobbies) const;
    // Returns the indexes in `lobbies` (oldest first) of those that pass, in the query's
    // order: Apply without copying a lobby.
    std::vector<std::size_t> Select(const std::vector<LobbyRecord>& lobbies) const;

  private:
    enum class Op { kEq, kNe, kLt, kLe, kGt, kGe };
    struct Filter {
        std::string field;  // as named in the query
        Op op = Op::kEq;    // the comparison
        std::string text;   // the value as text
        long number = 0;    // the value as a number, for the number fields
    };
    struct Order {
        std::string field;  // as named in the query
        bool asc = true;    // ascending
    };

    bool Passes(const LobbyRecord& lobby) const;

    int count_ = 5;
    std::vector<Filter> filters_;
    std::vector<Order> order_;
};

}  // namespace talver::services
