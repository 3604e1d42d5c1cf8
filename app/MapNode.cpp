/*
 * Builds the map as scene graph layers: a plain background, then ground, overlays and pieces, each
 * above the one before. Overlays and counters are painted once per look and zoom level into cached
 * textures, and each frame only places them as rectangles. Update must set mapToItem_ and level_
 * before drawing, because Picture and Around read them. One render budget is passed through all
 * the layers, and the result tells whether anything was shown at a substitute level.
 */
#include "app/MapNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <cmath>

#include "app/CounterPainter.h"
#include "app/MapLevel.h"
#include "app/TerrainPainter.h"
#include "core/game/Functions.h"
#include "core/screens/ScreenMain.h"

namespace talver {

namespace {

constexpr qint64 kPictureBytes = 48ll << 20;
// Tags above the bits of the look, so that an overlay and a counter with equal low bits get
// different keys. Picture shifts the whole look left by 4, which moves the tags to bit 56 and up
// and frees the low four bits for the level; levels must therefore stay below 16.
constexpr uint64_t kOverlay = 1ull << 52, kCounter = 2ull << 52, kOrientir = 3ull << 52;
constexpr qreal kOverlayHalf = Functions::HexHeight / 2.0 + 12;

// Packs the colour as RGBA, 8 bits each: opaque red (1, 0, 0, 1) gives 0xff0000ff. Colours that
// round to the same bytes share one picture.
uint64_t ColourKey(Color c) {
    auto byte = [](float v) { return static_cast<uint64_t>(std::lround(v * 255)) & 0xff; };
    return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

}  // namespace

MapNode::MapNode(QQuickWindow& window)
    : background_(window.createRectangleNode()),
      ground_(window, groundNode_),
      overlays_(window, overlayNode_),
      pieces_(window, pieceNode_),
      tiles_(window),
      pictures_(window, kPictureBytes) {
    background_->setColor(QColor("#3c4650"));
    appendChildNode(background_);
    // The layers are members: the node must not delete them.
    for (QSGNode* layer : {&groundNode_, &overlayNode_, &pieceNode_}) {
        layer->setFlag(QSGNode::OwnedByParent, false);
        appendChildNode(layer);
    }
}

// Scales by m11 alone, so the placement must be uniform and unrotated. With m11 = 0.5, a half of
// 100 map units gives a square 100 pixels wide.
QRectF MapNode::Around(QPointF p, qreal half) const {
    const QPointF c = mapToItem_.map(p);
    const qreal h = half * mapToItem_.m11();
    return {c.x() - h, c.y() - h, 2 * h, 2 * h};
}

QSGTexture* MapNode::Picture(uint64_t look, qreal half, const std::function<void(QPainter&)>& paint,
                             RenderBudget& budget, bool& exact) {
    const uint64_t key = look << 4;
    if (QSGTexture* t = pictures_.Find(key | level_)) return t;
    // With the budget spent, the nearest cached level stands in, the higher number first: from
    // level 2 the order is 3, 1, 4, 0, as far as those levels exist. If none is cached, the
    // picture is painted anyway, so the budget can be overrun but the caller still gets a picture.
    if (!budget.Left()) {
        for (int d = 1; d < MapLevel::COUNT; ++d) {
            for (const int other : {level_ + d, level_ - d}) {
                if (other < 0 || other >= MapLevel::COUNT) continue;
                if (QSGTexture* t = pictures_.Find(key | other)) {
                    exact = false;
                    return t;
                }
            }
        }
    }
    const int side = static_cast<int>(std::ceil(2 * half * MapLevel::Scale(level_)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed on to become a texture.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Taken from the rounded-up side, not from the level's scale, so the picture fills the
        // image exactly. The negative y scale turns map units (y upward) into image rows, with the
        // origin in the middle; the paint callbacks therefore draw about {0, 0}.
        const qreal s = side / (2 * half);
        p.setTransform(QTransform(s, 0, 0, -s, side / 2.0, side / 2.0));
        paint(p);
    }
    return pictures_.Add(key | level_, image);
}

void MapNode::DrawOverlays(const ScreenMain& screen, const QRectF& visible, RenderBudget& budget,
                           bool& exact) {
    overlays_.Begin();
    for (const HexPicture& cell : screen.cells) {
        if (!cell.overlay.shown) continue;
        const QPointF at(cell.position.x, cell.position.y);
        const QRectF box(at.x() - kOverlayHalf, at.y() - kOverlayHalf, 2 * kOverlayHalf,
                         2 * kOverlayHalf);
        if (!visible.intersects(box)) continue;
        const Color colour = cell.overlay.color;
        QSGTexture* texture = Picture(
            kOverlay | ColourKey(colour), kOverlayHalf,
            [colour](QPainter& p) {
                TerrainPainter::PaintOverlay(p, {0, 0}, colour);
            },
            budget, exact);
        overlays_.Add(texture, Around(at, kOverlayHalf));
    }
    overlays_.End();
}

void MapNode::DrawPieces(const ScreenMain& screen, const QRectF& visible, RenderBudget& budget,
                         bool& exact) {
    constexpr qreal half = CounterPainter::SIZE / 2 + CounterPainter::MARGIN;
    pieces_.Begin();
    bool walking = false;
    for (const auto& [id, piece] : screen.pieces) {
        if (!piece->active) continue;
        // Noted before the visibility test, so a piece walking outside the view still brings up
        // the orientation marker.
        walking = walking || piece->IsMoving();
        const QRectF bounds = CounterPainter::Bounds(piece->position);
        if (!visible.intersects(bounds.adjusted(-60, -60, 60, 60))) continue;
        const TokenPicture& shown = *piece;
        // StateKey has to cover everything PaintCounter draws from the piece, or a changed piece
        // would keep its old picture. Capturing by reference is enough because Picture calls the
        // painter before it returns.
        QSGTexture* texture = Picture(
            kCounter | CounterPainter::StateKey(shown), half,
            [&shown](QPainter& p) {
                CounterPainter::PaintCounter(p, shown, {0, 0});
            },
            budget, exact);
        pieces_.Add(texture, Around(bounds.center(), half));
    }
    if (walking) {
        QSGTexture* texture = Picture(
            kOrientir, CounterPainter::ORIENTIR,
            [](QPainter& p) {
                CounterPainter::PaintOrientir(p, {0, 0});
            },
            budget, exact);
        pieces_.Add(texture,
                    Around({screen.orientir.x, screen.orientir.y}, CounterPainter::ORIENTIR));
    }
    pieces_.End();
}

bool MapNode::Update(const ScreenMain& screen, const QTransform& mapToItem, QSizeF itemSize,
                     QSizeF mapSize, RenderBudget& budget) {
    mapToItem_ = mapToItem;
    level_ = MapLevel::For(mapToItem.m11());
    background_->setRect(QRectF(QPointF(0, 0), itemSize));
    const QRectF visible = mapToItem.inverted().mapRect(QRectF(QPointF(0, 0), itemSize));
    pictures_.BeginFrame();
    ground_.Begin();
    // The ground's answer starts `exact`; the later passes can only turn it false.
    bool exact = tiles_.Draw(ground_, mapToItem, itemSize, mapSize, budget);
    ground_.End();
    DrawOverlays(screen, visible, budget, exact);
    DrawPieces(screen, visible, budget, exact);
    // Trimming waits until all lookups are done, since it spares what was stamped with the current
    // frame; earlier, it could delete a texture about to be shown.
    pictures_.Trim();
    return exact;
}

}  // namespace talver
