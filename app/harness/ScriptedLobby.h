#pragma once
// A device on the lobby screen, on virtual time, for the screenshots and the window's tests:
// scripted services that list lobbies opened by other players (a new game as either side, a
// continued one, one of another program version), and saved games in its data folder.

#include <memory>
#include <string>
#include <vector>

#include "core/platform/Log.h"

namespace talver {

class Device;
class HeadlessPlatform;
class InMemoryLink;
class ScriptedServices;

class ScriptedLobby {
  public:
    static constexpr double FRAME_MS = 1000.0 / 60.0;

    // dataDir: the device's data folder, created; `savedGames` file names are put in it
    // ("yyyyMMddHHmmss" + side digit + ".db"; the lobby reads only the names). The device
    // starts up on the name screen with `name` typed in.
    ScriptedLobby(const std::string& dataDir, const std::string& name,
                  const std::vector<std::string>& savedGames);
    ~ScriptedLobby();
    ScriptedLobby(const ScriptedLobby&) = delete;
    ScriptedLobby& operator=(const ScriptedLobby&) = delete;

    Device& Dev() { return *device_; }
    ScriptedServices& Services() { return *services_; }
    // Confirms the name: the lobby screen opens and its session starts.
    void EnterLobby();
    // Runs frames of 60 Hz for `ms` of virtual time.
    void Advance(double ms);
    // Saved-game file names of three matches, their hosts on either side.
    static std::vector<std::string> SampleSavedGames();

  private:
    Log log_;
    std::unique_ptr<HeadlessPlatform> parts_;
    std::unique_ptr<InMemoryLink> link_;
    std::unique_ptr<ScriptedServices> services_;
    std::unique_ptr<Device> device_;
};

}  // namespace talver
