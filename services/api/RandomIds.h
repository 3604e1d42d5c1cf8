#pragma once
// Unguessable identifiers and secrets, drawn from OpenSSL's random generator.

#include <cstddef>
#include <string>

namespace talver::services {

// Returns `count` random bytes. Throws std::runtime_error when the generator fails.
std::string RandomBytes(std::size_t count);
// Returns `count` random bytes as lowercase hex (2 * count characters).
std::string RandomHex(std::size_t count);
// Returns a join code: 8 characters from an alphabet without look-alikes (about 40 bits).
std::string RandomJoinCode();

}  // namespace talver::services
