#pragma once
// Checks a game file that arrived from the other device before it replaces anything: it is
// opened read-only and must hold only what this program writes (GameFileCheck::CheckSavedGame).

#include <optional>
#include <string>

namespace talver {

// nullopt when the file at `path` is a sound game database, else what is wrong with it.
std::optional<std::string> VerifyReceivedGameFile(const std::string& path);

}  // namespace talver
