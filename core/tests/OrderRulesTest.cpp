// Orders are checked against the rules state, not only their form: an order of the side whose
// step it is not, in a phase that does not allow it, or past the last turn is refused by the
// device receiving it (counted, logged, not applied) and reported back to the device that gave
// it. One attack at a time: a second declaration during the hand-over does nothing.
#include <map>

#include "core/tests/ExchangeFixture.h"
#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

using W = net::MessageWriter;

constexpr int TARGET = 200;

enum class Stage { Movement, Replacement, LastTurnReplacement };

struct RuleCase {
    const char* name;
    Stage stage;
    bool toHost;  // an order of the client's player (the Wehrmacht), else of the host's
    std::vector<uint8_t> bytes;
};

std::vector<RuleCase> Cases() {
    auto regenDone = [](uint32_t id, int side, bool after5) {
        return Written(id, [side, after5](W& w) {
            w.WriteSide(side);
            w.WriteInt(0);
            w.WriteBool(after5);
        });
    };
    auto move = [](uint32_t id, int token, int hex) {
        return Written(id, [token, hex](W& w) {
            w.WriteInt(token);
            w.WriteInt(hex);
            w.WriteIntArray(std::vector<int32_t>{hex});
            w.WriteInt(1);
        });
    };
    return {
        // The Red Army moves: the Wehrmacht may neither move nor pass nor attack.
        {"MoveOutOfTurn", Stage::Movement, true, move(Exchange::MoveTokenServerRpc, TARGET, 88)},
        {"MoveOfTheOtherSidesPiece", Stage::Movement, false,
         move(Exchange::MoveTokenClientRpc, TARGET, 88)},
        {"PassOutOfTurn", Stage::Movement, true, Message(Exchange::ChangeStepServerRpc)},
        {"AttackOutOfTurn", Stage::Movement, true,
         Written(Exchange::ChangeControlToDefenderServerRpc, [](W& w) { w.WriteInt(91); })},
        {"AttackOnAnEmptyHex", Stage::Movement, false,
         Written(Exchange::ChangeControlToDefenderClientRpc, [](W& w) { w.WriteInt(92); })},
        {"AttackOnAnOwnPiece", Stage::Movement, false,
         Written(Exchange::ChangeControlToDefenderClientRpc, [](W& w) { w.WriteInt(91); })},
        // Orders of a phase that is not the one being played.
        {"BattleWhileMoving", Stage::Movement, false,
         Written(Exchange::BattleClientRpc,
                 [](W& w) {
                     w.WriteIntArray(std::vector<int32_t>{1, 1, 1, 1, 1, 1});
                     for (int i = 0; i < 3; ++i) w.WriteIntArray(std::vector<int32_t>{});
                 })},
        {"ReadyWhileMoving", Stage::Movement, true,
         Message(Exchange::ChangeControlToAggressorServerRpc)},
        {"CancelWhileMoving", Stage::Movement, false, Message(Exchange::CancelBattleClientRpc)},
        {"ReplacementDoneWhileMoving", Stage::Movement, true,
         regenDone(Exchange::RegenDoneServerRpc, 2, false)},
        {"ShortEndWhileMoving", Stage::Movement, true, Message(Exchange::ShowFinalDialogServerRpc)},
        // The replacement phase: each side for itself only.
        {"ReplacementDoneForTheOtherSide", Stage::Replacement, true,
         regenDone(Exchange::RegenDoneServerRpc, 1, false)},
        {"GoingOnAfterFiveBeforeTurnFive", Stage::Replacement, true,
         regenDone(Exchange::RegenDoneServerRpc, 1, true)},
        {"ReplacementOfTheOtherSidesPiece", Stage::Replacement, true,
         Written(Exchange::DoRegenFromMapServerRpc,
                 [](W& w) {
                     w.WriteInt(101);
                     w.WriteInt(102);
                 })},
        // No turn after the last.
        {"ReplacementDonePastTheLastTurn", Stage::LastTurnReplacement, true,
         regenDone(Exchange::RegenDoneServerRpc, 2, false)},
    };
}

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

