#pragma once
// Per-frame step sequences on the frame loop, in the manner of a coroutine that waits for the
// next displayed frame after each step.

#include <functional>

#include "core/platform/FrameLoop.h"

namespace talver {

// Runs `step` at once and then once in each later frame for as long as it returns true. A
// sequence started during a frame never runs a second step in that same frame. The sequence
// belongs to `owner` (FrameLoop::CancelAll(owner) stops it). Returns the id of its frame
// callback, or 0 when the first step already ended it.
FrameLoop::TimerId StartSteps(FrameLoop& frames, TimerOwner owner, std::function<bool()> step);

}  // namespace talver
