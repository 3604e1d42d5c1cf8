// The window capture: asked for during a frame, the PNG is written once that frame is shown and
// holds the window's picture at its size.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "app/window/WindowScreenshot.h"

namespace talver {
namespace {

TEST(WindowScreenshot, TheShownFrameIsWrittenAsPng) {
    QQuickWindow window;
    window.resize(320, 240);
    window.setColor(QColor("#c4281c"));
    window.show();
    WindowScreenshot shot(window);
    QTemporaryDir dir;
    const QString path = dir.filePath("screen.png");
    shot.CaptureAtFrameEnd(path.toStdString());
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(path) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
    EXPECT_EQ(image.pixelColor(10, 10), QColor("#c4281c"));
}

}  // namespace
}  // namespace talver
