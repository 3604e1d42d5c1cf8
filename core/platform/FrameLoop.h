#pragma once
// The frame loop and timers of one device. Time enters only through Tick(dt): on a device the
// Qt adapter calls it from its frame timer, in tests and talver-cli a script advances virtual
// time. Every timer and frame callback belongs to an owner (the object that started it), so an
// object can cancel all of its pending work at once when it becomes inactive.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace talver {

// Identifies the object that owns a timer; usually `this` of that object.
using TimerOwner = const void*;

class FrameLoop {
  public:
    using TimerId = uint64_t;
    using Action = std::function<void()>;
    using FrameAction = std::function<void(float dt)>;

    // Milliseconds of time advanced so far.
    double NowMs() const { return nowMs_; }
    // Number of frames run so far.
    uint64_t FrameCount() const { return frames_; }

    // Runs `action` once, `delayMs` after now (at the first Tick that reaches that time).
    TimerId After(TimerOwner owner, double delayMs, Action action);
    // Runs `action` every `periodMs`; the first run is at once (during the next Tick) when
    // `runNow`, else one period from now.
    TimerId Every(TimerOwner owner, double periodMs, Action action, bool runNow = false);
    // Runs `action` once at the next frame (never in the frame that is running now).
    TimerId NextFrame(TimerOwner owner, Action action);
    // Runs `action(dt)` at every frame until cancelled.
    TimerId OnFrame(TimerOwner owner, FrameAction action);

    // Cancels one timer; an unknown or finished id is ignored.
    void Cancel(TimerId id);
    // Cancels every timer and frame callback of `owner`.
    void CancelAll(TimerOwner owner);
    // Whether the timer is still pending.
    bool IsPending(TimerId id) const { return entries_.count(id) != 0; }
    // Whether `owner` has a timer (not a frame callback) pending.
    bool HasTimersOf(TimerOwner owner) const {
        for (const auto& [id, e] : entries_) {
            if (e.owner == owner && e.kind != Kind::Frame) return true;
        }
        return false;
    }

    // The time at which the earliest timer is due, NowMs() for one that waits for the next
    // frame; infinity when no timer is pending. Frame callbacks do not count: they run at every
    // Tick, whenever it comes. A caller that sleeps while nothing changes wakes by then.
    double NextDueMs() const;

    // Advances time by dtSeconds and runs one frame: first every timer that is due, in due-time
    // order (timers started meanwhile whose time has come run too), then the frame callbacks.
    void Tick(float dtSeconds);

  private:
    enum class Kind { Once, Repeat, Frame };
    struct Entry {
        TimerOwner owner;                    // who started it
        Kind kind;                           // one-shot, periodic or per-frame
        double dueMs;                        // next due time (timers)
        double periodMs;                     // period (Repeat)
        uint64_t order;                      // start order, to break ties between equal due times
        uint64_t minFrame;                   // first frame in which it may run
        std::shared_ptr<Action> action;      // timers; shared so a running one keeps its state
        std::shared_ptr<FrameAction> frame;  // per-frame callbacks, likewise
    };

    TimerId Add(Entry entry);

    double nowMs_ = 0;
    uint64_t frames_ = 0;
    uint64_t nextId_ = 1;
    std::map<TimerId, Entry> entries_;
};

}  // namespace talver
