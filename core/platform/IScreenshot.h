#pragma once
// A capture of the whole screen to a PNG file. The program's window implements it; the
// platform writes the file at the end of the current frame.

#include <string>

namespace talver {

class IScreenshot {
  public:
    virtual ~IScreenshot() = default;
    // Asks for the screen to be written to `path` (overwritten) at the end of this frame.
    virtual void CaptureAtFrameEnd(const std::string& path) = 0;
};

// Where there is no screen (tests, talver-cli): nothing is captured, so a "screen.png" left by
// an earlier report or put there by hand is what a report attaches.
class NoScreenshot : public IScreenshot {
  public:
    void CaptureAtFrameEnd(const std::string& path) override { requested = path; }
    std::string requested;  // the last path asked for
};

}  // namespace talver
