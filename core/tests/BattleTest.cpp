// Whole battles resolved by the controller from fixed dice and piece lists: the artillery strike
// alone, the air battle, the bombing, and battles that fail part-way or are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/BattleFixture.h"

namespace talver::testing {
namespace {

using Lines = std::vector<std::string>;

// The attacked hex, open ground of no honour; its neighbours: E 166, SE 181, SW 180, W 164,
// NW 149, NE 150.
constexpr int kHex = 165;
// Both headers are matched as whole report lines, trailing newline included: the tests pass them
// to Section to cut one stage out of the report, and expect them as that section's first line.
constexpr const char* kAirHeader = "<color=#c25a5a>Воздушный бой:</color>\n";
constexpr const char* kBombHeader = "<color=#c25a5a>Бомбардировка:</color>\n";

// Common ground for the whole-battle tests. A test arranges a board, runs one battle from fixed
// dice, then checks the report, the log, the pieces and, where a battle must leave no trace, the
// database hash.
class WholeBattleTest : public BattleTest {
  protected:
    // The Red Army attacks piece `target` on `hex` with piece 101 from the east.
    void Arrange(int target, int hex, Weather weather) {
        // Clearing first makes each call start from an empty board, so the loops below can arrange
        // case after case without pieces left over from the one before.
        ClearMap(D());
        Place(D(), target, hex);
        Place(D(), 101, hex + 1);
        Sector(D(), 101, 1);
        Attack(D(), Side::RKKA, hex, weather);
    }
    // Cubes are the six dice of the message, each stage reading its own. The lists name the ticked
    // attacking pieces, then the aircraft of the attacker and of the defender. Arranged has to run
    // after the last Place or Reduce. Tests that hash the database call it themselves and then use
    // the controller directly, so that nothing it does falls between the two hashes.
    void Battle(const std::vector<int>& cubes, const std::vector<int>& aggTokens,
                const std::vector<int>& aggAvia, const std::vector<int>& defAvia) {
        Arranged(D());
        G().Battle(cubes, aggTokens, aggAvia, defAvia);
    }
    // Digest of the database behind the controller. Equal digests before and after a battle show
    // that it was undone in the database. State held in memory, such as the cells and the score,
    // needs its own checks.
    std::string Hash() { return DbHash::Of(G().Data->Con()); }
};

// ---- artillery strike ----

struct StrikeCase {
    // One strike: the setup, the first die, then the force and result that the log must show and
    // the state the target must end in.
    const char* name;
    int target, hex;
    bool reduced;  // the target starts reduced
    int artSector;
    Weather weather;
    int cube, force, result;
    TokenState after;
};

// The list of attacking pieces is empty in each case, so the artillery piece 122 is the only one
// to act. The result alone does not decide the loss: result 2 reduces infantry in the open but
// spares a tank there and a piece in a Fort.
TEST_F(WholeBattleTest, LoneArtilleryFiresAStrikeAndNothingElse) {
    const StrikeCase cases[] = {
        {"2nd ring, Town", 200, 163, false, 7, Weather::Cloudy, 4, 3, 3, TokenState::Half},
        {"2nd ring, Fort", 200, 161, false, 7, Weather::Cloudy, 4, 2, 2, TokenState::Strong},
        {"tank in the open", 219, kHex, false, 7, Weather::Cloudy, 2, 3, 2, TokenState::Strong},
        {"infantry in the open", 200, kHex, false, 7, Weather::Cloudy, 2, 3, 2, TokenState::Half},
        {"City in the snow", 200, 132, false, 7, Weather::Snow, 3, 1, 1, TokenState::Strong},
        {"1st ring: no firing piece", 200, kHex, false, 1, Weather::Cloudy, 6, 0, 3,
         TokenState::Half},
        {"reduced target destroyed", 200, kHex, true, 7, Weather::Fog, 6, 2, 3, TokenState::Empty},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMap(D());
        Place(D(), c.target, c.hex);
        if (c.reduced) Reduce(D(), c.target);
        // The artillery stands far from the target, and its sector sets its ring. The same piece
        // in sector 1 instead of 7 adds no force, yet the strike is still rolled: die 6 with force
        // 0 gives result 3.
        Place(D(), 122, 300);
        Sector(D(), 122, c.artSector);
        Place(D(), 101, 301);  // unticked: it does not take part
        Sector(D(), 101, -2);
        Place(D(), 152, c.hex);  // aircraft of both sides stay where they are
        Place(D(), 252, 301);
        Attack(D(), Side::RKKA, c.hex, c.weather);
        // Read before the battle, because the expected report depends on whether the target
        // changed and on whether it was already reduced.
        const TokenState before = StateOf(D(), c.target);
        // Both aircraft are named in the message on purpose. The checks on their positions below
        // show that a lone strike neither uses them nor sends them home.
        Battle({c.cube, 1, 1, 1, 1, 1}, {}, {152}, {252});

        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(StateOf(D(), c.target), c.after);
        EXPECT_TRUE(Logged(Cat("Артудар. Кубик = ", c.cube, ", сила с учётом корректировки = ",
                               c.force, ", результат = ", c.result, ".")));
        Lines expected{kGreetingRKKA, "<color=#c25a5a>Артудар:</color>\n"};
        if (c.after == before) {
            expected.push_back(
                BattleTexts::Piece(c.target, "выдержала артудар противника без потерь."));
        } else {
            // Builds the picture line of a loss, old face to new face. Strong 200 reduced gives
            // "[200>200h]"; reduced 200 destroyed gives "[200h>200h x]", where the x marks the
            // destruction.
            expected.push_back(Cat("[", TokenOf(D(), c.target).Id,
                                   before == TokenState::Half ? "h" : "", ">", c.target, "h",
                                   c.after == TokenState::Empty ? " x" : "", "]"));
            expected.push_back(BattleTexts::Loss(c.target, c.after));
        }
        // Glory is paid only for a destroyed piece. Piece 200 has star 1 and the open hex adds no
        // honour, which makes the 1 point.
        if (c.after == TokenState::Empty) {
            expected.push_back("\nИгрок РККА зарабатывает <color=#c25a5a>1 очко</color> славы.");
        }
        EXPECT_EQ(Report(D()), expected);
        EXPECT_EQ(PositionOf(D(), 152), c.hex);
        EXPECT_EQ(PositionOf(D(), 252), 301);
        // A strike alone leaves the target free to be attacked again this turn.
        EXPECT_FALSE(G().Data->IsTokenDefense(c.target));
        // Taking part is recorded for the artillery that fired, and not for piece 101, which was
        // on the board but unticked.
        EXPECT_TRUE(G().Data->IsTokenAttack(122));
        EXPECT_FALSE(G().Data->IsTokenAttack(101));
    }
}

// ---- air battle ----

struct AirCase {
    // The section holds the exact lines in order. A loss adds two lines, the picture change and
    // the sentence, and a lone newline closes the section.
    const char* name;
    int aircraft, hex;  // the aggressor's aircraft and where it stands
    int cube, result;
    Lines section;  // the air battle's report section
};

// The outcome depends on the die and on the aircraft. With 151 on hex 150, dice 1, 3, 4 and 6 give
// results 0, 2, 3 and 4; die 4 gives 3 for aircraft 151 but 5 for 152, which is destroyed.
TEST_F(WholeBattleTest, AirBattleResolvesEveryResultCode) {
    const AirCase cases[] = {
        {"0: the interceptors lose",
         151,
         150,
         1,
         0,
         {kAirHeader, "Потери атакующего.\nИстребители покидают\nполе боя.", "[252>252h]",
          "Фишка <color=#c25a5a>252</color> понесла потери.", "\n"}},
        {"0: a composite unit over an own piece leaves with the fighters",
         153,
         166,
         1,
         0,
         {kAirHeader, "Потери атакующего.\nИстребители покидают\nполе боя.", "[252>252h]",
          "Фишка <color=#c25a5a>252</color> понесла потери.", "\n"}},
        {"2: both lose",
         151,
         150,
         3,
         2,
         {kAirHeader, "[151>151h]", "Фишка <color=#c25a5a>151</color> понесла потери.",
          "[252>252h]", "Фишка <color=#c25a5a>252</color> понесла потери.", "\n"}},
        {"3: everyone goes home",
         151,
         150,
         4,
         3,
         {kAirHeader, "Бомбардировка сорвана, авиация возвращается на базу.", "\n"}},
        {"4: and the aggressor loses a step",
         151,
         150,
         6,
         4,
         {kAirHeader, "Бомбардировка сорвана, авиация возвращается на базу.", "[151>151h]",
          "Фишка <color=#c25a5a>151</color> понесла потери.", "\n"}},
        {"5: and the aggressor is destroyed",
         152,
         kHex,
         4,
         5,
         {kAirHeader, "Бомбардировка сорвана, авиация возвращается на базу.", "[152>152h x]",
          "Фишка <color=#c25a5a>152</color> уничтожена.", "\n"}},
    };
    for (const AirCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(200, kHex, Weather::Cloudy);
        Place(D(), c.aircraft, c.hex);
        Place(D(), 252, 149);   // the defender's fighter, alone on its hex
        Place(D(), 253, kHex);  // the defender's composite unit, supporting the attacked piece
        // The air battle takes the second die, so the case's value goes there while the others
        // stay at 1. Unit 253 is on the board but not in the defender's list, which lets the last
        // check tell a fighter's exit from a general return to base.
        Battle({1, c.cube, 1, 1, 1, 1}, {101}, {c.aircraft}, {252});

        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(Logged(Cat("battleResult = ", c.result)));
        EXPECT_EQ(Section(Report(D()), kAirHeader), c.section);
        // Position -1 means off the map. The listed aircraft of both sides end there whatever the
        // result, even when they took no loss.
        EXPECT_EQ(PositionOf(D(), 252), -1);
        EXPECT_EQ(PositionOf(D(), c.aircraft), -1);
        // Only "go home" sends the aircraft outside the air-fighting groups away.
        EXPECT_EQ(PositionOf(D(), 253), c.result <= 2 ? kHex : -1);
    }
}

// The defender's list is empty, so there is nobody to fight: no report section, no log line, and
// no die spent on the air.
TEST_F(WholeBattleTest, AirBattleWithoutAFighterOnOneSideIsNotFought) {
    Arrange(200, kHex, Weather::Cloudy);
    Place(D(), 151, 150);
    Battle({1, 1, 1, 1, 1, 1}, {101}, {151}, {});
    EXPECT_TRUE(Section(Report(D()), kAirHeader).empty());
    EXPECT_FALSE(LoggedStartingWith("Воздушный бой"));
    EXPECT_EQ(PositionOf(D(), 151), 150);  // no bombing either: it stays until the attack ends
}

// ---- bombing ----

TEST_F(WholeBattleTest, BombingThatDestroysTheAttackedPieceGivesTheFollowUpAndNoGroundBattle) {
    // Two attackers and a bomber against a reduced piece. Die 4 at force 3 gives result 3, which
    // destroys the target before any ground battle, so the attackers' turn has to be given back to
    // them.
    Arrange(200, kHex, Weather::Cloudy);
    Reduce(D(), 200);
    Place(D(), 102, 150);
    Sector(D(), 102, 6);
    Place(D(), 152, kHex);
    Battle({4, 1, 1, 1, 1, 1}, {101, 102}, {152}, {});

    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Report(D()), (Lines{kGreetingRKKA, kBombHeader, "[200h>200h x]",
                                  "Фишка <color=#c25a5a>200</color> уничтожена.",
                                  "\nАтаковавшие фишки ", "[grid 101 102]", kFollowUp, "\n",
                                  "\nИгрок РККА зарабатывает <color=#c25a5a>1 очко</color> "
                                  "славы."}));
    EXPECT_TRUE(
        Logged("Hex = 165, Goal = 200, Bomber = 152, G: = Half, B: = Strong, Force = 3, "
               "Fort = None, G_star = 1"));
    EXPECT_TRUE(Logged("кубик = 4, результат = 3"));
    EXPECT_FALSE(Logged("Наземный бой"));
    // The destroyed piece must also leave its cell, since the follow-up moves into that hex.
    EXPECT_EQ(G().Hexes[kHex]->Token, 0);
    EXPECT_EQ(PositionOf(D(), 152), -1);
    // Both ticked attackers are free to move again, with a distance of one hex, although the
    // battle itself counts as their move.
    for (int id : {101, 102}) {
        EXPECT_FALSE(TokenOf(D(), id).WasMove) << id;
        EXPECT_EQ(TokenOf(D(), id).Distance, 1) << id;
    }
    // The score lives both in the controller and in the stored parameters; the two must agree
    // after a battle.
    EXPECT_EQ(G().ScoreRKKA, 1);
    EXPECT_EQ(Param(D(), GameParams::ScoreRKKA), "1");
    EXPECT_EQ(Param(D(), GameParams::ScoreGermany), "0");
}

// Hex 165 comes before 166, so the attacker's bomber takes die 1 and the defender's die 2. Bomber
// 251 is in neither list: bombers are found by where they stand over an enemy piece. Swapped dice
// would move the losses to other pieces and fail the section check.
TEST_F(WholeBattleTest, BothSidesBombInHexOrderEachWithItsOwnDie) {
    Arrange(200, kHex, Weather::Cloudy);
    Place(D(), 152, kHex);  // over the attacked piece: the 1st pair, die 1 (flak)
    Place(D(), 251, 166);   // over the attacker: the 2nd pair, die 2 (a step of loss)
    Battle({1, 2, 6, 6, 6, 6}, {101}, {152}, {});

    EXPECT_EQ(Section(Report(D()), kBombHeader),
              (Lines{kBombHeader, "[152>152h]",
                     "Фишка <color=#c25a5a>152</color> понесла потери от зенитного огня.",
                     "[101>101h]", "Фишка <color=#c25a5a>101</color> понесла потери.", "\n"}));
    EXPECT_EQ(PositionOf(D(), 152), -1);
    EXPECT_EQ(PositionOf(D(), 251), -1);
    // Then 3 against 6: below 1:1, the attacked piece holds.
    EXPECT_TRUE(Logged("Соотношение сил меньше 1:1"));
    // The ground battle still follows when bombing has left both sides alive, and its verdict is
    // the last line of the report.
    EXPECT_EQ(Report(D()).back(),
              "Фишка <color=#c25a5a>200</color> выдержала атаку противника "
              "без потерь.");
}

// Cases in which the bombing is resolved but the target keeps its strength; the cube is the first
// die, read by the only bombing pair.
struct BombCase {
    const char* name;
    int target, hex;
    Weather weather;
    int cube;
};

// Result 2 costs an infantry piece in the open a step, but not one in a Town and not a tank. In
// fog the lower column makes die 2 harmless even in the open. The bomber goes home in all three
// cases.
TEST_F(WholeBattleTest, FortifiedTanksAndFogSpareTheTarget) {
    const BombCase cases[] = {
        {"result 2 on a Town", 200, 163, Weather::Cloudy, 2},
        {"result 2 on a tank", 219, kHex, Weather::Cloudy, 3},
        {"fog: column 1, die 2", 200, kHex, Weather::Fog, 2},
    };
    for (const BombCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.target, c.hex, c.weather);
        Place(D(), 152, c.hex);
        Battle({c.cube, 1, 1, 1, 1, 1}, {101}, {152}, {});
        EXPECT_EQ(
            Section(Report(D()), kBombHeader),
            (Lines{kBombHeader,
                   BattleTexts::Piece(c.target, "выдержала бомбардировку противника без потерь."),
                   "\n"}));
        EXPECT_EQ(PositionOf(D(), 152), -1);
    }
}

