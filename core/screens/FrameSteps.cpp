#include "core/screens/FrameSteps.h"

#include <memory>
#include <utility>

namespace talver {

FrameLoop::TimerId StartSteps(FrameLoop& frames, TimerOwner owner, std::function<bool()> step) {
    if (!step()) return 0;
    // The frame loop copies a callback before running it: keep the step (and whatever state it
    // carries from frame to frame) in one shared place.
    auto shared = std::make_shared<std::function<bool()>>(std::move(step));
    auto id = std::make_shared<FrameLoop::TimerId>(0);
    const uint64_t startFrame = frames.FrameCount();
    *id = frames.OnFrame(owner, [&frames, id, startFrame, shared](float) {
        if (frames.FrameCount() == startFrame) return;  // started in this very frame
        if (!(*shared)()) frames.Cancel(*id);
    });
    return *id;
}

}  // namespace talver
