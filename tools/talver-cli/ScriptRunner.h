#pragma once
// Plays script lines on a device pair as a player would: taps, drags, presses, answers, dice,
// time advances and dumps. A tap that a shade would stop and a press on a hidden button do
// nothing, as on screen.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/device/DevicePair.h"
#include "tools/talver-cli/DeviceDump.h"

namespace talver::cli {

class ScriptRunner {
  public:
    ScriptRunner(DevicePair& pair, std::ostream& out);

    // Runs one parsed line; returns an error text for a line it cannot run.
    std::optional<std::string> Run(const nlohmann::json& line);

    nlohmann::json Dump();

    // A text from the script as it may be echoed in an error: cut to `maxBytes` bytes (an
    // ellipsis says so) and with its control characters escaped, so that it stays one short
    // line whatever the script holds.
    static std::string Shown(std::string_view text, size_t maxBytes = NAME_BYTES);
    static constexpr size_t NAME_BYTES = 64;   // a name: a button, a device
    static constexpr size_t LINE_BYTES = 200;  // a whole script line

  private:
    std::optional<Device*> Target(const nlohmann::json& line, std::string& error);

    DevicePair& pair_;
    std::ostream& out_;
    LogCapture hostLog_, clientLog_;
};

}  // namespace talver::cli
