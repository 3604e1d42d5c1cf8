#include "app/window/FrameDriver.h"

#include <QAbstractEventDispatcher>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/window/DeviceModel.h"
#include "core/device/Device.h"

namespace talver {

namespace {
constexpr float kLongestFrame = 0.25f;  // a stall is not replayed as one long frame
}  // namespace

FrameDriver::FrameDriver(QQuickWindow& window, DeviceModel& model, bool tick)
    : window_(window), model_(model), tick_(tick) {
    clock_.start();
    connect(&window_, &QQuickWindow::afterAnimating, this, &FrameDriver::OnFrame);
    if (!tick_) return;
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &FrameDriver::Step);
    // What the event loop delivered outside a step is read before it sleeps; a change shown
    // makes the window draw, and the frame steps the device.
    connect(QAbstractEventDispatcher::instance(thread()), &QAbstractEventDispatcher::aboutToBlock,
            this, &FrameDriver::SyncNow);
    wake_.start(0);
}

double FrameDriver::WakeDelayMs(double sinceFrameMs, double untilDueMs) {
    const double longest = sinceFrameMs < kAwakeMs ? kFrameMs : kPollMs;
    return std::clamp(untilDueMs, 0.0, longest);
}

void FrameDriver::SyncNow() {
    model_.Sync();
}

void FrameDriver::OnFrame() {
    const qint64 now = clock_.nsecsElapsed();
    if (lastFrame_ >= 0) frameTimes_.push_back(static_cast<double>(now - lastFrame_) / 1e6);
    lastFrame_ = now;
    ++framesDrawn_;
    if (tick_) {
        Step();
    } else {
        SyncNow();
    }
}

void FrameDriver::Step() {
    const qint64 now = clock_.nsecsElapsed();
    const float dt = static_cast<float>(now - lastStep_) / 1e9f;
    lastStep_ = now;
    Device* d = model_.GetDevice();
    // The game does not replay a stall; the session's real-time timers count it.
    if (d && !d->closed) d->Tick(std::min(dt, kLongestFrame), dt);
    SyncNow();
    Arm();
}

void FrameDriver::Arm() {
    const Device* d = model_.GetDevice();
    double untilDue = std::numeric_limits<double>::infinity();
    if (d) {
        untilDue = d->frames.NextDueMs() - d->frames.NowMs();
        untilDue = std::min(untilDue, d->realFrames.NextDueMs() - d->realFrames.NowMs());
    }
    const double sinceFrame =
        lastFrame_ < 0 ? 0 : static_cast<double>(clock_.nsecsElapsed() - lastFrame_) / 1e6;
    wake_.start(static_cast<int>(std::ceil(WakeDelayMs(sinceFrame, untilDue))));
}

}  // namespace talver
