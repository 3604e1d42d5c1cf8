#pragma once
// What a player would do first in the lobby, done at once for a scripted start: create a lobby
// as the Red Army or the Wehrmacht once the session is signed in, or join the oldest open lobby
// of the list once one is listed. Once, after each frame's reading of the device.

#include <QObject>

namespace talver {

class DeviceModel;

class LobbyAutoStart : public QObject {
    Q_OBJECT

  public:
    enum class Mode { None, CreateRkka, CreateGermany, JoinFirst };

    // `model` outlives the object.
    LobbyAutoStart(DeviceModel& model, Mode mode);

    bool Done() const { return done_; }

  private:
    void Step();

    DeviceModel& model_;
    Mode mode_;
    bool done_ = false;
};

}  // namespace talver
