#include "app/map/MapNode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>

#include "app/map/CounterPainter.h"
#include "app/map/MapLevel.h"
#include "app/map/TerrainPainter.h"
#include "core/game/Functions.h"
#include "core/game/Token.h"
#include "core/screens/ScreenMain.h"

namespace talver {

namespace {

constexpr qint64 kPictureBytes = 48ll << 20;
// The kind of picture, kept from bit 52 up so that looks of different kinds get different cache
// keys. The colour or counter state ORed in must stay under bit 52.
constexpr uint64_t kOverlay = 1ull << 52, kCounter = 2ull << 52, kOrientir = 3ull << 52,
                   kNamed = 4ull << 52;
// The 12 units past the hex hold the outline's pen: at its widest, 18, it reaches 9 beyond the
// line.
constexpr qreal kOverlayHalf = Functions::HexHeight / 2.0 + 12;

// Packs a colour into the low 32 bits, red highest: (1, 0.5, 0, 1) gives 0xff8000ff. Colours that
// round to the same bytes share one picture.
uint64_t ColourKey(Color c) {
    auto byte = [](float v) { return static_cast<uint64_t>(std::lround(v * 255)) & 0xff; };
    return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

}  // namespace

MapNode::MapNode(QQuickWindow& window, std::function<void()> ready)
    : background_(window.createRectangleNode()),
      ground_(window, groundNode_),
      overlays_(window, overlayNode_),
      pieces_(window, pieceNode_),
      tiles_(window),
      pictures_(window, kPictureBytes),
      worker_(std::move(ready)) {
    background_->setColor(QColor("#3c4650"));
    appendChildNode(background_);
    // The layers are members: the node must not delete them.
    for (QSGNode* layer : {&groundNode_, &overlayNode_, &pieceNode_}) {
        layer->setFlag(QSGNode::OwnedByParent, false);
        appendChildNode(layer);
    }
}

// The centre goes through the whole transform but the size through m11 alone, so the placement
// must scale both axes equally; half = 100 at m11 = 0.5 gives a square of 100 pixels.
QRectF MapNode::Around(QPointF p, qreal half) const {
    const QPointF c = mapToItem_.map(p);
    const qreal h = half * mapToItem_.m11();
    return {c.x() - h, c.y() - h, 2 * h, 2 * h};
}

QImage MapNode::PaintPicture(qreal half, float scale, const Painter& paint) {
    const int side = static_cast<int>(std::ceil(2 * half * scale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The side was rounded up to whole pixels, so the scale is worked out again to fill it:
        // half = 50.5 at 0.5 gives 51 pixels and s = 0.505. The minus turns the map's upward y
        // into the image's downward one.
        const qreal s = side / (2 * half);
        p.setTransform(QTransform(s, 0, 0, -s, side / 2.0, side / 2.0));
        paint(p);
    }
    return image;
}

QSGTexture* MapNode::StandIn(uint64_t look) {
    if (QSGTexture* t = pictures_.Find({look, lastStill_})) return t;
    const int level = MapLevel::For(scale_);
    // At scale 0.5 the level is 4, so 4, then the finer 5 (0.59), then the coarser 3 (0.42) are
    // tried.
    for (const int other : {level, level + 1, level - 1}) {
        if (other < 0 || other >= MapLevel::COUNT) continue;
        if (QSGTexture* t = pictures_.Find({look, static_cast<float>(MapLevel::Scale(other))}))
            return t;
    }
    return pictures_.FindNearest(look, scale_);
}

QRectF MapNode::Place(const QSGTexture& texture, QPointF p, qreal half) const {
    const QRectF r = Around(p, half);
    const QSizeF px = texture.textureSize();
    // PaintPicture rounds up by less than a pixel, so a larger difference means another scale or
    // counter size, and the texture is stretched to the box. Otherwise it is snapped: 51 pixels
    // centred at 100.3 start at round(74.8) = 75.
    if (std::fabs(px.width() - r.width()) >= 1 || std::fabs(px.height() - r.height()) >= 1)
        return r;
    const QPointF c = r.center();
    return {std::round(c.x() - px.width() / 2), std::round(c.y() - px.height() / 2), px.width(),
            px.height()};
}

QSGTexture* MapNode::Picture(uint64_t look, qreal half, const Painter& paint,
                             const RenderBudget& budget, bool& exact) {
    const TextureCache::Key key{look, scale_};
    if (QSGTexture* t = pictures_.Find(key)) return t;
    if (!budget.AtOnce()) {
        if (std::optional<QImage> image = worker_.Take(key)) return pictures_.Add(key, *image);
        if (QSGTexture* t = StandIn(look)) {
            // Asked for again in each frame that lacks it, as the worker drops requests not
            // repeated. The scale is copied because scale_ may change before the worker paints.
            worker_.Request(key,
                            [half, s = scale_, paint] { return PaintPicture(half, s, paint); });
            exact = false;
            return t;
        }
    }
    return pictures_.Add(key, PaintPicture(half, scale_, paint));
}

void MapNode::DrawOverlays(const ScreenMain& screen, const QRectF& visible,
                           const RenderBudget& budget, bool& exact) {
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
        overlays_.Add(texture, Place(*texture, at, kOverlayHalf), filtering_);
    }
    overlays_.End();
}

void MapNode::DrawPieces(const ScreenMain& screen, const std::vector<int>& named,
                         const QRectF& visible, const RenderBudget& budget, bool& exact) {
    constexpr qreal half = CounterPainter::SIZE / 2 + CounterPainter::MARGIN;
    pieces_.Begin();
    bool walking = false;
    // The ground pieces first, then the aircraft over them, each where CounterPainter::Placed
    // puts it: an aircraft over a ground piece leaves the piece in sight.
    std::vector<Vector3> ground;
    for (const auto& [id, piece] : screen.pieces) {
        if (piece->active && !piece->Piece().IsAvia) ground.push_back(piece->position);
    }
    for (const bool air : {false, true}) {
        for (const auto& [id, piece] : screen.pieces) {
            if (!piece->active || piece->Piece().IsAvia != air) continue;
            // Noted before the visibility test, so the marker is drawn even when the moving piece
            // is out of view.
            walking = walking || piece->IsMoving();
            const bool over =
                air && std::find(ground.begin(), ground.end(), piece->position) != ground.end();
            const QRectF bounds = CounterPainter::Placed(piece->position, over);
            if (!visible.intersects(bounds.adjusted(-60, -60, 60, 60))) continue;
            const CounterPainter::Look look = CounterPainter::LookOf(*piece);
            QSGTexture* texture = Picture(
                kCounter | CounterPainter::StateKey(*piece), half,
                [look](QPainter& p) {
                    CounterPainter::PaintCounter(p, look, {0, 0});
                },
                budget, exact);
            // The cached picture is drawn for a counter of SIZE; where Placed gives another width,
            // k stretches the same texture to it.
            const qreal k = bounds.width() / CounterPainter::SIZE;
            pieces_.Add(texture, Place(*texture, bounds.center(), half * k), filtering_);
            if (std::find(named.begin(), named.end(), id) == named.end()) continue;
            QSGTexture* mark = Picture(
                kNamed, CounterPainter::NAMED,
                [](QPainter& p) {
                    CounterPainter::PaintNamed(p, {0, 0});
                },
                budget, exact);
            pieces_.Add(mark, Place(*mark, bounds.center(), CounterPainter::NAMED * k), filtering_);
        }
    }
    if (walking) {
        QSGTexture* texture = Picture(
            kOrientir, CounterPainter::ORIENTIR,
            [](QPainter& p) {
                CounterPainter::PaintOrientir(p, {0, 0});
            },
            budget, exact);
        pieces_.Add(texture,
                    Around({screen.orientir.x, screen.orientir.y}, CounterPainter::ORIENTIR),
                    filtering_);
    }
    pieces_.End();
}

bool MapNode::Update(const ScreenMain& screen, const std::vector<int>& named,
                     const QTransform& mapToItem, QSizeF itemSize, QSizeF mapSize,
                     const RenderBudget& budget) {
    mapToItem_ = mapToItem;
    const float k = static_cast<float>(mapToItem.m11());
    if (budget.moving) {
        // While zooming the level changes only when its pictures would be enlarged by more than
        // a twentieth or shrunk by more than a third: fewer new pictures to draw.
        const double kept = MapLevel::Scale(level_);
        // Level 4 (0.5) is kept while k lies between about 0.37 and 0.526; at 0.53 For gives level
        // 5 (0.59).
        if (kept < k * 0.95 || kept > k * 1.35) level_ = MapLevel::For(k);
        scale_ = static_cast<float>(MapLevel::Scale(level_));
    } else {
        scale_ = k;
    }
    filtering_ = budget.moving ? QSGTexture::Nearest : QSGTexture::Linear;
    background_->setRect(QRectF(QPointF(0, 0), itemSize));
    const QRectF visible = mapToItem.inverted().mapRect(QRectF(QPointF(0, 0), itemSize));
    pictures_.BeginFrame();
    worker_.BeginFrame();
    ground_.Begin();
    // The flag starts with the ground's answer, and the two calls below can only turn it false.
    bool exact = tiles_.Draw(ground_, mapToItem, itemSize, mapSize, scale_, budget, worker_);
    ground_.End();
    DrawOverlays(screen, visible, budget, exact);
    DrawPieces(screen, named, visible, budget, exact);
    pictures_.Trim();
    // Set last, so that during this frame StandIn still looks for pictures of the previous still
    // scale.
    if (!budget.moving) lastStill_ = scale_;
    return exact;
}

}  // namespace talver
