// The replacement phase: the three ways of replacement, the turn-6 reinforcements, the turn-5
// question and the end of a match.
#include <cstdlib>
#include <map>

#include "core/game/Functions.h"
#include "core/platform/IMailer.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {
namespace {

// Starts every test in the replacement phase of turn 1, with a host and a client device joined as
// a pair. The helpers that alter a match do so on both devices alike, because the tests compare
// the two afterwards.
class ReplacementTest : public PairTest {
  protected:
    void SetUp() override {
        StartPair();
        PassBothPhases();  // turn 1 replacement, the Wehrmacht earned 1 point
    }
    // Sets the state directly, with no order sent. The stored state and the picture are separate,
    // so both are changed here.
    void Damage(int id) {
        OnBoth([id](Device& d) {
            d.game.Data->SetTokenState(id, TokenState::Half);
            d.game.Tokens.at(id)->SetVisualState(TokenState::Half);
        });
    }
    // The score lives twice, as a number in the game and as text among the stored parameters. Both
    // are written, so that neither copy contradicts the other when points are spent.
    void GiveRedArmyGlory(int score) {
        OnBoth([score](Device& d) {
            d.game.ScoreRKKA = score;
            d.game.Data->SetParam(GameParams::ScoreRKKA, std::to_string(score));
        });
    }
    // Hidden buttons are passed over, so the ids are those the player is really offered, in the
    // order of the panel.
    static std::vector<int> ChipIds(Device& d) {
        std::vector<int> ids;
        for (auto& chip : d.screenMain.regenButtons) {
            if (chip->chip.shown) ids.push_back(chip->id);
        }
        return ids;
    }
};

TEST_F(ReplacementTest, FromThePanelUsesUpAReservePiece) {
    Damage(101);
    // Three points set the limit for what is offered: a piece of up to 3 stars can be paid for.
    GiveRedArmyGlory(3);
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 101));
    EXPECT_TRUE(Rkka().screenMain.panRegen.shown);
    const std::vector<int> offered = ChipIds(Rkka());
    // Reserve infantry and tanks of 1 to 3 stars, full strength, not yet deployed.
    EXPECT_EQ(offered, (std::vector<int>{130, 131, 133, 134, 135, 136}));
    ASSERT_TRUE(PlayerInput::TapRegenChip(Rkka(), 0));  // 130, two stars
    ExpectInSync();
    // The damaged piece is whole again and the reserve piece is used up for it. Its two stars are
    // the price, 3 - 2 = 1, which must show in the live score and in the stored text on both
    // devices.
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenState(101), TokenState::Strong);
        EXPECT_EQ(d->game.Data->GetTokenState(130), TokenState::Empty);
        EXPECT_EQ(d->game.ScoreRKKA, 1);
        EXPECT_EQ(d->game.Data->GetParam(GameParams::ScoreRKKA), "1");
        EXPECT_EQ(PictureOf(*d, 101).image.sprite, "101");
    }
    EXPECT_FALSE(Rkka().screenMain.panRegen.shown);
    EXPECT_EQ(Rkka().game.SelectedToken, nullptr);
}

TEST_F(ReplacementTest, OntoAFreeReinforcementHex) {
    GiveRedArmyGlory(3);
    // The hex is open for replacement on the Red Army's device only; the other player's device
    // must not offer it.
    ASSERT_TRUE(HexAt(Rkka(), 33).IsRegenEnable);
    EXPECT_FALSE(HexAt(Germany(), 33).IsRegenEnable);
    ASSERT_TRUE(PlayerInput::TapHex(Rkka(), 33));
    ASSERT_TRUE(Rkka().screenMain.panRegen.shown);
    const std::vector<int> offered = ChipIds(Rkka());
    ASSERT_FALSE(offered.empty());
    ASSERT_EQ(offered[0], 130);
    ASSERT_TRUE(PlayerInput::TapRegenChip(Rkka(), 0));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenPosition(130), 33);
        EXPECT_EQ(HexAt(*d, 33).Token, 130);
        EXPECT_EQ(d->game.ScoreRKKA, 1);
        EXPECT_TRUE(PictureOf(*d, 130).active);
    }
    // The new piece occupies the hex, so it no longer counts as a free one.
    EXPECT_FALSE(HexAt(Rkka(), 33).IsRegenEnable);
    // A tap on a cell that is not a free reinforcement hex hides the panel.
    PlayerInput::TapHex(Rkka(), 300);
    EXPECT_FALSE(Rkka().screenMain.panRegen.shown);
}

