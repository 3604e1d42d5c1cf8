/*
 * Drains the calling thread's OpenSSL error queue, oldest first, into one line: "x" with two
 * queued errors becomes "x: e1; e2".
 */
#include "net/dtls/DtlsError.h"

#include <openssl/err.h>

namespace talver::net {

std::string WithOpenSslErrors(const std::string& what) {
    std::string text = what;
    const char* sep = ": ";
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += sep;
        text += buffer;
        sep = "; ";
    }
    return text;
}

}  // namespace talver::net
