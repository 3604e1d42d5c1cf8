#pragma once
// The ground of the map in map units: the winter ground, the hex grid, roads joining
// neighbouring road hexes, fortifications, villages, the cities with their honour values and the
// reinforcement sites (all fixed for a match), and a cell's overlay.

#include <QPainter>
#include <QRectF>

#include "core/game/Geometry.h"
#include "core/ui/Widgets.h"

namespace talver {

class TerrainPainter {
  public:
    // The fixed ground of the hexes meeting `visible`.
    static void PaintGround(QPainter& p, const QRectF& visible);
    // The overlay of the cell centred at `centre` in its colour (a clear colour lights the rim).
    static void PaintOverlay(QPainter& p, Vector2 centre, Color colour);
};

}  // namespace talver
