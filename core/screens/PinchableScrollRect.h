#pragma once
// The map view of the main screen: a scrolling viewport over the map content that adds zoom by
// two-finger pinch and by mouse wheel (each about the point under the fingers or the pointer),
// a smooth easing of the scale towards the target zoom, centring on a map point, and the
// mirroring of the view to the other device.
//
// Coordinates. The view is a rectangle of viewportSize; view coordinates have their origin at
// the view's centre, x to the right and y upward. The content is a rectangle of content.size
// (w, h) with a pivot given as fractions of w and h ((0, 0) its lower left corner) and a uniform
// scale; its local position, which is also its anchored position, is where the pivot point sits
// in view coordinates. Screen points, as the caller passes them (touches, pointer, drags), are
// in view units with (0, 0) at the view's lower left corner, y upward; the platform adapter
// converts its own pixels (and a downward y) into these. Content coordinates are the content's
// own units before scale, measured from the pivot. Map points (cells and pieces) are measured
// from the content's top left corner, x to the right and y upward, so points on the map have
// negative y.
//
// Time enters through Update(dt), once per displayed frame; input is data the caller sets
// before it. Nothing here reads a clock.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/game/Geometry.h"

namespace talver {

class PinchableScrollRect {
  public:
    // Whether a change of this view is sent to the other device now (in the replacement phase
    // with no active side: no; otherwise: the active side is this device's side).
    using ShouldSendScroll = std::function<bool()>;
    // Sends the view to the other device.
    using SendScroll = std::function<void(Vector2 anchoredPosition, Vector2 pivot, float zoom)>;

    // The map content rectangle.
    struct ContentRect {
        Vector2 size{2400, 1800};   // w, h in content units
        Vector2 pivot{0.5f, 0.5f};  // fractions of w and h from the lower left corner
        Vector3 localPosition{};    // the pivot point in view coordinates (z: depth)
        float scale = 1;            // uniform scale on all three axes

        Vector2 AnchoredPosition() const { return ToVector2(localPosition); }
        void SetAnchoredPosition(Vector2 p) {
            localPosition.x = p.x;
            localPosition.y = p.y;
        }
    };

    // Strips along the view's edges that other parts of the screen cover, in view units.
    struct Insets {
        float left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };

    // Input of the current frame, set by the caller before Update.
    struct Input {
        std::vector<Vector2> touches;  // screen positions of the fingers on the screen
        float wheel = 0;               // wheel movement of this frame; Update consumes it
        Vector2 pointer{};             // screen position of the mouse pointer
    };

    explicit PinchableScrollRect(ShouldSendScroll shouldSendScroll = {},
                                 SendScroll sendScroll = {});

    // ---- settings (layout values) ----
    float minZoom = 0.28f;            // smallest zoom a player can reach
    float initialZoom = 0.6f;         // zoom at creation and after Restart
    float maxZoom = 1.4f;             // largest zoom a player can reach
    float attackZoom = 1.15f;         // zoom set by CenteringMap
    float zoomLerpSpeed = 5;          // easing rate of the scale, per second
    float shiftSpeed = 3.75f;         // easing rate of the centring shift, per second
    float mouseWheelSensitivity = 1;  // zoom change per unit of wheel movement

    // ---- the scroll view ----
    Vector2 viewportSize{1280, 720};  // the view's size in view units
    bool horizontal = true;           // panning (and the player's zoom) allowed horizontally
    bool vertical = true;             // panning allowed vertically
    // Clamped movement: at the end of each frame the content is kept covering the view (inside
    // it when smaller), on the axes whose scrolling is switched on.
    bool isClamped = true;
    // The clamped movement and the scroll position treat the view as shrunk by these strips, so
    // that every part of the content can be scrolled clear of what covers the edges.
    Insets viewInsets;
    ContentRect content;
    Input input;

    // ---- state ----
    float CurrentZoom = 0;      // the target zoom; the content's scale eases towards it
    bool isPinching = false;    // a two-finger pinch is in progress
    float _startPinchDist = 0;  // finger distance at the start of the pinch, view units
    float _startPinchZoom = 0;  // CurrentZoom at the start of the pinch
    bool isBlockPan = false;    // panning blocked from a pinch until no finger touches
    bool isCentering = false;   // a centring is in progress
    Vector2 centeringPoint{};   // the map point being centred