// With the only attacker destroyed there is nobody left for a ground battle, so the battle ends
// there without an error. The point goes to the Wehrmacht, since the side that lost the piece
// never earns it.
TEST_F(WholeBattleTest, DefenderBombingThatDestroysEveryAttackerEndsTheBattle) {
    Arrange(200, kHex, Weather::Cloudy);
    Reduce(D(), 101);
    Place(D(), 251, 166);
    Battle({4, 1, 1, 1, 1, 1}, {101}, {}, {});
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Report(D()), (Lines{kGreetingRKKA, kBombHeader, "[101h>101h x]",
                                  "Фишка <color=#c25a5a>101</color> уничтожена.", "\n",
                                  "\nИгрок вермахта зарабатывает <color=#c25a5a>1 очко</color> "
                                  "славы."}));
    EXPECT_FALSE(Logged("Наземный бой"));
    EXPECT_EQ(G().ScoreGermany, 1);
    EXPECT_EQ(Param(D(), GameParams::ScoreGermany), "1");
    EXPECT_EQ(G().Hexes[166]->Token, 0);
}

// ---- failures ----

TEST_F(WholeBattleTest, BattleThatFailsPartWayLeavesNoTrace) {
    // The hash is taken after Arranged, so that any change made by the arranging cannot pass for
    // one left by the failed battle.
    Arrange(200, kHex, Weather::Cloudy);
    Place(D(), 152, kHex);
    Arranged(D());
    const std::string before = Hash();
    const bool wasMove = TokenOf(D(), 101).WasMove;
    // The bombing reduces the attacked piece; then the ground battle finds no live attacker in
    // the message's list.
    G().Battle({4, 1, 1, 1, 1, 1}, {}, {152}, {});

    EXPECT_EQ(errors, Lines{"Нет ни одной живой фишки!"});
    // Without this check the test could pass on a battle that failed before changing anything. The
    // hit proves there was something to undo.
    EXPECT_TRUE(Logged("кубик = 4, результат = 3"));  // the bombing had hit
    EXPECT_EQ(Hash(), before);
    // Picture, move flag, cell and score are checked apart from the hash, because rolling back the
    // database alone would leave them showing the bombing.
    EXPECT_EQ(PictureOf(D(), 200).image.sprite, "200");
    EXPECT_EQ(TokenOf(D(), 101).WasMove, wasMove);
    EXPECT_EQ(G().Hexes[kHex]->Token, 200);
    EXPECT_TRUE(Report(D()).empty());
    EXPECT_EQ(G().ScoreRKKA, 0);

    // The transaction is closed: the same battle with its list goes through.
    errors.clear();
    // Same dice and bomber, now with an attacker listed. The target ends reduced by one step, so
    // the undone hit was not counted on top of this one.
    G().Battle({4, 1, 1, 1, 1, 1}, {101}, {152}, {});
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(StateOf(D(), 200), TokenState::Half);
}

