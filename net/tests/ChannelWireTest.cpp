/*
 * Exercises the channel's datagram codec both ways: connect, accept and refuse are encoded and
 * decoded back, and hand-written bytes pin the layout and the refusals. A connect is read in two
 * steps, DecodeDatagram for the prefix and then ParseConnectTail or ReadConnectTail for the rest,
 * so the tests on windows, padding and resume proofs chain the two. A table matches malformed
 * datagrams by error kind and text, and a seeded random run checks that only DecodeError comes out
 * of the decoder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <stdexcept>

#include "net/channel/ChannelWire.h"
#include "net/codec/DecodeError.h"
#include "net/tests/HexBytes.h"

namespace talver::net {
namespace {

using test::HexBytes;

constexpr const char* kId = "0102030405060708";  // a destination id, little-endian

// Builds a packet datagram: type 4, the eight id bytes, then `after_id`, which starts with the
// packet number as a varint and goes on with the frames. So "00 01" is packet 0 holding one ping.
std::vector<uint8_t> PacketHex(const std::string& after_id) {
    return HexBytes(std::string("04") + kId + after_id);
}

// Returns the bytes of `hex` followed by `fill` up to the shortest connect request.
std::vector<uint8_t> Padded(const std::string& hex, uint8_t fill = 0) {
    auto bytes = HexBytes(hex);
    // The max keeps an input that is already longer from being cut.
    bytes.resize(std::max(bytes.size(), kMinConnectSize), fill);
    return bytes;
}

TEST(ChannelWire, HandshakeDatagramsRoundTrip) {
    const auto connect = EncodeConnect(1, 0x1122334455667788ull, "версия 1", 4096);
    // std::get throws if the datagram decoded as another type, so each of these lines also checks
    // the type byte.
    const auto c = std::get<ConnectDatagram>(DecodeDatagram(connect));
    EXPECT_EQ(c.protocol, 1u);
    EXPECT_EQ(c.client_id, 0x1122334455667788ull);
    EXPECT_EQ(c.version_text, "версия 1");
    EXPECT_EQ(ParseConnectTail(c.tail), 4096u);

    const auto accept = EncodeAccept({1, 5, 6, "h", 77});
    const auto a = std::get<AcceptDatagram>(DecodeDatagram(accept));
    EXPECT_EQ(a.client_id, 5u);
    EXPECT_EQ(a.host_id, 6u);
    EXPECT_EQ(a.receive_window, 77u);

    const auto refuse = EncodeRefuse({3, 5, RefuseCode::Busy, "h"});
    const auto r = std::get<RefuseDatagram>(DecodeDatagram(refuse));
    EXPECT_EQ(r.protocol, 3u);
    EXPECT_EQ(r.reason, RefuseCode::Busy);

    // A host that started again names the connection it does not hold.
    const auto gone = std::get<RefuseDatagram>(
        DecodeDatagram(EncodeRefuse({3, 0x1122, RefuseCode::UnknownConnection, "h"})));
    EXPECT_EQ(gone.client_id, 0x1122u);
    EXPECT_EQ(gone.reason, RefuseCode::UnknownConnection);
}

TEST(ChannelWire, ConnectOfAnotherProtocolKeepsItsTailUnread) {
    // Protocol 9 with a tail this version does not understand: the prefix still decodes.
    const auto bytes = Padded("01 09000000 0100000000000000 03 616263 ffffffff");
    const auto c = std::get<ConnectDatagram>(DecodeDatagram(bytes));
    EXPECT_EQ(c.protocol, 9u);
    EXPECT_EQ(c.version_text, "abc");
    // The prefix is 1 type byte, 4 of protocol, 8 of client id, 1 of text length and 3 of text, 17
    // in all; the tail is everything after it, padding included.
    EXPECT_EQ(c.tail.size(), kMinConnectSize - 17);
    // Read as a window, the tail opens with ff ff ff ff 00, a varint whose last group is zero.
    // DecodeDatagram must not look that far, or the protocol number of a newer device could not be
    // read.
    EXPECT_THROW(ParseConnectTail(c.tail), DecodeError);
}

TEST(ChannelWire, ConnectPaddingMustBeZero) {
    const auto good = Padded("01 01000000 0100000000000000 00 10");
    EXPECT_EQ(ParseConnectTail(std::get<ConnectDatagram>(DecodeDatagram(good)).tail), 16u);
    // With 01 as the fill, the first padding byte reads as the tag of a resume proof and the next
    // sixteen as the proof; the 01 after them is then non-zero padding.
    const auto bad = Padded("01 01000000 0100000000000000 00 10", 0x01);
    EXPECT_THROW(ParseConnectTail(std::get<ConnectDatagram>(DecodeDatagram(bad)).tail),
                 DecodeError);
}

TEST(ChannelWire, ConnectTailCarriesAnOptionalResumeProof) {
    std::array<uint8_t, kResumeProofSize> proof{};
    for (size_t k = 0; k < proof.size(); ++k) proof[k] = static_cast<uint8_t>(0xa0 + k);
    const auto with = EncodeConnect(2, 7, "v", 4096, proof);
    const auto without = EncodeConnect(2, 7, "v", 4096);
    // The proof takes the place of padding, so it does not lengthen the datagram.
    EXPECT_EQ(with.size(), kMinConnectSize);
    const auto a = ReadConnectTail(std::get<ConnectDatagram>(DecodeDatagram(with)).tail);
    EXPECT_EQ(a.receive_window, 4096u);
    EXPECT_EQ(a.resume_proof, proof);
    // ParseConnectTail accepts a tail with a proof too, but returns just the window.
    EXPECT_EQ(ParseConnectTail(std::get<ConnectDatagram>(DecodeDatagram(with)).tail), 4096u);
    const auto b = ReadConnectTail(std::get<ConnectDatagram>(DecodeDatagram(without)).tail);
    EXPECT_EQ(b.receive_window, 4096u);
    EXPECT_FALSE(b.resume_proof);
    // A proof of the wrong size is the caller's mistake, hence std::invalid_argument and not
    // DecodeError.
    EXPECT_THROW(EncodeConnect(2, 7, "v", 1, std::vector<uint8_t>(5, 1)), std::invalid_argument);
}

TEST(ChannelWire, MalformedResumeProofIsRefused) {
    // Bare tails: 10 is a window of 16, then 01 announces a proof. The minimum connect size is not
    // checked at this level, so they can be this short.
    const struct {
        const char* name;
        std::string tail_hex;
    } cases[] = {
        {"proof cut short", "10 01 a0a1a2a3a4"},
        {"no byte of the proof", "10 01"},
        {"non-zero after the proof", "10 01 a0a1a2a3a4a5a6a7a8a9aaabacadaeaf 00 07"},
        {"unknown field", "10 02 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tail = HexBytes(c.tail_hex);
        EXPECT_THROW(ReadConnectTail(tail), DecodeError);
    }
    const auto good = HexBytes("10 01 a0a1a2a3a4a5a6a7a8a9aaabacadaeaf 0000");
    EXPECT_TRUE(ReadConnectTail(good).resume_proof);
}

TEST(ChannelWire, NoAnswerIsLongerThanTheShortestConnect) {
    const std::string longest(kMaxWireText + 40, 'v');  // cut to kMaxWireText
    EXPECT_EQ(EncodeConnect(1, 1, "", 1).size(), kMinConnectSize);
    // The longest accept is 1 + 4 + 8 + 8 bytes, a two-byte length, 255 of text and a five-byte
    // window: 283, under the 300 of a connect. An answer therefore never outweighs the request
    // that caused it.
    EXPECT_LE(EncodeAccept({1, 1, 2, longest, UINT32_MAX}).size(), kMinConnectSize);
    EXPECT_LE(EncodeRefuse({1, 1, RefuseCode::Busy, longest}).size(), kMinConnectSize);
    EXPECT_EQ(std::get<ConnectDatagram>(DecodeDatagram(EncodeConnect(1, 1, longest, 1)))
                  .version_text.size(),
              kMaxWireText);
}

struct BadDatagram {
    // Becomes part of the gtest test name, so it must be unique in the table and hold no spaces or
    // punctuation.
    const char* name;            // test name
    std::vector<uint8_t> bytes;  // the datagram
    DecodeError::Kind kind;      // expected kind of refusal
    const char* problem;         // substring of the error
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadDatagram;
// failures then show the name instead of a byte dump.
void PrintTo(const BadDatagram& c, std::ostream* os) {
    *os << c.name;
}

class MalformedDatagram : public testing::TestWithParam<BadDatagram> {};

TEST_P(MalformedDatagram, IsRefused) {
    try {
        DecodeDatagram(GetParam().bytes);
        FAIL() << "accepted";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.kind(), GetParam().kind) << e.what();
        EXPECT_THAT(e.what(), testing::HasSubstr(GetParam().problem));
    }
}

using K = DecodeError::Kind;

// Each input breaks one rule. AckBelowZero acknowledges 5 as its largest packet with a first range
// of 6, reaching below 0. AckRangeCountTooBig announces 0x7f = 127 ranges with one byte left. In
// PacketNumberTooBig the ninth varint byte starts at bit 56, so its 40 sets bit 62.
// ConnectTextTooLong gives the length 80 02 = 256, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedDatagram,
    testing::Values(
        BadDatagram{"Empty", {}, K::Truncated, "type"},
        BadDatagram{"UnknownType", HexBytes("09"), K::Malformed, "unknown datagram type 9"},
        BadDatagram{"ShortId", HexBytes("04 0102"), K::Truncated, "destination id"},
        BadDatagram{"NoFrames", PacketHex("00"), K::Malformed, "without frames"},
        BadDatagram{"UnknownFrame", PacketHex("00 09"), K::Malformed, "unknown frame type 9"},
        BadDatagram{"RepeatedPing", PacketHex("00 01 01"), K::Malformed, "repeated"},
        BadDatagram{"RepeatedAck", PacketHex("00 02 05 00 00 00 02 05 00 00 00"), K::Malformed,
                    "repeated"},
        BadDatagram{"AckBelowZero", PacketHex("00 02 05 00 00 06"), K::Malformed, "below zero"},
        BadDatagram{"AckGapBelowZero", PacketHex("00 02 05 00 01 00 04 00"), K::Malformed,
                    "below zero"},
        BadDatagram{"AckRangeCountTooBig", PacketHex("00 02 05 00 7f 00"), K::Malformed,
                    "more ranges than bytes"},
        BadDatagram{"PacketNumberTooBig", PacketHex("80808080808080 8040 01"), K::Malformed,
                    "beyond 2^62"},
        BadDatagram{"OverlongPacketNumber", PacketHex("8000 01"), K::Malformed, "shortest form"},
        BadDatagram{"UnknownSegmentFlags", PacketHex("00 03 00 08 00"), K::Malformed,
                    "unknown flag bits"},
        BadDatagram{"SegmentLongerThanRecord", PacketHex("00 03 00 01 02 03 aabbcc"), K::Malformed,
                    "longer than its record"},
        BadDatagram{"SegmentCut", PacketHex("00 03 00 02 05 aabb"), K::Truncated, "segment data"},
        BadDatagram{"UnknownResetReason", PacketHex("00 06 09 00"), K::Malformed,
                    "unknown reason 9"},
        BadDatagram{"ResetTextBadUtf8", PacketHex("00 06 01 01 ff"), K::Malformed,
                    "not valid UTF-8"},
        BadDatagram{"ConnectTextTooLong", Padded("01 01000000 0100000000000000 8002"), K::Malformed,
                    "exceeds 255"},
        BadDatagram{"ConnectTooShort", HexBytes("01 01000000 0100000000000000 00 10"), K::Malformed,
                    "shorter than 300"},
        BadDatagram{"AcceptTrailing",
                    HexBytes("02 01000000 0500000000000000 0600000000000000 00 01 ff"),
                    K::Malformed, "trailing"},
        BadDatagram{"AcceptZeroWindow",
                    HexBytes("02 01000000 0500000000000000 0600000000000000 00 00"), K::Malformed,
                    "zero"},
        BadDatagram{"RefuseUnknownReason", HexBytes("03 01000000 0500000000000000 07 00"),
                    K::Malformed, "unknown reason 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelWire, RandomBytesNeverEscapeDecodeError) {
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 50000; ++round) {
        std::vector<uint8_t> bytes(rng() % 48);
        // About a third of the bytes are drawn from 0 to 7, where the frame types, flags and short
        // lengths lie, so that more inputs get past the first checks.
        for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 8 : rng());
        // Half of the non-empty inputs get one of the four known datagram types; a fully random
        // first byte would mostly stop at the type check. The emptiness test must come first, as
        // bytes[0] needs a byte.
        if (!bytes.empty() && rng() % 2) bytes[0] = static_cast<uint8_t>(1 + rng() % 4);
        try {
            // Decoding may succeed or throw DecodeError; another exception type leaves the loop
            // and fails the test.
            DecodeDatagram(bytes);
        } catch (const DecodeError&) {
        }
    }
}

}  // namespace
}  // namespace talver::net
