// The route search of the movement phase: costs off and on the road, the opponent's zone of
// control, own pieces on the way, the turning limit, pieces that have moved, and the free hex
// near a given one.
#include <map>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

// Pieces used for their allowance in the opening snow: a tank (2), cavalry (3), infantry (1).
constexpr int TANK = 123, CAVALRY = 127, INFANTRY = 101, INFANTRY_2 = 102;
constexpr int ENEMY = 200;

class RouteSearchTest : public PositionTest {
  protected:
    // Every stored route starts next to `start`, steps from neighbour to neighbour and turns by
    // at most one direction step at a time.
    static void ExpectRoutesKeepTheTurningLimit(Device& d, int start) {
        for (int hex : Reachable(d)) {
            const std::vector<int> route = RouteTo(d, hex);
            ASSERT_EQ(route.back(), hex);
            int prev = start, direct = -1;
            for (int h : route) {
                const int step = static_cast<int>(Token::GetAbsVector(prev, h));
                if (direct >= 0) {
                    const int turn = std::abs(step - direct);
                    EXPECT_TRUE(turn <= 1 || turn == 5) << "sharp turn on the route to " << hex;
                }
                direct = step;
                prev = h;
            }
        }
    }
};

TEST_F(RouteSearchTest, OffRoadAllowanceTwoLightsBothRings) {
    Place(TANK, 90);
    Refresh();
    Device& rkka = Rkka();
    ASSERT_EQ(TokenOf(rkka, TANK).Distance, 2);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));

    std::set<int> expected = Area(90, 2);
    expected.erase(90);
    ASSERT_EQ(expected.size(), 18u);
    EXPECT_EQ(Reachable(rkka), expected);
    const std::set<int> ring1 = Area(90, 1);
    for (int hex : expected) {
        const bool inRing1 = ring1.count(hex) > 0;
        EXPECT_EQ(HexAt(rkka, hex).RouteLength, inRing1 ? 1 : 2) << hex;
        EXPECT_EQ(HexAt(rkka, hex).shownState, HexTypes::Available) << hex;
    }
    EXPECT_EQ(HexAt(rkka, 90).shownState, HexTypes::Selected);
    ExpectRoutesKeepTheTurningLimit(rkka, 90);
}

struct RoadCase {
    const char* name;
    int piece;
    int allowance;
    std::map<int, std::vector<int>> routes;  // reachable hexes and their routes
    std::vector<int> unreachable;
};

class RoadCostTest : public RouteSearchTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RoadCostTest, EverySecondRoadStepIsFree) {
    const RoadCase& c = GetParam();
    Place(c.piece, 295);
    Refresh();
    Device& rkka = Rkka();
    ASSERT_EQ(TokenOf(rkka, c.piece).Distance, c.allowance);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, c.piece));
    for (const auto& [hex, route] : c.routes) EXPECT_EQ(RouteTo(rkka, hex), route) << hex;
    for (int hex : c.unreachable) EXPECT_EQ(HexAt(rkka, hex).RouteLength, 0) << hex;
    ExpectRoutesKeepTheTurningLimit(rkka, 295);
}

