/*
 * Builds one device's object graph from the caller's platform parts and wires it with callbacks.
 * Network bytes go to the exchange, which hands match terms and resume keys on to the match
 * set-up. Tick advances the game clock and, when it is separate, the real-time clock.
 */
#include "core/device/Device.h"

#include "core/platform/INetworkLayer.h"
#include "core/platform/Version.h"

namespace talver {

namespace {

GamePlatform MakePlatform(Device& d, const DevicePlatform& p) {
    return GamePlatform{d.frames, d.net,          d.settings,  d.folder,
                        d.log,    d.mailer,       d.rnd,       [&d] { d.closed = true; },
                        {},       p.mailPassword, p.screenshot};
}

}  // namespace

// Members are built in the header's declaration order. The lobby is given netConnection before
// that object is built, so constructors may keep such references but must not use them yet.
Device::Device(const DevicePlatform& platform)
    : frames(platform.frames),
      realFrames(platform.realFrames ? *platform.realFrames : platform.frames),
      settings(platform.settings),
      folder(platform.folder),
      log(platform.log),
      net(platform.net),
      mailer(platform.mailer),
      rnd(platform.seed),
      logFile(
          folder, frames, [this] { return net.IsConnectedClient(); },
          [this](const std::string& line) { net.HostLog(line); }),
      // The screens and the exchange below are made after the game, which keeps them for later.
      game(MakePlatform(*this, platform), screens, exchange),
      audio(),
      music(frames, audio),
      dialog(frames, audio, [this] { return game.IsRKKA_OnPC; }),
      finalDialog(frames, [this] { return game.IsRKKA_OnPC; }),
      result(
          frames, audio, [this] { return game.IsRKKA_OnPC; },
          [this](const std::string& line) { game.HostLog(line); },
          [this](const std::string& line) { game.LogError(line); }),
      screenName(
          settings, [this](const std::string& name) { game.StartLobby(name); }, ProgramVersion()),
      lobby(frames, realFrames, game, netConnection, net, dialog, folder, log, ProgramVersion()),
      screenMain(game),
      screens({audio, screenName, lobby, screenMain, dialog, result}),
      exchange(game, net),
      netConnection(game, net, settings, log, platform.wallClock, &realFrames, platform.services) {
    logFile.Attach(log);
    exchange.OnMatchTerms = [this](const MatchTerms& terms) { netConnection.OnMatchTerms(terms); };
    exchange.OnResumeKey = [this](const std::vector<uint8_t>& key) {
        netConnection.OnResumeKey(key);
    };
    net.OnMessage = [this](uint64_t sender, std::span<const uint8_t> bytes) {
        exchange.OnMessage(sender, bytes);
    };
    music.OnEnable();
    // The device is the owner key of this callback, which lets the destructor cancel it by the
    // same key.
    frames.OnFrame(this, [this](float dt) {
        audio.Update(dt);
        screenMain.map.Update(dt);
    });
}

Device::~Device() {
    // The frame loop and the network outlive the device, so both must drop the callbacks that
    // capture it.
    frames.CancelAll(this);
    net.OnMessage = nullptr;
}

void Device::Tick(float dtSeconds, float realSeconds) {
    frames.Tick(dtSeconds);
    // Without a separate real-time loop both references name one object, and a second tick would
    // advance the game clock by two frames at once.
    if (&realFrames != &frames) realFrames.Tick(realSeconds);
}

}  // namespace talver
