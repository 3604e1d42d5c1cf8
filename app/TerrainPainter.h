#pragma once
// The ground of the map in map units: the winter ground, the hex grid, roads joining
// neighbouring road hexes, fortifications, villages, the cities with their honour values, the
// reinforcement sites and the cells' overlays. Only hexes meeting `visible` are drawn.

#include <QPainter>
#include <QRectF>
#include <vector>

namespace talver {

class HexPicture;

class TerrainPainter {
  public:
    static void Paint(QPainter& p, const QRectF& visible, const std::vector<HexPicture>& cells);
};

}  // namespace talver
