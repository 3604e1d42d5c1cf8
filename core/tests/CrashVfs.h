#pragma once
// A SQLite VFS over the default one that stands for a power cut, as SQLite's own crash tests
// do: every write and truncation reaches the file at once, and the VFS keeps what it replaced
// until the file is synced. At a chosen write or sync (counted over the files it follows) the
// power goes: every write not yet synced is dropped, or torn (512-byte blocks of it kept or lost
// at random), and the process ends at once (_exit), as a device without power does. Meant for a
// forked child; registered by tests only, by name or as the process's default VFS.

#include <cstdint>
#include <string>

namespace talver::test {

class CrashVfs {
  public:
    static constexpr const char* NAME = "talver-crash";

    enum class Cut { Drop, Tear };

    // Registers the VFS (as the default one with `makeDefault`); the destructor puts the
    // previous default back. One at a time.
    explicit CrashVfs(bool makeDefault);
    ~CrashVfs();
    CrashVfs(const CrashVfs&) = delete;
    CrashVfs& operator=(const CrashVfs&) = delete;

    // Follows only files whose path holds `part` (all when empty).
    void Follow(const std::string& part);
    // At event number `at` (1 for the first write or sync of a followed file) the power goes:
    // the unsynced writes are cut so, and the process exits with `exitCode`. 0 never.
    void CutAt(uint64_t at, Cut cut, uint32_t seed, int exitCode);
    // Writes and syncs of followed files so far.
    uint64_t Events() const;
};

}  // namespace talver::test
