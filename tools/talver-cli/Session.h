#pragma once
// `talver-cli session`: a pair of devices in one process driven by a script of JSON lines.

#include <iosfwd>
#include <string>
#include <vector>

namespace talver::cli {

// Runs the command with its arguments (after the command name). Returns the exit code.
int RunSession(const std::vector<std::string>& args);

}  // namespace talver::cli
