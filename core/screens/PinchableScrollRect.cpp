/*
 * Pans and zooms a map inside a viewport, from touches, wheel and drags or from a received view.
 * Pinch, wheel and CenteringMap set only a goal, CurrentZoom; each Update eases content.scale
 * towards it, advances a running centring, clamps, and reports the view if its placement changed.
 * The scale changes about content.pivot, so the pivot is first moved under the fingers or pointer.
 * View coordinates start at the viewport centre, map points at the content's top left corner with
 * y negative downwards.
 */
#include "core/screens/PinchableScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace talver {

namespace {

// The share of the remaining way covered in dt: rate 10 gives 0.5 over 0.05 s and the cap of 1
// over 0.2 s, so a long frame lands on the goal without passing it.
float Fraction(float rate, float dt) {
    return std::clamp(rate * dt, 0.f, 1.f);
}

bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

PinchableScrollRect::PinchableScrollRect(ShouldSendScroll shouldSend, SendScroll send)
    : shouldSendScroll(std::move(shouldSend)), sendScroll(std::move(send)) {
    CurrentZoom = initialZoom;
    // The starting placement counts as known, so an Update that changes nothing sends nothing.
    lastPlacement_ = CurrentPlacement();
}

float PinchableScrollRect::ClampZoom(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

void PinchableScrollRect::Update(float dt) {
    if (horizontal) {
        if (input.touches.size() == 2) {
            if (!isPinching) {
                isPinching = true;
                OnPinchStart();
            }
            OnPinch();
        } else {
            isPinching = false;
            // Lifting one finger of a pinch leaves panning blocked, so the remaining finger does
            // not drag the map.
            if (input.touches.empty()) isBlockPan = false;
        }
        MouseScrollInput();
    }
    // Used up by one frame, also while horizontal is off, so a wheel turn neither repeats nor
    // waits for later.
    input.wheel = 0;
    // The scale comes first: centring and clamping compute their limits from it.
    Ease(dt);
    if (isCentering) Centering(dt);
    Clamp();

    const Placement now = CurrentPlacement();
    if (now == lastPlacement_) return;
    lastPlacement_ = now;
    OnScrollMap(NormalizedPosition());
}

void PinchableScrollRect::Ease(float dt) {
    // Each step covers a share of the difference, which could go on shrinking for many frames; the
    // threshold ends it and leaves the scale that close to CurrentZoom.
    const float threshold = isCentering ? 0.005f : 0.001f;
    if (std::fabs(content.scale - CurrentZoom) <= threshold) return;
    content.scale = content.scale + (CurrentZoom - content.scale) * Fraction(zoomLerpSpeed, dt);
}

void PinchableScrollRect::OnPinchStart() {
    if (input.touches.size() < 2) return;
    const Vector2 p0 = input.touches[0];
    const Vector2 p1 = input.touches[1];
    // Distance() is in content units; times the scale it is a screen distance, so easing during
    // the pinch does not disturb the ratio.
    _startPinchDist = Distance(p0, p1) * content.scale;
    _startPinchZoom = CurrentZoom;
    SetPivotOnScaling((p0 + p1) * 0.5f);
    isBlockPan = true;
}

void PinchableScrollRect::OnPinch() {
    if (input.touches.size() < 2 || !(_startPinchDist > 0)) return;  // fingers on one spot
    const float d = Distance(input.touches[0], input.touches[1]) * content.scale;
    // Measured from the start of the pinch: from zoom 1, fingers going from 100 to 150 apart ask
    // for 1.5.
    CurrentZoom = ClampZoom(_startPinchZoom * d / _startPinchDist, minZoom, maxZoom);
}

void PinchableScrollRect::MouseScrollInput() {
    const float a = input.wheel;
    if (!std::isfinite(a) || std::fabs(a) < std::numeric_limits<float>::denorm_min()) return;
    // A factor, not a step: with sensitivity 0.1 a wheel value of 1 takes zoom 2 to 2.2.
    CurrentZoom = ClampZoom(CurrentZoom * (a * mouseWheelSensitivity + 1), minZoom, maxZoom);
    SetPivotOnScaling(input.pointer);
}

// The result is relative to the pivot, in unscaled units: viewport width 1000, content at x 100
// and scale 2 turn screen x 700 into 200, then 100, then 50.
Vector2 PinchableScrollRect::ScreenToContent(Vector2 screenPoint) const {
    const Vector2 view = screenPoint - viewportSize * 0.5f;
    const Vector2 offset = view - content.AnchoredPosition();
    return {offset.x / content.scale, offset.y / content.scale};
}

float PinchableScrollRect::Distance(Vector2 a, Vector2 b) const {
    return talver::Distance(ScreenToContent(a), ScreenToContent(b));
}

void PinchableScrollRect::SetPivotOnScaling(Vector2 screenPoint) {
    const Vector2 q = ScreenToContent(screenPoint);
    const Vector2 size = content.size;
    // The pivot is a fraction of the size: width 1000, pivot 0.5 and a point 100 to its right give
    // 0.6.
    SetPivot(
        {(content.pivot.x * size.x + q.x) / size.x, (content.pivot.y * size.y + q.y) / size.y});
}

void PinchableScrollRect::SetPivot(Vector2 pivot) {
    const Vector2 old = content.pivot;
    const float s = content.scale;
    content.pivot = pivot;
    const Vector3 shift{-content.size.x * (old.x - pivot.x) * s,
                        -content.size.y * (old.y - pivot.y) * s, 0};
    content.localPosition = content.localPosition + shift;
    dragStartContent_ = dragStartContent_ + ToVector2(shift);  // a drag goes on from here
}

void PinchableScrollRect::CenteringMap(Vector2 point) {
    centeringPoint = point;
    isCentering = true;
    CurrentZoom = attackZoom;
}

// Moves at once, without easing. With width 1000, margin 50 and no insets the right limit is 450,
// so a point at view x 480 shifts the map by -30. Returns false also when the map's edge allows no
// move.
bool PinchableScrollRect::Reveal(Vector2 point, float margin) {
    const Vector2 v = MapToView(point);
    // The shift along one axis that brings v inside [low, high]; none when the free part is
    // narrower than the margins.
    auto shift = [](float v, float low, float high) {
        if (low >= high) return 0.f;
        return v < low ? low - v : v > high ? high - v : 0.f;
    };
    const float dx = shift(v.x, -viewportSize.x / 2 + viewInsets.left + margin,
                           viewportSize.x / 2 - viewInsets.right - margin);
    const float dy = shift(v.y, -viewportSize.y / 2 + viewInsets.bottom + margin,
                           viewportSize.y / 2 - viewInsets.top - margin);
    if (dx == 0 && dy == 0) return false;
    const Vector3 before = content.localPosition;
    auto clampAxis = [this](float size, float pivot, Axis axis, float position) {
        const AxisRange r = Range(size, pivot, axis);
        // Limited here already, or the next Clamp() could take back a move reported as done.
        return isClamped ? std::clamp(position, std::min(r.a, r.b), std::max(r.a, r.b)) : position;
    };
    content.localPosition.x =
        clampAxis(content.size.x, content.pivot.x, Horizontal(), before.x + dx);
    content.localPosition.y = clampAxis(content.size.y, content.pivot.y, Vertical(), before.y + dy);
    isCentering = false;
    return !(content.localPosition == before);
}

void PinchableScrollRect::Centering(float dt) {
    // Map y runs from 0 at the top to minus the height, hence the + 1: -500 of 2000 gives 0.75.
    // Repeated each frame, as a pinch or the wheel may have moved the pivot.
    SetPivot({centeringPoint.x / content.size.x, centeringPoint.y / content.size.y + 1});
    const Vector2 n = NormalizedPosition();
    const bool canScroll = n.x > 0 && n.x < 1 && n.y > 0 && n.y < 1;
    // The point goes to the middle of the part of the view the insets leave free.
    const Vector3 target{(viewInsets.left - viewInsets.right) / 2,
                         (viewInsets.bottom - viewInsets.top) / 2, content.localPosition.z};
    const Vector3 position = content.localPosition;
    if (Length(position - target) > 1 && canScroll) {
        content.localPosition = position + (target - position) * Fraction(shiftSpeed, dt);
        return;
    }
    isCentering = false;  // centred, or the map reached an edge
}

void PinchableScrollRect::Restart() {
    content.pivot = {0.5f, 0.5f};
    content.SetAnchoredPosition({0, 0});
    // content.scale keeps its value here; Update eases it back.
    CurrentZoom = initialZoom;
    isCentering = false;
}

void PinchableScrollRect::OnScrollMap(Vector2 /*position*/) {
    if (!shouldSendScroll || !shouldSendScroll()) return;
    // Sends the goal zoom, not this frame's scale, matching ApplyRemote, which takes its scale as
    // the goal to ease to.
    if (sendScroll) sendScroll(content.AnchoredPosition(), content.pivot, CurrentZoom);
}

void PinchableScrollRect::SetContentAnchoredPosition(Vector2 position) {
    if (isPinching || isBlockPan) return;
    const Vector2 current = content.AnchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    content.SetAnchoredPosition(position);
}

void PinchableScrollRect::BeginDrag(Vector2 screenPoint) {
    isDragging_ = true;
    dragStartPointer_ = screenPoint;
    dragStartContent_ = content.AnchoredPosition();
}

void PinchableScrollRect::Drag(Vector2 screenPoint) {
    if (!isDragging_) return;
    SetContentAnchoredPosition(dragStartContent_ + (screenPoint - dragStartPointer_));
}

void PinchableScrollRect::EndDrag() {
    isDragging_ = false;
}

bool PinchableScrollRect::ApplyRemote(Vector2 anchoredPosition, Vector2 pivot, float scale) {
    // Everything is checked before anything is changed, so a refused view leaves the map as it
    // was.
    if (!Finite(anchoredPosition) || !Finite(pivot) || !std::isfinite(scale) || !(scale > 0)) {
        return false;
    }
    content.SetAnchoredPosition(anchoredPosition);
    // Assigned directly: SetPivot would shift the position, which already belongs to this pivot.
    content.pivot = pivot;
    CurrentZoom = scale;
    return true;
}

// At a the map's high edge meets that of the free view, at b the low edges meet. View 1000, scaled
// size 3000, pivot 0.5 and no insets give -1000 and 1000; scaled size 600 gives 200 and -200, so
// callers order the two before std::clamp.
PinchableScrollRect::AxisRange PinchableScrollRect::Range(float size, float pivot,
                                                          Axis axis) const {
    const float scaled = size * content.scale;
    return {axis.view / 2 - axis.high - (1 - pivot) * scaled,
            -axis.view / 2 + axis.low + pivot * scaled};
}

float PinchableScrollRect::Normalized(float size, float pivot, Axis axis, float position) const {
    const float scaled = size * content.scale;
    // A map that fits the free view gets only 0 or 1; this also keeps the division below from a
    // zero range.
    if (scaled <= axis.view - axis.low - axis.high) {
        return -axis.view / 2 + axis.low > position - pivot * scaled ? 1.f : 0.f;
    }
    const AxisRange r = Range(size, pivot, axis);
    // 0 at b and 1 at a: between -1000 and 1000, position 500 gives 0.25.
    return (r.b - position) / (r.b - r.a);
}

Vector2 PinchableScrollRect::NormalizedPosition() const {
    return {Normalized(content.size.x, content.pivot.x, Horizontal(), content.localPosition.x),
            Normalized(content.size.y, content.pivot.y, Vertical(), content.localPosition.y)};
}

void PinchableScrollRect::Clamp() {
    if (!isClamped) return;
    auto clampAxis = [this](float size, float pivot, Axis axis, float& position) {
        const AxisRange r = Range(size, pivot, axis);
        position = std::clamp(position, std::min(r.a, r.b), std::max(r.a, r.b));
    };
    if (horizontal) {
        clampAxis(content.size.x, content.pivot.x, Horizontal(), content.localPosition.x);
    }
    if (vertical) {
        clampAxis(content.size.y, content.pivot.y, Vertical(), content.localPosition.y);
    }
}

// Changes are noticed on reading, so code may write to content directly. Several changes between
// two reads count once. The placement compared is separate from the one Update keeps for sending.
uint64_t PinchableScrollRect::Revision() const {
    const Placement now = CurrentPlacement();
    if (!(now == countedPlacement_)) {
        countedPlacement_ = now;
        ++revision_;
    }
    return revision_;
}

PinchableScrollRect::Placement PinchableScrollRect::CurrentPlacement() const {
    const Vector2 scaled = content.size * content.scale;
    const Vector2 low{content.localPosition.x - content.pivot.x * scaled.x,
                      content.localPosition.y - content.pivot.y * scaled.y};
    return {content.AnchoredPosition(), low, low + scaled, viewportSize};
}

// At height 2000, pivot 0.5 and scale 2, map y -500 lies 500 above the pivot, so 1000 above
// localPosition.y.
Vector2 PinchableScrollRect::MapToView(Vector2 m) const {
    const float k = content.scale;
    return {content.localPosition.x + k * (m.x - content.pivot.x * content.size.x),
            content.localPosition.y + k * (m.y + (1 - content.pivot.y) * content.size.y)};
}

}  // namespace talver
