/*
 * Checks the hex-map helpers in Functions, then the score wording, the shuffle and the rings.
 * GetNeiPos is pinned first by a table of literal cases and then compared with the geometry from
 * HexToPixel, so the numbering and the picture have to agree. GetNeighbours is checked against
 * GetNeiPos, and GetRing against a breadth-first search over GetNeighbours, so a fault in a lower
 * helper can show up in the later tests too. Most map checks run over every hex from 0 to HEX_MAX
 * - 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/game/Functions.h"

namespace talver {

// Readable failure messages (internal linkage, found by argument-dependent lookup).
static void PrintTo(const Vector2& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
static void PrintTo(const Vector2Int& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}

namespace {

constexpr int kDirections = 6;

// Directions run 0 to 5 around the hex, so three steps on is the reverse: 1 (SE) gives 4 (NW), and
// 4 gives 7 % 6 = 1. The argument must not be negative, since the remainder would be negative too.
Direct Opposite(int dir) {
    return static_cast<Direct>((dir + 3) % kDirections);
}

// ---- Neighbours ----

struct NeiCase {
    int hex;
    int dir;
    bool found;
    // The out value is checked on failure as well: it is then -1, or the off-map index when the
    // step leaves past the top or bottom row.
    int nei;
};

void PrintTo(const NeiCase& c, std::ostream* os) {
    *os << "hex " << c.hex << " dir " << c.dir << " -> " << c.found << ", " << c.nei;
}

class GetNeiPosTable : public ::testing::TestWithParam<NeiCase> {};

TEST_P(GetNeiPosTable, GivesResultAndOutValue) {
    const NeiCase& c = GetParam();
    // A start value that no case expects, so a call that leaves the out parameter untouched fails.
    int nei = 12345;
    EXPECT_EQ(Functions::GetNeiPos(c.hex, c.dir, nei), c.found);
    EXPECT_EQ(nei, c.nei);
}

// Rows of 15 and 16 hexes alternate, so the index offsets are the same in both kinds of row: E +1,
// SE +16, SW +15, W -1, NW -16, NE -15. Hex 35 thus has 51 to the SE, and hex 50 has 66. Past the
// bottom, 360 + 16 gives 376; past the top, 5 - 16 gives -11. A sideways exit gives -1 even where
// the sum would be a real hex, as with 14 + 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetNeiPosTable,
    ::testing::Values(
        // Inner hexes of an even row (row 2, hex 35) and an odd row (row 3, hex 50).
        NeiCase{35, 0, true, 36}, NeiCase{35, 1, true, 51}, NeiCase{35, 2, true, 50},
        NeiCase{35, 3, true, 34}, NeiCase{35, 4, true, 19}, NeiCase{35, 5, true, 20},
        NeiCase{50, 0, true, 51}, NeiCase{50, 1, true, 66}, NeiCase{50, 2, true, 65},
        NeiCase{50, 3, true, 49}, NeiCase{50, 4, true, 34}, NeiCase{50, 5, true, 35},
        // Leaving a row sideways.
        NeiCase{14, 0, false, -1}, NeiCase{30, 0, false, -1}, NeiCase{30, 1, false, -1},
        NeiCase{30, 5, false, -1}, NeiCase{15, 3, false, -1}, NeiCase{15, 2, false, -1},
        NeiCase{15, 4, false, -1}, NeiCase{31, 3, false, -1}, NeiCase{0, 3, false, -1},
        // First and last hexes of rows keep their other neighbours.
        NeiCase{0, 1, true, 16}, NeiCase{0, 2, true, 15}, NeiCase{14, 1, true, 30},
        NeiCase{14, 2, true, 29}, NeiCase{15, 1, true, 31}, NeiCase{15, 5, true, 0},
        NeiCase{30, 2, true, 45}, NeiCase{30, 4, true, 14},
        // Past the top and bottom rows: the off-map index is kept.
        NeiCase{5, 4, false, -11}, NeiCase{5, 5, false, -10}, NeiCase{360, 1, false, 376},
        NeiCase{360, 2, false, 375}, NeiCase{371, 0, false, -1}, NeiCase{371, 4, true, 355},
        NeiCase{356, 1, false, 372},
        // Not a direction.
        NeiCase{35, 6, false, -1}, NeiCase{35, -1, false, -1}, NeiCase{35, 100, false, -1},
        // Not a map hex: no neighbours at all.
        NeiCase{-1, 0, false, -1}, NeiCase{-16, 1, false, -1}, NeiCase{372, 3, false, -1},
        NeiCase{387, 4, false, -1}));

TEST(GetNeiPos, DirectOverloadMatchesIntOverload) {
    for (int hex = 0; hex < Functions::HEX_MAX; ++hex) {
        for (int dir = 0; dir < kDirections; ++dir) {
            int byInt = 0;
            int byDirect = 0;
            EXPECT_EQ(Functions::GetNeiPos(hex, dir, byInt),
                      Functions::GetNeiPos(hex, static_cast<Direct>(dir), byDirect));
            EXPECT_EQ(byInt, byDirect);
        }
    }
}

// Going there and back must return to the start: 35 to the SE is 51, and 51 to the NW is 51 - 16 =
// 35.
TEST(GetNeiPos, IsSymmetricWithTheOppositeDirection) {
    for (int a = 0; a < Functions::HEX_MAX; ++a) {
        for (int dir = 0; dir < kDirections; ++dir) {
            int b = -1;
            if (!Functions::GetNeiPos(a, dir, b)) continue;
            int back = -1;
            EXPECT_TRUE(Functions::GetNeiPos(b, Opposite(dir), back)) << a << " dir " << dir;
            EXPECT_EQ(back, a) << a << " dir " << dir;
        }
    }
}

// Centres one pitch apart: 372 in the same row, or 185 ... 187 across and 322 up or down.
bool OnePitchApart(int a, int b) {
    const Vector2 pa = Functions::HexToPixel(a);
    const Vector2 pb = Functions::HexToPixel(b);
    const float dx = std::fabs(pa.x - pb.x);
    const float dy = std::fabs(pa.y - pb.y);
    // Odd rows start 187 to the left of even ones, which leaves 372 - 187 = 185 on the other side.
    // Hex 0 at x 468 therefore has its lower neighbours at 281 and 653. The coordinates are whole
    // numbers that float holds exactly, so == is reliable here.
    return (dx == 372 && dy == 0) || (dx >= 185 && dx <= 187 && dy == 322);
}

// Comparing complete sets catches both a missing neighbour and a wrong extra one, such as a wrap
// from the end of one row to the start of the next.
TEST(GetNeiPos, NeighboursAreExactlyTheHexesOnePitchAway) {
    for (int a = 0; a < Functions::HEX_MAX; ++a) {
        std::set<int> byDirection;
        for (int dir = 0; dir < kDirections; ++dir) {
            int b = -1;
            if (Functions::GetNeiPos(a, dir, b)) byDirection.insert(b);
        }
        std::set<int> byDistance;
        for (int b = 0; b < Functions::HEX_MAX; ++b) {
            if (b != a && OnePitchApart(a, b)) byDistance.insert(b);
        }
        EXPECT_EQ(byDirection, byDistance) << "hex " << a;
    }
}

TEST(GetNeiPos, EachDirectionPointsTheSameWayOnThePicture) {
    // E is to the right, then clockwise on the screen (y up): SE is right and down, and so on.
    const float expectedX[kDirections] = {372, 186, -186, -372, -186, 186};
    // Only x needs the tolerance of 1 below, because the real sideways step is 185 or 187 where
    // the table has 186. The row height is exact.
    const float expectedY[kDirections] = {0, -322, -322, 0, 322, 322};
    for (int a = 0; a < Functions::HEX_MAX; ++a) {
        for (int dir = 0; dir < kDirections; ++dir) {
            int b = -1;
            if (!Functions::GetNeiPos(a, dir, b)) continue;
            const Vector2 step = Functions::HexToPixel(b) - Functions::HexToPixel(a);
            EXPECT_NEAR(step.x, expectedX[dir], 1.0F) << a << " dir " << dir;
            EXPECT_EQ(step.y, expectedY[dir]) << a << " dir " << dir;
        }
    }
}

// The vectors are compared element by element, so the order from E round to NE is part of the
// contract, with off-map directions left out and no placeholder in their place.
TEST(GetNeighbours, ListsTheOnMapNeighboursInDirectionOrder) {
    for (int hex = 0; hex < Functions::HEX_MAX; ++hex) {
        std::vector<int> expected;
        for (int dir = 0; dir < kDirections; ++dir) {
            int nei = -1;
            if (Functions::GetNeiPos(hex, dir, nei)) expected.push_back(nei);
        }
        const HexNeighbours list = Functions::GetNeighbours(hex);
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), expected) << "hex " << hex;
    }
}

TEST(GetNeighbours, CountsAtCornersEdgesAndInside) {
    EXPECT_EQ(Functions::GetNeighbours(0).size(), 3U);    // top left: E, SE, SW
    EXPECT_EQ(Functions::GetNeighbours(14).size(), 3U);   // top right: SE, SW, W
    EXPECT_EQ(Functions::GetNeighbours(15).size(), 3U);   // odd row, left edge: E, SE, NE
    EXPECT_EQ(Functions::GetNeighbours(371).size(), 2U);  // bottom right: W, NW
    EXPECT_EQ(Functions::GetNeighbours(35).size(), 6U);
    EXPECT_TRUE(Functions::GetNeighbours(-1).empty());
    // HEX_MAX is one past the last hex, 371, so it counts as off the map.
    EXPECT_TRUE(Functions::GetNeighbours(Functions::HEX_MAX).empty());
}

// ---- Numbering and map points ----

TEST(Numbering, RowsAlternateFifteenAndSixteenHexes) {
    const int firsts[] = {0, 15, 31, 46, 62, 77};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(Functions::PairToInt(0, row), firsts[row]);
    // The last pass asks for the start of the row just below the map, so PairToInt has to accept
    // row ROW_MAX. That value is HEX_MAX: 24 rows make 12 pairs of 15 + 16 = 31 hexes, or 372.
    for (int row = 0; row < Functions::ROW_MAX; ++row) {
        const int length = Functions::PairToInt(0, row + 1) - Functions::PairToInt(0, row);
        EXPECT_EQ(length, row % 2 == 0 ? 15 : 16) << "row " << row;
    }
    EXPECT_EQ(Functions::PairToInt(0, Functions::ROW_MAX), Functions::HEX_MAX);
}

struct PairCase {
    int hex;
    int column;
    int row;
};

void PrintTo(const PairCase& c, std::ostream* os) {
    *os << "hex " << c.hex << " = column " << c.column << ", row " << c.row;
}

class PairTable : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairTable, ConvertsBothWays) {
    const PairCase& c = GetParam();
    EXPECT_EQ(Functions::IntToVector2(c.hex), (Vector2Int{c.column, c.row}));
    EXPECT_EQ(Functions::PairToInt(c.column, c.row), c.hex);
}

// The cases are the ends of rows, where a wrong row length shows first. Row 23 starts after 11
// full pairs and one short row, 11 * 31 + 15 = 356, and its column 15 is 371.
INSTANTIATE_TEST_SUITE_P(Cases, PairTable,
                         ::testing::Values(PairCase{0, 0, 0}, PairCase{14, 14, 0},
                                           PairCase{15, 0, 1}, PairCase{30, 15, 1},
                                           PairCase{31, 0, 2}, PairCase{45, 14, 2},
                                           PairCase{46, 0, 3}, PairCase{356, 0, 23},
                                           PairCase{371, 15, 23}));

TEST(Numbering, EveryHexRoundTripsThroughItsPair) {
    for (int hex = 0; hex < Functions::HEX_MAX; ++hex) {
        const Vector2Int pair = Functions::IntToVector2(hex);
        EXPECT_GE(pair.x, 0) << hex;
        // The round trip alone is not enough: column 15 of row 0 would also add up to 15, though
        // row 0 ends at column 14 and hex 15 opens row 1.
        EXPECT_LT(pair.x, pair.y % 2 == 0 ? 15 : 16) << hex;
        EXPECT_EQ(Functions::PairToInt(pair.x, pair.y), hex);
    }
}

TEST(Numbering, ExtremeValuesAreDefined) {
    // Only has to run without undefined behaviour (the sanitizer build checks that).
    for (int n : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        (void)Functions::IntToVector2(n);
        (void)Functions::HexToPixel(n);
        (void)Functions::PairToInt(n, n);
        (void)Functions::PairToInt(n, -n - 1);
    }
}

// Y grows upwards, so lower rows have more negative y. Hex 371 is column 15 of row 23, an odd row,
// and so counts from 281 and not from 468.
TEST(HexToPixel, GivesTheCentres) {
    EXPECT_EQ(Functions::HexToPixel(0), (Vector2{468, -337}));
    EXPECT_EQ(Functions::HexToPixel(15), (Vector2{281, -659}));
    EXPECT_EQ(Functions::HexToPixel(14), (Vector2{468 + 14 * 372, -337}));
    EXPECT_EQ(Functions::HexToPixel(371), (Vector2{281 + 15 * 372, -337 - 23 * 322}));
}

TEST(PixelToHex, InvertsHexToPixelForEveryHex) {
    // Z is set to -5 to show that the depth of a point plays no part in finding its hex.
    for (int hex = 0; hex < Functions::HEX_MAX; ++hex) {
        EXPECT_EQ(Functions::PixelToHex(ToVector3(Functions::HexToPixel(hex), -5)), hex);
    }
}

// The near misses lie just beyond the hexes. The last centre of row 0 is at 468 + 14 * 372 = 5676
// and a hex reaches 186 to the side, so it ends at 5862 and 5900 is outside. Row 1 ends at 6047.
// The lowest corner of the map is at -7743 - 213 = -7956, above -8200.
TEST(PixelToHex, OffTheGridIsMinusOne) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, infinities and huge values must be turned away before any conversion to int, which C++
    // leaves undefined for values that do not fit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3 points[] = {
        {-100, -100, 0},   // where a hidden piece is parked
        {-100, -1000, 0},  // left of the map, row 2
        {5900, -337, 0},   // right of the last hex of row 0 (15 hexes)
        {6300, -659, 0},   // right of the last hex of row 1 (16 hexes)
        {468, 500, 0},     // above the map
        {468, -8200, 0},   // below the map
        {nan, -337, 0},   {468, nan, 0}, {inf, -337, 0}, {468, -inf, 0}, {-3e38F, 3e38F, 0},
    };
    for (const Vector3& p : points) EXPECT_EQ(Functions::PixelToHex(p), -1) << p.x << ", " << p.y;
}

// ---- Corners ----

TEST(GetVertex, GivesTheSixCornerOffsets) {
    const Vector2 c{1000, -2000};
    const Vector2 offsets[] = {{186, -108.5F}, {0, -213}, {-186, -108.5F},
                               {-186, 108.5F}, {0, 213},  {186, 108.5F}};
    // Corners start at the lower right and go clockwise on the screen. Halves are exact in float,
    // so the comparison needs no tolerance.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Functions::GetVertex(c, i), c + offsets[i]) << i;
}

TEST(GetVertex, IndexIsTakenModSixAndNegativeRemaindersGiveCornerFive) {
    const Vector2 c{468, -337};
    EXPECT_EQ(Functions::GetVertex(c, 6), Functions::GetVertex(c, 0));
    EXPECT_EQ(Functions::GetVertex(c, 10), Functions::GetVertex(c, 4));
    EXPECT_EQ(Functions::GetVertex(c, -6), Functions::GetVertex(c, 0));
    // In C++ the remainder keeps the sign of the dividend: -1 % 6 and -7 % 6 are -1, -2 % 6 is -2.
    // Each of these negative remainders selects corner 5, while -6 leaves 0 and selects corner 0.
    for (int index : {-1, -2, -5, -7}) {
        EXPECT_EQ(Functions::GetVertex(c, index), Functions::GetVertex(c, 5)) << index;
    }
}

TEST(Corners, FrontCornersBoundTheEdgeCrossedInEachDirection) {
    const Vector2 c = Functions::HexToPixel(35);
    for (int dir = 0; dir < kDirections; ++dir) {
        int nei = -1;
        ASSERT_TRUE(Functions::GetNeiPos(35, dir, nei));
        // The middle of the crossed edge is halfway to the neighbour's centre.
        const Vector2 midEdge =
            (Functions::GetVertex(c, dir) + Functions::GetVertex(c, dir + 5)) * 0.5F;
        // Corner dir + 5 is the one before dir, going round. For E, corners 0 and 5 average to 186
        // to the right of the centre, half of 372. For SE the corners give (93, -160.75) and the
        // centres (92.5, -161), hence the tolerance.
        const Vector2 halfway = (c + Functions::HexToPixel(nei)) * 0.5F;
        EXPECT_LE(Distance(midEdge, halfway), 1.0F) << "dir " << dir;
    }
}

TEST(Corners, AreNamedBySideAndPositionForTheDirectionOfTravel) {
    const Vector2 c = Functions::HexToPixel(35);
    for (int dir = 0; dir < kDirections; ++dir) {
        const Direct d = static_cast<Direct>(dir);
        int nei = -1;
        ASSERT_TRUE(Functions::GetNeiPos(35, d, nei));
        const Vector2 travel = Functions::HexToPixel(nei) - c;
        // Positive cross product: left of the travel direction; negative dot: behind the centre.
        const auto cross = [&](Vector2 p) { return travel.x * (p - c).y - travel.y * (p - c).x; };
        const auto dot = [&](Vector2 p) { return travel.x * (p - c).x + travel.y * (p - c).y; };
        // Dividing the dot product by this length turns it into a distance along the line of
        // travel, in map units.
        const float pitch = Length(travel);
        EXPECT_LT(cross(Functions::GetRM(c, d)), 0) << dir;
        EXPECT_LT(cross(Functions::GetRN(c, d)), 0) << dir;
        EXPECT_GT(cross(Functions::GetLN(c, d)), 0) << dir;
        EXPECT_GT(cross(Functions::GetLM(c, d)), 0) << dir;
        // Middle corners lie beside the centre (up to the hex's slight irregularity).
        EXPECT_LT(std::fabs(dot(Functions::GetRM(c, d))) / pitch, 2.0F) << dir;
        EXPECT_LT(std::fabs(dot(Functions::GetLM(c, d))) / pitch, 2.0F) << dir;
        EXPECT_LT(dot(Functions::GetRN(c, d)) / pitch, -100) << dir;
        EXPECT_LT(dot(Functions::GetLN(c, d)) / pitch, -100) << dir;
    }
}

// The base corners take no direction, so they have to equal the directed ones for E, which is
// direction 0. The two front corners are compared with vertices 0 and 5, the ends of the eastern
// edge.
TEST(Corners, BaseCornersAreTheCornersForTravelTowardEast) {
    const Vector2 c{281, -659};
    EXPECT_EQ(Functions::GetBaseRF(c), Functions::GetVertex(c, 0));
    EXPECT_EQ(Functions::GetBaseRM(c), Functions::GetRM(c, Direct::E));
    EXPECT_EQ(Functions::GetBaseRN(c), Functions::GetRN(c, Direct::E));
    EXPECT_EQ(Functions::GetBaseLN(c), Functions::GetLN(c, Direct::E));
    EXPECT_EQ(Functions::GetBaseLM(c), Functions::GetLM(c, Direct::E));
    EXPECT_EQ(Functions::GetBaseLF(c), Functions::GetVertex(c, 5));
    EXPECT_EQ(Functions::GetBaseRM(c), (c + Vector2{0, -213}));  // bottom
    EXPECT_EQ(Functions::GetBaseLM(c), (c + Vector2{0, 213}));   // top
}

// ---- Texts ----

TEST(LanguageScore, AgreesWithOneAndTwoOnly) {
    EXPECT_EQ(Functions::LanguageScore(1), "очко");
    EXPECT_EQ(Functions::LanguageScore(2), "очка");
    // 21 and 22 are here to show that the whole number decides, not its last digit. Zero and
    // negative scores take the same form.
    for (int score : {0, 3, 5, 11, 21, 22, -1, -2}) {
        EXPECT_EQ(Functions::LanguageScore(score), "очков") << score;
    }
}

// ---- Shuffle ----

TEST(Shuffle, ShortListsStayAndDrawNothing) {
    Random rnd(7);
    std::vector<int> empty;
    Functions::Shuffle(empty, rnd);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one{42};
    Functions::Shuffle(one, rnd);
    EXPECT_EQ(one, std::vector<int>{42});
    // With fewer than two elements there is nothing to choose, and a draw would shift every later
    // result of the same generator.
    EXPECT_EQ(rnd.Draws(), 0U);
}

TEST(Shuffle, IsAPermutationDrawingOncePerStep) {
    Random rnd(2024);
    std::vector<int> list(89);
    std::iota(list.begin(), list.end(), 0);
    Functions::Shuffle(list, rnd);
    // One draw for each length from 89 down to 2; the last remaining element needs none.
    EXPECT_EQ(rnd.Draws(), 88U);
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(89);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
    // Holds for this fixed seed; a shuffle may in principle return its input.
    EXPECT_NE(list, identity);
}

TEST(Shuffle, FollowsTheDrawsFromTheEnd) {
    // Replays the same draws by hand: k in [0, n), then swap k with the last unshuffled place.
    Random shuffled(99);
    // The same seed gives both generators the same sequence, one used up by Shuffle and the other
    // by the loop below.
    Random replay(99);
    std::vector<std::string> list{"a", "b", "c", "d", "e"};
    std::vector<std::string> expected = list;
    Functions::Shuffle(list, shuffled);
    // At n = 5, k is 0 to 4 and swaps with place 4, which is then final. k may equal n - 1,
    // leaving the element where it is. Without that choice some orders could not occur.
    for (int n = 5; n > 1; --n) {
        const int k = replay.Next(n);
        std::swap(expected[k], expected[n - 1]);
    }
    EXPECT_EQ(list, expected);
}

TEST(Shuffle, IsReproducibleWithASeed) {
    std::vector<int> a(20);
    std::iota(a.begin(), a.end(), 200);
    std::vector<int> b = a;
    Random first(5);
    Random second(5);
    Functions::Shuffle(a, first);
    Functions::Shuffle(b, second);
    EXPECT_EQ(a, b);
}

TEST(Shuffle, ReachesEveryOrderOfThreeEvenly) {
    // One generator serves all runs. Seeding it anew for each run would repeat a single order 6000
    // times.
    Random rnd(11);
    std::map<std::vector<int>, int> seen;
    constexpr int kRuns = 6000;
    for (int i = 0; i < kRuns; ++i) {
        std::vector<int> list{1, 2, 3};
        Functions::Shuffle(list, rnd);
        ++seen[list];
    }
    // The loop below visits only orders that occurred, so a missing one has to be caught here.
    // Each order is expected 1000 times, and the fixed seed keeps the counts the same from run to
    // run.
    ASSERT_EQ(seen.size(), 6U);
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, kRuns / 6, 100);
}

// Distances on the map by breadth-first search over GetNeighbours.
std::vector<int> DistancesFrom(int hex) {
    // -1 marks a hex not reached yet. The start must be on the map, as it is used as an index
    // unchecked.
    std::vector<int> dist(Functions::HEX_MAX, -1);
    std::vector<int> queue{hex};
    dist[hex] = 0;
    // The queue grows during the loop, so it is walked by index; push_back could invalidate
    // iterators.
    for (size_t i = 0; i < queue.size(); ++i) {
        for (int n : Functions::GetNeighbours(queue[i])) {
            // Hexes leave the queue in order of distance, so the first value written is already
            // the shortest.
            if (dist[n] >= 0) continue;
            dist[n] = dist[queue[i]] + 1;
            queue.push_back(n);
        }
    }
    return dist;
}

TEST(GetRing, HoldsEveryMapHexAtThatDistanceOnce) {
    for (int centre : {0, 14, 15, 30, 186, 200, 356, 371}) {
        const std::vector<int> dist = DistancesFrom(centre);
        // Far rings are meant to run off the map. From hex 0 the opposite corner, 371, is 26 steps
        // away, 23 to the SE and 3 to the E, so at ring 40 an empty list is expected.
        for (int ring = 1; ring <= 40; ++ring) {
            std::vector<int> expected;
            for (int h = 0; h < Functions::HEX_MAX; ++h) {
                if (dist[h] == ring) expected.push_back(h);
            }
            std::vector<int> got = Functions::GetRing(centre, ring);
            // The expected list is in ascending order, while GetRing has its own order. Sorting
            // keeps duplicates, so a hex listed twice still fails.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << "centre " << centre << ", ring " << ring;
        }
    }
}

TEST(GetRing, GoesSectorBySectorInDirectionOrder) {
    // Hex 190 is column 4 of row 12, far enough from every edge for ring 3 to be complete with 6 *
    // 3 = 18 hexes.
    const int centre = 190;
    std::vector<int> first;
    for (int n : Functions::GetNeighbours(centre)) first.push_back(n);
    EXPECT_EQ(Functions::GetRing(centre, 1), first);
    // Sector d of ring 2: two steps in direction d, then one step on towards d + 2.
    std::vector<int> second;
    for (int d = 0; d < 6; ++d) {
        int n = -1, m = -1;
        ASSERT_TRUE(Functions::GetNeiPos(centre, d, n));
        ASSERT_TRUE(Functions::GetNeiPos(n, d, m));
        second.push_back(m);
        // One step in d and one in d + 1 ends on the same hex as that longer way. For d = 0, 190
        // goes to 191 and then SE to 207; the longer way is 191, 192, then SW to 207.
        ASSERT_TRUE(Functions::GetNeiPos(n, (d + 1) % 6, m));
        second.push_back(m);
    }
    EXPECT_EQ(Functions::GetRing(centre, 2), second);
    EXPECT_EQ(Functions::GetRing(centre, 3).size(), 18u);
    EXPECT_TRUE(Functions::GetRing(-1, 1).empty());
    // Ring 0 is empty and does not hold the centre itself.
    EXPECT_TRUE(Functions::GetRing(centre, 0).empty());
}

}  // namespace
}  // namespace talver
