#pragma once
// One headless device: the platform pieces it owns (frame loop, settings, data folder, mailer,
// random generator) and the whole game on top of them (controller, message object, screens,
// windows, sound). Two devices joined by a networking layer play a match in one process.

#include <cstdint>
#include <memory>
#include <string>

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/game/Random.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/IMailer.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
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

namespace talver {

class INetworkLayer;

class Device {
  public:
    // dataDir: the device's persistent data folder (created when missing).
    Device(const std::string& dataDir, INetworkLayer& net, Log& log, uint32_t seed);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Runs one frame of dtSeconds: timers, animations, fades, easing, sound.
    void Tick(float dtSeconds);

    // Platform.
    FrameLoop frames;
    InMemorySettings settings;
    DataFolder folder;
    Log& log;
    INetworkLayer& net;
    RecordingMailer mailer;
    Random rnd;
    bool closed = false;  // the program was closed (its player quit)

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
