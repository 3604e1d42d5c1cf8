#pragma once
// What a player would do first in the lobby, done at once for a scripted start: create a lobby
// as the Red Army or the Wehrmacht once the session is signed in, or join the oldest open lobby
// of the list once one is listed. The steps are taken with the given hands (the window's hands
// click the lobby's items as a finger would), tried after each frame's reading of the device
// until they reach their buttons, for at most a minute of real time. A step done is printed as
// "bot create SIDE" or "bot join first" with the frames waited and the frames tried, when asked.

#include <QElapsedTimer>
#include <QObject>

namespace talver {

class DeviceModel;
class PlayerActions;

class LobbyAutoStart : public QObject {
    Q_OBJECT

  public:
    enum class Mode { None, CreateRkka, CreateGermany, JoinFirst };

    // `model` and `hands` outlive the object.
    LobbyAutoStart(DeviceModel& model, PlayerActions& hands, Mode mode, bool announce);

    bool Done() const { return done_; }
    // Whether the start was given up, nothing having been reached in time.
    bool GaveUp() const { return gaveUp_; }

  private:
    void Step();
    bool TryStep();

    DeviceModel& model_;
    PlayerActions& hands_;
    Mode mode_;
    bool announce_;
    bool done_ = false, gaveUp_ = false;
    bool stepping_ = false;  // the hands read the device anew, which signals a reading again
    uint64_t frames_ = 0, tries_ = 0;
    QElapsedTimer waited_;
};

}  // namespace talver
