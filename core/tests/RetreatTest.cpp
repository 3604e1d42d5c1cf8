// The retreat of the attacked piece: its side's order of directions, the map edge, a friendly
// neighbour pushed aside, and no way out.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/tests/BattleFixture.h"

namespace talver::testing {
namespace {

// Hex 165 and its neighbours: E 166, SE 181, SW 180, W 164, NW 149, NE 150.
constexpr int kHex = 165;

struct RetreatCase {
    const char* name;
    int attacked;                               // the piece on `hex`
    int hex;                                    // the attacked hex
    std::vector<std::pair<int, int>> blockers;  // pieces put around it: id, hex
    int to;                                     // where the attacked piece ends
};

class RetreatTest : public BattleTest {
  protected:
    void Arrange(int attacked, int hex, const std::vector<std::pair<int, int>>& pieces) {
        ClearMap(D());
        Place(D(), attacked, hex);
        for (const auto& [id, at] : pieces) Place(D(), id, at);
        Attack(D(), attacked < 200 ? Side::Germany : Side::RKKA, hex, Weather::Cloudy);
        Arranged(D());
    }
};

TEST_F(RetreatTest, EachSideFallsBackTowardItsRear) {
    const RetreatCase cases[] = {
        {"Red Army, all free: east", 101, kHex, {}, 166},
        {"Wehrmacht, all free: west", 200, kHex, {}, 164},
        {"Red Army, east blocked: north-east", 101, kHex, {{201, 166}}, 150},
        {"Red Army, five blocked: west",
         101,
         kHex,
         {{201, 166}, {202, 150}, {203, 181}, {204, 149}, {205, 180}},
         164},
        {"Wehrmacht, west blocked by an enemy: north-west", 200, kHex, {{101, 164}}, 149},
        {"Red Army on the top row's east end: south-east", 101, 14, {}, 30},
        {"Wehrmacht on the first hex: south-west", 200, 0, {}, 15},
    };
    for (const RetreatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.attacked, c.hex, c.blockers);
        ASSERT_TRUE(G().Retreat());
        EXPECT_EQ(lines.front(), Cat("Фишку ", c.attacked, " переместить на поле ", c.to, "."));
        EXPECT_EQ(PositionOf(D(), c.attacked), c.to);
        EXPECT_EQ(G().Hexes[c.to]->Token, c.attacked);
        EXPECT_EQ(G().Hexes[c.hex]->Token, 0);
        EXPECT_EQ(G().HexOf(TokenOf(D(), c.attacked)), c.to);
        EXPECT_EQ(HexOwner(c.to), c.attacked < 200 ? "RKKA" : "Germany");
    }
}

TEST_F(RetreatTest, HemmedInPiecePushesTheFirstFriendlyNeighbourThatCanStepAside) {
    // Enemies east, north-east and south-east; friends west, north-west and south-west. The
    // south-west friend comes first in the order E, SE, SW, W, ... and can only step to its own
    // south-east (196); the west friend would have had its own west (163) free.
    Arrange(200, kHex,
            {{101, 166},
             {102, 150},
             {103, 181},
             {201, 164},
             {202, 149},
             {203, 180},
             {204, 179},
             {205, 195}});
    int from = 0;
    EXPECT_EQ(G().FindNeiToken(Game::directRetreatGermany, from), 196);
    EXPECT_EQ(from, 180);
    ASSERT_TRUE(G().Retreat());
    EXPECT_TRUE(Logged("Фишку 203 переместить с поля 180 на поле 196, а фишку 200 - на поле 180."));
    EXPECT_EQ(PositionOf(D(), 203), 196);
    EXPECT_EQ(PositionOf(D(), 200), 180);
    EXPECT_EQ(PositionOf(D(), 201), 164);
    EXPECT_EQ(G().Hexes[196]->Token, 203);
    EXPECT_EQ(G().Hexes[180]->Token, 200);
    EXPECT_EQ(G().Hexes[kHex]->Token, 0);
    EXPECT_EQ(G().HexOf(TokenOf(D(), 203)), 196);
    // The attacked hex keeps its owner until an attacker moves onto it.
    EXPECT_EQ(HexOwner(kHex), "Germany");
}

TEST_F(RetreatTest, SurroundedPieceHasNoWayOut) {
    // Enemies all round, and the one friend among them hemmed in as well.
    Arrange(200, kHex,
            {{101, 166},
             {102, 150},
             {103, 181},
             {104, 180},
             {105, 164},
             {201, 149},
             {106, 148},
             {107, 133},
             {108, 134},
             {109, 163}});
    int from = 0;
    EXPECT_EQ(G().FindNeiToken(Game::directRetreatGermany, from), -1);
    EXPECT_EQ(from, -1);
    EXPECT_FALSE(G().Retreat());
    EXPECT_EQ(lines.back(), "Уничтожить фишку 200 из-за отсутствия путей к отступлению.");
    EXPECT_EQ(PositionOf(D(), 200), kHex);
    EXPECT_EQ(PositionOf(D(), 201), 149);
}

TEST_F(RetreatTest, AircraftDoNotBlockAHex) {
    Arrange(101, kHex, {{252, 166}});
    EXPECT_EQ(G().FindRetreatHex(kHex, Game::directRetreatRKKA), 166);
}

}  // namespace
}  // namespace talver::testing
