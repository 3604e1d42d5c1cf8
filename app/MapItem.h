#pragma once
// The map of the main screen: the winter ground, the hex grid, roads, fortifications, villages
// and cities, reinforcement sites, the cells' overlays and the pieces, drawn by our own code for
// the visible part of the map only, through the map view's pan and zoom. Pointer input is
// turned into the map view's drag and wheel and into taps on pieces and cells via PlayerInput.

#include <QtQml/qqmlregistration.h>

#include <QPointF>
#include <QQuickPaintedItem>
#include <QTransform>
#include <cstdint>

#include "core/game/Geometry.h"

namespace talver {

class Device;
class DeviceModel;

class MapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(talver::DeviceModel* model READ Model WRITE SetModel NOTIFY modelChanged)

  public:
    explicit MapItem(QQuickItem* parent = nullptr);

    DeviceModel* Model() const { return model_; }
    void SetModel(DeviceModel* model);

    // Once a frame: the view size goes to the map view; a repaint when anything drawn changed.
    void Sync();
    void paint(QPainter* painter) override;

    // Drops the aviation chip of that aircraft at a point of this item.
    Q_INVOKABLE bool dropAvia(int aircraftId, qreal x, qreal y);

    // Gives the device's map view the map's size and the view's, and centres it.
    static void Configure(Device& d, QSizeF viewport);
    // Map size in map units, from the hex layout.
    static QSizeF MapSize();
    // Map point to this item's pixels under the map view's current placement.
    QTransform MapToItem() const;

  signals:
    void modelChanged();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // One finger taps and pans as the mouse does; two fingers go to the map view's pinch.
    void touchEvent(QTouchEvent* event) override;

  private:
    Device* GetDevice() const;
    // An item point as the map view's screen point (lower left origin, y upward).
    Vector2 ScreenPoint(QPointF p) const;
    // The hex whose cell lies under an item point; -1 for none.
    int HexAt(QPointF p) const;
    // The piece drawn under an item point; 0 for none.
    int PieceAt(QPointF p) const;
    void Tap(QPointF p);
    void Press(QPointF p);
    void Move(QPointF p);
    void Release(QPointF p);
    uint64_t DrawnRevision() const;

    DeviceModel* model_ = nullptr;
    uint64_t drawn_ = UINT64_MAX;  // the revision sum last painted
    QPointF pressAt_;
    bool pressed_ = false, panning_ = false;
    bool pinched_ = false;  // two fingers touched since the first went down: no tap
};

}  // namespace talver
