#pragma once

#include <nlohmann/json.hpp>

namespace talver {
class DbConnection;
}

namespace talver::cli {

// The whole game database as one JSON object, members in this order: "params" (the Game rows
// in table order as {"key", "value"}), "tokens" and "hexes" (every row by id, every column,
// null for NULL), "tables" (row count of every table by name), "user_version", "db_hash"
// (DbHash). Reads only.
nlohmann::ordered_json DbJson(DbConnection& con);

}  // namespace talver::cli
