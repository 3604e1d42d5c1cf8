#include "app/window/WindowScreenshot.h"

#include <QImage>
#include <QQuickWindow>
#include <cstdio>

namespace talver {

WindowScreenshot::WindowScreenshot(QQuickWindow& window) : window_(window) {
    // Queued: the frame is shown on the render thread, the picture is taken on this one.
    connect(
        &window_, &QQuickWindow::frameSwapped, this, [this] { Write(); }, Qt::QueuedConnection);
}

void WindowScreenshot::CaptureAtFrameEnd(const std::string& path) {
    pending_ = QString::fromStdString(path);
    window_.update();  // a frame comes even when nothing moves
}

void WindowScreenshot::Write() {
    if (pending_.isEmpty()) return;
    const QString path = pending_;
    pending_.clear();
    if (!window_.grabWindow().save(path, "PNG"))
        std::fprintf(stderr, "Exception: the screen could not be written to %s\n",
                     path.toLocal8Bit().constData());
}

}  // namespace talver
