#pragma once
// A layer of textured rectangles in the scene graph, rebuilt every frame in drawing order; its
// image nodes are kept and reused from frame to frame. The textures belong to their caches.

#include <QRectF>
#include <QSGNode>
#include <QSGTexture>
#include <vector>

class QQuickWindow;
class QSGImageNode;

namespace talver {

class ImageLayer {
  public:
    // The layer's nodes go under `parent`, which owns them.
    ImageLayer(QQuickWindow& window, QSGNode& parent) : window_(window), parent_(parent) {}

    void Begin() { count_ = 0; }
    // Draws the texture into the rectangle (item pixels), above what was added before; a
    // texture drawn at another size is filtered as told.
    void Add(QSGTexture* texture, const QRectF& rect, QSGTexture::Filtering filtering);
    // Drops the nodes not used in this frame.
    void End();

  private:
    QQuickWindow& window_;
    QSGNode& parent_;
    std::vector<QSGImageNode*> nodes_;
    std::size_t count_ = 0;
};

}  // namespace talver
