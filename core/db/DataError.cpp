/*
 * Builds database errors, marks those about broken files and sorts SQLite's result codes.
 */
#include "core/db/DataError.h"

#include <sqlite3.h>

namespace talver {

DataError::DataError(const std::string& message, int code)
    : std::runtime_error(message), code_(code) {}

DataError DataError::Broken(const std::string& message, int code) {
    DataError error(message, code);
    error.broken_ = true;
    return error;
}

bool DataError::TellsOfContent(int code) noexcept {
    // The low byte holds the primary code: the extended code 267 becomes 11, SQLITE_CORRUPT.
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return true;
        default:
            return false;
    }
}

}  // namespace talver
