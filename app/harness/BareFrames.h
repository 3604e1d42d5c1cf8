#pragma once
// The yardstick of the frame times: a bare Qt Quick window of the same size, one full-window
// rectangle whose colour changes every frame, rendered and read back by grabWindow as the map
// sweep's frames are. Its frames are taken in turns with the measured ones (a part of each at a
// time), so that both meet the same load of the machine.

#include <QQmlApplicationEngine>
#include <QSize>
#include <vector>

class QQuickWindow;

namespace talver {

class BareFrames {
  public:
    explicit BareFrames(QSize size);

    bool Ok() const { return window_ != nullptr; }
    // One frame of the bare window, in milliseconds; its time is also kept.
    double Frame();
    const std::vector<double>& Times() const { return times_; }
    // Prints "frame_ms_bare p50=... p99=... frames=..." over the frames so far.
    void Print() const;

  private:
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    int frame_ = 0;
    std::vector<double> times_;
};

}  // namespace talver
