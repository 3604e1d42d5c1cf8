/*
 * Builds a single device over an in-memory link and scripted services, so that a lobby can be
 * shown with no second player running. The constructor fills the data folder and the shared store,
 * then starts the device and leaves it on the name screen. EnterLobby must come next to reach the
 * lobby, and Advance then runs the device and the link by turns, since nothing here moves by
 * itself between calls.
 */
#include "app/harness/ScriptedLobby.h"

#include <filesystem>
#include <fstream>

#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/InMemoryNetwork.h"
#include "core/platform/Version.h"
#include "core/session/ScriptedServices.h"

namespace talver {

namespace {

// One slot of two stays free, the host holding the other. The relay code alone is visible to
// members only and carries no index.
LobbyRecord OtherLobby(int n, const std::string& name, const char* player,
                       const std::string& version, bool isContinue,
                       std::chrono::system_clock::time_point created) {
    LobbyRecord r;
    r.id = "lobby-other-" + std::to_string(n);
    r.name = name;
    r.maxPlayers = 2;
    r.availableSlots = 1;
    r.created = created;
    r.hostId = "player-other-" + std::to_string(n);
    r.data[NetConnection::KEY_PLAYER] = {player, LobbyVisibility::Public, LobbyIndex::S1};
    r.data[NetConnection::KEY_VERSION] = {version, LobbyVisibility::Public, LobbyIndex::S2};
    r.data[NetConnection::KEY_IS_CONTINUE] = {isContinue ? "1" : "0", LobbyVisibility::Public,
                                              LobbyIndex::S3};
    r.data[NetConnection::KEY_RELAY_CODE] = {"", LobbyVisibility::Member, LobbyIndex::None};
    return r;
}

}  // namespace

ScriptedLobby::ScriptedLobby(const std::string& dataDir, const std::string& name,
                             const std::vector<std::string>& savedGames) {
    std::filesystem::create_directories(dataDir);
    // Opening for output truncates, so a file already there under such a name is emptied.
    for (const std::string& file : savedGames)
        std::ofstream(std::filesystem::path(dataDir) / file) << "";
    parts_ = std::make_unique<HeadlessPlatform>(dataDir);
    link_ = std::make_unique<InMemoryLink>([this] { return parts_->frames.NowMs(); }, log_, log_);
    services_ = std::make_unique<ScriptedServices>(parts_->frames);
    auto& store = *services_->SharedStore();
    // Creation times count from the store's own epoch, not the wall clock: at(7) is seven minutes
    // after it.
    const auto at = [&store](int minutes) { return store.epoch + std::chrono::minutes(minutes); };
    store.lobbies = {
        OtherLobby(1, "517 Фридрих", NetConnection::PLAYER_GERMANY, ProgramVersion(), false, at(0)),
        OtherLobby(2, "204 Анна", NetConnection::PLAYER_RKKA, ProgramVersion(), false, at(7)),
        OtherLobby(3, "05.04.2023 09:03:07", NetConnection::PLAYER_RKKA, ProgramVersion(), true,
                   at(12)),
        OtherLobby(4, "862 Пётр", NetConnection::PLAYER_GERMANY, "0.9", false, at(20)),
    };
    store.nextId = 10;
    // The services have to be in the platform before the device is constructed from it.
    DevicePlatform platform = parts_->For(link_->Client(), log_, 1);
    platform.services = services_.get();
    device_ = std::make_unique<Device>(platform);
    device_->game.StartUp();
    device_->screenName.Open();
    device_->screenName.inputField.SetText(name);
}

void ScriptedLobby::EnterLobby() {
    device_->screenName.btnNext.Press();
}

// The device goes first because its platform was given a bare pointer to the services.
ScriptedLobby::~ScriptedLobby() {
    device_.reset();
    services_.reset();
}

void ScriptedLobby::Advance(double ms) {
    const double end = parts_->frames.NowMs() + ms;
    // Whole frames only: 100 ms is six frames of 16.67 ms, and 10 ms still runs one. The tolerance
    // keeps a rounding shortfall from adding another.
    while (parts_->frames.NowMs() < end - 1e-6) {
        device_->Tick(static_cast<float>(FRAME_MS / 1000.0));
        link_->Pump();
    }
}

std::vector<std::string> ScriptedLobby::SampleSavedGames() {
    return {"202304050903070.db", "202304121815421.db", "202305011200000.db"};
}

}  // namespace talver
