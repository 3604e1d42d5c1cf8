// A match played by a host and a client through their screens: moves, the turn passing, an
// attack declared, ticked, supported and cancelled, and leaving.
#include <algorithm>

#include "core/db/DbConnection.h"
#include "core/device/Bot.h"
#include "core/device/PlayerInput.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {
namespace {

// Each test starts with a fresh match on two devices, the Red Army to move in turn 1. Orders are
// given through one device's screen, then the pair settles and the state is checked on both, so a
// change that stays on one device fails the test.
class MatchFlowTest : public PairTest {
  protected:
    void SetUp() override { StartPair(); }

    // The first lit, empty hex of the selected piece's routes, or -1.
    static int FirstLitEmptyHex(Device& d) {
        // RouteLength above 0 marks a lit hex. Occupied hexes and those flagged in Influence are
        // passed over even when lit, so the hex returned is one the piece can simply move to.
        for (Hex* cell : d.game.Hexes) {
            if (cell->RouteLength > 0 && cell->Token == 0 && !d.game.Influence[cell->Index]) {
                return cell->Index;
            }
        }
        return -1;
    }
    // Declares the Red Army attack of piece 101 (hex 47) on piece 200 (hex 62).
    void DeclareAttackOn200() {
        // A failed ASSERT returns from this helper alone; the calling test runs on, so its own
        // checks must still catch a missing attack.
        ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 200));
        ASSERT_TRUE(Rkka().dialog.window.shown);
        EXPECT_EQ(Rkka().dialog.outputText.text, "<align=center>Атаковать фишку 200?</align>");
        ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
        // The hand-over to the defender comes one second after the yes; 1100 ms carries the clock
        // just past it, and settling then delivers the order to the other device.
        pair->Advance(1100);
        ASSERT_TRUE(pair->Settle());
    }
};

TEST_F(MatchFlowTest, MovesOnlyAlongLitRoutesAndBothDevicesAgree) {
    Device& rkka = Rkka();
    ASSERT_TRUE(PlayerInput::TapToken(rkka, 101));
    EXPECT_EQ(rkka.game.SelectedToken, &TokenOf(rkka, 101));
    EXPECT_EQ(HexAt(rkka, 47).shownState, HexTypes::Selected);

    // An unlit hex far away only drops the selection.
    ASSERT_EQ(HexAt(rkka, 300).RouteLength, 0);
    // The tap gives no move order: the piece stays on 47 and only the selection goes, which is why
    // it has to be tapped again below.
    PlayerInput::TapHex(rkka, 300);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(rkka.game.Data->GetTokenPosition(101), 47);
    EXPECT_EQ(rkka.game.SelectedToken, nullptr);

    ASSERT_TRUE(PlayerInput::TapToken(rkka, 101));
    // The target is taken from the lit hexes at run time, so the test does not depend on one
    // particular route of the map.
    const int target = FirstLitEmptyHex(rkka);
    ASSERT_GE(target, 0);
    PlayerInput::TapHex(rkka, target);
    ExpectInSync();
    // The move has to agree in several places on each device: the stored position, the piece
    // number on the old and new hex, the piece's own hex and its moved flag.
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenPosition(101), target);
        EXPECT_EQ(HexAt(*d, target).Token, 101);
        EXPECT_EQ(HexAt(*d, 47).Token, 0);
        EXPECT_EQ(d->game.HexOf(TokenOf(*d, 101)), target);
        EXPECT_TRUE(TokenOf(*d, 101).WasMove);
    }
    // A piece that has moved is selected with nothing lit.
    ASSERT_TRUE(PlayerInput::TapToken(rkka, 101));
    EXPECT_EQ(FirstLitEmptyHex(rkka), -1);
}

TEST_F(MatchFlowTest, ShadedDeviceCannotTapOrPass) {
    // The Red Army opens the match, so the Wehrmacht's device is shaded and both inputs must be
    // refused before any order is given.
    Device& germany = Germany();
    EXPECT_FALSE(PlayerInput::TapToken(germany, 200));
    EXPECT_FALSE(PlayerInput::Press(germany, "btnPass"));
    EXPECT_EQ(germany.game.SelectedToken, nullptr);
}