TEST_F(ReplacementTest, FromTheMapWeakensOrDestroysTheDonor) {
    Damage(102);
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 102));
    // The order of the taps gives the roles: the damaged piece first, then the donor. The question
    // and the pieces shown with it keep that order.
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 103));
    EXPECT_EQ(Rkka().dialog.outputText.text, "Пополнить фишку 102 за счёт фишки 103?");
    EXPECT_EQ(Rkka().dialog.pieces, (std::vector<int>{102, 103}));
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    ExpectInSync();
    EXPECT_EQ(Germany().game.Data->GetTokenState(102), TokenState::Strong);
    EXPECT_EQ(Germany().game.Data->GetTokenState(103), TokenState::Half);
    // No glory is handed out in this test, and none is needed: a donor from the map pays with its
    // own strength, going from Strong to Half.
    EXPECT_EQ(Germany().game.ScoreRKKA, 0);

    // The damaged donor 103 is used up entirely for 104.
    Damage(104);
    // Piece 103 is at Half from the first exchange, so giving strength once more takes it to
    // Empty. It must then vanish altogether: no hex names it and its picture is off.
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 104));
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 103));
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenState(104), TokenState::Strong);
        EXPECT_EQ(d->game.Data->GetTokenState(103), TokenState::Empty);
        EXPECT_EQ(HexAt(*d, 65).Token, 0);
        EXPECT_FALSE(PictureOf(*d, 103).active);
    }
}

TEST_F(ReplacementTest, DonorMustFitTheDamagedPiece) {
    Damage(122);  // artillery
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 122));
    // Piece 122 is tapped only once. The refused donors must leave it selected, or the tap on 125
    // further down could not open the question.
    PlayerInput::TapToken(Rkka(), 123);  // a tank cannot replenish artillery
    EXPECT_FALSE(Rkka().dialog.window.shown);
    PlayerInput::TapToken(Rkka(), 101);  // nor infantry
    EXPECT_FALSE(Rkka().dialog.window.shown);
    PlayerInput::TapToken(Rkka(), 125);  // artillery of two stars may
    EXPECT_TRUE(Rkka().dialog.window.shown);
}

// The four texts of the score panel a device shows.
std::vector<std::string> ShownScores(Device& d) {
    // Which labels are read depends on the side the device plays, but the order of the texts must
    // not: Red Army score and hex score, then the Wehrmacht's two. Only so can the lists of two
    // devices be compared directly.
    std::vector<std::string> texts;
    for (const Label* label : d.screenMain.ScoreLabels(d.game.IsRKKA_OnPC))
        texts.push_back(label->text);
    return texts;
}

