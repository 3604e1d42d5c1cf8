#pragma once
// The battle of the report picture: a bot match of two devices, played on the side until one
// device's report window tells of a battle in which one piece retreated and one was destroyed.
// To make such a battle likely, the side preparing a battle also drops its bombing aircraft on
// enemy pieces beside the attacked one (reduced ones first), as a player would, and the dice of
// every battle are fixed: those bombs hit, and the ground die mostly throws the defender back.

#include <memory>
#include <string>

namespace talver {

class AppWindow;
class Bot;
class WindowResult;
class Device;
class DevicePair;

class ReportShot {
  public:
    explicit ReportShot(const std::string& dataDir);
    ~ReportShot();

    // Plays until a report with a retreat and a destroyed piece is open, at most maxSteps bot
    // actions. Returns the device showing it, or, when none was reached, the device that showed
    // the report with the most pictograms (nullptr when no report was seen at all).
    Device* Reach(int maxSteps);
    // Whether a device's report (shown or queued) holds a retreat and a destroyed piece.
    static bool HasRetreatAndLoss(const Device& d);
    // Types the report the window shows, typed to its end, once more from its start (after a
    // fade-in), as the combat code appended it.
    static void Replay(WindowResult& w);
    // Replays the device's report in the window and prints the frame times while it types over
    // the map: each frame is the device's tick, the adapters' reading and a full render read
    // back by grabWindow. Printed as "report_frame_ms p50=... p99=... max=... frames=...
    // typing_p99=...", the last over the frames after the fade-in.
    static void MeasureTyping(AppWindow& window, Device& d);
    // Shows the device in the window with its report hidden, then opens the report again and
    // prints the times of the frames while it fades in, the first of them apart:
    // "report_open_ms first=... max=... frames=...". Taken before the report is drawn first in
    // this run, it is the frame a player sees when a battle's report opens.
    static void MeasureOpening(AppWindow& window, Device& d);
    // Runs frames until the device's report is typed to its end.
    void TypeToEnd(Device& d);
    // Runs frames until the device's report has typed the line beside its retreat (or to its
    // end when it holds none).
    void TypeRetreat(Device& d);
    // The pair, to run its frames.
    DevicePair& Pair() { return *pair_; }

  private:
    std::unique_ptr<DevicePair> pair_;
    std::unique_ptr<Bot> hostBot_, clientBot_;
};

}  // namespace talver
