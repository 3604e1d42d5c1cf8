/*
 * Opens the file read-only, runs the saved-game check, and turns a standard exception from either
 * step into its message text.
 */
#include "core/data/ReceivedGameFile.h"

#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"

namespace talver {

std::optional<std::string> VerifyReceivedGameFile(const std::string& path) {
    try {
        DbConnection con(path, DbOpenMode::ReadOnly);
        GameFileCheck::CheckSavedGame(con);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace talver