INSTANTIATE_TEST_SUITE_P(
    Road, RoadCostTest,
    ::testing::Values(
        // Paid, free, paid, free: the last free step may leave the road (299).
        RoadCase{
            "AllowanceTwo",
            TANK,
            2,
            {{296, {296}}, {297, {296, 297}}, {298, {296, 297, 298}}, {299, {296, 297, 298, 299}}},
            {300}},
        // Two road hexes, or one road hex and one off it (312); a first step off the road
        // (280) spends the point with no free step after it (264, 265).
        RoadCase{"AllowanceOne",
                 INFANTRY,
                 1,
                 {{296, {296}}, {297, {296, 297}}, {312, {296, 312}}, {280, {280}}},
                 {298, 264, 265}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RouteSearchTest, ZoneOfControlMayBeEnteredButNotCrossed) {
    Place(CAVALRY, 90);
    Place(ENEMY, 72);  // its zone covers 88 and 87, not 89
    Refresh();
    Device& rkka = Rkka();
    ASSERT_TRUE(rkka.game.Influence[88]);
    ASSERT_FALSE(rkka.game.Influence[89]);
    ASSERT_EQ(TokenOf(rkka, CAVALRY).Distance, 3);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, CAVALRY));
    EXPECT_EQ(RouteTo(rkka, 88), (std::vector<int>{89, 88}));
    EXPECT_EQ(HexAt(rkka, 87).RouteLength, 0) << "87 lies behind 88, in the zone of control";
    EXPECT_GT(HexAt(rkka, 92).RouteLength, 0) << "the other side stays open";
    ExpectRoutesKeepTheTurningLimit(rkka, 90);

    ASSERT_TRUE(PlayerInput::TapHex(rkka, 88));
    ExpectInSync();
    EXPECT_EQ(Germany().game.Data->GetTokenPosition(CAVALRY), 88);
}

TEST_F(RouteSearchTest, OwnPieceIsCrossedButNotATarget) {
    Place(TANK, 90);
    Place(INFANTRY, 89);
    Refresh();
    Device& rkka = Rkka();
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    EXPECT_EQ(HexAt(rkka, 89).RouteLength, 1);
    EXPECT_EQ(HexAt(rkka, 89).shownState, HexTypes::Available);
    EXPECT_EQ(RouteTo(rkka, 88), (std::vector<int>{89, 88}));

    // A tap on the own piece's hex selects that piece.
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 89));
    EXPECT_EQ(rkka.game.SelectedToken, &TokenOf(rkka, INFANTRY));
    EXPECT_EQ(rkka.game.Data->GetTokenPosition(TANK), 90);

    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 88));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenPosition(TANK), 88);
        EXPECT_EQ(d->game.Data->GetTokenPosition(INFANTRY), 89);
        EXPECT_EQ(HexAt(*d, 89).Token, INFANTRY);
        EXPECT_EQ(HexAt(*d, 88).Token, TANK);
    }
}

// One step of the search continuing in direction `direct` from hex 90: only straight on and the
// two turns of one direction step are tried.
struct TurnCase {
    Direct direct;
    std::set<int> lit;
};

class TurningLimitTest : public RouteSearchTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurningLimitTest, OnlyStraightOnOrOneStepTurns) {
    Device& rkka = Rkka();
    rkka.game.HideAllHex();
    rkka.game.SpotHexes.clear();
    rkka.game.BuildAllRoutes(1, 90, static_cast<int>(GetParam().direct), false, false);
    EXPECT_EQ(Reachable(rkka), GetParam().lit);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, TurningLimitTest,
    ::testing::Values(TurnCase{Direct::E, {75, 91, 106}}, TurnCase{Direct::SE, {91, 106, 105}},
                      TurnCase{Direct::SW, {106, 105, 89}}, TurnCase{Direct::W, {105, 89, 74}},
                      TurnCase{Direct::NW, {89, 74, 75}}, TurnCase{Direct::NE, {74, 75, 91}}),
    [](const auto& info) { return std::string(Name(info.param.direct)); });

TEST_F(RouteSearchTest, MovedPieceIsSelectedWithNothingLit) {
    Place(TANK, 90);
    Refresh();
    Device& rkka = Rkka();
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 91));

    // While it walks, the piece cannot be given a second move.
    pair->Advance(50);
    ASSERT_TRUE(PictureOf(rkka, TANK).IsMoving());
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    EXPECT_TRUE(Reachable(rkka).empty());
    ASSERT_TRUE(pair->Settle());

    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    EXPECT_EQ(rkka.game.SelectedToken, &TokenOf(rkka, TANK));
    EXPECT_EQ(HexAt(rkka, 91).shownState, HexTypes::Selected);
    EXPECT_TRUE(Reachable(rkka).empty());

    ASSERT_TRUE(PlayerInput::TapHex(rkka, 92));
    ExpectInSync();
    EXPECT_EQ(rkka.game.SelectedToken, nullptr);
    EXPECT_EQ(Germany().game.Data->GetTokenPosition(TANK), 91);
}