// The failure comes from the window this time, not from the rules. The bombing destroys the
// reduced piece, which touches the cell, the picture, the score and the attacker's move flag, and
// then the report does not fit into the pools.
TEST_F(WholeBattleTest, ExhaustedReportPoolUndoesTheBattle) {
    Arrange(200, kHex, Weather::Cloudy);
    Reduce(D(), 200);
    Place(D(), 152, kHex);
    Arranged(D());
    const std::string before = Hash();
    WindowResult small(
        D().frames, D().audio, [] { return true; }, {}, {}, ReportPools{2, 16, 6});
    small.delay = 0;
    // Same screens as the fixture's except for the result window, so only the report can fail.
    GameScreens view({D().audio, D().screenName, D().lobby, D().screenMain, D().dialog, small});
    G().View = &view;
    G().Battle({4, 1, 1, 1, 1, 1}, {101}, {152}, {});
    // The view is a local object and the controller holds a plain pointer to it, so the fixture's
    // screens must be put back before the test ends.
    G().View = &D().screens;

    EXPECT_EQ(errors, Lines{"Закончился пул текстовых строк"});
    EXPECT_EQ(Hash(), before);
    EXPECT_EQ(G().Hexes[kHex]->Token, 200);
    EXPECT_TRUE(PictureOf(D(), 200).active);
    EXPECT_FALSE(TokenOf(D(), 101).WasMove);  // marked as moved by the battle, then put back
    EXPECT_EQ(G().ScoreRKKA, 0);
    // A report that failed while being built must not show its first lines.
    EXPECT_TRUE(small.TypedLines().empty());
}

