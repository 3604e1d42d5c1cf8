#pragma once
// A whole match played in the window by the self-play bot, through the window's input as a
// finger would play it (WindowHands). Game time is virtual: every turn of the event loop runs
// one frame of a fixed length, however long it took, so pieces walk and the rules' waits pass
// at once; only the network runs on real time. The bot acts when its device is still: no rule
// timer pending, no piece walking, its orders acknowledged by the other device. At the end it
// prints the database hash ("db_hash ...") and a summary line ("summary ...").

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace talver {

class AppWindow;
class Bot;
class ChannelNetworkLayer;
class Device;
class WindowHands;

struct BotMatchOptions {
    uint32_t seed = 1;
    int maxSeconds = 300;        // real seconds before the match is given up
    bool endAfterTurn5 = false;  // the answer to the turn-5 question
};

class BotMatch : public QObject {
    Q_OBJECT

  public:
    // Everything given outlives the object; the window does not run the device's time itself.
    BotMatch(AppWindow& window, Device& device, ChannelNetworkLayer& net, BotMatchOptions options);
    ~BotMatch() override;

    // Prints the end lines; the exit code: 0 for a match that ended normally.
    int Finish();

  private:
    enum class End { None, Normal, Disconnected, Timeout };
    void Frame();
    void Observe();
    bool MayAct() const;

    AppWindow& window_;
    Device& device_;
    ChannelNetworkLayer& net_;
    BotMatchOptions options_;
    std::unique_ptr<WindowHands> hands_;
    std::unique_ptr<Bot> bot_;
    QTimer timer_;
    QElapsedTimer clock_;
    uint64_t frames_ = 0, lastActFrame_ = 0, acts_ = 0;
    qint64 endMs_ = -1;
    bool matchShown_ = false, gameOver_ = false;
    End end_ = End::None;
};

}  // namespace talver
