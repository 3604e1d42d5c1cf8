/*
 * Writes a packet header and then frames into one buffer, checking the full encoded size of a
 * frame against Room() before its first byte. A refused frame thus leaves the packet unchanged,
 * and the caller can try another or finish. The size sums mirror the writes field by field, so a
 * change to a frame's layout has to be made in both.
 */
#include "net/channel/PacketWriter.h"

#include <algorithm>

#include "net/channel/LogLine.h"

namespace talver::net {
namespace {

constexpr size_t kMaxExtraRanges = 63;  // ranges after the first in one ack, at most

// Seven bits go into each byte: 0 to 127 take one byte, 128 takes two.
size_t VarintSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

}  // namespace

// The header is written unchecked, so `max_size` must at least cover it: Room() subtracts unsigned
// values and would wrap. The seal's space is reserved in the buffer but not counted in max_size_.
PacketWriter::PacketWriter(uint64_t dest_id, uint64_t number, size_t max_size, size_t expected)
    : out_((expected == 0 ? max_size : std::min(expected, max_size)) + kSealSize),  // and the seal
      max_size_(max_size) {
    out_.U8(static_cast<uint8_t>(DatagramType::Packet));
    out_.U64(dest_id);
    out_.Varint64(number);
}

bool PacketWriter::Byte(FrameType type) {
    if (Room() < 1) return false;
    out_.U8(static_cast<uint8_t>(type));
    return true;
}

bool PacketWriter::Ping() {
    return Byte(FrameType::Ping);
}
bool PacketWriter::Close() {
    return Byte(FrameType::Close);
}
bool PacketWriter::CloseAck() {
    return Byte(FrameType::CloseAck);
}

bool PacketWriter::Reset(ResetCode reason, const std::string& text) {
    // Cut before measuring, so the check sees the bytes really written. The 2 below stands for the
    // type and reason bytes.
    const std::string cut = CutUtf8(text, kMaxWireText);
    if (Room() < 2 + VarintSize(cut.size()) + cut.size()) return false;
    out_.U8(static_cast<uint8_t>(FrameType::Reset));
    out_.U8(static_cast<uint8_t>(reason));
    WriteWireText(out_, cut);
    return true;
}

bool PacketWriter::Ack(const RangeSet& received, uint64_t delay_us, size_t budget) {
    if (received.Empty()) return false;
    budget = std::min(budget, Room());
    // First the ranges that fit are counted, then written: the ranges are read from the set
    // twice rather than copied, since an ack goes into nearly every packet.
    NumberRange top{}, previous{};
    size_t size = 0, extra = 0;
    bool first = true;
    received.VisitHighest([&](const NumberRange& range) {
        if (first) {
            first = false;
            top = previous = range;
            size = 1 + VarintSize(top.high) + VarintSize(delay_us) + 1 +
                   VarintSize(top.high - top.low);
            return size <= budget;
        }
        // Ranges 10-12 and then 5-7 encode as gap 10 - 7 - 2 = 1 and length 2. The subtraction
        // cannot wrap, because RangeSet keeps at least one missing number between ranges.
        const size_t more =
            VarintSize(previous.low - range.high - 2) + VarintSize(range.high - range.low);
        if (extra == kMaxExtraRanges || size + more > budget) return false;
        size += more;
        ++extra;
        previous = range;
        return true;
    });
    // Further ranges are added only while they fit, so this is true only when the top range alone
    // was too big.
    if (size > budget) return false;
    out_.U8(static_cast<uint8_t>(FrameType::Ack));
    out_.Varint64(top.high);
    out_.Varint64(delay_us);
    out_.Varint64(extra);  // at most kMaxExtraRanges: one byte, as counted above
    out_.Varint64(top.high - top.low);
    size_t written = 0;
    previous = top;
    received.VisitHighest([&](const NumberRange& range) {
        if (written++ == 0) return extra > 0;  // the top range, written above
        out_.Varint64(previous.low - range.high - 2);
        out_.Varint64(range.high - range.low);
        previous = range;
        // Stops after exactly `extra` ranges below the top one, matching the count already
        // written. With extra = 2 the third visit makes `written` 3 and ends the walk.
        return written <= extra;
    });
    return true;
}

// A sequence number of 300 with 100 data bytes and no first flag takes 1 + 2 + 1 + 0 + 1 + 100 =
// 105 bytes.
size_t PacketWriter::SegmentSize(uint64_t seq, uint8_t flags, uint64_t record_length,
                                 size_t length) {
    return 1 + VarintSize(seq) + 1 + ((flags & kSegmentFirst) ? VarintSize(record_length) : 0) +
           VarintSize(length) + length;
}

bool PacketWriter::Segment(uint64_t seq, uint8_t flags, uint64_t record_length,
                           std::span<const uint8_t> data) {
    if (SegmentSize(seq, flags, record_length, data.size()) > Room()) return false;
    out_.U8(static_cast<uint8_t>(FrameType::Segment));
    out_.Varint64(seq);
    out_.U8(flags);
    if (flags & kSegmentFirst) out_.Varint64(record_length);
    out_.Varint64(data.size());
    out_.Raw(data);
    return true;
}

}  // namespace talver::net
