/*
 * Draws bytes from OpenSSL and turns them into text: hex spends one byte on two digits, a join
 * code one byte on one character. Both go through RandomBytes, so a failed draw throws before any
 * text is built.
 */
#include "services/api/RandomIds.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace talver::services {

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return bytes;
}

std::string RandomHex(std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string bytes = RandomBytes(count);
    std::string hex;
    hex.reserve(2 * count);
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string RandomJoinCode() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 characters
    std::string bytes = RandomBytes(8);
    std::string code;
    for (unsigned char b : bytes) {
        // 256 is a multiple of 32, so the remainder favours no character; with 30 characters the
        // first 16 would come up more often.
        code.push_back(alphabet[b % 32]);
    }
    return code;
}

}  // namespace talver::services
