#pragma once
// TEMPORARY STUB
#include <functional>
#include <string>
#include <vector>
#include "core/screens/WindowFade.h"
namespace talver {
class AudioManager;
class WindowResult : public WindowFade {
public:
  WindowResult(FrameLoop& f, AudioManager&, std::function<bool()>, std::function<void(const std::string&)>) : WindowFade(f) {}
  std::vector<std::string> TypedLines() const { return {}; }
};
}
