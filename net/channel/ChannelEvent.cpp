/*
 * Turns a disconnect reason into fixed English text for display. The strings are literals, so the
 * caller may keep the pointer and must not free it.
 */
#include "net/channel/ChannelEvent.h"

namespace talver::net {

const char* DisconnectReasonName(DisconnectReason reason) {
    switch (reason) {
        case DisconnectReason::None:
            return "none";
        case DisconnectReason::Timeout:
            return "timeout";
        case DisconnectReason::ConnectFailed:
            return "connect failed";
        case DisconnectReason::ProtocolMismatch:
            return "protocol mismatch";
        case DisconnectReason::Busy:
            return "host busy";
        case DisconnectReason::PeerRestarted:
            return "host started again";
        case DisconnectReason::PeerReset:
            return "reset by peer";
        case DisconnectReason::ProtocolViolation:
            return "protocol violation";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "unknown";
}

}  // namespace talver::net
