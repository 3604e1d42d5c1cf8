#include "app/map/TerrainTiles.h"

#include <QPainter>
#include <cmath>
#include <set>

#include "app/map/ImageLayer.h"
#include "app/map/MapLevel.h"
#include "app/map/PictureWorker.h"
#include "app/map/TerrainPainter.h"

namespace talver {

namespace {

constexpr qint64 kBudgetBytes = 64ll << 20;
const QColor kOutside("#3c4650");  // around the hexes

float Overview() {
    return static_cast<float>(MapLevel::Scale(0));
}

}  // namespace

TerrainTiles::TerrainTiles(QQuickWindow& window) : cache_(window, kBudgetBytes) {}

TextureCache::Key TerrainTiles::Tile::Key() const {
    return {static_cast<uint64_t>(j) << 20 | static_cast<uint64_t>(i), scale};
}

QRectF TerrainTiles::Tile::MapRect() const {
    const qreal span = TILE / static_cast<qreal>(scale);
    return {i * span, -(j + 1) * span, span, span};
}

std::vector<TerrainTiles::Tile> TerrainTiles::Covering(float scale, const QRectF& r,
                                                       QSizeF mapSize) {
    const qreal span = TILE / static_cast<qreal>(scale);
    const int columns = static_cast<int>(std::ceil(mapSize.width() / span));
    const int rows = static_cast<int>(std::ceil(mapSize.height() / span));
    const int i0 = std::max(0, static_cast<int>(std::floor(r.left() / span)));
    const int i1 = std::min(columns - 1, static_cast<int>(std::floor(r.right() / span)));
    const int j0 = std::max(0, static_cast<int>(std::floor(-r.bottom() / span)));
    const int j1 = std::min(rows - 1, static_cast<int>(std::floor(-r.top() / span)));
    std::vector<Tile> tiles;
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) tiles.push_back({scale, i, j});
    }
    return tiles;
}

QImage TerrainTiles::Paint(const Tile& tile) {
    const qreal s = tile.scale;
    const QRectF r = tile.MapRect();
    QImage image(TILE, TILE, QImage::Format_RGB32);
    image.fill(kOutside);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Map units (y upward) to the tile's pixels (y downward from its top edge).
        p.setTransform(QTransform(s, 0, 0, -s, -r.left() * s, r.bottom() * s));
        TerrainPainter::PaintGround(p, r);
    }
    return image;
}

QSGTexture* TerrainTiles::Add(const Tile& tile, const QImage& image) {
    return cache_.Add(tile.Key(), image, tile.scale == Overview());
}

QSGTexture* TerrainTiles::Get(const Tile& tile, const RenderBudget& budget, PictureWorker& worker) {
    if (QSGTexture* texture = cache_.Find(tile.Key())) return texture;
    // The overview stands in for the rest, so it is painted at once, once.
    if (budget.AtOnce() || tile.scale == Overview()) return Add(tile, Paint(tile));
    if (std::optional<QImage> image = worker.Take(tile.Key())) return Add(tile, *image);
    worker.Request(tile.Key(), [tile] { return Paint(tile); });
    return nullptr;
}

QRectF TerrainTiles::ItemRect(const Tile& tile, const QTransform& t) {
    // Edges rounded to whole pixels, so that neighbouring tiles meet without a seam.
    const QRectF r = tile.MapRect();
    const qreal left = std::round(t.m11() * r.left() + t.dx());
    const qreal right = std::round(t.m11() * r.right() + t.dx());
    const qreal top = std::round(t.m22() * r.bottom() + t.dy());
    const qreal bottom = std::round(t.m22() * r.top() + t.dy());
    return {left, top, right - left, bottom - top};
}

bool TerrainTiles::Draw(ImageLayer& layer, const QTransform& t, QSizeF itemSize, QSizeF mapSize,
                        float scale, const RenderBudget& budget, PictureWorker& worker) {
    cache_.BeginFrame();
    const QRectF visible = t.inverted().mapRect(QRectF(QPointF(0, 0), itemSize));
    // Tiles drawn at the screen's own scale are copied pixel for pixel; others are resampled,
    // coarsely while the view zooms (then nothing stays still long enough to see it).
    const bool exact = std::fabs(scale - t.m11()) < 1e-6;
    const auto filtering = exact || !budget.moving ? QSGTexture::Linear : QSGTexture::Nearest;
    std::vector<std::pair<Tile, QSGTexture*>> own;
    std::vector<QRectF> missing;
    for (const Tile& tile : Covering(scale, visible, mapSize)) {
        if (QSGTexture* texture = Get(tile, budget, worker)) {
            own.emplace_back(tile, texture);
        } else {
            missing.push_back(tile.MapRect());
        }
    }
    // Where tiles are missing: the last complete scale where it is cached, else the overview,
    // the overview under all the others; it is left out where the complete scale covers the
    // hole, so that a zoom frame draws the screen about once.
    std::set<std::pair<int, int>> coarse, finer;
    std::vector<std::pair<Tile, QSGTexture*>> under, over;
    const bool others = complete_ > 0 && complete_ != scale;
    for (const QRectF& hole : missing) {
        const QRectF part = hole.intersected(visible);
        bool covered = others;
        for (const Tile& tile : others ? Covering(complete_, part, mapSize) : std::vector<Tile>{}) {
            QSGTexture* texture = cache_.Find(tile.Key());
            covered = covered && texture;
            if (texture && finer.insert({tile.i, tile.j}).second) over.emplace_back(tile, texture);
        }
        if (covered || scale == Overview()) continue;
        for (const Tile& tile : Covering(Overview(), part, mapSize)) {
            if (!coarse.insert({tile.i, tile.j}).second) continue;
            QSGTexture* texture = cache_.Find(tile.Key());
            if (!texture) texture = Add(tile, Paint(tile));
            under.emplace_back(tile, texture);
        }
    }
    for (const auto& [tile, texture] : under) layer.Add(texture, ItemRect(tile, t), filtering);
    for (const auto& [tile, texture] : over) layer.Add(texture, ItemRect(tile, t), filtering);
    for (const auto& [tile, texture] : own) layer.Add(texture, ItemRect(tile, t), filtering);
    if (missing.empty()) complete_ = scale;
    cache_.Trim();
    return missing.empty();
}

}  // namespace talver
