#include "core/session/NetConnection.h"

#include <ctime>

#include "core/game/Game.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";
constexpr auto kNewMatchOffset = std::chrono::hours(6);

}  // namespace

NetConnection::NetConnection(Game& game, INetworkLayer& net, ISettings& settings, Log& log,
                             WallClock wallClock)
    : game_(game), net_(net), settings_(settings), log_(log), wallClock_(std::move(wallClock)) {
    net_.OnClientConnected = [this](uint64_t u) { OnClientConnect(u); };
    net_.OnClientDisconnected = [this](uint64_t u) { OnClientDisconnect(u); };
}

NetConnection::~NetConnection() {
    net_.OnClientConnected = nullptr;
    net_.OnClientDisconnected = nullptr;
}

void NetConnection::PrintError(const std::string& text) {
    if (delPrintError) delPrintError(text);
}

void NetConnection::Reset() {
    net_.Shutdown();
}

std::optional<uint16_t> NetConnection::ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<std::pair<std::string, uint16_t>> NetConnection::DirectEndpoint() {
    const std::string address = settings_.GetOr(DIRECT_ADDRESS_KEY, DIRECT_ADDRESS);
    if (address.empty()) {
        PrintError("Не задан адрес прямого подключения.");
        return std::nullopt;
    }
    uint16_t port = DIRECT_PORT;
    if (auto text = settings_.Get(DIRECT_PORT_KEY)) {
        const auto parsed = ParsePort(*text);
        if (!parsed) {
            PrintError("Неверный порт прямого подключения: " + *text);
            return std::nullopt;
        }
        port = *parsed;
    }
    return std::make_pair(address, port);
}

bool NetConnection::DirectStartHost(bool isRKKA) {
    game_.IsRKKA_PlayerOnHost = isRKKA;
    return DirectStart(true);
}

bool NetConnection::DirectStartClient(bool isRKKA) {
    game_.IsRKKA_PlayerOnHost = !isRKKA;
    return DirectStart(false);
}

bool NetConnection::DirectStart(bool asHost) {
    const auto endpoint = DirectEndpoint();
    if (!endpoint) return false;
    net_.SetDirect(endpoint->first, endpoint->second);
    if (!(asHost ? net_.StartHost() : net_.StartClient())) {
        PrintError(
            std::string(asHost ? "Не удалось запустить сервер на " : "Не удалось подключиться к ") +
            endpoint->first + ":" + std::to_string(endpoint->second) + ".");
        return false;
    }
    log_.Write(kDomain, asHost ? "Запуск сервера напрямую" : "Запуск клиента напрямую");
    StartMultiplayerPrepare(asHost);
    return true;
}

void NetConnection::StartMultiplayerPrepare(bool isHost) {
    game_.HostLog("Взаимное соединение установлено.");
    if (direct.isContinue) {
        if (!direct.date) {
            PrintError("Не задана дата продолжаемой партии.");
            return;
        }
        game_.PrepareDB(isHost, true, *direct.date, "");
        return;
    }
    const std::string date = direct.date.value_or(DateText(wallClock_() + kNewMatchOffset));
    game_.PrepareDB(isHost, false, date, direct.hostName.value_or(game_.MyName));
}

void NetConnection::OnClientConnect(uint64_t u) {
    if (u == net_.LocalClientId()) return;
    if (net_.Transport() == TransportKind::Direct) return;
    game_.HostLog("Второй клиент подключился.");
    StartMultiplayerPrepare(true);
}

void NetConnection::OnClientDisconnect(uint64_t u) {
    if (u == net_.LocalClientId()) return;
    net_.Shutdown();
    game_.Restart(true);
    PrintError("Произошло отключение второго игрока.");
}

std::string NetConnection::DateText(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

}  // namespace talver
