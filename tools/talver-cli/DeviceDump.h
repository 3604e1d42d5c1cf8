#pragma once
// The full state of one headless device as JSON, for scripted sessions and self-play checks.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/device/Device.h"

namespace talver::cli {

// Collects the lines a device logs between two dumps.
class LogCapture {
  public:
    explicit LogCapture(Log& log);
    ~LogCapture();
    // The lines since the last call, "domain: text", errors as "ERROR domain: text".
    std::vector<std::string> Take();
    // Whether an error line arrived since the last Take.
    bool HasError() const { return hasError_; }

  private:
    Log& log_;
    std::vector<std::string> lines_;
    bool hasError_ = false;
};

nlohmann::json DumpDevice(Device& device, LogCapture& log);

// The hash of the device's database content; "" when no match is open.
std::string DeviceDbHash(Device& device);

}  // namespace talver::cli
