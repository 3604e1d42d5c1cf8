/*
 * Hands the message to std::runtime_error and keeps the code beside it.
 */
#include "core/db/DataError.h"

namespace talver {

DataError::DataError(const std::string& message, int code)
    : std::runtime_error(message), code_(code) {}

}  // namespace talver
