// Order mirroring between the two devices: each order applied once on each, issuer first, the
// map view sent to the other device only, leaving, the client's name, arrays on the wire.
#include <algorithm>
#include <utility>

#include "core/tests/ExchangeFixture.h"
#include "net/codec/MessageReader.h"
#include "net/codec/MessageWriter.h"

namespace talver::testing {
namespace {

// The Red Army player, who acts first, is on the host or on the client.
class MirroringTest : public ExchangeTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        PairOptions options;
        options.hostIsRKKA = GetParam();
        // The delay opens a gap between the issuer applying an order and the other device
        // receiving it, which the tests below look into.
        options.latencyMs = 40;
        StartPair(options);
        Record();
    }
};

TEST_P(MirroringTest, AnOrderIsAppliedOnceOnEachDeviceIssuerFirst) {
    Device& issuer = Rkka();
    Device& other = Other(issuer);
    ASSERT_TRUE(PlayerInput::Press(issuer, "btnPass"));
    // Checked before any time has been advanced: the issuer applies its own order at once, without
    // waiting for an answer.
    EXPECT_EQ(applied[&issuer], (Applied{{"ChangeStep", false}}));
    EXPECT_EQ(issuer.game.ActiveSide, Side::Germany);
    // Half of the 40 ms delay, so the order has left the issuer and cannot have arrived yet.
    pair->Advance(20);
    EXPECT_TRUE(applied[&other].empty()) << "the order is still on its way";
    EXPECT_EQ(other.game.ActiveSide, Side::RKKA);

    ExpectInSync();
    // Still a single entry now that the order has gone through. If the issuer also applied a copy
    // that came back to it, a second entry would stand here and the turn would have changed twice.
    EXPECT_EQ(applied[&issuer], (Applied{{"ChangeStep", false}}));
    EXPECT_EQ(applied[&other], (Applied{{"ChangeStep", true}}));
    EXPECT_EQ(other.game.ActiveSide, Side::Germany);
}

TEST_P(MirroringTest, ScrollMapSetsOnlyTheOtherView) {
    Device& issuer = Rkka();
    Device& other = Other(issuer);
    PinchableScrollRect& view = issuer.screenMain.map;
    // Values unlike each other, so that a swapped x and y or a zoom left at its old value would
    // show on the other device.
    view.content.pivot = {0.3f, 0.7f};
    view.CurrentZoom = 0.9f;
    view.OnScrollMap({});
    ASSERT_TRUE(pair->Settle());

    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.9f);
    EXPECT_FLOAT_EQ(view.content.pivot.x, 0.3f);
    EXPECT_FLOAT_EQ(other.screenMain.map.CurrentZoom, 0.9f);
    EXPECT_FLOAT_EQ(other.screenMain.map.content.pivot.x, 0.3f);
    EXPECT_FLOAT_EQ(other.screenMain.map.content.pivot.y, 0.7f);
    // The view eases to its zoom and sends itself on every change: the client never applies
    // what it sends, the host applies its own values once per send.
    const bool issuedOnHost = &issuer == &pair->Host();
    ASSERT_FALSE(applied[&other].empty());
    for (const auto& [op, remote] : applied[&other]) EXPECT_TRUE(op == "ScrollMap" && remote);
    if (issuedOnHost) {
        EXPECT_EQ(applied[&issuer].size(), applied[&other].size());
        for (const auto& [op, remote] : applied[&issuer]) EXPECT_TRUE(op == "ScrollMap" && !remote);
    } else {
        EXPECT_TRUE(applied[&issuer].empty());
    }

    // The waiting player's view is not sent back.
    other.screenMain.map.CurrentZoom = 1.2f;
    other.screenMain.map.OnScrollMap({});
    ASSERT_TRUE(pair->Settle());
    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.9f);
}

