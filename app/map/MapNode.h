#pragma once
// The map's scene graph: the background, the ground in cached tiles (TerrainTiles), the cells'
// overlays, the counters and the orientation marker, each overlay and counter a texture drawn
// once per look and zoom level and cached. Built and updated in the scene graph's thread while
// the GUI thread waits, so it reads the screen directly.

#include <QSGNode>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <vector>

#include "app/map/ImageLayer.h"
#include "app/map/TerrainTiles.h"
#include "app/map/TextureCache.h"

class QQuickWindow;
class QSGRectangleNode;

namespace talver {

class ScreenMain;
struct RenderBudget;

class MapNode : public QSGNode {
  public:
    explicit MapNode(QQuickWindow& window);

    // Draws the screen's map under the placement `mapToItem` (map units to item pixels). False
    // when something was drawn from a coarser level and the next frame should draw it again.
    // `named`: the pieces the open question is about, marked.
    bool Update(const ScreenMain& screen, const std::vector<int>& named,
                const QTransform& mapToItem, QSizeF itemSize, QSizeF mapSize, RenderBudget& budget);

  private:
    // The cached picture of a look at the present drawing scale, drawn by `paint` around (0, 0)
    // within `half` map units; one cached at another scale while the budget is spent (false in
    // `exact` then).
    QSGTexture* Picture(uint64_t look, qreal half, const std::function<void(QPainter&)>& paint,
                        RenderBudget& budget, bool& exact);
    // The square of `half` map units around a map point, in item pixels.
    QRectF Around(QPointF mapPoint, qreal half) const;
    void DrawOverlays(const ScreenMain& screen, const QRectF& visible, RenderBudget& budget,
                      bool& exact);
    void DrawPieces(const ScreenMain& screen, const std::vector<int>& named, const QRectF& visible,
                    RenderBudget& budget, bool& exact);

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
};

}  // namespace talver
