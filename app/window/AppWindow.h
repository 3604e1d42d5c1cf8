#pragma once
// The program's window: the QML engine with the device model, the window of the given size, the
// map item in it and the frame driver.

#include <QQmlApplicationEngine>
#include <QSize>
#include <memory>

#include "app/window/ComputerChoice.h"
#include "app/window/DeviceModel.h"
#include "app/window/FrameDriver.h"
#include "app/window/HintSetting.h"
#include "app/window/ReportModel.h"
#include "app/window/ScaleSetting.h"
#include "app/window/SuspendWatch.h"
#include "app/window/WatchModel.h"

class QQuickWindow;

namespace talver {

class BundledFont;
class MapItem;

class AppWindow {
  public:
    // tick: whether the window's frames run the device's time. `font`, when given, is the
    // program's font still being registered; it is waited for just before the QML loads, so
    // that the engine is made meanwhile.
    AppWindow(QSize size, double uiScale, bool tick, BundledFont* font = nullptr);
    ~AppWindow();

    // false when the QML could not be loaded.
    bool Ok() const { return window_ != nullptr; }
    DeviceModel& Model() { return model_; }
    ReportModel& Report() { return report_; }
    ScaleSetting& Scale() { return scale_; }
    ComputerChoice& VsComputer() { return computer_; }
    HintSetting& Hints() { return hints_; }
    WatchModel& Watch() { return watch_; }
    QQuickWindow& Window() { return *window_; }
    FrameDriver& Driver() { return *driver_; }

    // Loads the bundled font and makes it the program's font, at once.
    static void UseBundledFont();

  private:
    DeviceModel model_;
    ReportModel report_{model_};
    ScaleSetting scale_;
    ComputerChoice computer_;
    HintSetting hints_;
    WatchModel watch_{model_};
    SuspendWatch suspend_{model_};
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    std::unique_ptr<FrameDriver> driver_;
};

}  // namespace talver
