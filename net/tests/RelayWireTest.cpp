/*
 * Pins the relay protocol's byte layout and the signature that protects a bind. Hand-written hex
 * is decoded and structures are encoded back to the same hex, so a mistake shared by encoder and
 * decoder cannot hide. Fields over their limits must be refused when encoding, and malformed
 * records must raise a decode error. The last test checks that a proof stops verifying once a
 * field or the key changes, and compares the HMAC with a published result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "net/codec/DecodeError.h"
#include "net/crypto/HmacSha256.h"
#include "net/relay/RelayAuth.h"
#include "net/relay/RelayWire.h"
#include "net/tests/HexBytes.h"

namespace talver::net {
namespace {

using test::HexBytes;

// Returns the hex text of 32 bytes of `byte`.
std::string Hex32(uint8_t byte) {
    // Two hex digits and the terminating zero that `snprintf` writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    std::string out;
    for (int i = 0; i < 32; ++i) out += pair;
    return out;
}

TEST(RelayWire, DecodesHandBuiltMessages) {
    EXPECT_EQ(std::get<RelayHello>(DecodeRelayMessage(HexBytes("01 01"))).protocol, 1);
    const auto challenge =
        std::get<RelayChallenge>(DecodeRelayMessage(HexBytes("02 01" + Hex32(0xab))));
    // Index 31 is the last byte, which shows that the whole nonce was read.
    EXPECT_EQ(challenge.nonce[31], 0xab);
    // role client, id "aa bb", connection data "01", host connection data empty.
    const auto bind = std::get<RelayBind>(
        DecodeRelayMessage(HexBytes("03 02 02 aabb 01 01 00" + Hex32(0x01) + Hex32(0x02))));
    // The record reads: type 03, role 02, count 02 with aa bb, count 01 with 01, count 00, then 32
    // bytes of nonce and 32 of proof.
    EXPECT_EQ(bind.role, RelayRole::Client);
    EXPECT_EQ(bind.allocation_id, (std::vector<uint8_t>{0xaa, 0xbb}));
    EXPECT_EQ(bind.connection_data, std::vector<uint8_t>{0x01});
    EXPECT_TRUE(bind.host_connection_data.empty());
    EXPECT_EQ(bind.nonce[0], 0x01);
    EXPECT_EQ(bind.proof[0], 0x02);
    const auto bound = std::get<RelayBound>(DecodeRelayMessage(HexBytes("04 01 01")));
    EXPECT_EQ(bound.role, RelayRole::Host);
    EXPECT_TRUE(bound.peer_present);
    EXPECT_EQ(std::get<RelayRefused>(DecodeRelayMessage(HexBytes("05 04"))).reason,
              RelayRefusal::BadProof);
    // Kept in a variable because the decoded payload points into the record and does not copy it;
    // the pointer check below expects it right after the type byte. The record must outlive
    // `data`.
    const auto record = HexBytes("06 de ad");
    const auto data = std::get<RelayData>(DecodeRelayMessage(record));
    EXPECT_EQ(data.payload.size(), 2u);
    EXPECT_EQ(data.payload.data(), record.data() + 1);
    // Data with no payload is a valid record, not a truncated one.
    EXPECT_TRUE(std::holds_alternative<RelayData>(DecodeRelayMessage(HexBytes("06"))));
    EXPECT_TRUE(std::holds_alternative<RelayPeerJoined>(DecodeRelayMessage(HexBytes("07"))));
    EXPECT_TRUE(std::holds_alternative<RelayPeerLeft>(DecodeRelayMessage(HexBytes("08"))));
    EXPECT_TRUE(std::holds_alternative<RelayLeave>(DecodeRelayMessage(HexBytes("09"))));
    EXPECT_TRUE(std::holds_alternative<RelayKeepalive>(DecodeRelayMessage(HexBytes("0a"))));
    EXPECT_EQ(std::get<RelayClosing>(DecodeRelayMessage(HexBytes("0b 02"))).reason,
              RelayCloseReason::Idle);
}

TEST(RelayWire, EncodesWhatItDecodes) {
    RelayBind bind;
    bind.role = RelayRole::Client;
    bind.allocation_id = {1, 2, 3};
    bind.connection_data = {4};
    bind.host_connection_data = {5, 6};
    bind.nonce.fill(7);
    bind.proof.fill(8);
    const auto encoded = EncodeRelayBind(bind);
    // Each of the three variable fields carries its own count: 03 for the id, 01 and 02 for the
    // connection data. Nonce and proof have a fixed size and no count.
    EXPECT_EQ(encoded, HexBytes("03 02 03 010203 01 04 02 0506" + Hex32(0x07) + Hex32(0x08)));
    const auto back = std::get<RelayBind>(DecodeRelayMessage(encoded));
    EXPECT_EQ(back.allocation_id, bind.allocation_id);
    EXPECT_EQ(back.host_connection_data, bind.host_connection_data);
    EXPECT_EQ(EncodeRelayHello({}), HexBytes("01 01"));
    EXPECT_EQ(EncodeRelayBound({RelayRole::Client, false}), HexBytes("04 02 00"));
    EXPECT_EQ(EncodeRelayRefused(RelayRefusal::Occupied), HexBytes("05 07"));
    EXPECT_EQ(EncodeRelayData(HexBytes("0102")), HexBytes("06 0102"));
    EXPECT_EQ(EncodeRelaySignal(RelayMessageType::PeerLeft), HexBytes("08"));
    EXPECT_EQ(EncodeRelayClosing(RelayCloseReason::Shutdown), HexBytes("0b 01"));
    RelayChallenge challenge;
    challenge.nonce.fill(0x5a);
    EXPECT_EQ(EncodeRelayChallenge(challenge), HexBytes("02 01" + Hex32(0x5a)));
}

TEST(RelayWire, RefusesToEncodeFieldsOverTheirBounds) {
    RelayBind bind;
    EXPECT_THROW(EncodeRelayBind(bind), std::invalid_argument);  // empty id
    bind.allocation_id.assign(kMaxRelayIdSize + 1, 1);
    EXPECT_THROW(EncodeRelayBind(bind), std::invalid_argument);
    // Makes the id valid again, so that the connection data, one byte over its limit, is the only
    // reason left to throw.
    bind.allocation_id.assign(4, 1);
    bind.connection_data.assign(kMaxRelayConnectionData + 1, 1);
    EXPECT_THROW(EncodeRelayBind(bind), std::invalid_argument);
    // An oversized payload raises `std::length_error`, while bad bind fields raise
    // `std::invalid_argument`; callers that catch one do not catch the other.
    EXPECT_THROW(EncodeRelayData(std::vector<uint8_t>(kMaxRelayPayload + 1)), std::length_error);
}

struct Malformed {
    const char* what;  // the defect
    std::string hex;   // the record
};

TEST(RelayWire, RefusesEveryMalformedRecord) {
    const std::string nonce = Hex32(1), proof = Hex32(2);
    // Most bind cases are a valid bind with one defect. Count 41 is 65, followed by 130 digits or
    // 65 bytes, one over the limit of 64; count 61 is 97 with 194 digits, one over 96. Count 8100
    // spells 1 in two bytes and matches the single byte aa, so only the longer spelling is wrong.
    // Types 0 and 12 lie just outside the valid range 01 to 0b.
    const std::vector<Malformed> cases = {
        {"empty record", ""},
        {"unknown type 0", "00"},
        {"unknown type 12", "0c"},
        {"hello without protocol", "01"},
        {"hello with trailing byte", "01 01 00"},
        {"challenge nonce cut short", "02 01 0102"},
        {"bind with unknown role", "03 03 01 aa 00 00" + nonce + proof},
        {"bind with empty id", "03 01 00 00 00" + nonce + proof},
        {"bind id over 64 bytes", "03 01 41" + std::string(130, 'a') + "00 00" + nonce + proof},
        {"bind connection data over 96",
         "03 01 01 aa 61" + std::string(194, 'b') + "00" + nonce + proof},
        {"bind id count beyond the record", "03 01 05 aa"},
        {"bind id count not minimal", "03 01 8100 aa 00 00" + nonce + proof},
        {"bind proof cut short", "03 01 01 aa 00 00" + nonce + "0102"},
        {"bind with trailing byte", "03 01 01 aa 00 00" + nonce + proof + "00"},
        {"bound with flag 2", "04 01 02"},
        {"bound with unknown role", "04 00 00"},
        {"refused with reason 0", "05 00"},
        {"refused with unknown reason", "05 63"},
        {"peer joined with a byte", "07 00"},
        {"keepalive with a byte", "0a 01"},
        {"closing with unknown reason", "0b 09"},
        {"closing without reason", "0b"},
        {"data over the payload limit", "06" + std::string(2 * (kMaxRelayPayload + 1), '0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only DecodeError passes; another exception type, or none, fails the case.
        EXPECT_THROW(DecodeRelayMessage(HexBytes(c.hex)), DecodeError);
    }
}

TEST(RelayAuth, ProofCoversEveryFieldAndTheKey) {
    RelayBind bind;
    bind.role = RelayRole::Host;
    bind.allocation_id = {1, 2, 3, 4};
    bind.connection_data = {9, 9, 9};
    bind.nonce.fill(3);
    const std::vector<uint8_t> key(32, 0x42);
    bind.proof = SignRelayBind(key, bind);
    // The unchanged bind must verify first, or the failures expected below would prove nothing.
    EXPECT_TRUE(VerifyRelayBind(key, bind));
    EXPECT_FALSE(VerifyRelayBind(std::vector<uint8_t>(32, 0x43), bind));
    // Each change alters one field and leaves the proof unsigned anew. Flipping the proof's last
    // byte shows that the comparison runs to its end.
    const std::vector<std::function<void(RelayBind&)>> changes = {
        [](RelayBind& b) { b.nonce[5] ^= 1; },
        [](RelayBind& b) { b.role = RelayRole::Client; },
        [](RelayBind& b) { b.allocation_id[0] ^= 1; },
        [](RelayBind& b) { b.connection_data.back() ^= 1; },
        [](RelayBind& b) { b.host_connection_data = {1}; },
        [](RelayBind& b) { b.proof[31] ^= 1; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        // Works on a fresh copy, so that changes do not add up and each failure belongs to one
        // field.
        RelayBind changed = bind;
        changes[i](changed);
        EXPECT_FALSE(VerifyRelayBind(key, changed));
    }
    // HMAC-SHA256 itself, against RFC 4231 test case 2.
    const std::string jefe = "Jefe", text = "what do ya want for nothing?";
    // Signing and verifying would agree even if both used the same wrong HMAC, so the function is
    // also held against an independent digest. Using `size()` keeps the strings' terminating zeros
    // out of the input.
    const auto digest = HmacSha256({reinterpret_cast<const uint8_t*>(jefe.data()), jefe.size()},
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(std::vector<uint8_t>(digest.begin(), digest.end()),
              HexBytes("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

}  // namespace
}  // namespace talver::net
