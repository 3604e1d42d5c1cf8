// The wire form of every order of the table, byte for byte: one sample of each, on each of its
// legs, is written as the bytes the devices have always exchanged, and those bytes read back as
// the same order.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/game/Exchange.h"
#include "core/game/OrderWire.h"
#include "core/game/Orders.h"
#include "net/codec/MessageReader.h"
#include "net/tests/HexBytes.h"

namespace talver::testing {
namespace {

using net::test::HexBytes;

// One leg of one order together with the exact bytes expected for it. The two functions hide the
// order's type, so samples of different orders fit in one list and run through the same
// parameterized test.
struct WireCase {
    const char* order;
    uint32_t id;
    const char* hex;  // the whole message
    // Writes the sample as message `id`; reads the bytes back and writes what it read.
    std::function<std::vector<uint8_t>(uint32_t id)> write;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& bytes)> rewrite;
};

// Decoded orders are not compared field by field: they are encoded again and the bytes compared,
// so the order types need no equality operator.
template <class O>
WireCase Case(uint32_t id, const char* hex, O sample) {
    return {O::Info.name, id, hex, [sample](uint32_t to) { return EncodeOrder(sample, to); },
            [](const std::vector<uint8_t>& bytes) {
                net::MessageReader in(bytes);
                // The id is taken from the bytes just read, so a message id that is misread also
                // changes the result.
                return EncodeOrder(DecodeOrder<O>(in), in.Id());
            }};
}

// Each sample on every leg it has.
template <class O>
void Both(std::vector<WireCase>& cases, const char* toHost, const char* toAll, O sample) {
    // Id 0 means the order has no such leg; no case is made for it and the text given for that leg
    // goes unused.
    if (O::Info.toHostId != 0) cases.push_back(Case(O::Info.toHostId, toHost, sample));
    if (O::Info.toAllId != 0) cases.push_back(Case(O::Info.toAllId, toAll, sample));
}

std::vector<WireCase> Cases() {
    std::vector<WireCase> c;
    // After the four id bytes, a single integer is a zigzag varint: 101 becomes 202, written ca
    // 01, and 48 becomes 96, written 60. The array is a presence byte, a four-byte little-endian
    // count and four bytes per element, without zigzag.
    Both(c, "8c44b816 ca01 60 01 02000000 2f000000 30000000 04",
         "7ba6accb ca01 60 01 02000000 2f000000 30000000 04", MoveTokenOrder{101, 48, {47, 48}, 2});
    Both(c, "f25a08c7 02000000 9a03 cc03 06", "cc74ae17 02000000 9a03 cc03 06",
         DoRegenFromPanelOrder{Side::Germany, 205, 230, 3});
    Both(c, "5676b822 01000000 ac02 04 f001", "10caf8e0 01000000 ac02 04 f001",
         DoRegenFromHexOrder{Side::RKKA, 150, 2, 120});
    Both(c, "5070dbaa dc01 de01", "c4e7e508 dc01 de01", DoRegenFromMapOrder{110, 111});
    Both(c, "68a5f652 9a01 b002", "225871f0 9a01 b002", SetAviaOrder{77, 152});
    // A side takes four little-endian bytes, unlike the varint integers.
    Both(c, "199f58e5 01000000", "52376736 01000000", ResetAviaOrder{Side::RKKA});
    Both(c, "e62115a8", "d6f7046a", ChangeStepOrder{});
    Both(c, "46999c20 02000000 04 01", "7a77c66b 02000000 04 01",
         RegenDoneOrder{Side::Germany, 2, true});
    Both(c, "c0cbb687 8001", "2892a8dc 8001", ChangeControlToDefenderOrder{64});
    Both(c, "cd612d6e", "6fb32db0", ChangeControlToAggressorOrder{});
    Both(c, "ce27f160 9203 01", "d2b5ead8 9203 01", SetTokenSelectedOrder{201, true});
    Both(c, "0dd86f97", "8384ca01", CancelBattleOrder{});
    // The last array is empty yet present: flag 01 followed by a count of zero.
    Both(c,
         "df726625 01 06000000 01000000 02000000 03000000 04000000 05000000 06000000"
         " 01 02000000 65000000 66000000 01 01000000 98000000 01 00000000",
         "b90c0178 01 06000000 01000000 02000000 03000000 04000000 05000000 06000000"
         " 01 02000000 65000000 66000000 01 01000000 98000000 01 00000000",
         BattleOrder{{1, 2, 3, 4, 5, 6}, {101, 102}, {152}, {}});
    // Floats are four little-endian bytes each: 12.5 is 0x41480000, hence 00004841.
    Both(c, "b5c38e8f 00004841 000021c2 0000003f 0000003f cdcc4c3f",
         "eee942b4 00004841 000021c2 0000003f 0000003f cdcc4c3f",
         ScrollMapOrder{{12.5f, -40.25f}, {0.5f, 0.5f}, 0.8f});
    Both(c, "fd06ce67", "2cdea091", ShowFinalDialogOrder{});
    Both(c, "2552ab50 00", "ac240b6c 00", FullQuitOrder{false});
    Both(c, "", "0fa0381f 01 03000000 010203", SendDB_0Message{{1, 2, 3}});
    Both(c, "",
         "8c9df3dc 01 0f 320030003200330030003400300035003000390030003300300037003000"
         " 01 02000000 0405",
         SendDB_1Message{"202304050903070", {4, 5}});
    // A string is a presence byte, its length in UTF-16 units as a plain varint (4 here, not
    // zigzagged to 8), then the units in little-endian order.
    Both(c, "eac3133f 01 04 1804320430043d04", "", SendNameToHostOrder{"Иван"});
    Both(c, "",
         "4db158aa 01 01 13 32003000320033002d00300034002d00300035002000300039003a0030003300"
         "3a0030003700 01 04 25043e0441044204 00",
         MatchTermsMessage{{true, "2023-04-05 09:03:07", "Хост", false}});
    // This id is above the signed 32-bit range, so the cast makes it negative (-877877637) and
    // zigzag turns it into 1755755273, which needs five varint bytes.
    Both(c, "11e3a1bb 89e69ac506 01 03 3d0435044204", "6544ca49 89e69ac506 01 03 3d0435044204",
         OrderRefusedMessage{static_cast<int>(MoveTokenClientRpc), "нет"});
    Both(c, "289ef21b 02 06 04 01 03 610062006300", "84cb0a3c 02 06 04 01 03 610062006300",
         MatchDigestMessage{{1, 3, 2, "abc"}});
    Both(c, "cf4813f2 f2b288800f 01 01 03 3d0435044204",
         "43da3c46 f2b288800f 01 01 03 3d0435044204",
         StoreFailedMessage{static_cast<int>(BattleClientRpc), true, "нет"});
    Both(c, "", "716c32d4 01 03000000 010203", ResumeKeyMessage{{1, 2, 3}});
    return c;
}

class OrderWireTest : public ::testing::TestWithParam<WireCase> {};

// Both directions are needed: a mistake mirrored in writer and reader would survive the round
// trip, but not the comparison with the literal bytes.
TEST_P(OrderWireTest, SampleIsWrittenAsItAlwaysWasAndReadsBack) {
    const WireCase& c = GetParam();
    const std::vector<uint8_t> expected = HexBytes(c.hex);
    EXPECT_EQ(c.write(c.id), expected) << c.order;
    EXPECT_EQ(c.rewrite(expected), expected) << c.order;
}

// The id is part of the name because an order with two legs gives two cases, and test names must
// be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Orders, OrderWireTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(info.param.order) + "_" + std::to_string(info.param.id);
});

// The argument serves only to deduce the list of order types from the table.
template <class... O>
std::vector<OrderInfo> InfosOf(OrderTable<O...>) {
    return {O::Info...};
}

// Every leg of the table has a sample above, so that no order escapes this test.
TEST(OrderWireTableTest, EveryLegOfTheTableHasASample) {
    // Legs are matched by id, so an order sampled on one leg only still fails for the other.
    std::set<uint32_t> sampled;
    for (const WireCase& c : Cases()) sampled.insert(c.id);
    for (const OrderInfo& info : InfosOf(AllOrders{})) {
        for (uint32_t id : {info.toHostId, info.toAllId}) {
            if (id != 0) {
                EXPECT_TRUE(sampled.count(id)) << info.name << " " << id;
            }
        }
    }
}

}  // namespace
}  // namespace talver::testing
