#pragma once
// The reliable channel's datagram formats. Every integer is little-endian; "varint" is an
// unsigned LEB128 in its shortest form; "text" is a varint byte count then UTF-8 bytes.
//
// On the wire every datagram is a body (one of the forms below) followed by the u32 CRC-32C of
// the body (Seal / Unseal), so that a datagram damaged on the way is dropped whole and sent
// again instead of being applied. The encoders and the decoder below deal in bodies.
//
//   Connect   u8 1, u32 protocol, u64 client id, text program version (<= 255 bytes),
//             then, for this protocol: varint receive window (segments), optionally
//             u8 1 then the resume proof (kResumeProofSize bytes), then zero padding;
//             the whole body is at least kMinConnectSize bytes
//   Accept    u8 2, u32 protocol, u64 client id, u64 host id, text program version,
//             varint receive window
//   Refuse    u8 3, u32 protocol, u64 client id, u8 reason, text program version
//   Packet    u8 4, u64 destination id, varint packet number (< 2^62), then frames to the end:
//     Ping      u8 1                                   asks for an acknowledgement
//     Ack       u8 2, varint largest, varint delay (us), varint extra range count,
//               varint first range length, then per extra range: varint gap, varint length
//     Segment   u8 3, varint sequence (< 2^62), u8 flags (1 first, 2 last, 4 log),
//               [first only: varint record length], varint length, bytes
//     Close     u8 4                                   sender queued everything it will send
//     CloseAck  u8 5                                   the close is confirmed
//     Reset     u8 6, u8 reason, text                  the sender aborted the connection
// The first fields of Connect (up to the program version) and its minimum size never change
// between protocol versions, so a host can always tell a client what it speaks; and since no
// answer (Accept or Refuse) is longer than the shortest Connect, a forged request cannot make
// the host send more bytes than it received (answers are sealed like the request). A Connect
// of another protocol may lack the check value of this one; its prefix is still read, to tell
// the client what this end speaks. Ack ranges follow QUIC: the
// first range covers [largest - length, largest]; each extra range ends `gap + 2` below the
// previous range's start.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/channel/RangeSet.h"
#include "net/codec/ByteWriter.h"

