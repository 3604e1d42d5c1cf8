#pragma once
// A device pair on a fresh match in a scratch folder, for benchmarks.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/device/DevicePair.h"

namespace talver::bench {

inline std::unique_ptr<DevicePair> StartedPair(const std::string& name) {
    PairOptions options;
    options.dataDir = (std::filesystem::temp_directory_path() /
                       ("talver-bench-" + name + "-" + std::to_string(::getpid())))
                          .string();
    std::filesystem::remove_all(options.dataDir);
    auto pair = std::make_unique<DevicePair>(options);
    pair->Start();
    return pair;
}

}  // namespace talver::bench
