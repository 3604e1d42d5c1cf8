#pragma once
// The computer as the other device of a match played in the window: a second device in this
// process, without a display, joined to the player's device by a direct connection on the
// loopback address (a free port), so that every order takes the path a remote device's would.
// The player's device hosts the match and keeps its file; the computer answers at a human pace:
// at most one action every ACT_MS, and only while its own device is still.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

#include "core/platform/Log.h"

namespace talver {

class Computer;
class Device;
class DirectDevice;

class ComputerOpponent : public QObject {
    Q_OBJECT

  public:
    static constexpr int ACT_MS = 600;

    // The computer's device keeps its files, its log file among them, under dataDir.
    ComputerOpponent(std::string dataDir, uint32_t seed);
    ~ComputerOpponent() override;

    // Starts a new match of `player` (on its lobby screen) as the Red Army or not against the
    // computer of `level` (1 to 3); false when the connection could not be set up.
    bool Start(Device& player, bool playerIsRKKA, int level);
    // Continues the newest saved match of the player's data folder against the computer of
    // `level`, the player on the side the file names; false when there is none or the
    // connection could not be set up.
    bool ContinueLast(Device& player, int level);
    // The computer's device while a match runs, else nullptr.
    Device* Opponent() const;

  private:
    void Frame();
    bool Connect(Device& player, bool playerIsRKKA, int level);

    Log log_;  // the computer's own: its lines stay out of the player's log file
    std::string dataDir_;
    uint32_t seed_;
    std::unique_ptr<DirectDevice> device_;
    std::unique_ptr<Computer> computer_;
    Device* continuing_ = nullptr;  // the player's device while its saved match is being opened
    QTimer frames_;
    QElapsedTimer clock_;
    qint64 lastFrameMs_ = 0, lastActMs_ = 0;
};

}  // namespace talver
