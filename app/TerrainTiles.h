#pragma once
// The fixed ground of the map (TerrainPainter) drawn into square tiles per zoom level and cached
// as textures: a tile is drawn once and reused while the view pans; a change of zoom level draws
// the new level's tiles as the frame budget allows, showing the last complete level and the
// overview (level 0, kept for the whole map) where they are missing.

#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <vector>

#include "app/TextureCache.h"

namespace talver {

class ImageLayer;
struct RenderBudget;

class TerrainTiles {
  public:
    static constexpr int TILE = 256;  // a tile's side in pixels

    explicit TerrainTiles(QQuickWindow& window);

    // Adds the tiles covering the visible part of the map to the layer, under the placement
    // `mapToItem` (map units to item pixels). False when a tile was not yet drawn at the level
    // of the present scale.
    bool Draw(ImageLayer& layer, const QTransform& mapToItem, QSizeF itemSize, QSizeF mapSize,
              RenderBudget& budget);

    qint64 Bytes() const { return cache_.Bytes(); }

  private:
    struct Tile {
        int level, i, j;  // i columns from the left edge, j rows down from the top edge
        uint64_t Key() const;
        QRectF MapRect() const;
    };
    // The tiles of a level meeting a rectangle of the map.
    static std::vector<Tile> Covering(int level, const QRectF& mapRect, QSizeF mapSize);
    QSGTexture* Render(const Tile& tile);
    static QRectF ItemRect(const Tile& tile, const QTransform& mapToItem);

    TextureCache cache_;
    int complete_ = -1;  // the last level shown with every tile of its own
};

}  // namespace talver
