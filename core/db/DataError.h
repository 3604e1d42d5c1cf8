#pragma once

#include <stdexcept>
#include <string>

namespace talver {

// The error raised by the game database layer: a failed SQLite call (with its result code), a
// file that cannot be a game, or a misuse such as a nested transaction.
class DataError : public std::runtime_error {
  public:
    // `code` is SQLite's primary result code, or 0 when the error does not come from SQLite.
    explicit DataError(const std::string& message, int code = 0);
    // A file that is no sound game database: it does not open as one or fails its checks. Never
    // a file that could not be read or written now (locked, the disk full, an I/O error).
    static DataError Broken(const std::string& message, int code = 0);

    // SQLite's primary result code (SQLITE_NOTADB, SQLITE_CORRUPT, ...); 0 for other errors.
    int Code() const noexcept { return code_; }
    // Whether the file itself is at fault (see Broken): only such a file is ever set aside.
    bool IsBroken() const noexcept { return broken_; }
    // Whether SQLite's `code` tells of the file's content (not a database, corrupt, a bad
    // format) rather than of the moment (locked, full, I/O, memory).
    static bool TellsOfContent(int code) noexcept;
    // The device cannot write the file: no room left (SQLITE_FULL), a failed write
    // (SQLITE_IOERR), or read-only media (SQLITE_READONLY).
    bool CannotWrite() const noexcept { return code_ == 13 || code_ == 10 || code_ == 8; }
    // Of those, no room left.
    bool NoRoom() const noexcept { return code_ == 13; }

  private:
    int code_;
    bool broken_ = false;
};

}  // namespace talver
