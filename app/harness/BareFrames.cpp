#include "app/harness/BareFrames.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>
#include <cstdio>

#include "app/harness/Percentiles.h"

namespace talver {

BareFrames::BareFrames(QSize size) {
    // Made at its size, as the program's window is, not resized once shown.
    engine_.setInitialProperties({{"width", size.width()}, {"height", size.height()}});
    engine_.loadData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true }");
    window_ = qobject_cast<QQuickWindow*>(engine_.rootObjects().value(0));
}

double BareFrames::Frame() {
    if (!window_) return 0;
    QElapsedTimer clock;
    clock.start();
    // A new colour each frame: the window is drawn anew, not served from the last frame.
    window_->setColor(QColor::fromHsv(frame_++ * 7 % 360, 60, 200));
    const QImage frame = window_->grabWindow();
    times_.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    return times_.back();
}

void BareFrames::Print() const {
    const Percentiles p = Percentiles::Of(times_);
    std::printf("frame_ms_bare p50=%.2f p99=%.2f frames=%d\n", p.p50, p.p99,
                static_cast<int>(times_.size()));
}

}  // namespace talver
