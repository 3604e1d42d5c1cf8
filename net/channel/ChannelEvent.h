#pragma once
// What the reliable channel reports to its owner, in order, through PollEvent().

#include <cstdint>
#include <string>
#include <vector>

namespace talver::net {

// Why a connection ended without a completed close, or why a client was refused.
enum class DisconnectReason {
    None,               // not a disconnection
    Timeout,            // nothing heard from the peer for the idle timeout
    ConnectFailed,      // the host never answered the connect request
    ProtocolMismatch,   // the two ends speak different wire protocol versions
    Busy,               // the host already serves another client
    PeerRestarted,      // the host started again and no longer knows this connection
    PeerReset,          // the peer aborted the connection (its reason is in the text)
    ProtocolViolation,  // the peer broke the protocol; this end aborted the connection
};

// Returns a short English name of `reason` ("timeout", "protocol mismatch", ...).
const char* DisconnectReasonName(DisconnectReason reason);

enum class ChannelEventKind {
    Connected,     // the handshake completed; `text` is the peer's program version
    Message,       // a whole message arrived, in order; it is in `message`
    Log,           // a log line arrived from the peer; it is in `text` (one line, sanitized)
    Disconnected,  // the connection is over without a close; see `reason` and `text`
    Closed,        // the close handshake completed: everything queued on both ends arrived
    Refused,       // host only: a client was turned away; see `reason` and `text`
};

struct ChannelEvent {
    ChannelEventKind kind = ChannelEventKind::Connected;  // what happened
    std::vector<uint8_t> message;                         // Message: the message bytes
    std::string text;  // Connected, Log, Disconnected, Refused: see kind
    DisconnectReason reason = DisconnectReason::None;  // Disconnected, Refused: why
};

}  // namespace talver::net
