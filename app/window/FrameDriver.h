#pragma once
// The frame loop of the window: every frame the window animates, the device runs one Tick of
// the time since the last frame, then the adapters read what changed. A 60 Hz timer asks the
// window for the next frame, so that time goes on while nothing is drawn.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QQuickWindow;

namespace talver {

class Device;
class DeviceModel;

class FrameDriver : public QObject {
    Q_OBJECT

  public:
    // The window and the model outlive the driver. `tick`: whether the driver runs the
    // device's time (off when the caller advances it, as the screenshots do).
    FrameDriver(QQuickWindow& window, DeviceModel& model, bool tick);

    // The adapters read the device now.
    void SyncNow();
    // Frame times in milliseconds between window frames, for the figures.
    const std::vector<double>& FrameTimes() const { return frameTimes_; }

  private:
    void OnFrame();

    QQuickWindow& window_;
    DeviceModel& model_;
    bool tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    QTimer timer_;
    std::vector<double> frameTimes_;
};

}  // namespace talver