namespace talver::net {

inline constexpr size_t kMaxWireText = 255;             // longest handshake or reset text, bytes
inline constexpr uint64_t kMaxWireNumber = 1ull << 62;  // packet numbers and sequences stay below
inline constexpr size_t kMinConnectSize = 300;          // shortest Connect body answered, bytes
inline constexpr size_t kSealSize = 4;                  // the CRC-32C after every body, bytes
inline constexpr size_t kResumeProofSize = 16;          // proof of a returning client, bytes
inline constexpr uint8_t kConnectResumeProof = 1;       // Connect tail field: the resume proof

enum class DatagramType : uint8_t {
    Connect = 1,  // client asks to connect
    Accept = 2,   // host accepts
    Refuse = 3,   // host turns the client away
    Packet = 4,   // frames of an established connection
};
enum class FrameType : uint8_t {
    Ping = 1,      // asks for an acknowledgement
    Ack = 2,       // acknowledges packet numbers
    Segment = 3,   // a piece of the ordered stream
    Close = 4,     // the sender has sent everything it will send
    CloseAck = 5,  // the peer's close is confirmed
    Reset = 6,     // the sender aborted the connection
};

inline constexpr uint8_t kSegmentFirst = 1;  // the segment opens a record; it carries its length
inline constexpr uint8_t kSegmentLast = 2;   // the segment ends a record
inline constexpr uint8_t kSegmentLog = 4;    // the record is a log line, not a message

// Refusal reasons carried by Refuse.
enum class RefuseCode : uint8_t {
    ProtocolVersion = 1,    // the client speaks another wire protocol
    Busy = 2,               // the host already serves another client
    UnknownConnection = 3,  // the host holds no connection of that id: it started again
};
// Abort reasons carried by Reset.
enum class ResetCode : uint8_t {
    ProtocolViolation = 1,  // the peer broke the stream's rules
};

struct ConnectDatagram {
    uint32_t protocol = 0;          // wire protocol the client speaks
    uint64_t client_id = 0;         // random id the host puts on every packet to the client
    std::string version_text;       // client's program version
    std::span<const uint8_t> tail;  // protocol-specific rest, read by ParseConnectTail
};

// The protocol-specific rest of a Connect.
struct ConnectTail {
    uint32_t receive_window = 0;  // segments the client buffers ahead of the next expected
    // A client returning to a match it was in proves it with this (see ResumeProof.h).
    std::optional<std::array<uint8_t, kResumeProofSize>> resume_proof;
};

struct AcceptDatagram {
    uint32_t protocol = 0;        // wire protocol the host speaks (equal to the client's)
    uint64_t client_id = 0;       // the client id being answered
    uint64_t host_id = 0;         // random id the client puts on every packet to the host
    std::string version_text;     // host's program version
    uint32_t receive_window = 0;  // segments the host buffers ahead of the next expected
};

struct RefuseDatagram {
    uint32_t protocol = 0;                            // wire protocol the host speaks
    uint64_t client_id = 0;                           // the client id being answered
    RefuseCode reason = RefuseCode::ProtocolVersion;  // why the client is turned away
    std::string version_text;                         // host's program version
};

struct AckFrame {
    uint64_t delay_us = 0;            // time the largest packet waited for this ack, microseconds
    std::vector<NumberRange> ranges;  // acknowledged packet numbers, highest range first
};

struct SegmentFrame {
    uint64_t seq = 0;               // position of the segment in the sender's stream
    uint8_t flags = 0;              // kSegmentFirst | kSegmentLast | kSegmentLog
    uint64_t record_length = 0;     // first segments only: length of the whole record
    std::span<const uint8_t> data;  // the segment's bytes, a view into the datagram
};

struct ResetFrame {
    ResetCode reason = ResetCode::ProtocolViolation;  // why the sender aborted
    std::string text;                                 // human-readable detail
};

struct PacketDatagram {
    uint64_t dest_id = 0;                // connection id of the receiver
    uint64_t number = 0;                 // packet number, never reused by the sender
    std::optional<AckFrame> ack;         // at most one acknowledgement
    std::vector<SegmentFrame> segments;  // stream segments, any number
    bool ping = false;                   // a Ping frame was present
    bool close = false;                  // a Close frame was present
    bool close_ack = false;              // a CloseAck frame was present
    std::optional<ResetFrame> reset;     // a Reset frame was present
};

using Datagram = std::variant<ConnectDatagram, AcceptDatagram, RefuseDatagram, PacketDatagram>;

// Returns the decoded datagram; spans inside it point into `bytes`. Throws DecodeError
// (Truncated or Malformed) on any defect: unknown types, repeated or unknown frames, values out
// of range, ack ranges below zero, invalid UTF-8, trailing bytes.
Datagram DecodeDatagram(std::span<const uint8_t> bytes);
// The same into `into`, whose lists keep their storage when it held a packet and a packet
// arrives (a channel decodes one datagram after another). After a throw `into` holds some
// valid datagram.
void DecodeDatagram(std::span<const uint8_t> bytes, Datagram& into);
// Returns the receive window from a Connect tail of this protocol. Throws DecodeError.
uint32_t ParseConnectTail(std::span<const uint8_t> tail);
// Returns the whole Connect tail of this protocol. Throws DecodeError.
ConnectTail ReadConnectTail(std::span<const uint8_t> tail);

// Returns the encoded datagram. Texts longer than kMaxWireText are cut at a character boundary.
// A resume proof, when given, must be kResumeProofSize bytes.
std::vector<uint8_t> EncodeConnect(uint32_t protocol, uint64_t client_id,
                                   const std::string& version_text, uint32_t receive_window,
                                   std::span<const uint8_t> resume_proof = {});
std::vector<uint8_t> EncodeAccept(const AcceptDatagram& accept);
std::vector<uint8_t> EncodeRefuse(const RefuseDatagram& refuse);

// Returns `body` followed by its CRC-32C: the datagram as it goes on the wire.
std::vector<uint8_t> Seal(std::vector<uint8_t> body);
// Returns the body of a sealed datagram (a view into `datagram`), std::nullopt when it is
// shorter than the seal or its check value does not match its body.
std::optional<std::span<const uint8_t>> Unseal(std::span<const uint8_t> datagram);

// Appends `text` in the wire's text form (cut to kMaxWireText at a character boundary).
void WriteWireText(ByteWriter& out, const std::string& text);

}  // namespace talver::net