TEST_F(MatchFlowTest, TurnPassesRedArmyWehrmachtReplacementNextTurn) {
    // The first pass hands the turn over within turn 1 and earns no point; the point comes with
    // the second pass, when ScoreGermany goes from 0 to 1 in memory and in the stored parameter.
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.ActiveSide, Side::Germany);
        EXPECT_EQ(d->game.Turn, 1);
        EXPECT_EQ(d->game.ScoreGermany, 0);
    }
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnPass"));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // During replacement no side is active, and both devices show the button until the
        // Wehrmacht ends its part. Then the Red Army becomes active and the Wehrmacht's device is
        // shaded.
        EXPECT_EQ(d->game.Phase, Phases::Regen);
        EXPECT_EQ(d->game.ActiveSide, Side::None);
        EXPECT_EQ(d->game.ScoreGermany, 1);
        EXPECT_EQ(d->game.Data->GetParam(GameParams::ScoreGermany), "1");
        EXPECT_TRUE(d->screenMain.btnRegen.shown);
    }
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnRegen"));
    ExpectInSync();
    EXPECT_EQ(Rkka().game.ActiveSide, Side::RKKA);
    EXPECT_FALSE(Germany().screenMain.btnRegen.shown);
    EXPECT_TRUE(Germany().screenMain.fogRegen.shown);

    // Counted just before the press that ends the replacement: starting turn 2 must cost this
    // device exactly one random draw. The weather is then compared on both devices, since a
    // separate draw on each could split the match.
    const uint64_t drawsBefore = Rkka().rnd.Draws();
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnRegen"));
    ExpectInSync();
    EXPECT_EQ(Rkka().rnd.Draws(), drawsBefore + 1);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Turn, 2);
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.ActiveSide, Side::RKKA);
        EXPECT_EQ(d->dialog.outputText.text, "<align=center>Начинается ход 2.</align>");
        EXPECT_EQ(d->game.Data->GetParam(GameParams::Turn), "2");
        EXPECT_EQ(d->game.Weather, Rkka().game.Weather);
    }
}

TEST_F(MatchFlowTest, AttackDeclaredTickedSupportedAndCancelled) {
    // Both passes lead to replacement, and ending it opens turn 2 with the weather given here, so
    // the attack is declared in a known state instead of a random one.
    PassBothPhases();
    EndReplacement(static_cast<int>(Weather::Cloudy));
    ASSERT_EQ(Rkka().game.Weather, Weather::Cloudy);
    DeclareAttackOn200();
    // Declaring moves control to the defender. The attacked piece is held in memory as UnderAttack
    // and in the file as selection 0, and the two must name the same piece, 200.
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Phase, Phases::PrepareDefender);
        EXPECT_EQ(d->game.ActiveSide, Side::Germany);
        EXPECT_EQ(d->game.UnderAttack, 200);
        EXPECT_EQ(d->game.HexUnderAttack, 62);
        EXPECT_EQ(d->game.Data->GetTokenSelected(0), 200);
    }
    ExpectInSync();
    EXPECT_TRUE(Rkka().screenMain.fogSupport.shown);
    ASSERT_TRUE(Germany().screenMain.panAvia.shown);
    ASSERT_TRUE(Germany().screenMain.drags[0]->chip.shown);

    // The defender places its fighter on the attacked hex and hands control back.
    ASSERT_TRUE(PlayerInput::DragAvia(Germany(), 252, 62));
    ExpectInSync();
    EXPECT_EQ(Rkka().game.Data->GetTokenPosition(252), 62);
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ExpectInSync();
    EXPECT_EQ(Rkka().game.Phase, Phases::PrepareAggressor);
    EXPECT_EQ(Rkka().game.ActiveSide, Side::RKKA);
    EXPECT_TRUE(Rkka().screenMain.btnGo.shown);

    // The aggressor unticks its piece: the go button disappears.
    ASSERT_TRUE(TokenOf(Rkka(), 101).IsVisibleCheck());
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 101));
    ExpectInSync();
    EXPECT_FALSE(TokenOf(Germany(), 101).IsCheck);
    // An unticked piece stays in the attack with a negative number in its selected column, so the
    // sign is read straight from the table.
    EXPECT_LT(Rkka().game.Data->Con().ReadInt("SELECT selected FROM Tokens WHERE id = 101"), 0);

    // Tapping the attacked piece offers to cancel; yes returns both devices to movement.
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 200));
    EXPECT_EQ(Rkka().dialog.outputText.text, "<align=center>Отменить бой?</align>");
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    ExpectInSync();
    // Cancelling has to undo every trace of the battle on both devices: the attacked piece,
    // selection 0, both pieces' battle marks, and the fighter, whose position goes from 62 back to
    // 0.
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.ActiveSide, Side::RKKA);
        EXPECT_EQ(d->game.UnderAttack, 0);
        EXPECT_EQ(d->game.Data->GetTokenSelected(0), 0);
        EXPECT_EQ(d->game.Data->GetTokenPosition(252), 0);
        EXPECT_FALSE(d->game.Data->IsTokenAttack(101));
        EXPECT_FALSE(d->game.Data->IsTokenDefense(200));
    }
}

