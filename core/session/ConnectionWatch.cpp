/*
 * Turns the network layer's silence time into a lost or resumed state, frame by frame. Begin
 * registers Check, which stops the watch when the layer or the match is over, and otherwise lets
 * MeasureLoss adjust the threshold before SetLost applies it. silence_ keeps the last reading,
 * both to notice that something was heard and to count the seconds left.
 */
#include "core/session/ConnectionWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/platform/INetworkLayer.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
#include "core/session/NetConnection.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";
constexpr uint64_t kFewestPackets = 20;  // fewer sent in the window tell nothing of the loss

}  // namespace

ConnectionWatch::ConnectionWatch(INetworkLayer& net, FrameLoop& frames, ISettings& settings,
                                 Log& log)
    : net_(net), frames_(frames), settings_(settings), log_(log) {}

ConnectionWatch::~ConnectionWatch() {
    frames_.CancelAll(this);
}

// ParsePort serves as a plain number parser here: "90" gives 90 s, while "5" or "4000" logs an
// error and gives the default. The setting is read again on each call.
std::chrono::seconds ConnectionWatch::Window() const {
    const auto text = settings_.Get(RESUME_WINDOW_KEY);
    if (!text) return std::chrono::seconds(RESUME_WINDOW_SECONDS);
    const auto value = NetConnection::ParsePort(*text);  // digits only, 1 to 65535
    if (!value || *value < 10 || *value > 3600) {
        log_.Error(kDomain, "Неверное окно восстановления связи, взято " +
                                std::to_string(RESUME_WINDOW_SECONDS) + " с");
        return std::chrono::seconds(RESUME_WINDOW_SECONDS);
    }
    return std::chrono::seconds(*value);
}

void ConnectionWatch::Begin() {
    // Clears the old state and cancels an earlier frame callback, so Check is never registered
    // twice.
    End();
    net_.SetSilenceLimit(Window());
    watching_ = true;
    check_ = frames_.OnFrame(this, [this](float) { Check(); });
}

void ConnectionWatch::End() {
    frames_.Cancel(check_);
    check_ = 0;
    watching_ = false;
    suspended_ = false;
    silence_ = {};
    resumedAtMs_ = -1;
    samples_.clear();
    loss_ = 0;
    lostAfter_ = LOST_AFTER;
    // Bypasses SetLost, which would count a resumption and start the notice. OnChange comes last,
    // so its listener finds the watch already stopped.
    if (lost_) {
        lost_ = false;
        if (OnChange) OnChange(false);
    }
}

void ConnectionWatch::Suspend() {
    if (!watching_) return;
    suspended_ = true;
    silence_ = net_.Silence();
    SetLost(true);
}

void ConnectionWatch::Check() {
    if (!net_.IsRunning()) {
        End();
        return;
    }
    if (MatchOver && MatchOver()) {
        net_.SetSilenceLimit(AFTER_END);
        End();
        return;
    }
    MeasureLoss();
    const auto silence = net_.Silence();
    // Something was heard since the last look: the silence started again.
    const bool heard = silence < silence_;
    silence_ = silence;
    // After Suspend the threshold does not matter, only a falling reading: from 900 ms to 950 ms
    // the drop stands, from 900 ms to 40 ms it ends.
    if (suspended_) {
        if (!heard) return;
        suspended_ = false;
    }
    SetLost(silence >= lostAfter_);
}

void ConnectionWatch::MeasureLoss() {
    const double now = frames_.NowMs();
    if (!samples_.empty() && now - samples_.back().atMs < 1000) return;
    const INetworkLayer::PacketTally tally = net_.PacketsHeard();
    // A new connection counts afresh.
    if (!samples_.empty() && tally.sent < samples_.back().tally.sent) samples_.clear();
    samples_.push_back({now, tally});
    const double windowMs = std::chrono::duration<double, std::milli>(LOSS_WINDOW).count();
    while (samples_.size() > 1 && now - samples_.front().atMs > windowMs) samples_.pop_front();
    const auto& first = samples_.front().tally;
    const uint64_t sent = tally.sent - first.sent;
    if (sent < kFewestPackets) return;  // too little to say: the last measure stands
    // The cap keeps the loss from going below 0 should more packets be heard than were counted as
    // sent.
    const uint64_t heard = std::min(tally.heard - first.heard, sent);
    loss_ = 1.0 - static_cast<double>(heard) / static_cast<double>(sent);
    auto after = LOST_AFTER;
    if (loss_ > 0) {
        // The smallest n for which loss to the power n is at most LOST_CHANCE. With 30 sent and 21
        // heard the loss is 0.3, n is 5.74 rounded up to 6, and the threshold becomes 6000 ms.
        const double periods = std::ceil(std::log(LOST_CHANCE) / std::log(loss_));
        after = std::chrono::milliseconds(static_cast<int64_t>(std::min(periods, 1e6)) *
                                          KEEPALIVE.count());
    }
    lostAfter_ = std::clamp(after, LOST_AFTER, LOST_AFTER_MOST);
}

void ConnectionWatch::SetLost(bool lost) {
    // Check calls this each frame; only a real change is counted, logged and reported.
    if (lost == lost_) return;
    lost_ = lost;
    if (lost) {
        ++drops_;
        log_.Write(kDomain, "Связь со вторым игроком потеряна, ждём до " +
                                std::to_string(Window().count()) + " с");
    } else {
        ++resumes_;
        resumedAtMs_ = frames_.NowMs();
        log_.Write(kDomain, "Связь со вторым игроком восстановлена");
    }
    if (OnChange) OnChange(lost);
}

int ConnectionWatch::SecondsLeft() const {
    // Silence is cut to whole seconds: 5400 ms of a 120 s window leaves 115.
    const auto left = Window() - std::chrono::duration_cast<std::chrono::seconds>(silence_);
    return static_cast<int>(std::max<std::chrono::seconds::rep>(0, left.count()));
}

std::string ConnectionWatch::Notice() const {
    // A negative resumedAtMs_ means no drop has been resumed since the watch last began or ended.
    if (resumedAtMs_ < 0 || lost_ || frames_.NowMs() - resumedAtMs_ > NOTICE_MS) return "";
    return RESUMED_TEXT;
}

std::string ConnectionWatch::Text() const {
    const int left = SecondsLeft();
    char time[16];
    // 115 seconds reads "1:55"; the longest window, 3600, reads "60:00" and fits the buffer.
    std::snprintf(time, sizeof time, "%d:%02d", left / 60, left % 60);
    return std::string(LOST_TEXT) + " " + time;
}

}  // namespace talver
