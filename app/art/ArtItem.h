#pragma once
// A picture of ArtCatalog as a QML item: `ArtItem { name: "general-rkka" }` paints the picture
// into the item's size, crisp at any scale, and again when the name or the size changes.
// Nothing is cached outside the item, so the picture goes with the item. With `asynchronous`
// the picture is drawn on a worker thread and shown when it is ready, so that it does not hold
// up a frame; `status` says Loading (2) until then and Ready (1) after, as an Image's does.
// Such a picture is shown as a texture of its own, not painted again into the item's buffer.

#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace talver {

class ArtItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ Name WRITE SetName NOTIFY nameChanged)
    Q_PROPERTY(bool asynchronous READ Asynchronous WRITE SetAsynchronous NOTIFY asynchronousChanged)
    Q_PROPERTY(int status READ Status NOTIFY statusChanged)
    Q_PROPERTY(qreal progress READ Progress NOTIFY statusChanged)

  public:
    static constexpr int NULL_STATUS = 0, READY = 1, LOADING = 2;

    explicit ArtItem(QQuickItem* parent = nullptr);

    QString Name() const { return name_; }
    void SetName(const QString& name);
    bool Asynchronous() const { return asynchronous_; }
    void SetAsynchronous(bool on);
    int Status() const { return status_; }
    qreal Progress() const { return status_ == READY ? 1.0 : 0.0; }
    void paint(QPainter* painter) override;

    // Makes the type known to QML as Talver.Art 1.0 ArtItem.
    static void Register();

  signals:
    void nameChanged();
    void asynchronousChanged();
    void statusChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

  private:
    // The picture is to be shown anew: drawn now (at the next paint) or started on a worker.
    void Refresh();
    void SetStatus(int status);

    QString name_;
    bool asynchronous_ = false;
    int status_ = NULL_STATUS;
    QImage drawn_;  // the worker's picture, at the size it was asked for
    // The item shows drawn_ through a texture node: decided by the first node it gets, so that
    // the node of one kind is never passed to the other's update.
    enum class Node { Undecided, Painted, Texture };
    Node node_ = Node::Undecided;
    bool textureStale_ = false;  // drawn_ changed since the texture was made
    QFutureWatcher<QImage> watcher_;
};

}  // namespace talver
