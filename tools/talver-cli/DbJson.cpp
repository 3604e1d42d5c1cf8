/*
 * Turns a match database into one ordered JSON object through queries on an open connection. Rows
 * lists the contents of a query generically, taking column names from the statement itself, and
 * ValueJson converts each cell by its stored type. TableCounts adds a row count for each table,
 * and DbJson puts the parts together with the version, the honour sums and the content hash.
 */
#include "tools/talver-cli/DbJson.h"

#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"

namespace talver::cli {

namespace {

using Json = nlohmann::ordered_json;

// Picks the JSON form by the type the value holds: NULL becomes null, a blob becomes lowercase hex
// text, and the other types go in as they are.
Json ValueJson(const DbValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, DbValue::Blob>) {
                static constexpr char kHex[] = "0123456789abcdef";
                std::string hex;
                for (std::uint8_t b : v) {
                    // High half first, two digits a byte: 47 gives 47 >> 4 = 2 and 47 & 15 = 15,
                    // so "2f".
                    hex += kHex[b >> 4];
                    hex += kHex[b & 0xF];
                }
                return hex;
            } else {
                return v;
            }
        },
        value.Get());
}

// Every row of the statement as an object of its columns.
Json Rows(DbConnection& con, std::string_view sql) {
    // Starting from an explicit array makes a query without rows print as [] and not as null.
    Json rows = Json::array();
    DbQuery q = con.Query(sql);
    while (q.Next()) {
        Json row = Json::object();
        // Columns are keyed by name, so two columns of the same name in one query would leave only
        // the later value.
        for (int i = 0; i < q.ColumnCount(); ++i) row[q.ColumnName(i)] = ValueJson(q.Value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

Json TableCounts(DbConnection& con) {
    std::vector<std::string> names;
    DbQuery q = con.Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (q.Next()) names.push_back(q.Text(0));
    Json counts = Json::object();
    for (const std::string& name : names) {
        std::string quoted = "\"";
        // A table name cannot be bound as a parameter, so it is quoted as an identifier with inner
        // quotes doubled: a"b becomes "a""b". The closing quote is added in the query below.
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        counts[name] = con.ReadInt("SELECT COUNT(*) FROM " + quoted + "\"");
    }
    return counts;
}

}  // namespace

Json DbJson(DbConnection& con) {
    Json out = Json::object();
    out["params"] = Rows(con, "SELECT key, value FROM Game ORDER BY rowid");
    out["tokens"] = Rows(con, "SELECT * FROM Tokens ORDER BY id");
    out["hexes"] = Rows(con, "SELECT * FROM Hexes ORDER BY id");
    out["tables"] = TableCounts(con);
    out["user_version"] = con.UserVersion();
    // The honour each side holds, as the game computes it (read-only, through the same query).
    Json score = Json::object();
    for (const char* side : {"RKKA", "Germany"}) {
        score[side] = con.ReadInt("SELECT SUM(honor) FROM Hexes WHERE owner = ?1", {side});
    }
    out["hex_score"] = std::move(score);
    out["db_hash"] = DbHash::Of(con);
    return out;
}

}  // namespace talver::cli
