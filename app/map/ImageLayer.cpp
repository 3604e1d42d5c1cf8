/*
 * Redraws a list of textured rectangles through a pool of image nodes. The n-th rectangle added in
 * a frame takes the n-th node, so tree order is drawing order; a frame runs Begin, then Add for
 * its rectangles, then End.
 */
#include "app/map/ImageLayer.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace talver {

void ImageLayer::Add(QSGTexture* texture, const QRectF& rect, QSGTexture::Filtering filtering) {
    if (count_ == nodes_.size()) {
        // A node enters the tree with its texture: the renderer reads it at once.
        QSGImageNode* node = window_.createImageNode();
        node->setOwnsTexture(false);
        node->setFiltering(filtering);
        node->setTexture(texture);
        node->setRect(rect);
        parent_.appendChildNode(node);
        nodes_.push_back(node);
    }
    QSGImageNode* node = nodes_[count_++];
    if (node->texture() != texture) node->setTexture(texture);
    if (node->rect() != rect) node->setRect(rect);
    if (node->filtering() != filtering) node->setFiltering(filtering);
}

void ImageLayer::End() {
    // Trimming from the back leaves the first count_ nodes, those matched to this frame's
    // rectangles.
    while (nodes_.size() > count_) {
        QSGImageNode* node = nodes_.back();
        nodes_.pop_back();
        parent_.removeChildNode(node);
        delete node;
    }
}

}  // namespace talver
