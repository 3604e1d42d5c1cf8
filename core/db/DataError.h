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

    // SQLite's primary result code (SQLITE_NOTADB, SQLITE_CORRUPT, ...); 0 for other errors.
    int Code() const noexcept { return code_; }
    // The device cannot write the file: no room left (SQLITE_FULL), a failed write
    // (SQLITE_IOERR), or read-only media (SQLITE_READONLY).
    bool CannotWrite() const noexcept { return code_ == 13 || code_ == 10 || code_ == 8; }
    // Of those, no room left.
    bool NoRoom() const noexcept { return code_ == 13; }

  private:
    int code_;
};

}  // namespace talver
