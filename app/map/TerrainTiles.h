#pragma once
// The fixed ground of the map (TerrainPainter) drawn into square tiles per drawing scale and
// cached as textures: a tile is drawn once and reused while the view pans. Tiles of a new scale
// are painted by the painting thread; the last complete scale and the overview (kept for the
// whole map, painted at once the first time) show where they are missing.

#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <vector>

#include "app/map/TextureCache.h"

namespace talver {

class ImageLayer;
class PictureWorker;
struct RenderBudget;

class TerrainTiles {
  public:
    static constexpr int TILE = 256;  // a tile's side in pixels

    explicit TerrainTiles(QQuickWindow& window);

    // Adds the tiles covering the visible part of the map to the layer, drawn at `scale` pixels
    // per map unit and placed by `mapToItem` (map units to item pixels). False when a tile of
    // that scale was not drawn yet (and is asked of `worker`, unless the budget paints at once).
    bool Draw(ImageLayer& layer, const QTransform& mapToItem, QSizeF itemSize, QSizeF mapSize,
              float scale, const RenderBudget& budget, PictureWorker& worker);

  private:
    struct Tile {
        float scale;
        int i, j;  // i columns from the left edge, j rows down from the top edge
        TextureCache::Key Key() const;
        QRectF MapRect() const;
    };
    // The tiles of a scale meeting a rectangle of the map.
    static std::vector<Tile> Covering(float scale, const QRectF& mapRect, QSizeF mapSize);
    // The tile's picture, painted in the calling thread.
    static QImage Paint(const Tile& tile);
    QSGTexture* Add(const Tile& tile, const QImage& image);
    // The tile's texture: cached, finished by the worker, or (at once) painted now; else asked
    // of the worker, and nullptr.
    QSGTexture* Get(const Tile& tile, const RenderBudget& budget, PictureWorker& worker);
    static QRectF ItemRect(const Tile& tile, const QTransform& mapToItem);

    TextureCache cache_;
    float complete_ = 0;  // the last scale shown with every tile of its own; 0 for none
};

}  // namespace talver
