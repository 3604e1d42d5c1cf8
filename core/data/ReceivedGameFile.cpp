#include "core/data/ReceivedGameFile.h"

#include <sqlite3.h>

#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"

namespace talver {

std::optional<std::string> VerifyReceivedGameFile(const std::string& path) {
    try {
        DbConnection con(path, DbOpenMode::ReadOnly);
        sqlite3* handle = con.Handle().getHandle();
        sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        GameFileCheck::CheckSound(con);
        GameFileCheck::CheckGameTables(con);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace talver
