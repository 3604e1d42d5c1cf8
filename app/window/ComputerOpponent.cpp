#include "app/window/ComputerOpponent.h"

#include <QHostAddress>
#include <QUdpSocket>
#include <optional>

#include "client/device/DirectDevice.h"
#include "core/ai/Computer.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/game/Game.h"
#include "core/platform/FrameLoop.h"
#include "core/session/ResumeKeyFile.h"

namespace talver {

namespace {

constexpr int kFrameMs = 16;

// A UDP port on the loopback address that nothing holds now; 0 when none could be had.
uint16_t FreePort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0)) return 0;
    return probe.localPort();
}

// Points a device's direct connection at the loopback address and port; returns the values it
// had, so that the player's own setting can be put back.
std::pair<std::optional<std::string>, std::optional<std::string>> PointAt(Device& d,
                                                                          uint16_t port) {
    auto before = std::pair{d.settings.Get(NetConnection::DIRECT_ADDRESS_KEY),
                            d.settings.Get(NetConnection::DIRECT_PORT_KEY)};
    d.settings.Set(NetConnection::DIRECT_ADDRESS_KEY, "127.0.0.1");
    d.settings.Set(NetConnection::DIRECT_PORT_KEY, std::to_string(port));
    return before;
}

}  // namespace

ComputerOpponent::ComputerOpponent(std::string dataDir, uint32_t seed)
    : dataDir_(std::move(dataDir)), seed_(seed) {
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, [this] { Frame(); });
}

ComputerOpponent::~ComputerOpponent() = default;

Device* ComputerOpponent::Opponent() const {
    return device_ ? &device_->device : nullptr;
}

bool ComputerOpponent::Start(Device& player, bool playerIsRKKA, int level) {
    player.netConnection.direct = {};
    return Connect(player, playerIsRKKA, level);
}

bool ComputerOpponent::ContinueLast(Device& player, int level) {
    std::string last;
    for (const std::string& name : player.folder.List("*.db")) {
        if (ScreenLobby::ParseSavedName(name)) last = name;  // sorted: the newest comes last
    }
    const auto date = last.empty() ? std::nullopt : DateOfStem(last.substr(0, last.size() - 3));
    if (!date) return false;
    player.netConnection.direct = {};
    player.netConnection.direct.isContinue = true;
    player.netConnection.direct.date = *date;
    continuing_ = &player;
    return Connect(player, last[14] == '0', level);
}

bool ComputerOpponent::Connect(Device& player, bool playerIsRKKA, int level) {
    frames_.stop();
    computer_.reset();
    device_.reset();
    const uint16_t port = FreePort();
    if (port == 0) return false;
    device_ = std::make_unique<DirectDevice>(dataDir_, log_, seed_);
    Device& d = device_->device;
    d.audio.SoundActive(false);
    d.game.StartUp();
    d.game.StartLobby("Компьютер");
    PointAt(d, port);

    const auto [address, portText] = PointAt(player, port);
    // The computer, on this device, returns to a continued match with its key, as the other
    // player would: the player's device takes no client without it.
    if (const auto& told = player.netConnection.direct;
        told.isContinue.value_or(false) && told.date) {
        d.netConnection.direct.isContinue = true;
        d.netConnection.direct.date = *told.date;
        if (const auto stem = Game::DbStem(*told.date, playerIsRKKA)) {
            const auto key = ResumeKeyFile(player.folder, log_).Load(*stem);
            if (!key.empty()) ResumeKeyFile(d.folder, log_).Save(*stem, key);
        }
    }
    const bool hosted = player.netConnection.DirectStartHost(playerIsRKKA);
    player.settings.Set(NetConnection::DIRECT_ADDRESS_KEY,
                        address.value_or(NetConnection::DIRECT_ADDRESS));
    player.settings.Set(NetConnection::DIRECT_PORT_KEY,
                        portText.value_or(std::to_string(NetConnection::DIRECT_PORT)));
    if (!hosted || !d.netConnection.DirectStartClient(!playerIsRKKA)) {
        device_.reset();
        return false;
    }
    computer_ = std::make_unique<Computer>(d, static_cast<ComputerLevel>(level), seed_ + 1);
    clock_.start();
    lastFrameMs_ = lastActMs_ = 0;
    frames_.start(kFrameMs);
    return true;
}

void ComputerOpponent::Frame() {
    Device& d = device_->device;
    // A continued match has opened: later direct matches of the player start afresh.
    if (continuing_ && continuing_->screenMain.screen.shown) {
        continuing_->netConnection.direct = {};
        continuing_ = nullptr;
    }
    const qint64 now = clock_.elapsed();
    if (!d.closed) d.Tick(static_cast<float>(now - lastFrameMs_) / 1000.0f);
    lastFrameMs_ = now;
    // A human pace: one action at a time, when the last one has played out here.
    if (now - lastActMs_ < ACT_MS || d.frames.HasTimersOf(&d.game) ||
        d.screenMain.AnyPieceWalks()) {
        return;
    }
    if (!computer_->Act().empty()) lastActMs_ = now;
}

}  // namespace talver