// The points a side spends on replacement, from the panel for a damaged piece or onto a free
// reinforcement hex, are shown at once on both devices, the other player's included.
TEST_F(ReplacementTest, BothDevicesShowThePointsSpent) {
    enum class Way { Panel, Hex };
    const struct {
        Side side;
        Way way;
    } cases[] = {{Side::Germany, Way::Panel},
                 {Side::Germany, Way::Hex},
                 {Side::RKKA, Way::Panel},
                 {Side::RKKA, Way::Hex}};
    // All four cases run in the same match, one after the other, so each side gets enough points
    // for two purchases.
    OnBoth([](Device& d) {
        d.game.ScoreRKKA = d.game.ScoreGermany = 9;
        d.game.Data->SetParam(GameParams::ScoreRKKA, "9");
        d.game.Data->SetParam(GameParams::ScoreGermany, "9");
    });
    for (const auto& c : cases) {
        Device& acting = pair->BySide(c.side);
        const int before = c.side == Side::RKKA ? acting.game.ScoreRKKA : acting.game.ScoreGermany;
        bool offered = false;
        if (c.way == Way::Panel) {
            // Looks for a piece of the acting side that is on the map, on the ground and at full
            // strength, and damages it. Not every such piece need have a match in the reserve, so
            // the search goes on until the panel offers something. The selection is cancelled
            // before the next try; pieces tried in vain stay damaged, on both devices alike.
            for (auto& [id, token] : acting.game.Tokens) {
                if (token->Side() != c.side || token->IsAvia || acting.game.HexOf(*token) < 0 ||
                    acting.game.Data->GetTokenState(id) != TokenState::Strong)
                    continue;
                Damage(id);
                PlayerInput::TapToken(acting, id);
                offered = !ChipIds(acting).empty() && acting.screenMain.panRegen.shown;
                if (offered) break;
                acting.game.CancelRegenSelect();
            }
        } else {
            // The loop ends at the first free reinforcement hex for which the panel has a piece to
            // offer.
            for (int h = 0; h < Game::HEX_MAX && !offered; ++h) {
                if (!HexAt(acting, h).IsRegenEnable || HexAt(acting, h).Token != 0) continue;
                PlayerInput::TapHex(acting, h);
                offered = !ChipIds(acting).empty() && acting.screenMain.panRegen.shown;
            }
        }
        ASSERT_TRUE(offered) << static_cast<int>(c.way);
        ASSERT_TRUE(PlayerInput::TapRegenChip(acting, 0));
        ASSERT_TRUE(pair->Settle());
        const int after = c.side == Side::RKKA ? acting.game.ScoreRKKA : acting.game.ScoreGermany;
        // The price depends on the piece that happened to be offered first, so only a drop is
        // asked for, not an exact number.
        EXPECT_LT(after, before);
        EXPECT_EQ(ShownScores(Rkka()), ShownScores(Germany())) << static_cast<int>(c.way);
        // Equal panels could both be out of date, so the texts are also held against the scores of
        // the game itself.
        const Game& g = Rkka().game;
        EXPECT_EQ(ShownScores(Germany()),
                  (std::vector<std::string>{
                      std::to_string(g.ScoreRKKA), std::to_string(g.ScoreHexRKKA),
                      std::to_string(g.ScoreGermany), std::to_string(g.ScoreHexGermany)}));
    }
    ExpectInSync();
}

TEST_F(ReplacementTest, TurnSixBringsTheReinforcements) {
    EndReplacement(0);
    PlayUntilTurn(6);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Turn, 6);
        for (int id : {137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 227, 231, 232}) {
            // The link between piece and hex is checked from both ends, since the position is
            // stored with the piece and the hex keeps the piece's number on its own.
            const int pos = d->game.Data->GetTokenPosition(id);
            EXPECT_GT(pos, 0) << id;
            EXPECT_EQ(HexAt(*d, pos).Token, id) << id;
            EXPECT_TRUE(PictureOf(*d, id).active) << id;
            EXPECT_FALSE(d->game.Data->Con().ReadInt("SELECT was_move FROM Tokens WHERE id = " +
                                                     std::to_string(id)))
                << id;
        }
    }
    ExpectInSync();
}

