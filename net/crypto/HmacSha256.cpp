/*
 * Wraps OpenSSL's one-call HMAC and its constant-time comparison for use with spans.
 */
#include "net/crypto/HmacSha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace talver::net {

HmacSha256Digest HmacSha256(std::span<const uint8_t> key, std::span<const uint8_t> data) {
    HmacSha256Digest digest{};
    unsigned length = 0;
    static const uint8_t kEmpty = 0;
    // An empty span may hold a null pointer, so HMAC is given a valid address with length 0, and
    // the byte there is not read.
    const uint8_t* key_bytes = key.empty() ? &kEmpty : key.data();
    if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), data.data(), data.size(),
             digest.data(), &length) == nullptr ||
        length != digest.size()) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return digest;
}

bool SameSecret(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    // Two empty inputs count as equal without handing CRYPTO_memcmp pointers that may be null.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace talver::net
