/*
 * Drives a rebuilt match and puts its host device into the window. Play is a repeating timer that
 * runs one order per tick; a manual step, a step back or a jump stops that timer first, then moves
 * the match. Each move ends in Show, which hands the device over again and emits changed.
 */
#include "app/window/WatchModel.h"

#include <algorithm>
#include <exception>

#include "app/window/DeviceModel.h"
#include "core/device/Device.h"
#include "core/device/MatchWatch.h"

namespace talver {

WatchModel::WatchModel(DeviceModel& device) : device_(device) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Stops at the first Step that returns false; Show still runs, so the playing and error
        // properties are read again.
        if (!watch_ || !watch_->Step()) timer_.stop();
        Show();
    });
}

WatchModel::~WatchModel() = default;

std::optional<std::string> WatchModel::Open(const std::string& file, const std::string& workDir) {
    try {
        watch_ = std::make_unique<MatchWatch>(file, workDir);
    } catch (const std::exception& e) {
        watch_.reset();
        return std::string(e.what());
    }
    Show();
    return std::nullopt;
}

int WatchModel::At() const {
    return watch_ ? watch_->At() : 0;
}

int WatchModel::Orders() const {
    return watch_ ? watch_->Orders() : 0;
}

int WatchModel::Turn() const {
    return watch_ ? watch_->Turn() : 0;
}

QString WatchModel::Error() const {
    return watch_ ? QString::fromStdString(watch_->Error()) : QString();
}

void WatchModel::Show() {
    if (watch_) {
        Device& shown = watch_->Pair().Host();
        // The rebuilt match only shows: nothing a tap would do reaches it.
        device_.SetDevice(&shown);
    }
    emit changed();
}

void WatchModel::play() {
    if (!watch_) return;
    // The interval is in milliseconds: speed 1 waits 1000, speed 16 waits 62 and speed 0.25 waits
    // 4000.
    timer_.start(static_cast<int>(1000 / speed_));
    emit changed();
}

void WatchModel::pause() {
    timer_.stop();
    emit changed();
}

void WatchModel::step() {
    if (!watch_) return;
    timer_.stop();
    watch_->Step();
    Show();
}

void WatchModel::back() {
    // At order 0 there is nothing earlier, so a running play is left running.
    if (!watch_ || watch_->At() == 0) return;
    timer_.stop();
    watch_->To(watch_->At() - 1);
    Show();
}

void WatchModel::toTurn(int turn) {
    if (!watch_) return;
    timer_.stop();
    watch_->ToTurn(turn);
    Show();
}

void WatchModel::faster() {
    speed_ = std::min(speed_ * 2, 16.0);
    // Restarted only while playing, since starting the timer on a paused match would set it going.
    if (timer_.isActive()) timer_.start(static_cast<int>(1000 / speed_));
    emit changed();
}

void WatchModel::slower() {
    speed_ = std::max(speed_ / 2, 0.25);
    if (timer_.isActive()) timer_.start(static_cast<int>(1000 / speed_));
    emit changed();
}

void WatchModel::close() {
    timer_.stop();
    // The window lets go of the device before watch_, which owns it, is destroyed. The speed is
    // kept for the next match.
    device_.SetDevice(nullptr);
    watch_.reset();
    emit changed();
    emit closed();
}

}  // namespace talver