// A reinforcement whose start hex and both rings around it are taken goes to the nearest free
// hex further out, the same on both devices, and the match plays on.
TEST_F(ReplacementTest, TurnSixReinforcementWithoutRoomNearbyGoesFurtherOut) {
    EndReplacement(0);
    // Stops one turn early, so that the area can be filled before the reinforcements arrive.
    PlayUntilTurn(5);
    const int start =
        Rkka().game.Data->Con().ReadInt("SELECT start_position FROM Tokens WHERE id = 137");
    // The start hex with its two rings, which away from the map's edge makes 1 + 6 + 12 = 19
    // hexes.
    std::vector<int> taken{start};
    for (int ring : {1, 2}) {
        for (int h : Functions::GetRing(start, ring)) taken.push_back(h);
    }
    // Ground pieces from elsewhere (not reinforcements) fill every free hex of the area.
    std::vector<int> spare;
    // Pieces already in the area are left out because they fill it where they stand. Those that
    // are not on the map at all may be used too.
    for (const auto& [id, token] : Rkka().game.Tokens) {
        const bool reinforcement = Rkka().game.Data->Con().ReadInt(
            "SELECT is_6 FROM Tokens WHERE id = " + std::to_string(id));
        const int hex = Rkka().game.HexOf(*token);
        const bool inArea = std::find(taken.begin(), taken.end(), hex) != taken.end();
        if (!token->IsAvia && !reinforcement && !inArea) spare.push_back(id);
    }
    for (int h : taken) {
        if (HexAt(Rkka(), h).Token != 0) continue;
        ASSERT_FALSE(spare.empty());
        // Each spare piece is taken off the list as it is used, so none is placed twice.
        const int id = spare.back();
        spare.pop_back();
        OnBoth([id, h](Device& d) {
            // The old hex is cleared first, or two hexes would name the same piece. A piece from
            // off the map has a negative hex and nothing to clear. The stored position, the
            // picture and the new hex are then set together, as no order does it here.
            const int from = d.game.HexOf(*d.game.Tokens.at(id));
            if (from >= 0) d.game.Hexes[from]->Token = 0;
            d.game.Data->SetTokenPosition(id, h, false);
            d.game.Tokens.at(id)->VisualSetInHex(h);
            d.game.Hexes[h]->Token = id;
        });
    }
    PlayUntilTurn(6);

    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Turn, 6);
        EXPECT_EQ(d->game.Data->GetParam(GameParams::Turn), "6");
        const int pos = d->game.Data->GetTokenPosition(137);
        EXPECT_EQ(HexAt(*d, pos).Token, 137);
        // With the start hex and rings 1 and 2 full, ring 3 is the nearest that can have room.
        const std::vector<int> ring3 = Functions::GetRing(start, 3);
        EXPECT_NE(std::find(ring3.begin(), ring3.end(), pos), ring3.end()) << pos;
    }
    EXPECT_TRUE(Rkka().screenMain.btnPass.shown);
    ExpectInSync();
    PassBothPhases();
    EXPECT_EQ(Rkka().game.Phase, Phases::Regen);
    ExpectInSync();
}

TEST_F(ReplacementTest, TurnFiveQuestionYesEndsTheShortGame) {
    EndReplacement(0);
    PlayUntilTurn(5);
    PassBothPhases();
    EndReplacement(2);
    // The question belongs to the Wehrmacht player alone; the other device must not show it.
    EXPECT_NE(Rkka().dialog.outputText.text, "Было пройдено 5 ходов. Желаете закончить?");
    ASSERT_TRUE(Germany().dialog.window.shown);
    EXPECT_EQ(Germany().dialog.outputText.text, "Было пройдено 5 ходов. Желаете закончить?");
    ASSERT_TRUE(PlayerInput::Answer(Germany(), true));
    // The answer takes effect only after a delay of 500 ms, so time is moved past it before the
    // end is looked for.
    pair->Advance(600);
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        const std::string& text = d->dialog.outputText.text;
        // A search from the back that may start only at position 0 finds the text there or not at
        // all, so this checks how the message begins.
        EXPECT_EQ(text.rfind("<align=center><size=45>Игра окончена!</size></align>\n\n", 0), 0u);
        EXPECT_NE(text.find("Игрок вермахта набрал <color=red>16</color> очков."),
                  std::string::npos)
            << text;
    }
}

