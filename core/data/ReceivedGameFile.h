#pragma once
// Checks a game file that arrived from the other device before it replaces anything: it is
// opened read-only with SQLite's defensive mode and no trusted schema, must pass SQLite's quick
// integrity check and must hold the game's tables.

#include <optional>
#include <string>

namespace talver {

// nullopt when the file at `path` is a sound game database, else what is wrong with it.
std::optional<std::string> VerifyReceivedGameFile(const std::string& path);

}  // namespace talver
