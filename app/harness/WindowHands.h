#pragma once
// The bot's hands on the window: each action it chooses is performed as a finger would on the
// window's items. Buttons, dialog answers and chips are clicked where the item is drawn; a
// piece or a hex is tapped where the map item draws it, after panning the map by drags until
// it can be reached; an aircraft chip is dragged from its panel onto the hex. The events go to
// the window, which delivers them to whatever item lies there, so a shade or a panel in the
// way takes them as it would a finger's. An action reached something when the window's input
// came through to PlayerInput and PlayerInput took it.

#include <QtCore/qcoreevent.h>

#include <QPointF>
#include <QString>
#include <optional>

#include "core/device/PlayerActions.h"
#include "core/game/Geometry.h"

class QQuickItem;
class QQuickWindow;

namespace talver {

class DeviceModel;
class MapItem;

class WindowHands : public PlayerActions {
  public:
    // The window shows the model's device; both outlive the object.
    WindowHands(QQuickWindow& window, DeviceModel& model);

    bool TapToken(Device& d, int id) override;
    bool TapHex(Device& d, int hex) override;
    bool Press(Device& d, const std::string& button) override;
    bool Answer(Device& d, bool yes) override;
    bool DragAvia(Device& d, int aircraftId, int hex) override;
    bool TapRegenChip(Device& d, int index) override;
    // The lobby's buttons and list entries are clicked only where nothing covers them.
    bool PressLobby(Device& d, const std::string& button) override;
    bool TapLobbyEntry(Device& d, int index) override;

    // The item a press at that window point goes to: the topmost visible, enabled item there
    // that takes the left button; nullptr for none.
    QQuickItem* ItemAt(QPointF scene) const;
    // Taps and drops given up because the point could not be brought within reach (the map
    // locked with it outside the view, or a panel over it).
    int Unreached() const { return unreached_; }

  private:
    // The shown item of that name, laid out; nullptr when none is shown.
    QQuickItem* Shown(const QString& name) const;
    MapItem* Map() const;
    // Pans the map by drags until the map point lies on the map item where a tap there goes to
    // the map; its window point, or nullopt when it cannot be reached.
    std::optional<QPointF> Reach(Device& d, Vector2 mapPoint);
    bool TapMap(Device& d, Vector2 mapPoint);
    bool Click(QQuickItem* item);
    // Clicks the item when a press at its middle goes to it or to one of its children.
    bool ClickUncovered(QQuickItem* item);
    void Drag(QPointF from, QPointF to);
    void Mouse(QEvent::Type type, QPointF scene);
    // Runs `deliver` and reports whether an input came through to PlayerInput and was taken.
    template <typename Deliver>
    bool Forwarded(Deliver deliver);

    QQuickWindow& window_;
    DeviceModel& model_;
    int unreached_ = 0;
};

}  // namespace talver