INSTANTIATE_TEST_SUITE_P(RedArmy, MirroringTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnHost" : "OnClient"; });

// One way of leaving: who hosts, which side quits, and the text that the player left behind must
// then see in the lobby.
struct QuitCase {
    const char* name;
    bool hostIsRKKA;
    Side quitter;
    const char* notice;
};

class QuitTest : public ExchangeTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitTest, BothDevicesRunFullQuitWithTheQuittersSide) {
    const QuitCase& c = GetParam();
    PairOptions options;
    options.hostIsRKKA = c.hostIsRKKA;
    StartPair(options);
    Record();
    Device& quitter = pair->BySide(c.quitter);
    // Looked up before the button is pressed, while both devices are still in the match. Only the
    // one that quits closes; the other falls back to its lobby, and the network stops on both.
    Device& other = Other(quitter);
    ASSERT_TRUE(PlayerInput::Press(quitter, "btnQuit"));
    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(quitter.closed);
    EXPECT_FALSE(other.closed);
    EXPECT_TRUE(other.lobby.screen.shown);
    EXPECT_EQ(other.lobby.txtMessage.text, c.notice);
    EXPECT_EQ(applied[&quitter], (Applied{{"FullQuit", false}}));
    EXPECT_EQ(applied[&other], (Applied{{"FullQuit", true}}));
    EXPECT_FALSE(quitter.net.IsRunning());
    EXPECT_FALSE(other.net.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Leaving, QuitTest,
                         ::testing::Values(QuitCase{"WehrmachtOnClient", true, Side::Germany,
                                                    "Игрок вермахта вышел из игры."},
                                           QuitCase{"WehrmachtOnHost", false, Side::Germany,
                                                    "Игрок вермахта вышел из игры."},
                                           QuitCase{"RedArmyOnClient", false, Side::RKKA,
                                                    "Игрок РККА вышел из игры."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeWireTest, SendNameToHostOnTheHostSendsNothing) {
    // Opening the match has already put messages on the link, so the test compares with the count
    // so far instead of with zero. The client's name must also stay as it was, which shows that
    // the order had no local effect either.
    const uint64_t carried = pair->Link().MessagesCarried();
    pair->Host().exchange.Issue(SendNameToHostOrder{"Чужое имя"});
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(pair->Link().MessagesCarried(), carried);
    EXPECT_EQ(pair->Host().game.SecondPlayerName, "Клиент");
}

TEST_F(ExchangeWireTest, EmptyAndAbsentArraysStayApart) {
    std::vector<std::vector<uint8_t>> received;
    // Takes the place of the client's usual handler, so the raw bytes are collected here and do
    // not reach its exchange. They are copied because a span does not own what it points to.
    pair->Client().net.OnMessage = [&received](uint64_t, std::span<const uint8_t> bytes) {
        received.emplace_back(bytes.begin(), bytes.end());
    };
    net::MessageWriter out(Exchange::BattleClientRpc);
    out.WriteIntArray(std::vector<int32_t>{1, 2, 3, 4, 5, 6});
    out.WriteIntArray(std::vector<int32_t>{});
    out.WriteIntArray(std::nullopt);
    out.WriteIntArray(std::vector<int32_t>{});
    // Goes directly through the network layer, past Issue and its checks, since only the encoding
    // is under test.
    pair->Host().net.Send(std::move(out).Finish());
    ASSERT_TRUE(pair->Settle());

    ASSERT_EQ(received.size(), 1u);
    net::MessageReader in(received[0]);
    EXPECT_EQ(in.Id(), Exchange::BattleClientRpc);
    EXPECT_EQ(in.ReadIntArray(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // The values are read back in the order they were written. An empty array has to return as an
    // empty vector and an absent one as nullopt; the empty one on each side of the absent one
    // shows that neither shifts the reading of the next.
    EXPECT_EQ(in.ReadIntArray(), std::vector<int32_t>{});
    EXPECT_EQ(in.ReadIntArray(), std::nullopt);
    EXPECT_EQ(in.ReadIntArray(), std::vector<int32_t>{});
    in.ExpectEnd();
}

// A message fed to one device as the networking layer would hand it over.
}  // namespace
}  // namespace talver::testing
