#pragma once
// Work the window's first frame need not wait for: run on the window's thread once that frame
// is out, or after a bound if no frame comes (a window that is never exposed), whichever is
// first; run once.

#include <QMetaObject>
#include <QTimer>
#include <functional>

class QQuickWindow;

namespace talver {

class AfterFirstFrame {
  public:
    // `window` outlives the object. Made on the window's thread.
    AfterFirstFrame(QQuickWindow& window, std::function<void()> work, int boundMs = 1000);
    // What has not run yet never runs.
    ~AfterFirstFrame();
    AfterFirstFrame(const AfterFirstFrame&) = delete;
    AfterFirstFrame& operator=(const AfterFirstFrame&) = delete;

  private:
    void Run();

    std::function<void()> work_;
    QMetaObject::Connection frame_;
    QTimer bound_;
};

}  // namespace talver