TEST_F(MatchFlowTest, QuittingClosesTheQuitterAndReturnsTheOtherToTheLobby) {
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnQuit"));
    // Settling lets word of the quit reach the other device, which must stay open, leave the match
    // screen and name the side that left in its lobby.
    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(Rkka().closed);
    EXPECT_FALSE(Germany().closed);
    EXPECT_TRUE(Germany().lobby.screen.shown);
    EXPECT_EQ(Germany().lobby.txtMessage.text, "Игрок РККА вышел из игры.");
    EXPECT_FALSE(Germany().screenMain.screen.shown);
}

// A player asked before leaving answers through the dialog as every question is answered: "no"
// plays on, "yes" leaves as the quit button alone does.
TEST_F(MatchFlowTest, QuittingAfterTheQuestionLeavesOnYesOnly) {
    Rkka().screenMain.askBeforeQuit = true;
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnQuit"));
    ASSERT_TRUE(Rkka().dialog.window.shown);
    EXPECT_EQ(Rkka().dialog.outputText.text, ScreenMain::QUIT_QUESTION);
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), false));
    // Time is run on after the "no" so that a leave set off by mistake would have happened before
    // the checks.
    pair->Advance(500);
    ASSERT_TRUE(pair->Settle());
    EXPECT_FALSE(Rkka().closed);
    EXPECT_TRUE(Germany().screenMain.screen.shown);

    // The button is pressed a second time to show that an earlier "no" does not use up the
    // question.
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnQuit"));
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    pair->Advance(500);
    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(Rkka().closed);
    EXPECT_TRUE(Germany().lobby.screen.shown);
    EXPECT_EQ(Germany().lobby.txtMessage.text, "Игрок РККА вышел из игры.");
}

// Through a whole match played by the bots, whatever changed the score (moves, battles,
// retreats, replacement, the turn's point), both devices show the same four figures, the match's
// own, once each action has arrived.
TEST_F(MatchFlowTest, BothDevicesShowTheSameScoreThroughAWholeMatch) {
    // Returns the label texts in the order Red Army score, its hexes, Wehrmacht score, its hexes.
    // ScoreLabels needs the device's side to put them in that order, so one expected list serves
    // both screens.
    auto shown = [](Device& d) {
        std::vector<std::string> texts;
        for (const Label* label : d.screenMain.ScoreLabels(d.game.IsRKKA_OnPC))
            texts.push_back(label->text);
        return texts;
    };
    Bot host(pair->Host(), 31), client(pair->Client(), 32);
    int lastTurn = 0;
    // The step limit keeps a stuck match from running forever; normally the loop ends when either
    // device leaves the match screen.
    for (int step = 0; step < 20000; ++step) {
        if (!pair->Host().screenMain.screen.shown || !pair->Client().screenMain.screen.shown) break;
        // The client's bot is asked only if the host's had nothing to do, so at most one acts per
        // step. When neither does, 100 ms pass to let delayed steps such as the hand-over run.
        if (host.Act().empty() && client.Act().empty()) {
            pair->Advance(100);
            continue;
        }
        // Without settling, the device that did not act would still show the score from before the
        // order.
        ASSERT_TRUE(pair->Settle());
        const Game& g = pair->Host().game;
        const std::vector<std::string> match = {
            std::to_string(g.ScoreRKKA), std::to_string(g.ScoreHexRKKA),
            std::to_string(g.ScoreGermany), std::to_string(g.ScoreHexGermany)};
        ASSERT_EQ(shown(pair->Host()), match) << "turn " << g.Turn << " step " << step;
        ASSERT_EQ(shown(pair->Client()), match) << "turn " << g.Turn << " step " << step;
        lastTurn = g.Turn;
    }
    // Guards against an empty pass: a loop that breaks at once compares nothing and leaves
    // lastTurn at 0.
    EXPECT_GE(lastTurn, 5) << "the match ended early";
}

}  // namespace
}  // namespace talver::testing
