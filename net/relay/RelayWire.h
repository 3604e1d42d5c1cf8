#pragma once
// The relay wire protocol: the messages a device and the relay exchange inside an established
// DTLS session, one message per DTLS record. Every integer is little-endian; "bytes" is a
// varint count followed by that many bytes.
//
//   Hello      u8 1, u8 protocol                                   device asks for a challenge
//   Challenge  u8 2, u8 protocol, 32 bytes nonce                   relay's fresh nonce
//   Bind       u8 3, u8 role, bytes allocation id (1..64), bytes connection data (<= 96),
//              bytes host connection data (<= 96; empty for a host), 32 bytes nonce,
//              32 bytes proof                                      device claims its slot
//   Bound      u8 4, u8 role, u8 peer present (0 or 1)             relay accepted the bind
//   Refused    u8 5, u8 reason                                     relay refused a message
//   Data       u8 6, payload to the end (<= kMaxRelayPayload)      forwarded to the peer as is
//              (the bound leaves room for DTLS overhead of any cipher in a 1200-byte datagram,
//              so what one side may send always fits the record to the other)
//   PeerJoined u8 7                                                the other side bound
//   PeerLeft   u8 8                                                the other side is gone
//   Leave      u8 9                                                device leaves its slot
//   Keepalive  u8 10                                               device is still there; the
//                                                                  relay answers a bound one
//                                                                  with its own
//   Closing    u8 11, u8 reason                                    relay ends the session
//
// The proof is HMAC-SHA256 under the allocation key over kRelayProofLabel followed by the Bind
// message up to (not including) the proof; so it covers the nonce, the role, the allocation
// and both connection data. The key itself never travels. Connection data is opaque here:
// the allocation service issues it ("connectionData", and to a client the host's as
// "hostConnectionData") and the relay compares it with what the service recorded.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace talver::net {

inline constexpr uint8_t kRelayProtocolVersion = 1;    // the wire protocol spoken here
inline constexpr size_t kRelayNonceSize = 32;          // bytes of a challenge nonce
inline constexpr size_t kRelayProofSize = 32;          // bytes of an HMAC-SHA256 proof
inline constexpr size_t kMaxRelayIdSize = 64;          // longest allocation id, bytes
inline constexpr size_t kMaxRelayConnectionData = 96;  // longest connection data, bytes
inline constexpr size_t kMaxRelayPayload = 1100;       // largest forwarded payload, bytes
inline constexpr const char* kRelayProofLabel = "talver relay bind 1";  // opens the proof input

using RelayNonce = std::array<uint8_t, kRelayNonceSize>;
using RelayProof = std::array<uint8_t, kRelayProofSize>;

enum class RelayMessageType : uint8_t {
    Hello = 1,
    Challenge = 2,
    Bind = 3,
    Bound = 4,
    Refused = 5,
    Data = 6,
    PeerJoined = 7,
    PeerLeft = 8,
    Leave = 9,
    Keepalive = 10,
    Closing = 11,
};

// Which side of an allocation a device holds.
enum class RelayRole : uint8_t {
    Host = 1,    // made the allocation
    Client = 2,  // joined it with the join code
};

// Why the relay refused a message. Also the causes the relay counts.
enum class RelayRefusal : uint8_t {
    Malformed = 1,          // the message could not be decoded, or is not one a device sends
    Protocol = 2,           // the device speaks another protocol version
    UnknownAllocation = 3,  // no allocation has that id (never made, expired or released)
    BadProof = 4,           // the proof does not match the allocation key
    StaleNonce = 5,         // the bind answers no challenge outstanding on this session (replay)
    WrongRole = 6,          // the connection data are not the ones issued for that side
    Occupied = 7,           // another session holds that side of the allocation
    AlreadyBound = 8,       // this session is bound already, to something else
    NotBound = 9,           // data or a keepalive before a bind
    RateLimited = 10,       // the allocation is over its datagram rate
    TooLarge = 11,          // the payload is over kMaxRelayPayload
};
inline constexpr size_t kRelayRefusalCount = 12;  // array size for counters indexed by cause

// Why the relay ended a session.
enum class RelayCloseReason : uint8_t {
    Shutdown = 1,  // the relay is stopping
    Idle = 2,      // nothing was heard from the device for the idle timeout
    Released = 3,  // the allocation is gone
};

struct RelayHello {
    uint8_t protocol = kRelayProtocolVersion;  // protocol the device speaks
};
struct RelayChallenge {
    uint8_t protocol = kRelayProtocolVersion;  // protocol the relay speaks
    RelayNonce nonce{};                        // fresh, single use
};
struct RelayBind {
    RelayRole role = RelayRole::Host;           // the side claimed
    std::vector<uint8_t> allocation_id;         // the device's allocationIdBytes
    std::vector<uint8_t> connection_data;       // the device's connectionData
    std::vector<uint8_t> host_connection_data;  // a client's hostConnectionData; else empty
    RelayNonce nonce{};                         // the challenge answered
    RelayProof proof{};                         // HMAC over the rest (see above)
};
struct RelayBound {
    RelayRole role = RelayRole::Host;  // the side now held
    bool peer_present = false;         // the other side is bound too
};
struct RelayRefused {
    RelayRefusal reason = RelayRefusal::Malformed;  // why
};
struct RelayData {
    std::span<const uint8_t> payload;  // a view into the decoded record
};
struct RelayPeerJoined {};
struct RelayPeerLeft {};
struct RelayLeave {};
struct RelayKeepalive {};
struct RelayClosing {
    RelayCloseReason reason = RelayCloseReason::Shutdown;  // why
};

using RelayMessage =
    std::variant<RelayHello, RelayChallenge, RelayBind, RelayBound, RelayRefused, RelayData,
                 RelayPeerJoined, RelayPeerLeft, RelayLeave, RelayKeepalive, RelayClosing>;

// Returns the decoded message; a Data payload points into `record`. Throws DecodeError
// (Truncated or Malformed) on an empty record, an unknown type or role or reason, a length
// out of range, a flag other than 0 or 1, or trailing bytes.
RelayMessage DecodeRelayMessage(std::span<const uint8_t> record);

// Each returns the encoded record.
std::vector<uint8_t> EncodeRelayHello(const RelayHello& hello);
std::vector<uint8_t> EncodeRelayChallenge(const RelayChallenge& challenge);
// Throws std::invalid_argument when a field is longer than its bound (or the id is empty).
std::vector<uint8_t> EncodeRelayBind(const RelayBind& bind);
std::vector<uint8_t> EncodeRelayBound(const RelayBound& bound);
std::vector<uint8_t> EncodeRelayRefused(RelayRefusal reason);
// Throws std::length_error when the payload is over kMaxRelayPayload.
std::vector<uint8_t> EncodeRelayData(std::span<const uint8_t> payload);
// Returns the one-byte record of a message without fields (PeerJoined, PeerLeft, Leave,
// Keepalive).
std::vector<uint8_t> EncodeRelaySignal(RelayMessageType type);
std::vector<uint8_t> EncodeRelayClosing(RelayCloseReason reason);

// Returns the bytes the proof of `bind` covers: the label, then the Bind up to the proof.
// Throws as EncodeRelayBind.
std::vector<uint8_t> RelayProofInput(const RelayBind& bind);

// Returns the name of a refusal cause for logs and metrics ("bad_proof").
const char* RelayRefusalName(RelayRefusal reason);

}  // namespace talver::net
