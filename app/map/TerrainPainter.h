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
    // What one hex of the ground may carry, for the help's legend.
    enum class Feature {
        Plain,
        Road,
        Village,
        City,
        Fort,
        Honour,
        ReinforcementRkka,
        ReinforcementGermany
    };

    // The fixed ground of the hexes meeting `visible`.
    static void PaintGround(QPainter& p, const QRectF& visible);
    // One snowy hex centred at `centre` with that feature, as the ground draws it.
    static void PaintSample(QPainter& p, Vector2 centre, Feature feature);
    // The overlay of the cell centred at `centre` in its colour (a clear colour lights the rim).
    static void PaintOverlay(QPainter& p, Vector2 centre, Color colour);
};

}  // namespace talver
