#include "app/window/AfterFirstFrame.h"

#include <QQuickWindow>

namespace talver {

AfterFirstFrame::AfterFirstFrame(QQuickWindow& window, std::function<void()> work, int boundMs)
    : work_(std::move(work)) {
    // frameSwapped comes from the render thread where there is one: queued to this thread.
    frame_ = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &bound_, [this] { Run(); }, Qt::QueuedConnection);
    bound_.setSingleShot(true);
    QObject::connect(&bound_, &QTimer::timeout, &bound_, [this] { Run(); });
    bound_.start(boundMs);
}

AfterFirstFrame::~AfterFirstFrame() {
    QObject::disconnect(frame_);
}

void AfterFirstFrame::Run() {
    if (!work_) return;
    QObject::disconnect(frame_);
    bound_.stop();
    const std::function<void()> work = std::move(work_);
    work_ = nullptr;
    work();
}

}  // namespace talver
