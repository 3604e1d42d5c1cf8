#pragma once

#include <string>

namespace talver {

// The claim of one program on a match file while it plays the match or replaces the file: an
// exclusive advisory lock (flock) on the file itself, which SQLite's own locks (fcntl byte
// ranges) do not touch. Another program, or another claim in this one (the lock belongs to
// one open of the file), that asks for the same file is refused at once, so a match open
// elsewhere is never renamed, replaced or written. A claim is taken before the file's
// connection opens and ended after it closes: closing the claim's descriptor then drops no
// lock that SQLite holds. Not copyable.
class DbFileLock {
  public:
    // Claims the file at `dbPath`. A missing file is created empty with `create` (SQLite takes
    // an empty file as an empty database), else nothing is claimed. DataError with SQLITE_BUSY
    // and a message for the player when another claim holds it; DataError with SQLITE_CANTOPEN
    // when the file cannot be opened.
    explicit DbFileLock(const std::string& dbPath, bool create = false);
    ~DbFileLock();
    DbFileLock(const DbFileLock&) = delete;
    DbFileLock& operator=(const DbFileLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace talver
