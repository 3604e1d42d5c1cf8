#pragma once
// Watches the connection of a match in progress. The match does not end when the link drops:
// the connection may go unheard for the resume window (a setting, 120 s by default) while the
// channel keeps knocking, and the other device is taken back when it is heard again, with
// everything queued on either side delivered once. Nothing heard for LOST_AFTER counts as a
// drop: the window's time runs, the player is told and cannot give orders; hearing the other
// device again ends the drop. After the window the connection ends and the match with it, as a
// disconnection does. Runs per frame on the loop it is given, in real time.
//
// On a link that loses many of the other device's packets, a run of lost keep-alives alone
// would often read as a drop: there the silence that counts is longer, as many keep-alive
// periods as make all of them being lost as unlikely as LOST_CHANCE (up to LOST_AFTER_MOST).
// The loss is measured over the last LOSS_WINDOW from the gaps in the packets heard.

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "core/platform/FrameLoop.h"
#include "core/platform/INetworkLayer.h"

namespace talver {

class ISettings;
class Log;

class ConnectionWatch {
  public:
    static constexpr const char* RESUME_WINDOW_KEY = "ResumeWindowSeconds";
    static constexpr int RESUME_WINDOW_SECONDS = 120;
    // Silence this long at least is a drop: longer than two keep-alive periods of the channel.
    static constexpr std::chrono::milliseconds LOST_AFTER{5000};
    static constexpr std::chrono::milliseconds LOST_AFTER_MOST{10000};
    static constexpr double LOST_CHANCE = 1e-3;
    static constexpr std::chrono::milliseconds KEEPALIVE{1000};  // the channel's ping period
    static constexpr std::chrono::seconds LOSS_WINDOW{30};
    static constexpr const char* LOST_TEXT = "Связь с противником потеряна. Восстанавливаем…";
    static constexpr const char* RESUMED_TEXT = "Связь с противником восстановлена.";
    static constexpr const char* GIVE_UP_TEXT = "Выйти в лобби";
    // How long the notice of a resumed connection stays.
    static constexpr double NOTICE_MS = 3000;

    // All references outlive the object.
    ConnectionWatch(INetworkLayer& net, FrameLoop& frames, ISettings& settings, Log& log);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The match has started on a standing connection: the layer's silence limit becomes the
    // resume window and the watch begins.
    void Begin();
    // The match or its connection is over: the watch stops, a drop with it.
    void End();
    // The program goes to the background or the device to sleep: a drop at once, until the
    // other device is heard again.
    void Suspend();

    bool Watching() const { return watching_; }
    bool Lost() const { return lost_; }
    // Whole seconds of the resume window left during a drop.
    int SecondsLeft() const;
    // What the player reads during a drop: LOST_TEXT and the time left as m:ss.
    std::string Text() const;
    // RESUMED_TEXT for NOTICE_MS after a drop has ended with the other device heard, else "".
    std::string Notice() const;
    // The resume window from the settings: whole seconds from 10 to 3600, else the default.
    std::chrono::seconds Window() const;
    // The silence that counts as a drop now (see above).
    std::chrono::milliseconds LostAfter() const { return lostAfter_; }
    // The share of the other device's packets lost over the last LOSS_WINDOW, as measured.
    double Loss() const { return loss_; }
    // Drops seen and drops resumed since the object was made.
    int Drops() const { return drops_; }
    int Resumes() const { return resumes_; }

    // A drop began (true) or ended with the other device heard again (false).
    std::function<void(bool lost)> OnChange;
    // Whether the match has ended here: from then on the connection is waited for no longer
    // than AFTER_END, as before the resume window existed, and the watch stops.
    std::function<bool()> MatchOver;
    static constexpr std::chrono::seconds AFTER_END{10};

  private:
    void Check();
    void SetLost(bool lost);
    void MeasureLoss();

    INetworkLayer& net_;
    FrameLoop& frames_;
    ISettings& settings_;
    Log& log_;
    FrameLoop::TimerId check_ = 0;
    bool watching_ = false;
    bool lost_ = false;
    bool suspended_ = false;  // lost by Suspend: until something is heard after it
    std::chrono::milliseconds silence_{};
    double resumedAtMs_ = -1;  // on frames_, when the last drop ended with the other heard
    struct Sample {
        double atMs = 0;
        INetworkLayer::PacketTally tally;
    };
    std::deque<Sample> samples_;  // one a second over LOSS_WINDOW, the newest last
    double loss_ = 0;
    std::chrono::milliseconds lostAfter_ = LOST_AFTER;
    int drops_ = 0, resumes_ = 0;
};

}  // namespace talver
