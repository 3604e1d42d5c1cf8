/*
 * Drives a pinch, wheel and drag scroll view frame by frame without a real screen, and checks
 * where its content ends up. Input is either written to `view.input` and taken up by `Update`, or
 * passed to calls such as `BeginDrag`, `CenteringMap` and `ApplyRemote`. Two zoom values matter
 * throughout: `CurrentZoom` is the target, set at once, while `content.scale` eases towards it
 * over later updates. Expected positions come from `OnView`, which works out the layout on its own
 * from pivot, size, scale and anchored position. The two callbacks record what would go to the
 * other side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/screens/PinchableScrollRect.h"

namespace talver {
namespace {

constexpr float kFrame = 1 / 60.f;

class PinchableScrollRectTest : public ::testing::Test {
  protected:
    // The scale starts at 1 while `CurrentZoom` starts at 0.6, so an `Update` shrinks the content
    // a little unless the test first makes the two equal. Tests that compute exact edges depend on
    // doing so.
    PinchableScrollRectTest() {
        view.viewportSize = {400, 300};
        view.content.size = {800, 600};
        view.content.scale = 1;
        // Counts every time the view asks, whatever the answer, so a test can tell "no change
        // noticed" from "change noticed but not sent".
        view.shouldSendScroll = [this] {
            ++scrollEvents;
            return isActiveSide;
        };
        view.sendScroll = [this](Vector2 position, Vector2 pivot, float zoom) {
            sent.push_back({position, pivot, zoom});
        };
    }
    // The centre of the view in screen points.
    Vector2 Centre() const { return view.viewportSize * 0.5f; }
    // Two fingers `distance` apart, centred on the view.
    std::vector<Vector2> Fingers(float distance) const {
        // With the 400 x 300 view, 200 apart gives (100, 150) and (300, 150). The midpoint stays
        // at the centre, so only the distance varies between frames.
        return {Centre() - Vector2{distance / 2, 0}, Centre() + Vector2{distance / 2, 0}};
    }
    // One frame with exactly these touches; an empty list means that all fingers are up.
    void Frame(std::vector<Vector2> touches) {
        view.input.touches = std::move(touches);
        view.Update(kFrame);
    }
    // Where a map point (from the content's top left corner, y upward) is in view coordinates.
    Vector2 OnView(Vector2 mapPoint) const {
        const auto& c = view.content;
        // Map y is 0 at the top edge and negative below it, so adding the height measures it from
        // the bottom, as the pivot is. Point (200, -150) with the pivot in the middle gives (200 -
        // 400, 450 - 300) = (-200, 150).
        const Vector2 fromPivot{mapPoint.x - c.pivot.x * c.size.x,
                                mapPoint.y + c.size.y - c.pivot.y * c.size.y};
        return c.AnchoredPosition() + fromPivot * c.scale;
    }

    // The arguments of one `sendScroll` call, in the order of the calls.
    struct Sent {
        Vector2 position, pivot;
        float zoom;
    };
    PinchableScrollRect view;
    bool isActiveSide = true;
    int scrollEvents = 0;
    std::vector<Sent> sent;
};

TEST_F(PinchableScrollRectTest, StartsAtTheInitialZoom) {
    PinchableScrollRect fresh;
    EXPECT_FLOAT_EQ(fresh.CurrentZoom, 0.6f);
    EXPECT_FLOAT_EQ(fresh.minZoom, 0.28f);
    EXPECT_FLOAT_EQ(fresh.maxZoom, 1.4f);
    EXPECT_FLOAT_EQ(fresh.attackZoom, 1.15f);
}

TEST_F(PinchableScrollRectTest, ScreenPointsConvertToContentCoordinatesFromThePivot) {
    view.content.scale = 2;
    view.content.SetAnchoredPosition({10, 0});
    // The offset from the anchored position is divided by the scale: ((30 - 10) / 2, 20 / 2) =
    // (10, 10). A distance is only divided, so 50 on the screen is 25 in the content.
    const Vector2 q = view.ScreenToContent(Centre() + Vector2{30, 20});
    EXPECT_FLOAT_EQ(q.x, 10);
    EXPECT_FLOAT_EQ(q.y, 10);
    EXPECT_FLOAT_EQ(view.Distance(Centre(), Centre() + Vector2{0, 50}), 25);
}

TEST_F(PinchableScrollRectTest, PinchZoomFollowsTheRatioOfFingerDistances) {
    struct Case {
        float from, to, zoom, expected;
    };
    // The new zoom is the old one times to / from, then clamped: 0.6 * 300 / 200 = 0.9, 0.6 * 800
    // / 200 = 2.4 cut to 1.4, and 0.6 * 100 / 300 = 0.2 raised to 0.28.
    const std::vector<Case> cases = {
        {200, 300, 0.6f, 0.9f},   // grows by half
        {200, 800, 0.6f, 1.4f},   // stops at the maximum
        {300, 100, 0.6f, 0.28f},  // stops at the minimum
        {200, 200, 1.0f, 1.0f},   // unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        view.CurrentZoom = c.zoom;
        view.content.scale = c.zoom;
        // The first frame with two fingers only fixes the distance that later frames are compared
        // with, so the zoom must not change yet.
        Frame(Fingers(c.from));
        EXPECT_TRUE(view.isPinching);
        EXPECT_TRUE(view.isBlockPan);
        EXPECT_NEAR(view.CurrentZoom, c.zoom, 1e-6);
        Frame(Fingers(c.to));
        EXPECT_NEAR(view.CurrentZoom, c.expected, 1e-5);
        // Lifting the fingers ends the pinch. Without it the next case would be measured against
        // this case's starting distance.
        Frame({});
    }
}

TEST_F(PinchableScrollRectTest, PinchAboutTheFingersKeepsTheContentInPlace) {
    view.content.scale = view.CurrentZoom = 1;
    const std::vector<Vector2> fingers = {{250, 150}, {350, 150}};  // midpoint 100 right of centre
    // Moving the pivot alone would shift the content on the view. The pivot goes from 400 to 500
    // units along the width, so the anchored position has to move by 100 to leave the corner where
    // it was.
    const Vector2 before = OnView({0, 0});
    Frame(fingers);
    EXPECT_NEAR(view.content.pivot.x, 0.625f, 1e-6);  // 100 units right of the middle of 800
    EXPECT_NEAR(view.content.pivot.y, 0.5f, 1e-6);
    EXPECT_NEAR(OnView({0, 0}).x, before.x, 1e-3);
    EXPECT_NEAR(OnView({0, 0}).y, before.y, 1e-3);
}

TEST_F(PinchableScrollRectTest, WheelZoomsAboutThePointer) {
    struct Case {
        float zoom, wheel, expected;
    };
    // The wheel value is a fraction of the present zoom, not an amount added to it: 0.5 * (1 -
    // 0.5) = 0.25, which is clamped to 0.28. The cases at zoom 1 cannot tell the two rules apart.
    const std::vector<Case> cases = {
        {1.0f, 0.1f, 1.1f},
        {0.5f, -0.5f, 0.28f},  // 0.25 clamped
        {1.4f, 0.5f, 1.4f},
        {1.0f, 0.f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " + " << c.wheel);
        view.Restart();
        view.CurrentZoom = view.content.scale = c.zoom;
        view.input.pointer = Centre() + Vector2{40, -30};
        view.input.wheel = c.wheel;
        view.Update(kFrame);
        EXPECT_FLOAT_EQ(view.CurrentZoom, c.expected);
        EXPECT_EQ(view.input.wheel, 0.f);  // consumed
        // A zero wheel leaves the pivot alone, so there is nothing to check. At 1.4 the clamp
        // keeps the zoom unchanged, yet the pivot still moves to the pointer.
        if (c.wheel != 0) {
            const Vector2 q = view.ScreenToContent(view.input.pointer);  // pivot under pointer
            EXPECT_NEAR(q.x, 0, 1e-2);
            EXPECT_NEAR(q.y, 0, 1e-2);
        }
    }
}

TEST_F(PinchableScrollRectTest, LockedMapIgnoresPinchAndWheelButCentresAndMirrors) {
    // With both axes off the player's gestures are ignored, while calls made by the program still
    // work. Unlocked, the pinch below would double the zoom to 1.2.
    view.horizontal = view.vertical = false;
    view.CurrentZoom = view.content.scale = 0.6f;
    Frame(Fingers(200));
    Frame(Fingers(400));
    view.input.wheel = 0.3f;
    view.Update(kFrame);
    EXPECT_FALSE(view.isPinching);
    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.6f);

    view.CenteringMap({200, -150});
    // `CenteringMap` sets the target zoom at once, but the pivot is checked after an update: 200 /
    // 800 = 0.25.
    view.Update(kFrame);
    EXPECT_FLOAT_EQ(view.CurrentZoom, 1.15f);
    EXPECT_NEAR(view.content.pivot.x, 0.25f, 1e-6);

    EXPECT_TRUE(view.ApplyRemote({12, -7}, {0.4f, 0.6f}, 0.9f));
    EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{12, -7}));
    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.9f);
}

TEST_F(PinchableScrollRectTest, LockedMapCannotBeDragged) {
    view.horizontal = view.vertical = false;
    view.BeginDrag(Centre());
    view.Drag(Centre() + Vector2{50, 50});
    EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{0, 0}));
}

TEST_F(PinchableScrollRectTest, DragMovesOnlyTheAxesSwitchedOn) {
    view.vertical = false;
    view.BeginDrag(Centre());
    view.Drag(Centre() + Vector2{50, 40});
    EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{50, 0}));
}

TEST_F(PinchableScrollRectTest, OneFingerLeftAfterAPinchDoesNotPanUntilLifted) {
    Frame(Fingers(200));
    view.BeginDrag(Fingers(200)[0]);
    // `isPinching` ends as soon as one finger is left, but `isBlockPan` outlasts it until a frame
    // without touches. Otherwise the remaining finger would drag the map at the end of a pinch.
    Frame({Fingers(200)[0]});  // the second finger left
    EXPECT_FALSE(view.isPinching);
    EXPECT_TRUE(view.isBlockPan);
    const Vector2 before = view.content.AnchoredPosition();
    view.Drag(Fingers(200)[0] + Vector2{60, 0});
    EXPECT_EQ(view.content.AnchoredPosition(), before);
    view.EndDrag();

    Frame({});  // all fingers up
    EXPECT_FALSE(view.isBlockPan);
    view.BeginDrag(Centre());
    view.Drag(Centre() + Vector2{60, 0});
    EXPECT_FLOAT_EQ(view.content.AnchoredPosition().x, before.x + 60);
}

TEST_F(PinchableScrollRectTest, CentringMovesTheMapPointToTheCentre) {
    view.CenteringMap({200, -150});
    EXPECT_TRUE(view.isCentering);
    EXPECT_FLOAT_EQ(view.CurrentZoom, 1.15f);
    view.Update(kFrame);
    // The pivot is placed on the map point: 200 / 800 = 0.25 across and (600 - 150) / 600 = 0.75
    // up. From then on `localPosition` tells how far the point is from the centre.
    EXPECT_FLOAT_EQ(view.content.pivot.x, 0.25f);
    EXPECT_FLOAT_EQ(view.content.pivot.y, 0.75f);
    int frames = 1;
    // The limit of 600 frames, ten seconds of view time, turns a centring that never ends into a
    // failed check instead of a hang.
    while (view.isCentering && frames < 600) {
        view.Update(kFrame);
        ++frames;
    }
    EXPECT_FALSE(view.isCentering);
    EXPECT_LE(Length(view.content.localPosition), 1.f);
    EXPECT_LE(Length(OnView({200, -150})), 1.f);
}

TEST_F(PinchableScrollRectTest, CentringWithInsetsMovesThePointToTheMiddleOfTheFreePart) {
    view.viewInsets = {60, 20, 50, 10};  // left, right, top, bottom
    // This is the middle of the map, so the bounds do not stop the move before the point arrives.
    view.CenteringMap({400, -300});
    int frames = 0;
    while (view.isCentering && frames < 600) {
        view.Update(kFrame);
        ++frames;
    }
    EXPECT_FALSE(view.isCentering);
    const Vector2 at = OnView({400, -300});
    EXPECT_NEAR(at.x, 20, 1.f);   // (60 - 20) / 2 right of the view's centre
    EXPECT_NEAR(at.y, -20, 1.f);  // (10 - 50) / 2 above it
}

TEST_F(PinchableScrollRectTest, RevealScrollsAPointClearOfTheInsetsByTheLeastAmount) {
    // Free part with a margin of 10: x from -130 to 170, y from -130 to 90.
    const struct {
        Vector2 point, expected;
        bool moves;
    } cases[] = {
        {{400, -300}, {0, 0}, false},    // already clear
        {{560, -200}, {160, 90}, true},  // above the free part: down to its top
        {{650, -300}, {170, 0}, true},   // under the right-hand controls
        {{400, -560}, {0, -130}, true},  // under the bottom panel
        {{5, -5}, {-135, 95}, true},     // at the map's corner: as far as the bounds let it
    };
    for (const auto& c : cases) {
        // No update runs in this test, so the scale stays at 1 and only the position has to be put
        // back between cases.
        view.content.SetAnchoredPosition({0, 0});
        view.viewInsets = {60, 20, 50, 10};       // left, right, top, bottom
        view.horizontal = view.vertical = false;  // the player may not pan; the program may
        EXPECT_EQ(view.Reveal(c.point, 10), c.moves) << c.point.x << ", " << c.point.y;
        const Vector2 at = OnView(c.point);
        EXPECT_NEAR(at.x, c.expected.x, 0.5f) << c.point.x << ", " << c.point.y;
        EXPECT_NEAR(at.y, c.expected.y, 0.5f) << c.point.x << ", " << c.point.y;
    }
}

TEST_F(PinchableScrollRectTest, CentringStopsAtAnEdgeOfTheMap) {
    view.CenteringMap({10, -10});  // near the top left corner
    int frames = 0;
    while (view.isCentering && frames < 600) {
        view.Update(kFrame);
        ++frames;
    }
    EXPECT_FALSE(view.isCentering);
    // Centring has to end here although the point never reaches the centre. An exact 0 or 1 below
    // shows that an edge stopped it.
    EXPECT_GT(Length(view.content.localPosition), 1.f);
    const Vector2 n = view.NormalizedPosition();
    EXPECT_TRUE(n.x == 0 || n.x == 1 || n.y == 0 || n.y == 1) << n.x << ", " << n.y;
}

TEST_F(PinchableScrollRectTest, ScaleEasesUntilWithinTheThreshold) {
    struct Case {
        float scale, target;
        bool centring, eases;
    };
    // The cases bracket two thresholds: easing stops somewhere between 0.0009 and 0.0011 from the
    // target normally, and between 0.004 and 0.006 while centring. The pair 1.146 and 1.15
    // therefore eases only when not centring.
    const std::vector<Case> cases = {
        {1.0f, 1.0009f, false, false}, {1.0f, 1.0011f, false, true}, {1.146f, 1.15f, true, false},
        {1.144f, 1.15f, true, true},   {1.146f, 1.15f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " -> " << c.target << " " << c.centring);
        view.Restart();
        // This comes before the assignments below because `CenteringMap` sets `CurrentZoom`
        // itself.
        if (c.centring) view.CenteringMap({400, -300});
        view.CurrentZoom = c.target;
        view.content.scale = c.scale;
        view.Update(kFrame);
        // One frame covers 5 / 60, a twelfth, of the remaining difference: from 1.144 towards 1.15
        // it adds 0.0005. Within the threshold the scale stays as it is and does not jump to the
        // target.
        const float expected = c.eases ? c.scale + (c.target - c.scale) * (5 * kFrame) : c.scale;
        EXPECT_FLOAT_EQ(view.content.scale, expected);
    }
}

TEST_F(PinchableScrollRectTest, LongFrameEasesAllTheWay) {
    view.CurrentZoom = 0.6f;
    // Five times one second would be a step of 5, taking the scale from 1 to 1 - 0.4 * 5 = -1. The
    // step has to be limited to the whole difference.
    view.Update(1.0f);
    EXPECT_FLOAT_EQ(view.content.scale, 0.6f);
}

TEST_F(PinchableScrollRectTest, RestartReturnsToTheMiddleAtTheInitialZoom) {
    view.CenteringMap({100, -100});
    view.Update(kFrame);
    view.Restart();
    EXPECT_EQ(view.content.pivot, (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{0, 0}));
    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.6f);
    EXPECT_FALSE(view.isCentering);
}

TEST_F(PinchableScrollRectTest, DragStopsAtTheEdgeOfTheMap) {
    // Equal to the fixture's scale, so no easing alters the content's size and the limits are
    // exact.
    view.CurrentZoom = 1;
    view.BeginDrag(Centre());
    view.Drag(Centre() + Vector2{5000, -5000});
    view.Update(kFrame);
    // 800 x 600 at scale 1 in a 400 x 300 view: the content may move 200 and 150 each way.
    EXPECT_FLOAT_EQ(view.content.AnchoredPosition().x, 200);
    EXPECT_FLOAT_EQ(view.content.AnchoredPosition().y, -150);
    EXPECT_EQ(view.NormalizedPosition(), (Vector2{0, 1}));
}

TEST_F(PinchableScrollRectTest, InsetsLetEveryEdgeBeDraggedClearOfThem) {
    // 800 x 600 at scale 1 in a 400 x 300 view, with strips of 30 (left), 40 (right), 50 (top)
    // and 60 (bottom) covered: each edge of the content can reach the inner edge of its strip.
    view.viewInsets = {30, 40, 50, 60};
    struct Case {
        Vector2 drag, position, normalized;
    };
    // Each limit is the plain one plus the strip on that side: 200 + 30 = 230, 150 + 50 = 200, 200
    // + 40 = 240 and 150 + 60 = 210. The normalized position still runs from 0 to 1 over this
    // wider range.
    const std::vector<Case> cases = {
        {{5000, -5000}, {230, -200}, {0, 1}},  // the left and top edges inside the strips
        {{-5000, 5000}, {-240, 210}, {1, 0}},  // the right and bottom edges
    };
    for (const auto& c : cases) {
        view.Restart();
        view.content.scale = view.CurrentZoom = 1;
        view.BeginDrag(Centre());
        view.Drag(Centre() + c.drag);
        view.Update(kFrame);
        view.EndDrag();
        EXPECT_FLOAT_EQ(view.content.AnchoredPosition().x, c.position.x);
        EXPECT_FLOAT_EQ(view.content.AnchoredPosition().y, c.position.y);
        EXPECT_EQ(view.NormalizedPosition(), c.normalized);
    }
    // Content narrower than the view between the strips stays between them.
    view.Restart();
    view.content.scale = view.CurrentZoom = 0.35f;  // 280 wide in the 330 between the strips
    view.BeginDrag(Centre());
    view.Drag(Centre() + Vector2{-5000, 0});
    view.Update(kFrame);
    // `Restart` leaves the insets in place. The left edge stops at -200 + 30 = -170, and half the
    // width, 140, puts the middle at -30.
    EXPECT_FLOAT_EQ(view.content.AnchoredPosition().x, -200 + 30 + 140);
}

TEST_F(PinchableScrollRectTest, ChangesOfTheViewAreSentWhenThisSideActs) {
    // Without this the scale would go on easing, and each frame of that would count as a change.
    view.content.scale = view.CurrentZoom;
    view.Update(kFrame);  // the layout set by the fixture
    scrollEvents = 0;
    sent.clear();
    view.Update(kFrame);
    EXPECT_EQ(scrollEvents, 0);  // nothing changed

    view.BeginDrag(Centre());
    // At scale 0.6 the content is 480 x 360 and can move only 40 and 30 each way, so this drag has
    // to stay small to arrive unclamped.
    view.Drag(Centre() + Vector2{30, 10});
    view.Update(kFrame);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].position, (Vector2{30, 10}));
    EXPECT_EQ(sent[0].pivot, (Vector2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(sent[0].zoom, 0.6f);

    view.input.pointer = Centre();
    view.input.wheel = 0.1f;
    view.Update(kFrame);  // the zoom changes and the scale starts easing
    ASSERT_EQ(sent.size(), 2u);
    // The zoom sent is the target, 0.6 * 1.1 = 0.66, not the scale still on its way there.
    EXPECT_FLOAT_EQ(sent[1].zoom, 0.66f);
}

TEST_F(PinchableScrollRectTest, NothingIsSentWhenTheOtherSideActs) {
    isActiveSide = false;
    EXPECT_TRUE(view.ApplyRemote({20, 30}, {0.3f, 0.7f}, 1.2f));
    view.Update(kFrame);
    // One question asked and nothing sent: a view received from the other side is noticed as a
    // change but not sent back.
    EXPECT_EQ(scrollEvents, 1);  // the change event ran
    EXPECT_TRUE(sent.empty());
}

TEST_F(PinchableScrollRectTest, RemoteViewEasesToItsZoom) {
    view.horizontal = view.vertical = false;
    view.ApplyRemote({20, 30}, {0.3f, 0.7f}, 1.2f);
    // The difference of 0.2 shrinks by a twelfth each frame and falls below 0.001 after about 61
    // frames, so 240 leave ample room. The position and pivot must not drift meanwhile.
    for (int i = 0; i < 240; ++i) view.Update(kFrame);
    EXPECT_NEAR(view.content.scale, 1.2f, 0.001f);
    EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{20, 30}));
    EXPECT_EQ(view.content.pivot, (Vector2{0.3f, 0.7f}));
}

TEST_F(PinchableScrollRectTest, MalformedRemoteViewIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector2 position, pivot;
        float scale;
    };
    // Each case has one bad value among good ones, and a refusal must apply none of them. The view
    // is not reset between cases, so a value let through would show up in the checks.
    const std::vector<Case> cases = {
        {{nan, 0}, {0.5f, 0.5f}, 1}, {{0, 0}, {0.5f, inf}, 1},   {{0, 0}, {0.5f, 0.5f}, nan},
        {{0, 0}, {0.5f, 0.5f}, 0},   {{0, 0}, {0.5f, 0.5f}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(view.ApplyRemote(c.position, c.pivot, c.scale));
        EXPECT_EQ(view.content.AnchoredPosition(), (Vector2{0, 0}));
        EXPECT_EQ(view.content.pivot, (Vector2{0.5f, 0.5f}));
        EXPECT_FLOAT_EQ(view.CurrentZoom, 0.6f);
    }
}

TEST_F(PinchableScrollRectTest, FingersOnOneSpotDoNotBreakTheZoom) {
    // The starting distance is 0, so the ratio in the next frame would divide by zero. The zoom
    // has to stay at 0.6.
    Frame({Centre(), Centre()});
    Frame(Fingers(100));
    EXPECT_TRUE(std::isfinite(view.CurrentZoom));
    EXPECT_FLOAT_EQ(view.CurrentZoom, 0.6f);
}

}  // namespace
}  // namespace talver
