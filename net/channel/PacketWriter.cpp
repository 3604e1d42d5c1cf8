#include "net/channel/PacketWriter.h"

#include <algorithm>
#include <array>

#include "net/channel/LogLine.h"

namespace talver::net {
namespace {

size_t VarintSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}

}  // namespace

PacketWriter::PacketWriter(uint64_t dest_id, uint64_t number, size_t max_size)
    : out_(max_size + kSealSize), max_size_(max_size) {  // room for the seal after it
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
    std::array<NumberRange, 64> buffer;  // on the stack: an ack goes into nearly every packet
    const std::span<const NumberRange> ranges(buffer.data(), received.Highest(buffer));
    const NumberRange& top = ranges.front();
    size_t size =
        1 + VarintSize(top.high) + VarintSize(delay_us) + 1 + VarintSize(top.high - top.low);
    if (size > budget) return false;
    size_t extra = 0;
    for (size_t k = 1; k < ranges.size(); ++k) {
        const size_t more = VarintSize(ranges[k - 1].low - ranges[k].high - 2) +
                            VarintSize(ranges[k].high - ranges[k].low);
        if (size + more > budget) break;
        size += more;
        ++extra;
    }
    out_.U8(static_cast<uint8_t>(FrameType::Ack));
    out_.Varint64(top.high);
    out_.Varint64(delay_us);
    out_.Varint64(extra);  // at most 63: one byte, as counted above
    out_.Varint64(top.high - top.low);
    for (size_t k = 1; k <= extra; ++k) {
        out_.Varint64(ranges[k - 1].low - ranges[k].high - 2);
        out_.Varint64(ranges[k].high - ranges[k].low);
    }
    return true;
}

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