// The answer to the turn-5 question is final: from the answer on (its window still fading out,
// then its 500 ms) the Wehrmacht player's replacement-done button does nothing, so the question
// does not open again; the end of the match runs once and each device sends one result mail.
struct AnswerCase {
    const char* name;
    bool yes;
};

// Runs the same course once for each answer, from the replacement phase that ReplacementTest sets
// up.
class TurnFiveAnswerTest : public ReplacementTest,
                           public ::testing::WithParamInterface<AnswerCase> {
  protected:
    // Gives both devices a mail account, so that each sends its result mail.
    void GiveMailAccounts() {
        ::setenv("MAIL_PASS", "Ab3dE6gH9jK2mN5pQ8sT", 1);
        OnBoth([](Device& d) {
            d.settings.Set("MAIL_FROM", "talver@example.org");
            d.settings.Set("MAIL_TO", "results@example.org");
            d.settings.Set("MAIL_SMTP", "smtp.example.org");
        });
    }
    static size_t MailsOf(Device& d) {
        // The cast is to a reference, so a device with another kind of mailer throws std::bad_cast
        // and is not mistaken for one that sent nothing.
        return dynamic_cast<RecordingMailer&>(d.mailer).sent.size();
    }
};

TEST_P(TurnFiveAnswerTest, TheAnswerIsFinal) {
    const AnswerCase& c = GetParam();
    GiveMailAccounts();
    std::map<Device*, int> ends;
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // Counts how often the final order is applied on each device. A device that never applies
        // it reads as 0 in the map, which is what the answer No expects.
        d->exchange.OnApplied = [&ends, d](std::string_view op, bool) {
            if (op == "ShowFinalDialog") ++ends[d];
        };
    }
    EndReplacement(0);
    PlayUntilTurn(5);
    PassBothPhases();
    int asked = 0;
    // The question leaves a line in the log each time, so counting that line catches a second
    // opening even if the window is gone again. The address of the counter is the key by which the
    // subscription is ended below.
    Germany().log.Subscribe(&asked, [&asked](LogLevel, std::string_view, const std::string& line) {
        if (line == "5 ходов!") ++asked;
    });
    EndReplacement(2);
    ASSERT_EQ(Germany().dialog.outputText.text, "Было пройдено 5 ходов. Желаете закончить?");
    ASSERT_TRUE(PlayerInput::Answer(Germany(), c.yes));
    // The result of this press is not checked; what counts is that it has no effect. The press 200
    // ms later must be turned down outright.
    PlayerInput::Press(Germany(), "btnRegen");  // at once, while the window fades out
    pair->Advance(200);
    EXPECT_FALSE(PlayerInput::Press(Germany(), "btnRegen"));
    pair->Advance(100);
    // Should the question come back, it is answered the same way, so that the run reaches its end
    // and the counts below report the failure.
    if (Germany().dialog.btnNo.shown) PlayerInput::Answer(Germany(), c.yes);  // asked again
    pair->Advance(1000);
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // Yes ends the match in turn 5 with one final order and one mail on each device; No leads
        // on to turn 6 with neither.
        EXPECT_EQ(ends[d], c.yes ? 1 : 0);
        EXPECT_EQ(MailsOf(*d), c.yes ? 1u : 0u);
        EXPECT_EQ(d->game.Turn, c.yes ? 5 : 6);
        EXPECT_NE(d->dialog.outputText.text, "Было пройдено 5 ходов. Желаете закончить?");
        EXPECT_EQ(d->exchange.Refused(), 0u);
    }
    EXPECT_EQ(asked, 1) << "the question was asked again";
    Germany().log.Unsubscribe(&asked);
    ExpectInSync();
}