class OrderRulesTest : public PositionTest, public ::testing::WithParamInterface<RuleCase> {
  protected:
    void Reach(Stage stage) {
        Place(TARGET, 90);
        Place(101, 91);
        Refresh();
        if (stage == Stage::Movement) return;
        PassBothPhases();
        if (stage == Stage::LastTurnReplacement) {
            OnBoth([](Device& d) {
                d.game.Turn = Game::TURN_MAX;
                d.game.Data->SetParam(GameParams::Turn, std::to_string(Game::TURN_MAX));
            });
        }
    }
};

TEST_P(OrderRulesTest, IsRefusedCountedLoggedAndReported) {
    const RuleCase& c = GetParam();
    Reach(c.stage);
    Device& d = c.toHost ? pair->Host() : pair->Client();
    Device& other = c.toHost ? pair->Client() : pair->Host();
    std::vector<std::string> errors;
    d.log.Subscribe(this, [&errors](LogLevel level, std::string_view, const std::string& line) {
        if (level == LogLevel::Error) errors.push_back(line);
    });
    const std::string before = Hash(d);
    const Phases phase = d.game.Phase;
    const Side active = d.game.ActiveSide;

    d.exchange.OnMessage(c.toHost ? CLIENT_CLIENT_ID : HOST_CLIENT_ID, c.bytes);
    d.log.Unsubscribe(this);
    EXPECT_EQ(d.exchange.Refused(), 1u);
    EXPECT_EQ(d.exchange.RefusedByRules(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Сообщение отклонено: ", 0), 0u) << errors[0];
    EXPECT_EQ(Hash(d), before);
    EXPECT_EQ(d.game.Phase, phase);
    EXPECT_EQ(d.game.ActiveSide, active);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(other.exchange.RefusedByOther(), 1u);
    EXPECT_EQ(other.exchange.Refused(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, OrderRulesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A client pressing "replacement done" again and again no longer runs the host's match on.
TEST_F(PositionTest, RepeatedReplacementDoneEndsOneReplacementOnly) {
    PassBothPhases();
    Device& host = pair->Host();
    const auto done = Written(Exchange::RegenDoneServerRpc, [](W& w) {
        w.WriteSide(2);
        w.WriteInt(0);
        w.WriteBool(false);
    });
    for (int i = 0; i < 40; ++i) host.exchange.OnMessage(CLIENT_CLIENT_ID, done);
    EXPECT_EQ(host.game.Turn, 1);
    EXPECT_EQ(host.game.Phase, Phases::Regen);
    EXPECT_EQ(host.game.ActiveSide, Side::RKKA);  // the Red Army has still to finish
    EXPECT_EQ(host.exchange.RefusedByRules(), 39u);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(pair->Client().exchange.RefusedByOther(), 39u);
}

// During the second after an attack is confirmed the same target cannot be declared again: one
// hand-over goes out and, after the battle, the attacker is the active side again.
TEST_F(PositionTest, SecondDeclarationDuringTheHandOverDoesNothing) {
    Place(TARGET, 90);
    Place(101, 91);
    Refresh();
    CountHandOvers();
    Device& rkka = Rkka();
    ConfirmAttack(rkka, TARGET);
    PlayerInput::TapToken(rkka, TARGET);
    EXPECT_FALSE(rkka.dialog.window.shown);
    rkka.game.PrepareToAttackAsync({0, 0}, TARGET, 90);  // as a second confirmation would
    pair->Advance(1100);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(handOvers[&pair->Host()], 1);
    EXPECT_EQ(handOvers[&pair->Client()], 1);
    EXPECT_EQ(rkka.exchange.Refused() + Germany().exchange.Refused(), 0u);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Phase, Phases::PrepareDefender);
        EXPECT_EQ(d->game.ActiveSide, Side::Germany);
    }
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ASSERT_TRUE(pair->Settle());
    rkka.game.FixedDice = {1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(PlayerInput::Press(rkka, "btnGo"));
    pair->Advance(2000);
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.ActiveSide, Side::RKKA);
    }
    ExpectInSync();
}

}  // namespace
}  // namespace talver::testing
