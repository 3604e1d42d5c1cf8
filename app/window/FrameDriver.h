#pragma once
// The frame loop of the window. Every frame the window draws, the device runs one Tick of the
// time since its last step, then the adapters read what changed, and an item whose picture
// changed asks for the next frame. Between drawn frames a single-shot timer steps the device:
// at the frame rate while the window has drawn lately, else at the device's next timer and at
// least every kPollMs (for what the device looks at once a frame, as a held key). A still
// screen draws nothing. Whatever the event loop delivered (a datagram, a reply of the
// services, a tap) is read before the loop sleeps.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <vector>

class QQuickWindow;

namespace talver {

class Device;
class DeviceModel;

class FrameDriver : public QObject {
    Q_OBJECT

  public:
    static constexpr double kFrameMs = 20;   // between steps while the window draws
    static constexpr double kAwakeMs = 250;  // how long after a drawn frame that goes on
    static constexpr double kPollMs = 100;   // the longest sleep of a still screen

    // The window and the model outlive the driver. `tick`: whether the driver runs the
    // device's time (off when the caller advances it, as the screenshots do).
    FrameDriver(QQuickWindow& window, DeviceModel& model, bool tick);

    // The adapters read the device now.
    void SyncNow();
    // Frame times in milliseconds between window frames, for the figures.
    const std::vector<double>& FrameTimes() const { return frameTimes_; }
    // Frames the window has drawn so far.
    uint64_t FramesDrawn() const { return framesDrawn_; }

    // Milliseconds until the next step: `sinceFrameMs` since the window last drew, `untilDueMs`
    // until the device's earliest timer (infinity for none).
    static double WakeDelayMs(double sinceFrameMs, double untilDueMs);

  private:
    void OnFrame();
    // Runs the device's time up to now and reads it; then the next wake is set.
    void Step();
    void Arm();

    QQuickWindow& window_;
    DeviceModel& model_;
    bool tick_;
    QElapsedTimer clock_;
    qint64 lastStep_ = 0, lastFrame_ = -1;  // nanoseconds on clock_
    QTimer wake_;
    std::vector<double> frameTimes_;
    uint64_t framesDrawn_ = 0;
};

}  // namespace talver
