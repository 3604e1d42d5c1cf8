#pragma once
// Small value types for points on the map picture and grid coordinates. Map points are
// single-precision floats, x to the right and y upward (see Functions for the hex layout).

#include <cmath>

namespace talver {

// A point or offset on the map picture.
struct Vector2 {
    float x = 0;
    float y = 0;

    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float k) { return {a.x * k, a.y * k}; }
    friend constexpr Vector2 operator*(float k, Vector2 a) { return a * k; }
};

// A local position of a picture: a map point plus the depth z, which the hex lookup ignores.
struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    friend constexpr Vector3 operator*(Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    friend constexpr Vector3 operator*(float k, Vector3 a) { return a * k; }
};

// A pair of grid coordinates: x the column, y the row.
struct Vector2Int {
    int x = 0;
    int y = 0;

    friend constexpr bool operator==(const Vector2Int&, const Vector2Int&) = default;
};

// The map point with depth z.
constexpr Vector3 ToVector3(Vector2 v, float z = 0) {
    return {v.x, v.y, z};
}
// The map point of a local position (z dropped).
constexpr Vector2 ToVector2(Vector3 v) {
    return {v.x, v.y};
}

inline float Length(Vector2 v) {
    return std::hypot(v.x, v.y);
}
inline float Length(Vector3 v) {
    return std::hypot(v.x, v.y, v.z);
}
inline float Distance(Vector2 a, Vector2 b) {
    return Length(a - b);
}
inline float Distance(Vector3 a, Vector3 b) {
    return Length(a - b);
}

namespace detail {
template <class V>
V MoveTowards(V current, V target, float maxDelta) {
    const V offset = target - current;
    const float distance = Length(offset);
    if (distance == 0 || (maxDelta >= 0 && distance <= maxDelta)) return target;
    return current + offset * (maxDelta / distance);
}
}  // namespace detail

// One step of at most maxDelta from current straight toward target: target itself when it is
// no farther than maxDelta (so a walk ends exactly on its target); a negative maxDelta moves away.
inline Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDelta) {
    return detail::MoveTowards(current, target, maxDelta);
}
inline Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
    return detail::MoveTowards(current, target, maxDelta);
}

}  // namespace talver
