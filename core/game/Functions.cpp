#include "core/game/Functions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace talver {

namespace {

constexpr int kRowPairLength = 31;     // hexes in an even row and the odd row after it
constexpr float kRowPairHalf = 15.5F;  // half of kRowPairLength: mean hexes per row
constexpr float kHalfWidth = Functions::HexWidth / 2;    // 186
constexpr float kHalfHeight = Functions::HexHeight / 2;  // 213 (rounded down)

// Truncates toward zero; values beyond int's range saturate and NaN gives 0, so no conversion
// is ever undefined.
int TruncToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0F) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0F) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int ClampToInt(int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The first index of row: trunc(row * 15.5) in single precision.
int RowStart(int row) {
    return TruncToInt(static_cast<float>(row) * kRowPairHalf);
}

bool IsOddRow(int row) {
    return row % 2 != 0;
}

int RowLength(int row) {
    return IsOddRow(row) ? 16 : 15;
}

// Doubled coordinates of the grid: x counts half hexes (an odd row starts half a hex further
// left, so its hexes sit on even x and an even row's on odd x), y is the row. They go on past
// the map's edges, so a ring can be walked through hexes off the map.
struct Doubled {
    int x = 0, y = 0;
};
constexpr Doubled kStep[6] = {{2, 0}, {1, 1}, {-1, 1}, {-2, 0}, {-1, -1}, {1, -1}};

Doubled ToDoubled(int hex) {
    const int row = Functions::IntToVector2(hex).y;
    const int column = hex - RowStart(row);
    return {2 * column + (IsOddRow(row) ? 0 : 1), row};
}

// The map hex at p; -1 off the map.
int FromDoubled(Doubled p) {
    if (p.y < 0 || p.y >= Functions::ROW_MAX) return -1;
    const int column = (p.x - (IsOddRow(p.y) ? 0 : 1)) / 2;
    if (p.x < 0 || column >= RowLength(p.y)) return -1;
    return RowStart(p.y) + column;
}

}  // namespace

bool Functions::GetNeiPos(int hex, Direct dir, int& nei) {
    return GetNeiPos(hex, static_cast<int>(dir), nei);
}

bool Functions::GetNeiPos(int hex, int dir, int& nei) {
    nei = -1;
    if (!IsHex(hex)) return false;
    // m = 0 ... 14: an even row, m = 15 ... 30: an odd row.
    const int m = hex % kRowPairLength;
    const bool lastOfRow = m == 14 || m == 30;
    const bool firstOfOddRow = m == 15;
    const bool lastOfOddRow = m == 30;
    int candidate = 0;
    switch (static_cast<Direct>(dir)) {
        case Direct::E:
            if (lastOfRow) return false;
            candidate = hex + 1;
            break;
        case Direct::SE:
            if (lastOfOddRow) return false;
            candidate = hex + 16;
            break;
        case Direct::SW:
            if (firstOfOddRow) return false;
            candidate = hex + 15;
            break;
        case Direct::W:
            if (m == 0 || firstOfOddRow) return false;
            candidate = hex - 1;
            break;
        case Direct::NW:
            if (firstOfOddRow) return false;
            candidate = hex - 16;
            break;
        case Direct::NE:
            if (lastOfOddRow) return false;
            candidate = hex - 15;
            break;
        default:
            return false;
    }
    nei = candidate;
    return IsHex(candidate);
}

HexNeighbours Functions::GetNeighbours(int hex) {
    HexNeighbours result;
    for (int dir = 0; dir < 6; ++dir) {
        int nei = -1;
        if (GetNeiPos(hex, dir, nei)) result.Add(nei);
    }
    return result;
}

std::vector<int> Functions::GetRing(int hex, int ring) {
    std::vector<int> hexes;
    if (!IsHex(hex) || ring < 1) return hexes;
    const Doubled centre = ToDoubled(hex);
    for (int d = 0; d < 6; ++d) {
        Doubled p{centre.x + ring * kStep[d].x, centre.y + ring * kStep[d].y};
        const Doubled along = kStep[(d + 2) % 6];
        for (int i = 0; i < ring; ++i, p.x += along.x, p.y += along.y) {
            if (const int h = FromDoubled(p); h >= 0) hexes.push_back(h);
        }
    }
    return hexes;
}

Vector2 Functions::HexToPixel(int hex) {
    const Vector2Int pair = IntToVector2(hex);
    const int offsetX = IsOddRow(pair.y) ? HexOffsetX_1 : HexOffsetX_0;
    return {static_cast<float>(pair.x) * HexWidth + offsetX,
            -static_cast<float>(HexPartHeight) * static_cast<float>(pair.y) - HexOffsetY};
}

int Functions::PixelToHex(Vector3 point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return -1;
    // The odd-row offset serves every row: an even-row centre lies half a pitch further right,
    // which truncation drops.
    const int column = TruncToInt(point.x - HexOffsetX_1) / HexWidth;
    const int row = TruncToInt(-HexOffsetY - point.y) / HexPartHeight;
    if (row < 0 || row >= ROW_MAX || column < 0 || column >= RowLength(row)) return -1;
    return column + RowStart(row);
}

int Functions::PairToInt(int x, int y) {
    return ClampToInt(int64_t{x} + RowStart(y));
}

Vector2Int Functions::IntToVector2(int n) {
    const int row = TruncToInt((static_cast<float>(n) + 0.5F) / kRowPairHalf);
    return {n - RowStart(row), row};
}

Vector2 Functions::GetVertex(Vector2 point, int index) {
    switch (index % 6) {
        case 0:
            return point + Vector2{kHalfWidth, -HexPointCorrectionY};
        case 1:
            return point + Vector2{0, -kHalfHeight};
        case 2:
            return point + Vector2{-kHalfWidth, -HexPointCorrectionY};
        case 3:
            return point + Vector2{-kHalfWidth, HexPointCorrectionY};
        case 4:
            return point + Vector2{0, kHalfHeight};
        default:
            return point + Vector2{kHalfWidth, HexPointCorrectionY};
    }
}

Vector2 Functions::GetRM(Vector2 point, Direct dir) {
    return GetVertex(point, static_cast<int>(dir) + 1);
}
Vector2 Functions::GetRN(Vector2 point, Direct dir) {
    return GetVertex(point, static_cast<int>(dir) + 2);
}
Vector2 Functions::GetLN(Vector2 point, Direct dir) {
    return GetVertex(point, static_cast<int>(dir) + 3);
}
Vector2 Functions::GetLM(Vector2 point, Direct dir) {
    return GetVertex(point, static_cast<int>(dir) + 4);
}

Vector2 Functions::GetBaseRF(Vector2 point) {
    return GetVertex(point, 0);
}
Vector2 Functions::GetBaseRM(Vector2 point) {
    return GetVertex(point, 1);
}
Vector2 Functions::GetBaseRN(Vector2 point) {
    return GetVertex(point, 2);
}
Vector2 Functions::GetBaseLN(Vector2 point) {
    return GetVertex(point, 3);
}
Vector2 Functions::GetBaseLM(Vector2 point) {
    return GetVertex(point, 4);
}
Vector2 Functions::GetBaseLF(Vector2 point) {
    return GetVertex(point, 5);
}

std::string Functions::LanguageScore(int score) {
    if (score == 1) return "очко";
    if (score == 2) return "очка";
    return "очков";
}

}  // namespace talver
