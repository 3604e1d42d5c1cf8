#pragma once
// The composition root of one device: the whole game (controller, message object, screens,
// windows, sound, match set-up) built on the platform parts its caller gives it. Two devices
// joined by a networking layer play a match in one process.

#include <cstdint>
#include <memory>
#include <string>

#include "core/device/DevicePlatform.h"
#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/IMailer.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
#include "core/platform/LogFile.h"
#include "core/screens/AudioManager.h"
#include "core/screens/GameScreens.h"
#include "core/screens/MusicButton.h"
#include "core/screens/ScreenLobby.h"
#include "core/screens/ScreenMain.h"
#include "core/screens/ScreenName.h"
#include "core/screens/WindowDialog.h"
#include "core/screens/WindowFinalDialog.h"
#include "core/screens/WindowResult.h"
#include "core/session/NetConnection.h"
#include "net/util/Random.h"

namespace talver {

class INetworkLayer;

class Device {
  public:
    // Every part of `platform` outlives the device.
    explicit Device(const DevicePlatform& platform);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Runs one frame: dtSeconds of game time (timers, animations, fades, easing, sound) and
    // realSeconds of real time (the lobby session's timers), which no scaling or pausing of the
    // game clock touches.
    void Tick(float dtSeconds, float realSeconds);
    // One frame in which the game clock runs at real speed.
    void Tick(float dtSeconds) { Tick(dtSeconds, dtSeconds); }

    // Platform, from the caller.
    FrameLoop& frames;
    FrameLoop& realFrames;  // the platform's real-time loop, or `frames` when it has none
    ISettings& settings;
    DataFolder& folder;
    Log& log;
    INetworkLayer& net;
    IMailer& mailer;
    Random rnd;           // this device's shared random generator, seeded by the caller
    bool closed = false;  // the program was closed (its player quit)
    LogFile logFile;      // "log.txt" of the data folder, fed by the platform log

    // The game.
    Game game;
    AudioManager audio;
    MusicButton music;  // the music switch of the screens
    WindowDialog dialog;
    WindowFinalDialog finalDialog;
    WindowResult result;
    ScreenName screenName;
    ScreenLobby lobby;
    ScreenMain screenMain;
    GameScreens screens;  // the screens above as the rules' view
    talver::Exchange exchange;
    NetConnection netConnection;  // the match set-up; reports to the lobby screen
};

}  // namespace talver
