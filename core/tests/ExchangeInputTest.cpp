// Incoming bytes are untrusted: malformed, truncated, misdirected and odd messages are refused
// or harmless, orders before a match is open are refused, random payloads stop no device.
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "core/tests/ExchangeFixture.h"
#include "core/testsupport/TempDir.h"
#include "net/codec/MessageWriter.h"
#include "net/util/Random.h"

namespace talver::testing {
namespace {

// One message with the device that receives it. The test feeds the bytes straight to OnMessage,
// past the network, so a row can pair contents, receiver and sender in ways a connected pair would
// not.
struct RawCase {
    const char* name;
    bool toHost;      // fed to the host (else to the client)
    // Passed to OnMessage as the claimed sender, which lets a row be wrong in the sender alone: 7
    // at the host, or the client's own identity at the client.
    uint64_t sender;  // the sender's client identity
    std::vector<uint8_t> bytes;
};

// Zig-zag doubles a non-negative value, so 101 becomes 202. Its low seven bits are 0x4A, stored
// with the continuation bit as 0xCA, and the remaining bit follows as 0x01.
constexpr uint8_t INT_101[] = {0xCA, 0x01};  // zig-zag varint of 101

// Joins byte runs in the order given, so that a row can put a valid leading parameter in front of
// the bytes that are wrong.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A vector copy of the bytes above, as Cat and Message take vectors. It must stay defined before
// kRefused, whose initialiser reads it: dynamic initialisation within one source file follows the
// order of definition.
const std::vector<uint8_t> kInt101(std::begin(INT_101), std::end(INT_101));

// Rows go wrong in the bytes, in the direction or in the sender. TruncatedMove stops after the
// piece, with hex, route and length absent. BadPresenceByte goes on with 0x60, the zig-zag form of
// hex 48, and then has 5 where the array's presence byte belongs. OverlongVarint runs to six
// bytes, while a 32-bit value needs at most five. The legs sent to the wrong device are there to
// be refused for their direction.
const RawCase kRefused[] = {
    {"Empty", false, HOST_CLIENT_ID, {}},
    {"ShorterThanTheIdentifier", false, HOST_CLIENT_ID, {0x01, 0x02, 0x03}},
    {"UnknownIdentifierAtTheClient", false, HOST_CLIENT_ID, Message(12345)},
    {"UnknownIdentifierAtTheHost", true, CLIENT_CLIENT_ID, Message(0xFFFFFFFFu)},
    {"TruncatedMove", false, HOST_CLIENT_ID, Message(Exchange::MoveTokenClientRpc, kInt101)},
    {"TrailingByte", false, HOST_CLIENT_ID, Message(Exchange::ChangeStepClientRpc, {0x00})},
    {"BoolOfTwo", false, HOST_CLIENT_ID,
     Message(Exchange::SetTokenSelectedClientRpc, Cat({kInt101, {0x02}}))},
    {"UnknownSide", false, HOST_CLIENT_ID,
     Message(Exchange::RegenDoneClientRpc, {0x07, 0x00, 0x00, 0x00, 0x00, 0x00})},
    {"ArrayLongerThanTheMessage", false, HOST_CLIENT_ID,
     Message(Exchange::MoveTokenClientRpc,
             Cat({kInt101, {0x60, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}}))},
    {"BadPresenceByte", false, HOST_CLIENT_ID,
     Message(Exchange::MoveTokenClientRpc, Cat({kInt101, {0x60, 0x05, 0x02}}))},
    {"OverlongVarint", false, HOST_CLIENT_ID,
     Message(Exchange::DoRegenFromMapClientRpc, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x02})},
    {"UnpairedSurrogate", true, CLIENT_CLIENT_ID,
     Message(Exchange::SendNameToHostServerRpc, {0x01, 0x01, 0x00, 0xD8})},
    {"ToHostLegAtTheClient", false, HOST_CLIENT_ID, Message(Exchange::ChangeStepServerRpc)},
    {"NameAtTheClient", false, HOST_CLIENT_ID,
     Message(Exchange::SendNameToHostServerRpc, {0x01, 0x01, 0x41, 0x00})},
    {"ToAllLegAtTheHost", true, CLIENT_CLIENT_ID, Message(Exchange::ChangeStepClientRpc)},
    {"SavedFileAtTheHost", true, CLIENT_CLIENT_ID,
     Message(Exchange::SendDB_0_ClientRpc, {0x01, 0x01, 0x00, 0x00, 0x00, 0x2A})},
    {"MatchTermsAtTheHost", true, CLIENT_CLIENT_ID,
     Message(Exchange::MatchTermsClientRpc, {0x00, 0x00, 0x00, 0x01})},
    {"UnknownSenderAtTheHost", true, 7, Message(Exchange::ChangeStepServerRpc)},
    {"OwnIdentityAtTheClient", false, CLIENT_CLIENT_ID, Message(Exchange::ChangeStepClientRpc)},
};

class RefusedMessageTest : public ExchangeTest, public ::testing::WithParamInterface<RawCase> {
  protected:
    // Record attaches to the devices of the pair, so the pair has to exist first. Whatever was
    // applied while the match was opening stays out of the lists.
    void SetUp() override {
        StartPair();
        Record();
    }
};

TEST_P(RefusedMessageTest, IsCountedLoggedAndNotApplied) {
    const RawCase& c = GetParam();
    Device& d = c.toHost ? pair->Host() : pair->Client();
    std::vector<std::string> errors;
    // The callback holds a reference to the local errors vector, so the subscription must end
    // before this test body does. The fixture's address is the key that Unsubscribe uses to find
    // it.
    d.log.Subscribe(this, [&errors](LogLevel level, std::string_view, const std::string& line) {
        if (level == LogLevel::Error) errors.push_back(line);
    });
    // Hash and counter are both taken before the message is fed, so the checks below measure this
    // one message and not what the opening of the match left behind.
    const std::string before = Hash(d);
    const uint64_t refused = d.exchange.Refused();

    d.exchange.OnMessage(c.sender, c.bytes);
    d.log.Unsubscribe(this);
    EXPECT_EQ(d.exchange.Refused(), refused + 1);
    // Fatal on purpose: the next line reads errors[0], which exists only if exactly one error was
    // logged.
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reason after it free. The full line is printed on failure.
    EXPECT_EQ(errors[0].rfind("Сообщение отклонено: ", 0), 0u) << errors[0];
    EXPECT_TRUE(applied[&d].empty());
    EXPECT_EQ(Hash(d), before);
    // A fresh match starts with the Red Army in the movement phase. ChangeStep appears in several
    // rows, and one that slipped through would show up here as a changed side.
    EXPECT_EQ(d.game.ActiveSide, Side::RKKA);
    EXPECT_EQ(d.game.Phase, Phases::Movement);
    ExpectInSync();
}

// The row's name becomes part of the test name, so it has to be unique within the table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Raw, RefusedMessageTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the ChangeStep rows above: the same identifier, without the extra byte and
// with the host as sender, is accepted. That ties those refusals to the byte and the sender. Only
// the client is fed, so the host stays a step behind and the two are not compared.
TEST_F(ExchangeWireTest, WellFormedMessageFromTheHostIsApplied) {
    Device& client = pair->Client();
    client.exchange.OnMessage(HOST_CLIENT_ID, Message(Exchange::ChangeStepClientRpc));
    EXPECT_EQ(client.exchange.Refused(), 0u);
    EXPECT_EQ(applied[&client], (Applied{{"ChangeStep", true}}));
    EXPECT_EQ(client.game.ActiveSide, Side::Germany);
}

// Well-formed messages whose values no device of this program would send.
struct OddCase {
    const char* name;
    bool refused;  // the values name no hex or piece of the match
    std::vector<uint8_t> bytes;
};

std::vector<OddCase> OddCases() {
    using W = net::MessageWriter;
    // Route and length are separate arguments so that a row can make them disagree, such as one
    // hex in the array with a length of 7. A route of nullopt is written as an absent array, which
    // differs from an empty one.
    auto move = [](int token, int hex, std::optional<std::vector<int32_t>> route, int length) {
        return Written(Exchange::MoveTokenClientRpc, [&](W& w) {
            w.WriteInt(token);
            w.WriteInt(hex);
            w.WriteIntArray(route);
            w.WriteInt(length);
        });
    };
    // These bytes all decode, so a refusal must come from checking the values. The rows marked
    // false pin down what is tolerated: a route from 200 to 300, a view position that is not a
    // number, and the second half of a file without its first half must each be applied.
    return {
        {"MoveUnknownPiece", true, move(9999, 48, std::vector<int32_t>{48}, 1)},
        {"MoveOffTheMap", true, move(101, 5000, std::vector<int32_t>{5000}, 1)},
        {"MoveRouteLongerThanItsArray", true, move(101, 48, std::vector<int32_t>{48}, 7)},
        {"MoveWithoutRoute", true, move(101, 48, std::nullopt, 1)},
        {"MoveAlongBrokenRoute", false, move(101, 300, std::vector<int32_t>{200, 300}, 2)},
        {"RegenOntoNoHex", true,
         Written(Exchange::DoRegenFromHexClientRpc,
                 [](W& w) {
                     w.WriteSide(1);
                     w.WriteInt(9999);
                     w.WriteInt(3);
                     w.WriteInt(5000);
                 })},
        {"RegenFromUnknownDonor", true,
         Written(Exchange::DoRegenFromMapClientRpc,
                 [](W& w) {
                     w.WriteInt(0);
                     w.WriteInt(9999);
                 })},
        {"GroundPieceAsAircraft", true,
         Written(Exchange::SetAviaClientRpc,
                 [](W& w) {
                     w.WriteInt(-5);
                     w.WriteInt(101);
                 })},
        {"TickUnknownPiece", true,
         Written(Exchange::SetTokenSelectedClientRpc,
                 [](W& w) {
                     w.WriteInt(9999);
                     w.WriteBool(true);
                 })},
        {"AttackOnNoHex", true,
         Written(Exchange::ChangeControlToDefenderClientRpc, [](W& w) { w.WriteInt(9999); })},
        // Refused now: no attack is being prepared.
        {"ResetAviaOfNoSide", true,
         Written(Exchange::ResetAviaClientRpc, [](W& w) { w.WriteSide(0); })},
        {"ViewNotANumber", false,
         Written(Exchange::ScrollMapClientRpc,
                 [](W& w) {
                     w.WriteVector2(std::nanf(""), 0);
                     w.WriteVector2(0.5f, 0.5f);
                     w.WriteFloat(-1);
                 })},
        {"SecondHalfOfAFileOnly", false,
         Written(Exchange::SendDB_1_ClientRpc,
                 [](W& w) {
                     w.WriteString("202304050903070");
                     w.WriteByteArray(std::vector<uint8_t>{1, 2, 3});
                 })},
    };
}

class OddValuesTest : public ExchangeTest, public ::testing::WithParamInterface<OddCase> {
  protected:
    void SetUp() override {
        StartPair();
        Record();
    }
};

TEST_P(OddValuesTest, AreRefusedOrHarmless) {
    Device& client = pair->Client();
    client.exchange.OnMessage(HOST_CLIENT_ID, GetParam().bytes);
    // The counter can be compared with 0 or 1 directly because the pair is new for each row. The
    // next check ties it to the record: a refused message leaves no entry and an accepted one
    // leaves at least one.
    EXPECT_EQ(client.exchange.Refused(), GetParam().refused ? 1u : 0u);
    EXPECT_EQ(applied[&client].empty(), GetParam().refused);
    // Lets the client run on after the message, so that trouble which appears only later, when the
    // screen or the game next updates, is caught as well.
    pair->Advance(2000);
    EXPECT_TRUE(client.screenMain.screen.shown);
    for (const auto& [id, token] : client.game.Tokens) {
        const int pos = client.game.Data->GetTokenPosition(id);
        // Whatever the row did, each piece must still stand on a real hex: 0 is the lowest allowed
        // and HEX_MAX is already outside.
        EXPECT_TRUE(pos >= 0 && pos < Game::HEX_MAX) << id << " at " << pos;
    }
}

INSTANTIATE_TEST_SUITE_P(Raw, OddValuesTest, ::testing::ValuesIn(OddCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Connected devices on which no match is open yet.
TEST(ExchangeBeforeTheMatchTest, OrdersAreRefusedUntilAMatchIsOpen) {
    test::TempDir dir;
    PairOptions options;
    options.dataDir = dir.Path() + "pair";
    DevicePair pair(options);
    for (Device* d : {&pair.Host(), &pair.Client()}) d->game.StartUp();
    ASSERT_TRUE(pair.Host().net.StartHost());
    ASSERT_TRUE(pair.Client().net.StartClient());
    Device& client = pair.Client();
    ASSERT_FALSE(client.game.Data);

    for (uint32_t id :
         {Exchange::ChangeStepClientRpc, Exchange::CancelBattleClientRpc,
          Exchange::ChangeControlToAggressorClientRpc, Exchange::ShowFinalDialogClientRpc}) {
        client.exchange.OnMessage(HOST_CLIENT_ID, net::MessageWriter(id).Bytes());
    }
    client.exchange.OnMessage(HOST_CLIENT_ID,
                              Written(Exchange::RegenDoneClientRpc, [](net::MessageWriter& w) {
                                  w.WriteSide(1);
                                  w.WriteInt(0);
                                  w.WriteBool(false);
                              }));
    // Four orders from the loop plus RegenDone make five. The count must still be five after
    // ScrollMap, which shows that the view was accepted, and the zoom of 0.8 shows that it took
    // effect.
    EXPECT_EQ(client.exchange.Refused(), 5u);

    // The other player's view needs no match.
    client.exchange.OnMessage(HOST_CLIENT_ID,
                              Written(Exchange::ScrollMapClientRpc, [](net::MessageWriter& w) {
                                  w.WriteVector2(0, 0);
                                  w.WriteVector2(0.5f, 0.5f);
                                  w.WriteFloat(0.8f);
                              }));
    EXPECT_EQ(client.exchange.Refused(), 5u);
    EXPECT_FLOAT_EQ(client.screenMain.map.CurrentZoom, 0.8f);
}

// Every identifier of the exchange's table but leaving's, so that no order escapes the fuzz
// tests.
std::vector<uint32_t> TableIds(const Exchange& exchange) {
    std::vector<uint32_t> ids;
    for (const Exchange::Order& order : exchange.Orders()) {
        if (std::string_view(order.name) == "FullQuit") continue;
        // An order can have a leg to the host, a leg to all, or both. An identifier of zero marks
        // a leg the order does not have.
        for (uint32_t id : {order.toHostId, order.toAllId}) {
            if (id != 0) ids.push_back(id);
        }
    }
    return ids;
}

// Seeded random payloads for every identifier but leaving, fed to both devices in the middle of
// a match: each is refused or applied, and both devices go on.
TEST_F(ExchangeWireTest, RandomPayloadsNeverStopADevice) {
    const std::vector<uint32_t> ids = TableIds(pair->Host().exchange);
    // Guards the coverage of the fuzz test. The two handlers left out are the legs of FullQuit, so
    // a handler registered without a row in the table makes the numbers differ.
    ASSERT_EQ(ids.size(), pair->Host().exchange.HandlerCount() - 2);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    // Adding, removing or reordering draws changes all the messages after that point.
    Random rnd(7);
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> bytes = Message(ids[rnd.Next(static_cast<int>(ids.size()))]);
        // Adds 0 to 11 bytes, so some messages carry the identifier alone.
        for (int k = rnd.Next(12); k > 0; --k) {
            const int kind = rnd.Next(10);  // small values and presence bytes are the common case
            // Four times in ten a value from 0 to 3, twice in ten exactly 1, otherwise any byte.
            // Evenly spread bytes would mostly fail at the first bool or presence byte and rarely
            // get to the later parameters.
            bytes.push_back(static_cast<uint8_t>(kind < 4   ? rnd.Next(4)
                                                 : kind < 6 ? 1
                                                            : rnd.Next(256)));
        }
        const bool toHost = rnd.Next(2) == 1;
        Device& d = toHost ? pair->Host() : pair->Client();
        // The sender always fits the receiver, so messages are not lost to the identity check. The
        // identifier is drawn separately from the direction, so some still arrive on the wrong leg
        // and must be refused.
        d.exchange.OnMessage(toHost ? CLIENT_CLIENT_ID : HOST_CLIENT_ID, bytes);
        if (i % 50 == 0) pair->Advance(100);
    }
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // FullQuit is kept out of the identifiers because it closes the device that leaves, which
        // would make this check meaningless.
        EXPECT_FALSE(d->closed);
        EXPECT_TRUE(d->game.Data);
        EXPECT_GT(d->exchange.Refused(), 0u);
    }
}

// A random value of one field kind, mostly near the values of a match: small numbers, piece ids
// and hexes, short arrays; returned as its writing.
using FieldWrite = std::function<void(net::MessageWriter&)>;

FieldWrite RandomValue(OrderField kind, Random& rnd) {
    // Four ranges with equal chances: -2 to 5, 100 to 259, 0 to HEX_MAX + 9 and -1000 to 999. The
    // third runs ten values past the last hex, so that the edge of the map is tried too.
    auto number = [&rnd] {
        switch (rnd.Next(4)) {
            case 0:
                return rnd.Next(8) - 2;
            case 1:
                return 100 + rnd.Next(160);
            case 2:
                return rnd.Next(Game::HEX_MAX + 10);
            default:
                return rnd.Next(2000) - 1000;
        }
    };
    switch (kind) {
        case OrderField::Int:
            // The value is drawn when the lambda is made, not when it writes. Running the writer
            // later uses no random numbers and gives the same bytes each time.
            return [v = number()](net::MessageWriter& w) { w.WriteInt(v); };
        case OrderField::Bool:
            return [v = rnd.Next(2) == 1](net::MessageWriter& w) { w.WriteBool(v); };
        case OrderField::Side:
            return [v = rnd.Next(3)](net::MessageWriter& w) { w.WriteSide(v); };
        case OrderField::Ints: {
            // One array in five is absent. The others have 0 to 6 elements, and an array of
            // exactly six holds only values from 1 to 6, while shorter ones use the general
            // ranges.
            if (rnd.Next(5) == 0)
                return [](net::MessageWriter& w) { w.WriteIntArray(std::nullopt); };
            std::vector<int32_t> values(rnd.Next(7));
            for (int32_t& v : values) v = values.size() == 6 ? 1 + rnd.Next(6) : number();
            return [values](net::MessageWriter& w) { w.WriteIntArray(values); };
        }
        case OrderField::Float:
            return [v = static_cast<float>(rnd.Next(200)) / 100.0f](net::MessageWriter& w) {
                w.WriteFloat(v);
            };
        case OrderField::Vector2: {
            const float x = static_cast<float>(rnd.Next(4000));
            const float y = -static_cast<float>(rnd.Next(8000));
            return [x, y](net::MessageWriter& w) { w.WriteVector2(x, y); };
        }
        case OrderField::Text:
            return [](net::MessageWriter& w) { w.WriteString("x"); };
        case OrderField::Bytes:
            return [](net::MessageWriter& w) { w.WriteByteArray(std::vector<uint8_t>{1, 2, 3}); };
    }
    // Reached only for a kind the switch does not list. Nothing is written for it, so the message
    // would lack that field.
    return [](net::MessageWriter&) {};
}

// Seeded well-formed orders of every kind of the table (leaving, the terms and the saved file
// aside), with random values, fed to both devices: each is refused or applied, and both devices
// go on.
TEST_F(ExchangeWireTest, RandomWellFormedOrdersNeverStopADevice) {
    // The pointers are used long after the loop that collects them, so Orders() has to refer to
    // storage that the exchange keeps unchanged meanwhile.
    std::vector<const Exchange::Order*> orders;
    for (const Exchange::Order& order : pair->Host().exchange.Orders()) {
        const std::string_view name = order.name;
        if (name != "FullQuit" && name != "MatchTerms" && name.rfind("SendDB", 0) != 0)
            orders.push_back(&order);
    }
    Random rnd(11);
    for (int i = 0; i < 3000; ++i) {
        const Exchange::Order& order = *orders[rnd.Next(static_cast<int>(orders.size()))];
        std::vector<FieldWrite> values;
        for (OrderField kind : order.fields) values.push_back(RandomValue(kind, rnd));
        // The direction follows the legs the order has: to the host if there is no leg to all, to
        // the client if there is no leg to the host, and a coin toss if it has both. Unlike the
        // test above, identifier and receiver thus always agree, and refusals come from the values
        // or the state of the match.
        const bool toHost = order.toAllId == 0 || (order.toHostId != 0 && rnd.Next(2) == 1);
        net::MessageWriter out(toHost ? order.toHostId : order.toAllId);
        for (const FieldWrite& write : values) write(out);
        Device& d = toHost ? pair->Host() : pair->Client();
        d.exchange.OnMessage(toHost ? CLIENT_CLIENT_ID : HOST_CLIENT_ID, std::move(out).Finish());
        if (i % 50 == 0) pair->Advance(100);
    }
    pair->Advance(5000);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->closed);
        // Fatal, because the lines below dereference Data.
        ASSERT_TRUE(d->game.Data);
        // An order that is given up halfway must not leave its database transaction open, or later
        // changes would become part of it.
        EXPECT_FALSE(d->game.Data->Con().InTransaction());
        for (const auto& [id, token] : d->game.Tokens) {
            const int pos = d->game.Data->GetTokenPosition(id);
            // Looser than the check in OddValuesTest: after thousands of random orders a position
            // of -1 is accepted as well.
            EXPECT_TRUE(pos >= -1 && pos < Game::HEX_MAX) << id << " at " << pos;
        }
    }
}