// The name of the case becomes the end of the test's name, so a failure tells which answer it
// belongs to.
INSTANTIATE_TEST_SUITE_P(TurnFive, TurnFiveAnswerTest,
                         ::testing::Values(AnswerCase{"Yes", true}, AnswerCase{"No", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplacementTest, TurnFiveQuestionNoGoesOnWithTheDrawnWeather) {
    EndReplacement(0);
    PlayUntilTurn(5);
    PassBothPhases();
    // The weather is drawn before the question is asked, so it has to outlast the wait for the
    // answer and hold in turn 6.
    EndReplacement(static_cast<int>(Weather::Fog));
    ASSERT_TRUE(PlayerInput::Answer(Germany(), false));
    pair->Advance(600);
    ExpectInSync();
    EXPECT_EQ(Rkka().game.Turn, 6);
    EXPECT_EQ(Rkka().game.Weather, Weather::Fog);
}

TEST_F(ReplacementTest, MatchEndsAfterTheWehrmachtPhaseOfTurnTen) {
    EndReplacement(0);
    PlayUntilTurn(10);
    // Passing both phases in turn 1 earned the Wehrmacht a point. In turn 10 the match ends
    // instead, and this number must stay as it is.
    const int glory = Germany().game.ScoreGermany;
    PassBothPhases();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.ScoreGermany, glory);
        EXPECT_EQ(d->game.Turn, 10);
        ASSERT_TRUE(d->dialog.window.shown);
        EXPECT_NE(d->dialog.outputText.text.find("Игра окончена!"), std::string::npos);
    }
    // One line for each device, the host first. The last number is the sum of the two before it: 6
    // + 0 = 6 and 16 + 9 = 25.
    EXPECT_EQ(Rkka().game.ResultReport(false),
              "Скрелин, онлайн турнир# 10 ходов# 202304050903070# Хост# РККА# 6# 0# 6\n"
              "Скрелин, онлайн турнир# 10 ходов# 202304050903070# Клиент# вермахт# 16# 9# 25");
    // The match is over: the pass button is gone, and no second end can be given.
    EXPECT_FALSE(PlayerInput::Press(Germany(), "btnPass"));
    const size_t refused = Rkka().exchange.Refused() + Germany().exchange.Refused();
    // Issued directly, since the button is no longer there to press. The order must neither change
    // the result shown nor raise the count of refusals.
    Germany().exchange.Issue(ChangeStepOrder{});
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(Rkka().exchange.Refused() + Germany().exchange.Refused(), refused);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_NE(d->dialog.outputText.text.find("Игра окончена!"), std::string::npos);
    }
    // Closing the result: the Red Army device closes, the Wehrmacht one returns to the lobby.
    ASSERT_TRUE(PlayerInput::Answer(Germany(), true));
    pair->Advance(200);
    EXPECT_TRUE(Germany().lobby.screen.shown);
    EXPECT_EQ(Germany().lobby.txtMessage.text, "Игрок РККА вышел из игры.");
}

// A device that has seen the end keeps its result when the other, done too, closes first: the
// match ended, it did not break off.
TEST_F(ReplacementTest, AConnectionClosedAfterTheEndLeavesTheResult) {
    EndReplacement(0);
    PlayUntilTurn(10);
    PassBothPhases();
    // The end must be known on this device before the other one closes; otherwise the loss of the
    // connection would be a real break.
    ASSERT_TRUE(Germany().game.MatchOver());
    pair->Host().net.Shutdown();
    pair->Advance(200);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_TRUE(d->dialog.window.shown);
        EXPECT_NE(d->dialog.outputText.text.find("Игра окончена!"), std::string::npos);
        EXPECT_EQ(d->lobby.txtError.text.find("отключение второго игрока"), std::string::npos);
    }
}

}  // namespace
}  // namespace talver::testing

