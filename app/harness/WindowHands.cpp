#include "app/harness/WindowHands.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

#include "app/map/MapItem.h"
#include "app/window/DeviceModel.h"
#include "core/device/Device.h"
#include "core/game/Functions.h"

namespace talver {

namespace {

constexpr int kReachTries = 16;  // drags to bring a point within reach
constexpr qreal kMargin = 24;    // a point this near the map's edge is not tapped
constexpr int kDragSteps = 5;    // moves of one drag

QQuickItem* HitIn(QQuickItem* item, QPointF scene) {
    if (!item->isVisible() || !item->isEnabled()) return nullptr;
    const QPointF local = item->mapFromScene(scene);
    if (item->clip() && !item->contains(local)) return nullptr;
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (QQuickItem* hit = HitIn(*it, scene)) return hit;
    }
    // A text takes the button for its links only and lets other presses through.
    const bool takes =
        (item->acceptedMouseButtons() & Qt::LeftButton) && !item->inherits("QQuickText");
    return takes && item->contains(local) ? item : nullptr;
}

// The shown item of that name under `item` in the visual tree (which holds the items that
// repeaters make, unlike the object tree).
QQuickItem* FindShown(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindShown(child, name)) return found;
    }
    return nullptr;
}

// Lays out the item and its ancestors as the next frame would (positioners place new children
// when they are polished).
void Polish(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem()) i->ensurePolished();
}

QPointF Centre(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

}  // namespace

WindowHands::WindowHands(QQuickWindow& window, DeviceModel& model)
    : window_(window), model_(model) {}

QQuickItem* WindowHands::ItemAt(QPointF scene) const {
    return HitIn(window_.contentItem(), scene);
}

QQuickItem* WindowHands::Shown(const QString& name) const {
    model_.Sync();
    QQuickItem* item = FindShown(window_.contentItem(), name);
    if (item) Polish(item);
    return item;
}

MapItem* WindowHands::Map() const {
    return qobject_cast<MapItem*>(FindShown(window_.contentItem(), "map"));
}

void WindowHands::Mouse(QEvent::Type type, QPointF scene) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, scene, scene, window_.mapToGlobal(scene), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&window_, &event);
}

void WindowHands::Drag(QPointF from, QPointF to) {
    Mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= kDragSteps; ++i)
        Mouse(QEvent::MouseMove, from + (to - from) * i / kDragSteps);
    Mouse(QEvent::MouseButtonRelease, to);
}

template <typename Deliver>
bool WindowHands::Forwarded(Deliver deliver) {
    const uint64_t before = model_.Inputs();
    deliver();
    return model_.Inputs() > before && model_.LastInputReached();
}

bool WindowHands::Click(QQuickItem* item) {
    if (!item) return false;
    const QPointF at = Centre(item);
    return Forwarded([&] {
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
    });
}

bool WindowHands::ClickUncovered(QQuickItem* item) {
    if (!item) return false;
    QQuickItem* hit = ItemAt(Centre(item));
    while (hit && hit != item) hit = hit->parentItem();
    return hit && Click(item);
}

std::optional<QPointF> WindowHands::Reach(Device& d, Vector2 mapPoint) {
    MapItem* map = Map();
    if (!map || map->width() <= 4 * kMargin || map->height() <= 4 * kMargin) return std::nullopt;
    const QRectF inner =
        QRectF(0, 0, map->width(), map->height()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QPointF middle(map->width() / 2, map->height() / 2);
    for (int i = 0; i < kReachTries; ++i) {
        const QPointF at = map->MapToItem().map(QPointF(mapPoint.x, mapPoint.y));
        if (inner.contains(at) && ItemAt(map->mapToScene(at)) == map) return map->mapToScene(at);
        // Drag the map so that the point comes to the middle, as far as one drag across the
        // map item reaches: from the side the point lies on towards the other.
        QPointF shift = middle - at;
        shift.setX(std::clamp(shift.x(), -inner.width(), inner.width()));
        shift.setY(std::clamp(shift.y(), -inner.height(), inner.height()));
        QPointF from = middle - shift / 2;
        if (ItemAt(map->mapToScene(from)) != map) {
            from = middle;  // something lies there: a shorter drag from the middle
            shift /= 2;
        }
        if (ItemAt(map->mapToScene(from)) != map || shift.manhattanLength() < kMargin)
            return std::nullopt;
        Drag(map->mapToScene(from), map->mapToScene(from + shift));
        d.screenMain.map.Update(0);  // the view keeps the map covering it, as after each frame
        const QPointF moved = map->MapToItem().map(QPointF(mapPoint.x, mapPoint.y));
        if ((moved - at).manhattanLength() < 1) return std::nullopt;  // at an edge, or locked
    }
    return std::nullopt;
}

bool WindowHands::TapMap(Device& d, Vector2 mapPoint) {
    const auto at = Reach(d, mapPoint);
    if (!at) {
        ++unreached_;
        return false;
    }
    return Forwarded([&] {
        Mouse(QEvent::MouseButtonPress, *at);
        Mouse(QEvent::MouseButtonRelease, *at);
    });
}

bool WindowHands::TapToken(Device& d, int id) {
    const TokenPicture* piece = d.screenMain.Piece(id);
    if (!piece || !piece->active) return false;
    return TapMap(d, ToVector2(piece->position));
}

bool WindowHands::TapHex(Device& d, int hex) {
    if (!Functions::IsHex(hex)) return false;
    return TapMap(d, Functions::HexToPixel(hex));
}

bool WindowHands::Press(Device&, const std::string& button) {
    return Click(Shown(QString::fromStdString(button)));
}

bool WindowHands::Answer(Device&, bool yes) {
    return Click(Shown(yes ? "dialogYes" : "dialogNo"));
}

bool WindowHands::TapRegenChip(Device&, int index) {
    return Click(Shown("regen_" + QString::number(index)));
}

bool WindowHands::PressLobby(Device&, const std::string& button) {
    return ClickUncovered(Shown(QString::fromStdString(button)));
}

bool WindowHands::TapLobbyEntry(Device&, int index) {
    // The list makes the entries' delegates when it is laid out.
    if (!Shown("joinList")) return false;
    return ClickUncovered(Shown("joinEntry" + QString::number(index)));
}

bool WindowHands::DragAvia(Device& d, int aircraftId, int hex) {
    if (!Functions::IsHex(hex) || !Shown("avia_" + QString::number(aircraftId))) return false;
    const auto target = Reach(d, Functions::HexToPixel(hex));
    if (!target) ++unreached_;
    // Panning may have laid the panel out anew: find the chip again.
    QQuickItem* chip = Shown("avia_" + QString::number(aircraftId));
    if (!target || !chip) return false;
    const QPointF from = Centre(chip);
    return Forwarded([&] { Drag(from, *target); });
}

}  // namespace talver
