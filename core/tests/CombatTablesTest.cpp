// The combat tables read through the column rule, and the damage rule with its glory account,
// on a real controller of a fresh match.
#include <gtest/gtest.h>

#include "core/tests/BattleFixture.h"

namespace talver::testing {
namespace {

class CombatTablesTest : public BattleTest {};

struct RatioCase {
    int aggForce, defForce;
    int ratio, column;
    int cube, result;  // the air battle reads column max(column, 0)
};

TEST_F(CombatTablesTest, RatioRoundsHalvesToEvenAndPicksTheColumn) {
    const RatioCase cases[] = {
        {7, 2, 4, 3, 1, 2},   // 3.5 -> 4
        {5, 2, 2, 1, 3, 2},   // 2.5 -> 2
        {3, 2, 2, 1, 6, 4},   // 1.5 -> 2
        {1, 2, 0, -1, 4, 2},  // 0.5 -> 0: column -1 reads column 0 in the air
        {6, 6, 1, 0, 4, 2},  {12, 2, 6, 5, 1, 3}, {30, 2, 15, 14, 1, 3},  // beyond 6:1 reads 5
    };
    for (const RatioCase& c : cases) {
        lines.clear();
        EXPECT_EQ(
            G().GetFromBattleTable(c.cube, false, c.aggForce, c.defForce, FortTypes::City, 3, 3),
            c.result)
            << c.aggForce << ":" << c.defForce;
        EXPECT_EQ(lines, (std::vector<std::string>{
                             Cat("силы атакующего = ", c.aggForce, ", силы обороны = ", c.defForce,
                                 ", соотношение = ", c.ratio, ", колонка = ", c.column),
                             Cat("кубик = ", c.cube, ", результат = ", c.result)}));
    }
}

struct ShiftCase {
    FortTypes fort;
    Weather weather;
    int supportAgg, supportDef;
    int column;  // after the shifts, from 12 against 3 (column 3)
};

TEST_F(CombatTablesTest, GroundColumnShiftsBySupportTerrainAndWeather) {
    const ShiftCase cases[] = {
        {FortTypes::None, Weather::Cloudy, 0, 0, 3}, {FortTypes::None, Weather::Fog, 0, 0, 3},
        {FortTypes::Town, Weather::Cloudy, 0, 0, 2}, {FortTypes::Fort, Weather::Cold, 0, 0, 1},
        {FortTypes::City, Weather::Cloudy, 2, 0, 3}, {FortTypes::None, Weather::Snow, 1, 1, 1},
    };
    for (const ShiftCase& c : cases) {
        G().Weather = c.weather;
        lines.clear();
        const int result =
            G().GetFromBattleTable(6, true, 12, 3, c.fort, c.supportAgg, c.supportDef);
        EXPECT_EQ(result, Game::BattleCalculationTable[5][c.column]);
        EXPECT_TRUE(Logged(Cat("Колонка с учётом корректировки = ", c.column))) << c.column;
    }
}

TEST_F(CombatTablesTest, GroundColumnBelowZeroHoldsWithoutReadingTheDie) {
    G().Weather = Weather::Snow;
    // 12 against 3: column 3, less 2 for the City, 1 for the snow, 2 for one defensive support.
    EXPECT_EQ(G().GetFromBattleTable(6, true, 12, 3, FortTypes::City, 0, 1), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "силы атакующего = 12, силы обороны = 3, соотношение = 4, колонка = 3",
                         "Колонка с учётом корректировки = -2", "Соотношение сил меньше 1:1"}));
}

TEST_F(CombatTablesTest, DieOrStrengthsOutsideTheTableAreRefused) {
    EXPECT_THROW(G().GetFromBattleTable(0, false, 6, 6, FortTypes::None, 0, 0), RulesError);
    EXPECT_THROW(G().GetFromBattleTable(7, true, 6, 6, FortTypes::None, 0, 0), RulesError);
    EXPECT_THROW(G().GetFromBattleTable(3, true, 6, 0, FortTypes::None, 0, 0), RulesError);
}

// ---- damage ----

class DamageTest : public BattleTest {
  protected:
    void SetUp() override {
        BattleTest::SetUp();
        ClearMap(D());
        Place(D(), 200, 132);  // a City of honour 2; piece 200 has star 1
        Place(D(), 223, 133);  // artillery, star 2
        Place(D(), 101, 134);
        Attack(D(), Side::RKKA, 132, Weather::Cloudy);
        Arranged(D());
    }
    int deltaRKKA = 0, deltaGermany = 0;
};

TEST_F(DamageTest, StrongPieceHitOnceIsReducedAndEarnsNothing) {
    EXPECT_EQ(G().SetTokenDamage(223, false, deltaRKKA, deltaGermany), TokenState::Half);
    EXPECT_EQ(StateOf(D(), 223), TokenState::Half);
    EXPECT_EQ(PictureOf(D(), 223).image.sprite, "223h");
    EXPECT_EQ(G().Hexes[133]->Token, 223);
    EXPECT_EQ(PositionOf(D(), 223), 133);
    EXPECT_EQ(deltaRKKA + deltaGermany, 0);
}

TEST_F(DamageTest, DestroyedPiecePaysItsStarAndFreesItsCell) {
    ASSERT_TRUE(G().Influence[134]);  // next to the Wehrmacht piece on 133
    G().SetTokenDamage(223, false, deltaRKKA, deltaGermany);
    EXPECT_EQ(G().SetTokenDamage(223, false, deltaRKKA, deltaGermany), TokenState::Empty);
    EXPECT_EQ(deltaRKKA, 2);
    EXPECT_EQ(deltaGermany, 0);
    EXPECT_EQ(G().Hexes[133]->Token, 0);
    EXPECT_EQ(PositionOf(D(), 223), -1);
    EXPECT_FALSE(PictureOf(D(), 223).active);
    // The zone of control is rebuilt: 134 was held by the artillery only, 133 is next to 200.
    EXPECT_FALSE(G().Influence[134]);
    EXPECT_TRUE(G().Influence[133]);
}

TEST_F(DamageTest, DestroyedAttackedPieceAlsoPaysTheHonourOfItsHex) {
    EXPECT_EQ(G().SetTokenDamage(200, true, deltaRKKA, deltaGermany), TokenState::Empty);
    EXPECT_EQ(deltaRKKA, 3);  // star 1 and honour 2
    EXPECT_EQ(G().Hexes[132]->Token, 0);
    // A Red Army piece destroyed pays the Wehrmacht.
    G().SetTokenDamage(101, true, deltaRKKA, deltaGermany);
    EXPECT_EQ(deltaGermany, 1);
    EXPECT_EQ(deltaRKKA, 3);
}

TEST_F(DamageTest, AircraftLossLeavesTheCellsAlone) {
    Place(D(), 252, 133);  // a fighter over the artillery
    G().SetTokenDamage(252, true, deltaRKKA, deltaGermany);
    EXPECT_EQ(G().Hexes[133]->Token, 223);
    EXPECT_FALSE(PictureOf(D(), 252).active);
    EXPECT_EQ(deltaRKKA, 0);  // aircraft have star 0
}

}  // namespace
}  // namespace talver::testing
