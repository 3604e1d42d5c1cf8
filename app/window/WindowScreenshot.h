#pragma once
// The screen capture of the program: the window's picture written as a PNG once the frame being
// drawn has been shown, so that the capture holds what the player sees.

#include <QObject>
#include <QString>

#include "core/platform/IScreenshot.h"

class QQuickWindow;

namespace talver {

class WindowScreenshot : public QObject, public IScreenshot {
  public:
    explicit WindowScreenshot(QQuickWindow& window);

    void CaptureAtFrameEnd(const std::string& path) override;

  private:
    void Write();

    QQuickWindow& window_;
    QString pending_;  // the file of the capture asked for, empty when none
};

}  // namespace talver
