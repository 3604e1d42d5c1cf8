/*
 * Turns relay messages into bytes and back. Decoding reads a type byte, lets ReadBody choose the
 * field readers, and then insists that the record is used up. Those readers check ranges before
 * casting or copying, so a decoded message holds only known roles and reasons and bounded lengths.
 * WriteBindPrefix is shared by the Bind encoder and the proof input, which keeps the signed bytes
 * equal to the sent ones. Bad input fails through the reader, while bad arguments to an encoder
 * throw standard exceptions.
 */
#include "net/relay/RelayWire.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "net/codec/ByteReader.h"
#include "net/codec/ByteWriter.h"

namespace talver::net {
namespace {

// The value is checked before the cast, so code that tests only for Host can take anything else to
// be Client.
RelayRole ReadRole(ByteReader& in) {
    const uint8_t role = in.U8("role");
    if (role != static_cast<uint8_t>(RelayRole::Host) &&
        role != static_cast<uint8_t>(RelayRole::Client)) {
        in.Fail("role", "unknown role " + std::to_string(role));
    }
    return static_cast<RelayRole>(role);
}

// Reads a varint count and that many bytes, and copies them so that the result does not depend on
// the record. The count is checked before any bytes are taken: an allocation id with count 65
// fails as outside 1..64.
std::vector<uint8_t> ReadBytes(ByteReader& in, const char* field, size_t min, size_t max) {
    const uint32_t length = in.Varint32(field);
    if (length < min || length > max) {
        in.Fail(field, "length " + std::to_string(length) + " outside " + std::to_string(min) +
                           ".." + std::to_string(max));
    }
    auto raw = in.Take(length, field);
    return {raw.begin(), raw.end()};
}

// Reads a field with no count in front: its size is the array's, so both ends must agree on N.
template <size_t N>
void ReadFixed(ByteReader& in, const char* field, std::array<uint8_t, N>& out) {
    auto raw = in.Take(N, field);
    std::copy(raw.begin(), raw.end(), out.begin());
}

void WriteBytes(ByteWriter& out, std::span<const uint8_t> bytes, size_t max, const char* what) {
    // Checked before the cast to 32 bits, so the written count cannot be a truncated size.
    if (bytes.size() > max) {
        throw std::invalid_argument(std::string("relay: ") + what + " of " +
                                    std::to_string(bytes.size()) + " bytes exceeds " +
                                    std::to_string(max));
    }
    out.Varint32(static_cast<uint32_t>(bytes.size()));
    out.Raw(bytes);
}

// Writes a Bind up to the proof. A change to the order or fields here changes the proof input too,
// and ReadBind must follow it.
void WriteBindPrefix(ByteWriter& out, const RelayBind& bind) {
    if (bind.allocation_id.empty()) throw std::invalid_argument("relay: empty allocation id");
    out.U8(static_cast<uint8_t>(RelayMessageType::Bind));
    out.U8(static_cast<uint8_t>(bind.role));
    WriteBytes(out, bind.allocation_id, kMaxRelayIdSize, "allocation id");
    WriteBytes(out, bind.connection_data, kMaxRelayConnectionData, "connection data");
    WriteBytes(out, bind.host_connection_data, kMaxRelayConnectionData, "host connection data");
    out.Raw(bind.nonce);
}

RelayBind ReadBind(ByteReader& in) {
    RelayBind bind;
    bind.role = ReadRole(in);
    bind.allocation_id = ReadBytes(in, "allocation id", 1, kMaxRelayIdSize);
    bind.connection_data = ReadBytes(in, "connection data", 0, kMaxRelayConnectionData);
    bind.host_connection_data = ReadBytes(in, "host connection data", 0, kMaxRelayConnectionData);
    ReadFixed(in, "nonce", bind.nonce);
    ReadFixed(in, "proof", bind.proof);
    return bind;
}

RelayRefusal ReadRefusal(ByteReader& in) {
    const uint8_t reason = in.U8("reason");
    // kRelayRefusalCount is one past the last cause, so 1 to 11 are accepted. Zero is not a cause.
    if (reason < 1 || reason >= kRelayRefusalCount) {
        in.Fail("reason", "unknown refusal " + std::to_string(reason));
    }
    return static_cast<RelayRefusal>(reason);
}

RelayCloseReason ReadCloseReason(ByteReader& in) {
    const uint8_t reason = in.U8("reason");
    // Released is the upper limit, so a reason added after it needs this check changed, or
    // decoding will refuse it.
    if (reason < 1 || reason > static_cast<uint8_t>(RelayCloseReason::Released)) {
        in.Fail("reason", "unknown close reason " + std::to_string(reason));
    }
    return static_cast<RelayCloseReason>(reason);
}

RelayMessage ReadBody(ByteReader& in, uint8_t type) {
    // The enum's underlying type is uint8_t, so casting an unknown byte is well defined. It
    // matches no case and reaches the Fail after the switch.
    switch (static_cast<RelayMessageType>(type)) {
        case RelayMessageType::Hello:
            // The version is passed on unchecked, so that RelayServer::OnHello can answer a
            // mismatch with Protocol instead of counting it as Malformed.
            return RelayHello{in.U8("protocol")};
        case RelayMessageType::Challenge: {
            RelayChallenge challenge{in.U8("protocol"), {}};
            ReadFixed(in, "nonce", challenge.nonce);
            return challenge;
        }
        case RelayMessageType::Bind:
            return ReadBind(in);
        case RelayMessageType::Bound: {
            RelayBound bound{ReadRole(in), false};
            const uint8_t present = in.U8("peer present");
            // Accepting only 0 and 1 leaves a single encoding for each state.
            if (present > 1) in.Fail("peer present", "flag other than 0 or 1");
            bound.peer_present = present == 1;
            return bound;
        }
        case RelayMessageType::Refused:
            return RelayRefused{ReadRefusal(in)};
        case RelayMessageType::Data: {
            if (in.Remaining() > kMaxRelayPayload) {
                in.Fail("payload", "of " + std::to_string(in.Remaining()) + " bytes exceeds " +
                                       std::to_string(kMaxRelayPayload));
            }
            // The payload is a view, not a copy, so the record must outlive the message.
            return RelayData{in.TakeRest()};
        }
        case RelayMessageType::PeerJoined:
            return RelayPeerJoined{};
        case RelayMessageType::PeerLeft:
            return RelayPeerLeft{};
        case RelayMessageType::Leave:
            return RelayLeave{};
        case RelayMessageType::Keepalive:
            return RelayKeepalive{};
        case RelayMessageType::Closing:
            return RelayClosing{ReadCloseReason(in)};
    }
    in.Fail("type", "unknown message type " + std::to_string(type));
}

}  // namespace

RelayMessage DecodeRelayMessage(std::span<const uint8_t> record) {
    ByteReader in(record, "relay message");
    const uint8_t type = in.U8("type");
    RelayMessage message = ReadBody(in, type);
    // Refuses leftover bytes: a Keepalive of the two bytes 10, 0 fails although its type is known.
    in.ExpectEnd();
    return message;
}

std::vector<uint8_t> EncodeRelayHello(const RelayHello& hello) {
    return {static_cast<uint8_t>(RelayMessageType::Hello), hello.protocol};
}

std::vector<uint8_t> EncodeRelayChallenge(const RelayChallenge& challenge) {
    // Type, protocol and a 32-byte nonce make 34 bytes.
    ByteWriter out(2 + kRelayNonceSize);
    out.U8(static_cast<uint8_t>(RelayMessageType::Challenge));
    out.U8(challenge.protocol);
    out.Raw(challenge.nonce);
    return std::move(out).Take();
}

std::vector<uint8_t> EncodeRelayBind(const RelayBind& bind) {
    ByteWriter out(256);
    WriteBindPrefix(out, bind);
    out.Raw(bind.proof);
    return std::move(out).Take();
}

// Builds the bytes the proof is computed over. The proof field itself is not read, so this works
// before it has been filled in.
std::vector<uint8_t> RelayProofInput(const RelayBind& bind) {
    ByteWriter out(256);
    // strlen leaves out the terminating zero, so the label adds 19 bytes. Both ends must do the
    // same or the proofs will differ.
    const size_t label = std::strlen(kRelayProofLabel);
    out.Raw({reinterpret_cast<const uint8_t*>(kRelayProofLabel), label});
    WriteBindPrefix(out, bind);
    return std::move(out).Take();
}

std::vector<uint8_t> EncodeRelayBound(const RelayBound& bound) {
    // A client whose host is already bound is told 4, 2, 1.
    return {static_cast<uint8_t>(RelayMessageType::Bound), static_cast<uint8_t>(bound.role),
            static_cast<uint8_t>(bound.peer_present ? 1 : 0)};
}

std::vector<uint8_t> EncodeRelayRefused(RelayRefusal reason) {
    return {static_cast<uint8_t>(RelayMessageType::Refused), static_cast<uint8_t>(reason)};
}

std::vector<uint8_t> EncodeRelayData(std::span<const uint8_t> payload) {
    // The limit excludes the type byte, so the largest record is 1101 bytes.
    if (payload.size() > kMaxRelayPayload) {
        throw std::length_error("relay: payload of " + std::to_string(payload.size()) +
                                " bytes exceeds " + std::to_string(kMaxRelayPayload));
    }
    std::vector<uint8_t> record;
    record.reserve(1 + payload.size());
    record.push_back(static_cast<uint8_t>(RelayMessageType::Data));
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

// The type is not checked, so the caller must pass one without fields. A type such as Closing
// would give a record that the decoder refuses as too short.
std::vector<uint8_t> EncodeRelaySignal(RelayMessageType type) {
    return {static_cast<uint8_t>(type)};
}

std::vector<uint8_t> EncodeRelayClosing(RelayCloseReason reason) {
    return {static_cast<uint8_t>(RelayMessageType::Closing), static_cast<uint8_t>(reason)};
}

const char* RelayRefusalName(RelayRefusal reason) {
    // Each cause has its own case and there is no default, so a compiler can warn when a new cause
    // lacks a name. A value outside the enumerators, such as 0, gives "unknown".
    switch (reason) {
        case RelayRefusal::Malformed:
            return "malformed";
        case RelayRefusal::Protocol:
            return "protocol";
        case RelayRefusal::UnknownAllocation:
            return "unknown_allocation";
        case RelayRefusal::BadProof:
            return "bad_proof";
        case RelayRefusal::StaleNonce:
            return "stale_nonce";
        case RelayRefusal::WrongRole:
            return "wrong_role";
        case RelayRefusal::Occupied:
            return "occupied";
        case RelayRefusal::AlreadyBound:
            return "already_bound";
        case RelayRefusal::NotBound:
            return "not_bound";
        case RelayRefusal::RateLimited:
            return "rate_limited";
        case RelayRefusal::TooLarge:
            return "too_large";
    }
    return "unknown";
}

}  // namespace talver::net
