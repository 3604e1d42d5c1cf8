#pragma once
// Plays script lines on a device pair as a player would: taps, drags, presses, answers, dice,
// time advances and dumps. A tap that a shade would stop and a press on a hidden button do
// nothing, as on screen.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "core/device/DevicePair.h"
#include "tools/talver-cli/DeviceDump.h"

namespace talver::cli {

class ScriptRunner {
  public:
    ScriptRunner(DevicePair& pair, std::ostream& out);

    // Runs one parsed line; returns an error text for a line it cannot run.
    std::optional<std::string> Run(const nlohmann::json& line);

    nlohmann::json Dump();

  private:
    std::optional<Device*> Target(const nlohmann::json& line, std::string& error);

    DevicePair& pair_;
    std::ostream& out_;
    LogCapture hostLog_, clientLog_;
};

}  // namespace talver::cli