TEST_F(RouteSearchTest, AttackTargetsFollowTheMoveAtOnce) {
    Place(TANK, 90);
    Place(ENEMY, 92);  // next to 91, two steps from 90
    Refresh();
    Device& rkka = Rkka();
    ASSERT_EQ(HexAt(rkka, 92).shownState, HexTypes::Off);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TANK));
    ASSERT_TRUE(PlayerInput::TapHex(rkka, 91));

    // The piece stands on 91 for the rules as soon as it is ordered there, while its picture
    // still walks: the enemy next to 91 is a target, before the walk is over.
    ASSERT_TRUE(PictureOf(rkka, TANK).IsMoving());
    EXPECT_EQ(rkka.game.HexOf(TokenOf(rkka, TANK)), 91);
    EXPECT_EQ(PictureOf(rkka, TANK).ShownHex(), 90);
    EXPECT_TRUE(rkka.game.IsUnderAttackToken(TokenOf(rkka, ENEMY)));
    EXPECT_EQ(HexAt(rkka, 92).shownState, HexTypes::Attacked);
    ASSERT_TRUE(pair->Settle());
    EXPECT_EQ(PictureOf(rkka, TANK).ShownHex(), 91);
    EXPECT_TRUE(TokenOf(rkka, TANK).WasMove);
}

struct FreeHexCase {
    const char* name;
    int hex;
    std::vector<int> occupied;
    int expected;  // -1: no free hex
};

class FreeHexTest : public PositionTest, public ::testing::WithParamInterface<FreeHexCase> {};

TEST_P(FreeHexTest, SearchesRingByRingInSectorOrder) {
    const FreeHexCase& c = GetParam();
    Game& game = pair->Host().game;
    for (int h : c.occupied) game.Hexes[h]->Token = 999;
    if (c.expected >= 0) {
        EXPECT_EQ(game.GetFreeHex(c.hex), c.expected);
        return;
    }
    try {
        game.GetFreeHex(c.hex);
        ADD_FAILURE() << "no error";
    } catch (const RulesError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Не найден ни один свободный гекс вокруг " + std::to_string(c.hex) + ".");
    }
}

std::vector<int> AreaBut(int hex, int radius, std::vector<int> except = {}) {
    std::vector<int> out;
    for (int h : Area(hex, radius)) {
        if (h != hex && std::find(except.begin(), except.end(), h) == except.end())
            out.push_back(h);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sectors, FreeHexTest,
    ::testing::Values(
        FreeHexCase{"FirstNeighbour", 90, {}, 91},
        // Beyond a held first hex of a direction come its two outer hexes, then the next one.
        FreeHexCase{"BeyondTheEastNeighbour", 90, {91}, 92},
        FreeHexCase{"FirstRingFull", 90, AreaBut(90, 1), 92},
        FreeHexCase{"SecondOfTheEastSector", 90, AreaBut(90, 2, {107, 122, 121}), 107},
        FreeHexCase{"SouthEastSector", 90, AreaBut(90, 2, {122, 121}), 122},
        FreeHexCase{"CornerOfTheMap", 0, {1, 15, 16}, 2},
        // Both rings taken: the first free hex of the third ring in sector order (its east
        // sector lies off the map), and so on outwards.
        FreeHexCase{"AllTaken", 90, AreaBut(90, 2), 123},
        FreeHexCase{"AllTakenInTheCorner", 0, AreaBut(0, 2), 3},
        FreeHexCase{"ThreeRingsTaken", 0, AreaBut(0, 3), 4},
        FreeHexCase{"WholeMapTaken", 90, AreaBut(90, 50), -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talver::testing
