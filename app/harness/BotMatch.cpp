/*
 * Plays one match from a timer and reports how it went. Each timeout runs Frame, which advances
 * the rules, syncs the window, lets Observe record what the screens show, and then acts, gives up
 * or waits. Once end_ leaves None it never changes again; Frame keeps running until the network
 * has drained or a time limit passes, and then quits the event loop. Finish reads the state left
 * by then.
 */
#include "app/harness/BotMatch.h"

#include <QGuiApplication>
#include <cstdio>

#include "app/harness/WindowHands.h"
#include "app/window/AppWindow.h"
#include "core/data/DbHash.h"
#include "core/device/Bot.h"
#include "core/device/Device.h"
#include "core/platform/ChannelNetworkLayer.h"

namespace talver {

namespace {

constexpr float kFrameSeconds = 1.0f / 30;  // game time of one frame
constexpr int kTimerMs = 1;                 // real time between frames, at least
constexpr uint64_t kFramesBetweenActs = 2;
constexpr qint64 kDrainMs = 5000;  // longest wait for the close handshake after the end
constexpr const char* kGameOver = "<align=center><size=45>Игра окончена!</size></align>";

}  // namespace

BotMatch::BotMatch(AppWindow& window, Device& device, ChannelNetworkLayer& net,
                   BotMatchOptions options)
    : window_(window),
      device_(device),
      net_(net),
      options_(options),
      hands_(std::make_unique<WindowHands>(window.Window(), window.Model())) {
    BotStyle style;
    style.endAfterTurn5 = options_.endAfterTurn5;
    // Unsigned arithmetic, so a large seed wraps instead of overflowing: seed 1 gives 7922. The
    // bot is given *hands_, so hands_ must exist first; it is also declared first, so the bot is
    // destroyed before it.
    bot_ = std::make_unique<Bot>(device_, options_.seed * 7919u + 3, style, *hands_);
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, &BotMatch::Frame);
    timer_.start(kTimerMs);
}

// Defined here because the unique_ptr members need the complete Bot and WindowHands, which the
// header only declares.
BotMatch::~BotMatch() = default;

bool BotMatch::MayAct() const {
    // After an act in frame 10, frame 11 is refused and frame 12 is the first allowed, so Tick has
    // run twice on the act's effects.
    if (frames_ - lastActFrame_ < kFramesBetweenActs) return false;
    if (device_.frames.HasTimersOf(&device_.game)) return false;
    if (device_.screenMain.AnyPieceWalks()) return false;
    // A dialog fading out still covers the screen.
    if (device_.dialog.window.shown && device_.dialog.IsFadingOut()) return false;
    if (device_.result.window.shown && device_.result.IsFadingOut()) return false;
    // The report of its own battle is on its way: it shows once the other device stored it.
    if (device_.game.HeldReport.Holding()) return false;
    return !net_.IsRunning() || net_.Stats().bytes_in_flight == 0;
}

void BotMatch::Frame() {
    ++frames_;
    // A closed program runs no more rules; only the network drains.
    if (!device_.closed) device_.Tick(kFrameSeconds);
    window_.Driver().SyncNow();
    Observe();
    const qint64 now = clock_.elapsed();
    if (end_ == End::None) {
        // The clock starts in the constructor, so the limit also covers the wait for a match that
        // never appears. Widening before the multiplication keeps a large limit from overflowing
        // int.
        if (now > qint64{options_.maxSeconds} * 1000) {
            end_ = End::Timeout;
            device_.netConnection.Reset();
        } else if (matchShown_ && MayAct()) {
            // A battle's report covers the map: the bot closes it as a player does.
            const bool report = device_.result.window.shown;
            if (report) hands_->Press(device_, "reportClose");
            const std::string done = report ? "close report" : bot_->Act();
            // An empty answer leaves lastActFrame_ alone, so the bot is asked again next frame.
            if (!done.empty()) {
                std::printf("bot %s\n", done.c_str());
                lastActFrame_ = frames_;
                ++acts_;
            }
        }
    }
    if (end_ == End::None) return;
    // Set once, so the drain limit counts from the first frame that saw the end.
    if (endMs_ < 0) endMs_ = now;
    if (!net_.Draining() || now - endMs_ > kDrainMs) {
        timer_.stop();
        QGuiApplication::quit();
    }
}

void BotMatch::Observe() {
    const Game& g = device_.game;
    if (!matchShown_ && g.Data && device_.screenMain.screen.shown) {
        matchShown_ = true;
        std::printf("match side=%s turn=%d\n", g.IsRKKA_OnPC ? "rkka" : "germany", g.Turn);
        std::fflush(stdout);
    }
    // A prefix test, remembered in gameOver_ because the dialog may be gone when the lobby shows.
    if (device_.dialog.window.shown && device_.dialog.outputText.text.rfind(kGameOver, 0) == 0)
        gameOver_ = true;
    // Without the matchShown_ test, the lobby before the match would count as its end.
    if (end_ != End::None || !matchShown_) return;
    if (device_.closed || device_.lobby.screen.shown)
        end_ = gameOver_ ? End::Normal : End::Disconnected;
}

int BotMatch::Finish() {
    const Game& g = device_.game;
    // None also prints as "timeout", and every result but Normal returns 1.
    const char* result = end_ == End::Normal         ? "ended"
                         : end_ == End::Disconnected ? "disconnected"
                                                     : "timeout";
    std::printf("db_hash %s\n", g.Data ? DbHash::Of(g.Data->Con()).c_str() : "");
    std::printf(
        "summary side=%s result=%s turn=%d acts=%llu unreached=%d frames=%llu seconds=%.1f\n",
        g.IsRKKA_OnPC ? "rkka" : "germany", result, g.Turn, static_cast<unsigned long long>(acts_),
        hands_->Unreached(), static_cast<unsigned long long>(frames_),
        static_cast<double>(clock_.elapsed()) / 1000.0);
    std::fflush(stdout);
    return end_ == End::Normal ? 0 : 1;
}

}  // namespace talver
