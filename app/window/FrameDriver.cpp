#include "app/window/FrameDriver.h"

#include <QQuickWindow>

#include "app/window/DeviceModel.h"
#include "core/device/Device.h"

namespace talver {

namespace {
constexpr int kFrameMs = 16;
constexpr float kLongestFrame = 0.25f;  // a stall is not replayed as one long frame
}  // namespace

FrameDriver::FrameDriver(QQuickWindow& window, DeviceModel& model, bool tick)
    : window_(window), model_(model), tick_(tick) {
    clock_.start();
    connect(&window_, &QQuickWindow::afterAnimating, this, &FrameDriver::OnFrame);
    if (tick_) {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, &window_, &QQuickWindow::requestUpdate);
        timer_.start(kFrameMs);
    }
}

void FrameDriver::SyncNow() {
    model_.Sync();
}

void FrameDriver::OnFrame() {
    const qint64 now = clock_.nsecsElapsed();
    const float dt = static_cast<float>(now - last_) / 1e9f;
    if (last_ != 0) frameTimes_.push_back(static_cast<double>(now - last_) / 1e6);
    last_ = now;
    Device* d = model_.GetDevice();
    // The game does not replay a stall; the session's real-time timers count it.
    if (tick_ && d && !d->closed) d->Tick(std::min(dt, kLongestFrame), dt);
    SyncNow();
}

}  // namespace talver
