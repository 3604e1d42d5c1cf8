#pragma once
// The map's scene graph: the background, the ground in cached tiles (TerrainTiles), the cells'
// overlays, the counters and the orientation marker, each overlay and counter a texture drawn
// once per look and zoom level and cached. Built and updated in the scene graph's thread while
// the GUI thread waits, so it reads the screen directly; new pictures are painted by a
// PictureWorker from copies of what they show, and the cached pictures of other scales stand in
// for them meanwhile.

#include <QSGNode>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <vector>

#include "app/map/ImageLayer.h"
#include "app/map/PictureWorker.h"
#include "app/map/TerrainTiles.h"
#include "app/map/TextureCache.h"

class QQuickWindow;
class QSGRectangleNode;

namespace talver {

class ScreenMain;
struct RenderBudget;

class MapNode : public QSGNode {
  public:
    // `ready`: called in the painting thread when new pictures are there for another frame.
    MapNode(QQuickWindow& window, std::function<void()> ready);

    // Draws the screen's map under the placement `mapToItem` (map units to item pixels). False
    // when something was drawn from another scale while its own is being painted.
    // `named`: the pieces the open question is about, marked.
    bool Update(const ScreenMain& screen, const std::vector<int>& named,
                const QTransform& mapToItem, QSizeF itemSize, QSizeF mapSize,
                const RenderBudget& budget);

  private:
    using Painter = std::function<void(QPainter&)>;
    // The cached picture of a look at the present drawing scale, drawn by `paint` around (0, 0)
    // within `half` map units. While the painting thread paints it, the same look at another
    // scale (false in `exact` then); painted at once when there is none, so that nothing
    // shown is ever missing. `paint` must hold copies of what it draws.
    QSGTexture* Picture(uint64_t look, qreal half, const Painter& paint, const RenderBudget& budget,
                        bool& exact);
    // The same look cached at another scale: the last still one, a zoom level near, any.
    QSGTexture* StandIn(uint64_t look);
    static QImage PaintPicture(qreal half, float scale, const Painter& paint);
    // The square of `half` map units around a map point, in item pixels.
    QRectF Around(QPointF mapPoint, qreal half) const;
    // Where a texture drawn around a map point within `half` map units goes: Around, or for a
    // picture of the screen's own scale its own size on whole pixels, so that it is copied
    // pixel for pixel rather than resampled.
    QRectF Place(const QSGTexture& texture, QPointF mapPoint, qreal half) const;
    void DrawOverlays(const ScreenMain& screen, const QRectF& visible, const RenderBudget& budget,
                      bool& exact);
    void DrawPieces(const ScreenMain& screen, const std::vector<int>& named, const QRectF& visible,
                    const RenderBudget& budget, bool& exact);

    QSGRectangleNode* background_;
    QSGNode groundNode_, overlayNode_, pieceNode_;
    ImageLayer ground_, overlays_, pieces_;
    TerrainTiles tiles_;
    TextureCache pictures_;
    QTransform mapToItem_;
    float scale_ = 1;      // the drawing scale of this frame
    int level_ = 0;        // the zoom level drawn while the view zooms
    float lastStill_ = 0;  // the last scale the view stood still at
    QSGTexture::Filtering filtering_ = QSGTexture::Linear;
    PictureWorker worker_;  // last: its thread ends before the caches go
};

}  // namespace talver
