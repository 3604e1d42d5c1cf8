#pragma once
// Hex grid geometry of the map and two small shared utilities.
//
// The 372 hexes are numbered 0 ... 371 row by row from the top, left to right. Even rows
// (0, 2, ...) hold 15 hexes and odd rows 16, so two rows hold 31 and the map has 24 rows; the
// first index of row r is trunc(r * 15.5). An odd row starts half a hex further left than an
// even one. Map points are the local coordinates of the map picture in pixels: x to the right,
// y upward from the top edge, so hex centres have negative y.
//
// All operations are pure apart from Shuffle, which draws from the generator it is given.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/game/Geometry.h"
#include "core/game/HexNeighbours.h"
#include "net/util/Random.h"

namespace talver {

class Functions {
  public:
    Functions() = delete;

    static constexpr int HEX_MAX = 372;  // number of hexes on the map
    static constexpr int ROW_MAX = 24;   // number of hex rows

    static constexpr int HexOffsetX_0 = 468;   // x of the first hex centre in an even row
    static constexpr int HexOffsetX_1 = 281;   // x of the first hex centre in an odd row
    static constexpr int HexOffsetY = 337;     // from the top edge (y = 0) down to row 0's centres
    static constexpr int HexWidth = 372;       // horizontal pitch in a row; the hex picture's width
    static constexpr int HexHeight = 427;      // height of the hex picture, corner to corner
    static constexpr int HexPartHeight = 322;  // vertical pitch between rows
    static constexpr int HexPart = 105;        // vertical overlap of two rows (427 - 322)
    static constexpr float HexPointCorrectionY =
        108.5F;  // height of the side corners over the centre

    // True for a hex index of the map, 0 ... 371.
    static constexpr bool IsHex(int hex) { return hex >= 0 && hex < HEX_MAX; }

    // The neighbour of hex in direction dir (E, SE, SW, W, NW, NE = 0 ... 5) into nei. nei is
    // -1 and the result false when hex is not a map hex, when dir is not a direction or when the
    // step would leave the row sideways. Otherwise nei is the computed index and the result
    // tells whether it lies on the map (past the top or bottom row nei holds the off-map index).
    static bool GetNeiPos(int hex, Direct dir, int& nei);
    static bool GetNeiPos(int hex, int dir, int& nei);

    // The neighbours of hex that lie on the map, in direction order; none for a non-map hex.
    static HexNeighbours GetNeighbours(int hex);

    // The map hexes at distance ring (1 or more) from hex, sector by sector in direction order:
    // sector d starts at the hex ring steps away in direction d and goes on towards direction
    // d + 2. Ring 1 is GetNeighbours. Hexes off the map are left out; none for a non-map hex.
    static std::vector<int> GetRing(int hex, int ring);

    // The centre of hex on the map picture.
    static Vector2 HexToPixel(int hex);

    // The hex whose centre is point (z ignored): exact for every hex centre, and meant for hex
    // centres only. -1 for a point whose column or row lies off the grid, such as a piece parked
    // off the map at (-100, -100), and for a non-finite point.
    static int PixelToHex(Vector3 point);

    // The index of column x in row y: x + trunc(y * 15.5).
    static int PairToInt(int x, int y);

    // The column (x) and row (y) of hex n.
    static Vector2Int IntToVector2(int n);

    // Corner index of the hex centred at point, taken mod 6 with the sign of index; any
    // remainder outside 0 ... 4, negative ones included, gives corner 5:
    // 0 lower right, 1 bottom, 2 lower left, 3 upper left, 4 top, 5 upper right.
    static Vector2 GetVertex(Vector2 point, int index);

    // Corners of the hex centred at point, named for a piece travelling in direction dir: R/L
    // the right/left side seen in the direction of travel, M middle, N near (rear). The front
    // corners dir and dir + 5 bound the edge crossed when leaving in direction dir.
    static Vector2 GetRM(Vector2 point, Direct dir);  // corner dir + 1
    static Vector2 GetRN(Vector2 point, Direct dir);  // corner dir + 2
    static Vector2 GetLN(Vector2 point, Direct dir);  // corner dir + 3
    static Vector2 GetLM(Vector2 point, Direct dir);  // corner dir + 4

    // The six corners of the hex centred at point, named for travel toward E (corners 0 ... 5).
    static Vector2 GetBaseRF(Vector2 point);
    static Vector2 GetBaseRM(Vector2 point);
    static Vector2 GetBaseRN(Vector2 point);
    static Vector2 GetBaseLN(Vector2 point);
    static Vector2 GetBaseLM(Vector2 point);
    static Vector2 GetBaseLF(Vector2 point);

    // The Russian noun for points after the number score: "очко" for 1, "очка" for 2, "очков"
    // for every other value.
    static std::string LanguageScore(int score);

    // Shuffles list in place from the end: while n > 1, k = uniform in [0, n), n = n - 1, swap
    // the elements at k and n. A list of fewer than two elements draws nothing. Lists are
    // expected to hold fewer than 2^31 elements.
    template <class T>
    static void Shuffle(std::vector<T>& list, Random& rnd) {
        std::size_t n = list.size();
        while (n > 1) {
            const auto k = static_cast<std::size_t>(rnd.Next(static_cast<int>(n)));
            --n;
            using std::swap;
            swap(list[k], list[n]);
        }
    }
};

}  // namespace talver
