#pragma once
// A device pair on a fresh match in a scratch folder, for benchmarks; the folder goes with the
// pair.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/device/DevicePair.h"

namespace talver::bench {

// Where a benchmark's files live.
enum class Storage {
    Disk,   // the temporary folder (a real disk here; TMPDIR chooses another)
    Tmpfs,  // /dev/shm, memory only, where it exists; else the temporary folder
};

inline std::filesystem::path ScratchFolder(const std::string& name, Storage storage) {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base = storage == Storage::Tmpfs && is_directory(shm, ec)
                                           ? shm
                                           : std::filesystem::temp_directory_path();
    return base / ("talver-bench-" + name + "-" + std::to_string(::getpid()));
}

// Deletes the pair, then its folder.
struct PairDeleter {
    std::string dir;
    void operator()(DevicePair* pair) const {
        delete pair;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};
using ScratchPair = std::unique_ptr<DevicePair, PairDeleter>;

inline ScratchPair StartedPair(const std::string& name, Storage storage) {
    PairOptions options;
    options.dataDir = ScratchFolder(name, storage).string();
    std::filesystem::remove_all(options.dataDir);
    ScratchPair pair(new DevicePair(options), PairDeleter{options.dataDir});
    pair->Start();
    return pair;
}

}  // namespace talver::bench