    ShouldSendScroll shouldSendScroll;
    SendScroll sendScroll;

    // One displayed frame: pinch and wheel input (while horizontal scrolling is on), easing of
    // the scale, the centring step, the clamped movement, and OnScrollMap when the content's
    // placement changed during the frame (as the scroll view's change event does).
    void Update(float dt);

    void OnPinchStart();
    void OnPinch();
    void MouseScrollInput();
    // Moves the pivot under a screen point without moving the content on the screen.
    void SetPivotOnScaling(Vector2 screenPoint);
    // Sets the content's pivot and shifts its local position so that it stays where it is on
    // the screen.
    void SetPivot(Vector2 pivot);
    // Distance of two screen points in content coordinates.
    float Distance(Vector2 a, Vector2 b) const;
    // A screen point in content coordinates (before scale, relative to the pivot).
    Vector2 ScreenToContent(Vector2 screenPoint) const;
    // A map point in view coordinates under the content's present placement.
    Vector2 MapToView(Vector2 mapPoint) const;

    // Starts centring on a map point at the attack zoom.
    void CenteringMap(Vector2 point);
    // Scrolls the view by the least amount that puts a map point at least `margin` view units
    // inside the part of the view the insets leave free, at the present zoom, within the scroll
    // bounds (also while the player may not pan: the program shows the point). True when it moved.
    bool Reveal(Vector2 point, float margin);
    // One centring step (every frame while isCentering): the point moves to the middle of the
    // view, or of the part the insets leave free.
    void Centering(float dt);
    // Back to the middle of the map at the initial zoom; a centring in progress ends.
    void Restart();

    // The scroll view's change event: sends the view to the other device when it should.
    void OnScrollMap(Vector2 position);
    // The scroll view's drag step: moves the content only while neither a pinch nor the pinch
    // block is on, on the axes whose scrolling is switched on.
    void SetContentAnchoredPosition(Vector2 position);
    // Drag to pan, by screen points: the content follows the pointer's offset from where the
    // drag began.
    void BeginDrag(Vector2 screenPoint);
    void Drag(Vector2 screenPoint);
    void EndDrag();

    // The other player's view (ScreenMain.ScrollMap): anchored position, pivot and target zoom;
    // the scale then eases there. Refused (false, nothing changed) when a value is not finite or
    // the zoom is not positive.
    bool ApplyRemote(Vector2 anchoredPosition, Vector2 pivot, float scale);

    // The scroll position from 0 to 1 per axis: 0 with the content's left (bottom) edge at the
    // view's left (bottom) edge, 1 with its right (top) edge at the view's right (top) edge. When
    // the scaled content is not larger than the view on an axis: 1 if its low edge lies beyond
    // the view's, else 0.
    Vector2 NormalizedPosition() const;
    // The change counter of the view: it moves whenever the content's placement on the screen
    // differs from the one its previous call saw, however the placement was changed.
    uint64_t Revision() const;

  private:
    struct Placement {
        Vector2 anchored, low, high, viewport;
        bool operator==(const Placement&) const = default;
    };
    // Range of anchored positions on one axis: `a` puts the content's high edge on the view's
    // high edge, `b` its low edge on the view's low edge (each edge moved inward by its inset).
    struct AxisRange {
        float a, b;
    };
    // One axis of the view: its size and the insets at its low and high edges.
    struct Axis {
        float view, low, high;
    };
    AxisRange Range(float size, float pivot, Axis axis) const;
    float Normalized(float size, float pivot, Axis axis, float position) const;
    Axis Horizontal() const { return {viewportSize.x, viewInsets.left, viewInsets.right}; }
    Axis Vertical() const { return {viewportSize.y, viewInsets.bottom, viewInsets.top}; }
    void Ease(float dt);
    void Clamp();
    Placement CurrentPlacement() const;
    static float ClampZoom(float value, float min, float max);

    bool isDragging_ = false;
    Vector2 dragStartPointer_{};
    Vector2 dragStartContent_{};
    Placement lastPlacement_{};
    mutable Placement countedPlacement_{};  // the placement the last Revision call saw
    mutable uint64_t revision_ = 0;
};

}  // namespace talver
