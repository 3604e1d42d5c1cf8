/*
 * Formats a peer address and port as one line of text, with brackets around IPv6 so the port's
 * colon stands apart.
 */
#include "net/dtls/PeerAddress.h"

#include <cstdio>

namespace talver::net {

std::string PeerAddress::ToString() const {
    std::string text;
    char part[8];
    if (ip_size == 4) {
        for (int i = 0; i < 4; ++i) {
            std::snprintf(part, sizeof part, i == 0 ? "%u" : ".%u", unsigned{ip[i]});
            text += part;
        }
    } else {
        text += "[";
        // Bytes 0x20, 0x01 print as "2001"; zero groups print as "0", never shortened to "::".
        for (int i = 0; i < 16; i += 2) {
            std::snprintf(part, sizeof part, i == 0 ? "%x" : ":%x",
                          unsigned{ip[i]} << 8 | ip[i + 1]);
            text += part;
        }
        text += "]";
    }
    return text + ":" + std::to_string(port);
}

}  // namespace talver::net
