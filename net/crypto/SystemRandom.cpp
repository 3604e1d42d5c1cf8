/*
 * Wraps RAND_bytes in a callable that skips empty requests and aborts unless the call reports
 * success with 1.
 */
#include "net/crypto/SystemRandom.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace talver::net {

RandomBytes SystemRandom() {
    return [](std::span<uint8_t> out) {
        if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
            std::abort();
        }
    };
}

}  // namespace talver::net