// An order issued here goes through the checks the other device makes: one they would refuse
// is neither sent nor applied.
TEST_F(ExchangeWireTest, OrderIssuedHereThatTheOtherWouldRefuseIsNotGiven) {
    Device& host = pair->Host();
    std::vector<std::string> errors;
    host.log.Subscribe(this, [&errors](LogLevel level, std::string_view, const std::string& line) {
        if (level == LogLevel::Error) errors.push_back(line);
    });
    const std::string before = Hash(host);
    // Each order has one value out of range: piece 9999, hex 5000 and weather 7. The log must name
    // them in the order of issue, with the reason for each.
    host.exchange.Issue(MoveTokenOrder{9999, 48, std::vector<int>{48}, 1});
    host.exchange.Issue(SetAviaOrder{5000, 101});
    host.exchange.Issue(RegenDoneOrder{Side::RKKA, 7, false});
    host.log.Unsubscribe(this);
    // Gives anything that was sent by mistake time to arrive. Without it the checks on the client
    // would pass simply because the message was still on its way.
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Приказ не отдан: MoveToken: неизвестная фишка 9999",
                          "Приказ не отдан: SetAvia: гекс 5000 вне карты",
                          "Приказ не отдан: RegenDone: неизвестная погода 7",
                      }));
    EXPECT_TRUE(applied[&host].empty());
    EXPECT_TRUE(applied[&pair->Client()].empty());
    EXPECT_EQ(pair->Client().exchange.Refused(), 0u);
    EXPECT_EQ(Hash(host), before);
    ExpectInSync();
}

}  // namespace
}  // namespace talver::testing
