/*
 * Keeps timers and per-frame callbacks in one map and runs them as the clock advances. The
 * starting methods only store an entry; Tick alone moves the time and the frame count and calls
 * the actions, timers before frame callbacks. There is no locking, so calls must not overlap
 * across threads.
 */
#include "core/platform/FrameLoop.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace talver {

FrameLoop::TimerId FrameLoop::Add(Entry entry) {
    // Ids start at 1, which leaves 0 free to mean "none found" in Tick.
    const TimerId id = nextId_++;
    entry.order = id;
    entries_.emplace(id, std::move(entry));
    return id;
}

FrameLoop::TimerId FrameLoop::After(TimerOwner owner, double delayMs, Action action) {
    return Add({owner,
                Kind::Once,
                nowMs_ + delayMs,
                0,
                0,
                0,
                std::make_shared<Action>(std::move(action)),
                {}});
}

FrameLoop::TimerId FrameLoop::Every(TimerOwner owner, double periodMs, Action action, bool runNow) {
    return Add({owner,
                Kind::Repeat,
                nowMs_ + (runNow ? 0 : periodMs),
                periodMs,
                0,
                0,
                std::make_shared<Action>(std::move(action)),
                {}});
}

// Tick raises the frame count before it runs anything, so a call made during frame 5 stores 6 and
// waits for the next Tick, though its due time has already come.
FrameLoop::TimerId FrameLoop::NextFrame(TimerOwner owner, Action action) {
    return Add({owner,
                Kind::Once,
                nowMs_,
                0,
                0,
                frames_ + 1,
                std::make_shared<Action>(std::move(action)),
                {}});
}

FrameLoop::TimerId FrameLoop::OnFrame(TimerOwner owner, FrameAction action) {
    return Add({owner,
                Kind::Frame,
                0,
                0,
                0,
                frames_ + 1,
                {},
                std::make_shared<FrameAction>(std::move(action))});
}

void FrameLoop::Cancel(TimerId id) {
    entries_.erase(id);
}

void FrameLoop::CancelAll(TimerOwner owner) {
    std::erase_if(entries_, [owner](const auto& kv) { return kv.second.owner == owner; });
}

double FrameLoop::NextDueMs() const {
    double due = std::numeric_limits<double>::infinity();
    for (const auto& [id, e] : entries_) {
        if (e.kind == Kind::Frame) continue;
        due = std::min(due, e.minFrame > frames_ ? nowMs_ : std::max(e.dueMs, nowMs_));
    }
    return due;
}

void FrameLoop::Tick(float dtSeconds) {
    nowMs_ += static_cast<double>(dtSeconds) * 1000.0;
    ++frames_;

    // Due timers, earliest first; an action may start or cancel timers, so look again each time.
    for (;;) {
        TimerId best = 0;
        double bestDue = std::numeric_limits<double>::infinity();
        uint64_t bestOrder = 0;
        for (const auto& [id, e] : entries_) {
            if (e.kind == Kind::Frame || e.dueMs > nowMs_ || e.minFrame > frames_) continue;
            if (e.dueMs < bestDue || (e.dueMs == bestDue && e.order < bestOrder)) {
                best = id;
                bestDue = e.dueMs;
                bestOrder = e.order;
            }
        }
        if (best == 0) break;
        auto it = entries_.find(best);
        // Keeps the function alive while it runs, even if its entry is erased here or cancelled by
        // the action itself.
        std::shared_ptr<Action> action = it->second.action;
        if (it->second.kind == Kind::Once) {
            entries_.erase(it);
        } else {
            // Counts from the old due time, so missed runs are caught up: with a period of 100 due
            // at 100, a Tick reaching 350 runs it three times and leaves 400. A zero period steps
            // by 1 ms, or this loop would not end.
            it->second.dueMs += it->second.periodMs > 0 ? it->second.periodMs : 1;
        }
        (*action)();
    }

    // Frame callbacks that exist now; one cancelled by an earlier callback does not run.
    std::vector<TimerId> frameIds;
    for (const auto& [id, e] : entries_) {
        if (e.kind == Kind::Frame && e.minFrame <= frames_) frameIds.push_back(id);
    }
    // Looks each id up again, since a callback may erase entries.
    for (TimerId id : frameIds) {
        auto it = entries_.find(id);
        if (it == entries_.end()) continue;
        std::shared_ptr<FrameAction> frame = it->second.frame;
        (*frame)(dtSeconds);
    }
}

}  // namespace talver