// A message needs exactly six dice, each from 1 to 6. The cases break this by count, by a 0, by a
// 7 and by an empty list, and the error quotes the dice as received.
TEST_F(WholeBattleTest, MalformedMessageIsRefusedBeforeAnythingChanges) {
    Arrange(200, kHex, Weather::Cloudy);
    Arranged(D());
    const std::string before = Hash();
    const struct {
        std::vector<int> cubes;
        const char* error;
    } cases[] = {
        {{1, 2, 3}, "Некорректные кубики боя: [1, 2, 3]"},
        {{1, 2, 3, 4, 5, 0}, "Некорректные кубики боя: [1, 2, 3, 4, 5, 0]"},
        {{7, 1, 1, 1, 1, 1}, "Некорректные кубики боя: [7, 1, 1, 1, 1, 1]"},
        {{}, "Некорректные кубики боя: []"},
    };
    for (const auto& c : cases) {
        errors.clear();
        G().Battle(c.cubes, {101}, {}, {});
        EXPECT_EQ(errors, Lines{c.error});
    }
    // Good dice now, but no attacked piece: 0 stands for no piece and -1 for no hex. This refusal
    // has its own message.
    G().UnderAttack = 0;
    G().HexUnderAttack = -1;
    errors.clear();
    G().Battle({1, 1, 1, 1, 1, 1}, {101}, {}, {});
    EXPECT_EQ(errors, Lines{"Бой без атакованной фишки: фишка 0, гекс -1"});
    // One comparison covers all five refused calls, since the board is not rearranged between
    // them. The missing log line shows they stopped before the message's lists were even logged.
    EXPECT_EQ(Hash(), before);
    EXPECT_FALSE(LoggedStartingWith("aggTokens"));
    EXPECT_TRUE(Report(D()).empty());
}

}  // namespace
}  // namespace talver::testing
