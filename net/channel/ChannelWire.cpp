/*
 * Converts between datagram bodies and their structs, and adds or checks the trailing checksum.
 * Incoming bytes pass through Unseal, then DecodeDatagram, which picks a reader by the first byte;
 * all readers advance one shared ByteReader, so fields must be read in wire order. A defect leaves
 * through Fail, which throws. A Connect's tail stays raw until ReadConnectTail is called on it.
 * Outgoing bodies from the encoders still need Seal.
 */
#include "net/channel/ChannelWire.h"

#include <algorithm>
#include <stdexcept>

#include "net/channel/LogLine.h"
#include "net/codec/ByteReader.h"
#include "net/codec/Crc32c.h"
#include "net/codec/DecodeError.h"
#include "net/codec/Utf16.h"

namespace talver::net {

std::vector<uint8_t> Seal(std::vector<uint8_t> body) {
    // Computed before the loop grows `body`, so the checksum covers the body alone. The low byte
    // goes first: 0x11223344 is appended as 44 33 22 11.
    const uint32_t crc = Crc32c(body);
    for (int k = 0; k < 4; ++k) body.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    return body;
}

std::optional<std::span<const uint8_t>> Unseal(std::span<const uint8_t> datagram) {
    // Must precede the subtraction below, which would wrap for a shorter datagram. Exactly four
    // bytes pass as an empty body if the checksum matches.
    if (datagram.size() < kSealSize) return std::nullopt;
    const auto body = datagram.first(datagram.size() - kSealSize);
    const auto seal = datagram.last(kSealSize);
    uint32_t stored = 0;
    for (size_t k = 0; k < kSealSize; ++k) stored |= uint32_t{seal[k]} << (8 * k);
    if (stored != Crc32c(body)) return std::nullopt;
    return body;
}

void WriteWireText(ByteWriter& out, const std::string& text) {
    // Cut first, so that the count written next matches the bytes that follow. A 300-byte text
    // with a two-byte character at offsets 254 and 255 becomes 254 bytes. The text must already be
    // valid UTF-8, or ReadText at the other end refuses it.
    const std::string cut = CutUtf8(text, kMaxWireText);
    out.Varint32(static_cast<uint32_t>(cut.size()));
    out.Raw({reinterpret_cast<const uint8_t*>(cut.data()), cut.size()});
}

namespace {

std::string ReadText(ByteReader& in, const char* field) {
    const uint32_t length = in.Varint32(field);
    if (length > kMaxWireText) {
        in.Fail(field, "text of " + std::to_string(length) + " bytes exceeds " +
                           std::to_string(kMaxWireText));
    }
    auto raw = in.Take(length, field);
    std::string text(raw.begin(), raw.end());
    try {
        // The converted text is discarded; the call only validates. Its exception is turned into
        // the reader's own failure, so callers see one kind of error.
        Utf8ToUtf16(text);
    } catch (const std::invalid_argument& e) {
        in.Fail(field, e.what());
    }
    return text;
}

uint64_t ReadNumber(ByteReader& in, const char* field) {
    const uint64_t v = in.Varint64(field);
    // The limit itself is refused too: the largest number accepted is 2^62 - 1.
    if (v >= kMaxWireNumber) in.Fail(field, "value beyond 2^62");
    return v;
}

// Reads an ack into `ranges`' storage (emptied first).
AckFrame ReadAck(ByteReader& in, std::vector<NumberRange> ranges) {
    AckFrame ack;
    ack.ranges = std::move(ranges);
    ack.ranges.clear();
    const uint64_t largest = ReadNumber(in, "ack largest");
    ack.delay_us = in.Varint64("ack delay");
    const uint64_t extra = in.Varint64("ack range count");
    // Every extra range takes at least two bytes: refuse an impossible count before reserving.
    if (extra > in.Remaining() / 2) in.Fail("ack range count", "more ranges than bytes");
    const uint64_t first = in.Varint64("ack first range");
    // Checked before `largest - first` is formed, since the unsigned subtraction would wrap to a
    // huge number.
    if (first > largest) in.Fail("ack first range", "range reaches below zero");
    // One more than the extras, for the first range. The count check above keeps this reservation
    // in proportion to the bytes received.
    ack.ranges.reserve(static_cast<size_t>(extra) + 1);
    ack.ranges.push_back({largest - first, largest});
    for (uint64_t k = 0; k < extra; ++k) {
        const uint64_t gap = in.Varint64("ack gap");
        const uint64_t length = in.Varint64("ack range length");
        const uint64_t previous_low = ack.ranges.back().low;
        // The nearest possible next range ends two below the previous start, because adjacent
        // ranges would be one range. Both tests come before the subtraction they protect.
        if (previous_low < 2 || gap > previous_low - 2) in.Fail("ack gap", "reaches below zero");
        // After a range [8, 10], gap 1 and length 2 give high = 8 - 1 - 2 = 5 and the range [3,
        // 5], leaving 6 and 7 unacknowledged. Ranges therefore come out descending and disjoint.
        const uint64_t high = previous_low - gap - 2;
        if (length > high) in.Fail("ack range length", "range reaches below zero");
        ack.ranges.push_back({high - length, high});
    }
    return ack;
}

SegmentFrame ReadSegment(ByteReader& in) {
    SegmentFrame segment;
    segment.seq = ReadNumber(in, "segment sequence");
    segment.flags = in.U8("segment flags");
    // Any bit outside the three known flags fails the whole datagram instead of being ignored.
    if ((segment.flags & ~(kSegmentFirst | kSegmentLast | kSegmentLog)) != 0) {
        in.Fail("segment flags", "unknown flag bits");
    }
    if (segment.flags & kSegmentFirst) segment.record_length = in.Varint64("record length");
    const uint64_t length = in.Varint64("segment length");
    segment.data = in.Take(length, "segment data");
    // Only a first segment can be checked here: later ones carry no record length, and theirs
    // stays 0.
    if ((segment.flags & kSegmentFirst) && length > segment.record_length) {
        in.Fail("segment length", "longer than its record");
    }
    return segment;
}

ResetFrame ReadReset(ByteReader& in) {
    ResetFrame reset;
    const uint8_t reason = in.U8("reset reason");
    // Tested as a raw byte before the cast, so `reason` only ever holds a declared enumerator.
    if (reason != static_cast<uint8_t>(ResetCode::ProtocolViolation)) {
        in.Fail("reset reason", "unknown reason " + std::to_string(reason));
    }
    reset.reason = static_cast<ResetCode>(reason);
    reset.text = ReadText(in, "reset text");
    return reset;
}

// Marks a frame that may appear once per packet; a second one is refused.
void Once(ByteReader& in, bool& seen, const char* field) {
    if (seen) in.Fail(field, "repeated frame");
    seen = true;
}

// Reads a packet into `packet`, whose lists keep their storage: everything else it held is
// cleared first.
void ReadPacket(ByteReader& in, PacketDatagram& packet) {
    std::vector<NumberRange> ranges;
    // The list is moved out before `ack` is reset, which would free its storage. ReadAck gets it
    // back if this packet carries an ack.
    if (packet.ack) ranges = std::move(packet.ack->ranges);
    packet.ack.reset();
    packet.reset.reset();
    packet.segments.clear();
    // Once uses these three as its "seen" marks, so a value left from an earlier packet would make
    // the first such frame look repeated.
    packet.ping = packet.close = packet.close_ack = false;
    packet.dest_id = in.U64("destination id");
    packet.number = ReadNumber(in, "packet number");
    bool seen_ack = false, seen_reset = false;
    while (in.Remaining() > 0) {
        const uint8_t type = in.U8("frame type");
        switch (static_cast<FrameType>(type)) {
            case FrameType::Ping:
                Once(in, packet.ping, "ping");
                break;
            case FrameType::Close:
                Once(in, packet.close, "close");
                break;
            case FrameType::CloseAck:
                Once(in, packet.close_ack, "close ack");
                break;
            case FrameType::Ack:
                Once(in, seen_ack, "ack");
                // `ranges` is moved from at most once, because Once has already refused a second
                // ack.
                packet.ack = ReadAck(in, std::move(ranges));
                break;
            case FrameType::Reset:
                Once(in, seen_reset, "reset");
                packet.reset = ReadReset(in);
                break;
            case FrameType::Segment:
                packet.segments.push_back(ReadSegment(in));
                break;
            default:
                // Frames carry no common length field, so an unknown one cannot be skipped to
                // reach the next.
                in.Fail("frame type", "unknown frame type " + std::to_string(type));
        }
    }
    if (!packet.ping && !packet.close && !packet.close_ack && !seen_ack && !seen_reset &&
        packet.segments.empty()) {
        in.Fail("frames", "packet without frames");
    }
}

PacketDatagram ReadPacket(ByteReader& in) {
    PacketDatagram packet;
    ReadPacket(in, packet);
    return packet;
}

ConnectDatagram ReadConnect(ByteReader& in) {
    // The type byte is already consumed, hence the + 1: a 300-byte body has 299 bytes left here
    // and is accepted.
    if (in.Remaining() + 1 < kMinConnectSize) {
        in.Fail("connect", "shorter than " + std::to_string(kMinConnectSize) + " bytes");
    }
    ConnectDatagram connect;
    connect.protocol = in.U32("protocol");
    connect.client_id = in.U64("client id");
    connect.version_text = ReadText(in, "program version");
    // Kept undecoded because its layout depends on `protocol`, which the caller can compare first.
    // It is a view, so it lasts only as long as the datagram's bytes.
    connect.tail = in.TakeRest();
    return connect;
}

AcceptDatagram ReadAccept(ByteReader& in) {
    AcceptDatagram accept;
    accept.protocol = in.U32("protocol");
    accept.client_id = in.U64("client id");
    accept.host_id = in.U64("host id");
    accept.version_text = ReadText(in, "program version");
    accept.receive_window = in.Varint32("receive window");
    if (accept.receive_window == 0) in.Fail("receive window", "zero");
    in.ExpectEnd();
    return accept;
}

RefuseDatagram ReadRefuse(ByteReader& in) {
    RefuseDatagram refuse;
    refuse.protocol = in.U32("protocol");
    refuse.client_id = in.U64("client id");
    const uint8_t reason = in.U8("refuse reason");
    if (reason != static_cast<uint8_t>(RefuseCode::ProtocolVersion) &&
        reason != static_cast<uint8_t>(RefuseCode::Busy) &&
        reason != static_cast<uint8_t>(RefuseCode::UnknownConnection)) {
        in.Fail("refuse reason", "unknown reason " + std::to_string(reason));
    }
    refuse.reason = static_cast<RefuseCode>(reason);
    refuse.version_text = ReadText(in, "program version");
    in.ExpectEnd();
    return refuse;
}

}  // namespace

Datagram DecodeDatagram(std::span<const uint8_t> bytes) {
    ByteReader in(bytes, "datagram");
    const uint8_t type = in.U8("type");
    // The enum has a fixed underlying type, so casting any byte is well defined; unknown values
    // match no case and reach Fail below.
    switch (static_cast<DatagramType>(type)) {
        case DatagramType::Connect:
            return ReadConnect(in);
        case DatagramType::Accept:
            return ReadAccept(in);
        case DatagramType::Refuse:
            return ReadRefuse(in);
        case DatagramType::Packet:
            return ReadPacket(in);
    }
    in.Fail("type", "unknown datagram type " + std::to_string(type));
}  // Fail never returns

void DecodeDatagram(std::span<const uint8_t> bytes, Datagram& into) {
    auto* old = std::get_if<PacketDatagram>(&into);
    // Only a packet arriving over a packet can reuse storage. On the other path the assignment
    // happens after decoding succeeds, so a throw there leaves `into` unchanged.
    if (!old || bytes.empty() || bytes[0] != static_cast<uint8_t>(DatagramType::Packet)) {
        into = DecodeDatagram(bytes);
        return;
    }
    ByteReader in(bytes, "datagram");
    in.U8("type");
    // Decodes in place: a throw midway leaves `old` holding a partly filled packet, whose contents
    // must not be used.
    ReadPacket(in, *old);
}

uint32_t ParseConnectTail(std::span<const uint8_t> tail) {
    // Reads the entire tail, so a bad proof length or nonzero padding throws here as well.
    return ReadConnectTail(tail).receive_window;
}

ConnectTail ReadConnectTail(std::span<const uint8_t> tail) {
    ByteReader in(tail, "connect");
    ConnectTail result;
    result.receive_window = in.Varint32("receive window");
    if (result.receive_window == 0) in.Fail("receive window", "zero");
    auto rest = in.TakeRest();
    // The byte after the window decides: the marker opens a proof, and anything else must be zero
    // padding.
    if (!rest.empty() && rest[0] == kConnectResumeProof) {
        if (rest.size() < 1 + kResumeProofSize) in.Fail("resume proof", "truncated");
        // Copied into an array, so the result stays valid after the datagram's buffer is reused.
        std::array<uint8_t, kResumeProofSize> proof{};
        std::copy_n(rest.begin() + 1, kResumeProofSize, proof.begin());
        result.resume_proof = proof;
        rest = rest.subspan(1 + kResumeProofSize);
    }
    for (uint8_t byte : rest) {
        if (byte != 0) in.Fail("padding", "not zero");
    }
    return result;
}

std::vector<uint8_t> EncodeConnect(uint32_t protocol, uint64_t client_id,
                                   const std::string& version_text, uint32_t receive_window,
                                   std::span<const uint8_t> resume_proof) {
    // An empty span means no proof. Any other wrong size is a caller's error, thrown before
    // anything is written.
    if (!resume_proof.empty() && resume_proof.size() != kResumeProofSize) {
        throw std::invalid_argument("resume proof of " + std::to_string(resume_proof.size()) +
                                    " bytes");
    }
    ByteWriter out(64);
    out.U8(static_cast<uint8_t>(DatagramType::Connect));
    out.U32(protocol);
    out.U64(client_id);
    WriteWireText(out, version_text);
    out.Varint32(receive_window);
    // The marker and proof go before the padding, where ReadConnectTail looks for them. With a
    // 5-byte version, a window of 100 and no proof, the fields take 20 bytes and 280 zeros follow.
    if (!resume_proof.empty()) {
        out.U8(kConnectResumeProof);
        for (uint8_t byte : resume_proof) out.U8(byte);
    }
    while (out.Size() < kMinConnectSize) out.U8(0);
    return std::move(out).Take();
}

// Writes the fields in the order ReadAccept takes them; `receive_window` must not be zero, which
// that reader refuses. The longest result is 21 + 257 + 5 = 283 bytes, below kMinConnectSize.
std::vector<uint8_t> EncodeAccept(const AcceptDatagram& accept) {
    ByteWriter out(64);
    out.U8(static_cast<uint8_t>(DatagramType::Accept));
    out.U32(accept.protocol);
    out.U64(accept.client_id);
    out.U64(accept.host_id);
    WriteWireText(out, accept.version_text);
    out.Varint32(accept.receive_window);
    return std::move(out).Take();
}

// Mirrors ReadRefuse. At most 14 + 257 = 271 bytes, so it also stays below the shortest Connect.
std::vector<uint8_t> EncodeRefuse(const RefuseDatagram& refuse) {
    ByteWriter out(64);
    out.U8(static_cast<uint8_t>(DatagramType::Refuse));
    out.U32(refuse.protocol);
    out.U64(refuse.client_id);
    out.U8(static_cast<uint8_t>(refuse.reason));
    WriteWireText(out, refuse.version_text);
    return std::move(out).Take();
}

}  // namespace talver::net
