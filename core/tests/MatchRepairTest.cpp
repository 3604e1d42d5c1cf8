// A split match is found and repaired: after every settled order both devices compare the
// digests of their matches; where they differ the host sends its file, the client takes it, and
// both go on from the stored phase with equal files.
#include "core/tests/ExchangeFixture.h"

namespace talver::testing {
namespace {

class MatchRepairTest : public ExchangeTest {
  protected:
    void SetUp() override {
        StartPair();
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->log.Subscribe(this, [this](LogLevel, std::string_view, const std::string& line) {
                lines.push_back(line);
            });
        }
    }
    void TearDown() override {
        for (Device* d : {&pair->Host(), &pair->Client()}) d->log.Unsubscribe(this);
        ExchangeTest::TearDown();
    }
    bool Logged(const std::string& start) const {
        for (const std::string& line : lines) {
            if (line.rfind(start, 0) == 0) return true;
        }
        return false;
    }

    std::vector<std::string> lines;
};

TEST_F(MatchRepairTest, ClientChangedBehindItsBackTakesTheHostsFile) {
    Device& host = pair->Host();
    Device& client = pair->Client();
    client.game.Data->Con().Execute("UPDATE Tokens SET state = 'Half' WHERE id = 101");
    ASSERT_NE(Hash(host), Hash(client));

    PassBothPhases();
    ExpectInSync();
    EXPECT_EQ(host.exchange.Repairs(), 1u);
    EXPECT_EQ(client.exchange.Repairs(), 1u);
    EXPECT_TRUE(Logged("Партии разошлись: хост отправляет свой файл партии (восстановление 1)."));
    EXPECT_TRUE(Logged("Партия восстановлена по файлу хоста (восстановление 1)."));
    EXPECT_TRUE(Logged("Партии снова совпадают."));
    // Both players are told, at which turn the match was taken up again.
    const std::string told = "Устройства разошлись; партия восстановлена по файлу хоста (ход 1).";
    EXPECT_TRUE(Logged(told));
    for (Device* d : {&host, &client}) {
        EXPECT_TRUE(d->dialog.window.shown);
        EXPECT_NE(d->dialog.outputText.text.find(told), std::string::npos)
            << d->dialog.outputText.text;
    }
    EXPECT_EQ(client.game.Data->GetTokenState(101), TokenState::Strong);
    for (Device* d : {&host, &client}) {
        EXPECT_EQ(d->game.Phase, Phases::Regen);
        EXPECT_EQ(d->game.Turn, 1);
    }

    // The match plays on from the stored phase, without another repair.
    EndReplacement(0);
    ExpectInSync();
    for (Device* d : {&host, &client}) {
        EXPECT_EQ(d->game.Turn, 2);
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->exchange.Repairs(), 1u);
    }
    EXPECT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
    ExpectInSync();
}

// An order that the other device refuses - its match had gone its own way - is reported, and
// the split is repaired, so neither device goes on alone.
TEST_F(MatchRepairTest, RefusedOrderEndsInEqualMatches) {
    Device& host = pair->Host();  // the Red Army
    Device& client = pair->Client();
    client.game.ActiveSide = Side::Germany;  // the client's memory strays
    ASSERT_TRUE(PlayerInput::Press(host, "btnPass"));
    ExpectInSync();
    EXPECT_EQ(client.exchange.RefusedByRules(), 1u);
    EXPECT_EQ(host.exchange.RefusedByOther(), 1u);
    EXPECT_EQ(host.exchange.Repairs(), 1u);
    for (Device* d : {&host, &client}) {
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.ActiveSide, Side::Germany);
    }
    EXPECT_TRUE(PlayerInput::Press(client, "btnPass"));
    ExpectInSync();
    EXPECT_EQ(host.game.Phase, Phases::Regen);
}

// Equal matches are never repaired: a whole turn of orders goes by without a file being sent.
TEST_F(MatchRepairTest, EqualMatchesAreLeftAlone) {
    PassBothPhases();
    EndReplacement(1);
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) EXPECT_EQ(d->exchange.Repairs(), 0u);
    EXPECT_FALSE(Logged("Партии разошлись"));
    EXPECT_FALSE(Logged("Устройства разошлись"));
}

// While the host's file is on its way, orders the client gave on its old match are dropped by
// the host; once the client has taken the file they are applied again.
TEST_F(MatchRepairTest, ClientOrdersOnTheOldMatchWaitForTheRepair) {
    Device& host = pair->Host();  // the Red Army
    ASSERT_TRUE(PlayerInput::Press(host, "btnPass"));
    // A digest of the client that differs at the point the host has passed (its pass and the
    // client's name): a split.
    host.exchange.OnMessage(CLIENT_CLIENT_ID,
                            Written(Exchange::MatchDigestServerRpc, [](net::MessageWriter& w) {
                                w.WriteInt(0);
                                w.WriteInt(1);
                                w.WriteInt(1);
                                w.WriteString(std::string("another match"));
                            }));
    EXPECT_EQ(host.exchange.Repairs(), 1u);
    const auto pass = Message(Exchange::ChangeStepServerRpc);
    host.exchange.OnMessage(CLIENT_CLIENT_ID, pass);  // the Wehrmacht's pass, given meanwhile
    EXPECT_EQ(host.game.Phase, Phases::Movement);
    EXPECT_TRUE(Logged("Приказ ChangeStep до восстановления партии пропущен"));
    EXPECT_EQ(host.exchange.Refused(), 0u);

    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(Logged("Партии снова совпадают."));
    ExpectInSync();
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnPass"));
    ExpectInSync();
    EXPECT_EQ(host.game.Phase, Phases::Regen);
    EXPECT_EQ(host.exchange.Repairs(), 1u);
}

}  // namespace
}  // namespace talver::testing