namespace talver::testing {
namespace {

// Built on PairTest and not on ReplacementTest, because these tests start the pair themselves, one
// of them with its own options.
class CrossedPressesTest : public PairTest {};

// Both players end the replacement phase before hearing of the other's press.
TEST_F(CrossedPressesTest, BothDevicesStartTheSameTurn) {
    // Turn 1 goes straight on to the next turn, while turn 5 stops at the question.
    for (int turn : {1, 5}) {
        PairOptions options;
        // With 80 ms on the way, and no time moved between the two presses, neither device has
        // heard of the other's press when its own is made.
        options.latencyMs = 80;
        StartPair(options);
        if (turn == 5) PlayUntilTurn(5);
        PassBothPhases();
        ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnRegen"));
        ASSERT_TRUE(PlayerInput::Press(Germany(), "btnRegen"));
        ExpectInSync();
        EXPECT_EQ(Rkka().game.Turn, Germany().game.Turn);
        EXPECT_EQ(Rkka().game.Weather, Germany().game.Weather);
        EXPECT_EQ(Rkka().game.ActiveSide, Germany().game.ActiveSide);
        if (turn == 5) {
            EXPECT_EQ(Germany().dialog.outputText.text,
                      "Было пройдено 5 ходов. Желаете закончить?");
        } else {
            EXPECT_EQ(Rkka().game.Turn, 2);
        }
        // Ends this pair before the loop starts another. GoogleTest calls TearDown again after the
        // test, so it has to bear repeated calls.
        TearDown();
    }
}

TEST_F(CrossedPressesTest, InTurnOrderTheWehrmachtsDrawnWeatherHolds) {
    StartPair();
    PassBothPhases();
    // The orders are issued by hand to choose each side's weather, and the first is settled before
    // the second is sent. Fog from the Red Army then gives way to the Cold that the Wehrmacht
    // draws.
    Rkka().exchange.Issue(RegenDoneOrder{Side::RKKA, static_cast<int>(Weather::Fog), false});
    ASSERT_TRUE(pair->Settle());
    Germany().exchange.Issue(RegenDoneOrder{Side::Germany, static_cast<int>(Weather::Cold), false});
    ExpectInSync();
    EXPECT_EQ(Rkka().game.Weather, Weather::Cold);
}

// A battle report still typing at the end of the match is closed before the result opens: the
// two never stand one over the other, and the result opens all the same.
TEST_F(ReplacementTest, TheResultOpensOnceTheReportIsOutOfSight) {
    EndReplacement(0);
    PlayUntilTurn(10);
    // Closes whatever window is still open from the turns played; a device without one is no
    // failure here.
    for (Device* d : {&pair->Host(), &pair->Client()}) PlayerInput::Answer(*d, true);
    pair->Advance(500);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        ASSERT_FALSE(d->dialog.window.shown);
        d->game.View->ClearReport();
        // The text is long so that it is still being typed when the two passes end the match.
        d->game.View->ReportLine(std::string(400, 'x'));
        // The names mislead here: the report is shown in result, while the result of the match
        // opens in dialog.
        ASSERT_TRUE(d->result.window.shown);
    }
    auto neverStacked = [this] {
        for (Device* d : {&pair->Host(), &pair->Client()})
            EXPECT_FALSE(d->dialog.window.shown && d->result.window.shown);
    };
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
    ASSERT_TRUE(pair->Settle());
    neverStacked();
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnPass"));
    ASSERT_TRUE(pair->Settle());
    // Thirty frames of 1000 / 60 ms make half a second. Checking before each frame catches an
    // overlap that lasts only a moment, which a single look at the end would miss.
    for (int frame = 0; frame < 30; ++frame) {
        neverStacked();
        pair->Advance(1000.0 / 60);
    }
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->result.window.shown);
        ASSERT_TRUE(d->dialog.window.shown);
        EXPECT_NE(d->dialog.outputText.text.find("Игра окончена!"), std::string::npos);
    }
}

}  // namespace
}  // namespace talver::testing
