/*
 * Shows a catalogue picture in one of two ways. Refresh runs on a change of name, size or mode: it
 * either leaves the drawing to paint() or starts a worker, whose finished image comes back through
 * the watcher. updatePaintNode then hands over to the painted item's own node or wraps drawn_ in a
 * texture node, a choice made once and kept for the item's life.
 */
#include "app/art/ArtItem.h"

#include <QDebug>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtConcurrent/QtConcurrentRun>

#include "app/art/ArtCatalog.h"

namespace talver {

ArtItem::ArtItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // With `this` as context the handler runs in the item's thread, so the worker does not touch
    // drawn_ or the status itself.
    connect(&watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
        drawn_ = watcher_.result();
        textureStale_ = true;
        SetStatus(drawn_.isNull() ? NULL_STATUS : READY);
        update();
    });
}

void ArtItem::SetName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    if (!name_.isEmpty() && !ArtCatalog::Find(name_.toStdString()))
        qWarning() << "art: no picture named" << name_;
    emit nameChanged();
    Refresh();
}

void ArtItem::SetAsynchronous(bool on) {
    if (on == asynchronous_) return;
    asynchronous_ = on;
    emit asynchronousChanged();
    Refresh();
}

void ArtItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the picture; only a new size needs a new one.
    if (newGeometry.size() != oldGeometry.size()) Refresh();
}

void ArtItem::SetStatus(int status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void ArtItem::Refresh() {
    // Rounds to whole pixels: 99.6 x 40.2 becomes 100 x 40, and a side under half a pixel counts
    // as empty.
    const QSize size = QSizeF(width(), height()).toSize();
    const bool known = ArtCatalog::Find(name_.toStdString()) != nullptr;
    if (!asynchronous_ || !known || size.isEmpty()) {
        // An item shown by a texture draws its picture into the texture's image at once.
        drawn_ = node_ == Node::Texture && known && !size.isEmpty()
                     ? ArtCatalog::Render(name_.toStdString(), size)
                     : QImage();
        textureStale_ = true;
        SetStatus(known && !size.isEmpty() ? READY : NULL_STATUS);
        update();
        return;
    }
    // A picture still being drawn for an earlier name or size is left to finish unseen.
    SetStatus(LOADING);
    // The name and size are copied into the task, so it reads nothing from the item while the item
    // changes or goes away.
    watcher_.setFuture(QtConcurrent::run(
        [name = name_.toStdString(), size] { return ArtCatalog::Render(name, size); }));
}

QSGNode* ArtItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    if (node_ == Node::Undecided) node_ = asynchronous_ ? Node::Texture : Node::Painted;
    if (node_ == Node::Painted) return QQuickPaintedItem::updatePaintNode(oldNode, data);
    // A picture drawn on a worker is already an image of the item's size: shown as it is, it
    // costs no buffer to fill and paint over at every change.
    auto* node = static_cast<QSGImageNode*>(oldNode);
    // The node owns its texture, so deleting it frees both. A new picture gets a new node, and
    // while one is loading a pass here leaves the item blank.
    if (textureStale_ || status_ != READY || drawn_.isNull()) {
        delete node;
        node = nullptr;
    }
    textureStale_ = false;
    if (status_ != READY || drawn_.isNull()) return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(drawn_));
        node->setFiltering(QSGTexture::Linear);
    }
    node->setRect(boundingRect());
    return node;
}

void ArtItem::paint(QPainter* painter) {
    const ArtCatalog::Picture* picture = ArtCatalog::Find(name_.toStdString());
    if (!picture || width() <= 0 || height() <= 0) return;
    // Reached when an item that began as a painted one was later made asynchronous: the worker's
    // image is drawn, stretched to the present size, and nothing until it is ready.
    if (asynchronous_) {
        if (status_ == READY && !drawn_.isNull())
            painter->drawImage(QRectF(0, 0, width(), height()), drawn_);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    picture->paint(*painter, QRectF(0, 0, width(), height()));
}

void ArtItem::Register() {
    qmlRegisterType<ArtItem>("Talver.Art", 1, 0, "ArtItem");
}

}  // namespace talver
