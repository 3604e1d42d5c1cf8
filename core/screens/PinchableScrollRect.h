#pragma once
// TEMPORARY STUB
#include "core/game/Geometry.h"
namespace talver {
class PinchableScrollRect {
public:
  bool horizontal = true, vertical = true;
  void Restart() {}
  void CenteringMap(Vector2) {}
  void ApplyRemote(Vector2, Vector2, float) {}
  void Update(float) {}
};
}
