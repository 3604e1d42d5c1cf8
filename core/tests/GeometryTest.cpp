/*
 * Checks the vector operators, conversions and MoveTowards against small values worked by hand,
 * with exact equality where the floats come out exact and EXPECT_FLOAT_EQ where a root or a
 * division may round.
 */
#include <gtest/gtest.h>

#include "core/game/Geometry.h"

namespace talver {
namespace {

TEST(Geometry, VectorArithmetic) {
    EXPECT_EQ((Vector2{1, 2} + Vector2{3, -5}), (Vector2{4, -3}));
    EXPECT_EQ((Vector2{1, 2} - Vector2{3, -5}), (Vector2{-2, 7}));
    EXPECT_EQ((Vector2{1, -2} * 2.5F), (Vector2{2.5F, -5}));
    EXPECT_EQ((2.0F * Vector3{1, 2, 3}), (Vector3{2, 4, 6}));
    EXPECT_EQ((Vector3{1, 2, 3} - Vector3{1, 2, 3}), (Vector3{}));
    EXPECT_EQ(ToVector3(Vector2{4, 5}, 6), (Vector3{4, 5, 6}));
    EXPECT_EQ(ToVector2(Vector3{4, 5, 6}), (Vector2{4, 5}));
    EXPECT_FLOAT_EQ(Distance(Vector2{0, 0}, Vector2{3, -4}), 5);
    EXPECT_FLOAT_EQ(Length(Vector3{2, 3, 6}), 7);
}

TEST(MoveTowards, StepsAtMostMaxDeltaAlongTheLine) {
    // The offset (30, -40) is 50 long, so a step of 10 covers a fifth of it: (6, -8).
    const Vector2 step = MoveTowards(Vector2{0, 0}, Vector2{30, -40}, 10);
    EXPECT_FLOAT_EQ(step.x, 6);
    EXPECT_FLOAT_EQ(step.y, -8);
    const Vector3 step3 = MoveTowards(Vector3{1, 1, 1}, Vector3{1, 1, 11}, 4);
    EXPECT_EQ(step3, (Vector3{1, 1, 5}));
}

TEST(MoveTowards, LandsExactlyOnTheTargetWhenWithinReach) {
    const Vector2 target{468.25F, -337.75F};
    EXPECT_EQ(MoveTowards(Vector2{460, -330}, target, 100), target);
    EXPECT_EQ(MoveTowards(target, target, 0), target);
    // No distance is left, hence no direction to back away in: the target comes back even for a
    // negative delta.
    EXPECT_EQ(MoveTowards(target, target, -1), target);
    // Repeated frames end on the target, never past it.
    Vector2 p{0, 0};
    // The target is about 577 from the origin, so steps of 37 land on it in the sixteenth frame;
    // the limit of 100 keeps a step that never lands from looping forever.
    for (int frame = 0; frame < 100 && !(p == target); ++frame) p = MoveTowards(p, target, 37);
    EXPECT_EQ(p, target);
}

TEST(MoveTowards, ZeroDeltaStaysAndNegativeDeltaMovesAway) {
    EXPECT_EQ(MoveTowards(Vector2{1, 1}, Vector2{5, 1}, 0), (Vector2{1, 1}));
    EXPECT_EQ(MoveTowards(Vector2{1, 1}, Vector2{5, 1}, -2), (Vector2{-1, 1}));
}

}  // namespace
}  // namespace talver
