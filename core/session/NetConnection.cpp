/*
 * Takes two devices from a direct endpoint or a kept relay place to a prepared match, and back
 * into it after a drop. The start methods set the host's side in game_, load the match key, start
 * the layer and call StartMultiplayerPrepare: the host then issues its terms and key and prepares
 * at once, while the client waits for OnMatchTerms. OnClientConnect tells a first connection from
 * a return by relayMatch_ and directConnected_. hostTerms_, usedTerms_, matchKey_ and relayPlace_
 * stay set through a disconnection, because the rejoin paths read them.
 */
#include "core/session/NetConnection.h"

#include <ctime>
#include <random>
#include <string_view>

#include "core/game/Exchange.h"
#include "core/game/Game.h"
#include "core/platform/INetworkLayer.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/ResumeKeyFile.h"
#include "net/channel/LogLine.h"
#include "net/crypto/SystemRandom.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";
constexpr auto kNewMatchOffset = std::chrono::hours(6);

// Whether `text` is a match date exactly as this program writes one: "dd.MM.yyyy HH:mm:ss".
bool IsDateText(const std::string& text) {
    // A '0' stands for any digit and every other character must match as it is. This checks the
    // shape and not the calendar: "99.99.9999 99:99:99" passes.
    static constexpr std::string_view kForm = "00.00.0000 00:00:00";
    if (text.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        if (kForm[i] == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != kForm[i]) return false;
    }
    return true;
}

std::string SideText(bool isRKKA_PlayerOnHost) {
    return isRKKA_PlayerOnHost ? "РККА" : "вермахт";
}

}  // namespace

NetConnection::NetConnection(Game& game, INetworkLayer& net, ISettings& settings, Log& log,
                             WallClock wallClock, FrameLoop* frames, ISessionServices* services,
                             RandomInt randomInt)
    : game_(game),
      net_(net),
      settings_(settings),
      log_(log),
      wallClock_(std::move(wallClock)),
      frames_(frames),
      services_(services),
      randomInt_(std::move(randomInt)) {
    // Without a caller's source, one generator is seeded at the first draw and shared by the later
    // ones, so a new connection does not restart the sequence.
    if (!randomInt_) {
        randomInt_ = [](int low, int high) {
            static std::mt19937 generator{std::random_device{}()};
            return std::uniform_int_distribution<int>(low, high)(generator);
        };
    }
    // watch_ stays null without a frame loop, and recovery_ also needs the services; that is why
    // their uses below test the pointer first.
    if (frames_) {
        watch_ = std::make_unique<ConnectionWatch>(net_, *frames_, settings_, log_);
        watch_->MatchOver = [this] { return game_.MatchOver(); };
    }
    if (frames_ && services_) {
        recovery_ = std::make_unique<RelayRecovery>(
            *services_, *frames_, log_, net::SystemRandom(),
            [this](const ServiceError& error) { return NeedsSignIn(error); });
        // The new place is stored and saved before the layer rebinds, so a program killed during
        // the rebind still finds the current place beside the match file.
        recovery_->OnRebind = [this](const RelayServerData& data) {
            relayPlace_ = data;
            SaveRelayPlace();
            net_.RebindRelay(data, net_.IsHost());
        };
    }
    BuildOptions();
    net_.OnClientConnected = [this](uint64_t u) { OnClientConnect(u); };
    net_.OnClientDisconnected = [this](uint64_t u) { OnClientDisconnect(u); };
    // A lost allocation is handled in two states: a running recovery is told to deal with it, and
    // a host that has no relay match yet renews its lobby. In other states the event is ignored.
    net_.OnRelayLost = [this] {
        if (recovery_ && recovery_->Running()) {
            recovery_->AllocationLost();
        } else if (net_.IsHost() && !relayMatch_) {
            RenewLobbyOfLostAllocation();
        }
    };
}

NetConnection::~NetConnection() {
    // Dropped first, so that service replies wrapped by Guarded find the object gone.
    alive_.reset();
    if (frames_) {
        frames_->CancelAll(this);
        // The relay code poll registers its waits under the address of pollOwner_, so cancelling
        // those of `this` would leave them running.
        frames_->CancelAll(&pollOwner_);
    }
    // The layer outlives this object and its callbacks capture `this`; left in place, they would
    // be called on a destroyed object.
    net_.OnClientConnected = nullptr;
    net_.OnClientDisconnected = nullptr;
    net_.OnRelayLost = nullptr;
}

void NetConnection::PrintError(const std::string& text) {
    if (delPrintError) delPrintError(text);
}

// Ends the watch, the recovery and the timers before the shutdown, so none of them acts on a
// connection that is being closed on purpose. matchKey_ is cleared here, so a caller that needs a
// key afterwards must hold its own copy and set it again.
void NetConnection::Reset() {
    if (frames_) frames_->Cancel(rejoinWait_);
    rejoinWait_ = 0;
    if (watch_) watch_->End();
    StopRecovery();
    relayMatch_ = false;
    matchKey_.clear();  // the next match tells its own
    StopTimers();
    // A start-up routine compares the count it began with to the current one; moving both on makes
    // replies still under way count as stale.
    ++hostStart_;
    ++clientStart_;
    awaitingTerms_ = false;
    ReleaseHeld(false);
    net_.Shutdown();
}

void NetConnection::ReleaseHeld(bool deliver) {
    game_.Exchange.ReleaseIncoming(deliver);
}

std::optional<uint16_t> NetConnection::ParsePort(const std::string& text) {
    // At most five digits keeps the value at 99999 or below, so the sum cannot overflow. "07777"
    // gives 7777, while "65536", "+80" and an empty text give nullopt.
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
    // A port setting that is present but invalid fails the start and does not fall back to
    // DIRECT_PORT, so a typing mistake is reported.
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
    // The flag tells the host's side, so the client stores the opposite of its own: a client
    // playing the Red Army sets it to false.
    game_.IsRKKA_PlayerOnHost = !isRKKA;
    return DirectStart(false);
}

bool NetConnection::DirectStart(bool asHost) {
    const auto endpoint = DirectEndpoint();
    if (!endpoint) return false;
    net_.SetDirect(endpoint->first, endpoint->second);
    // A client continuing a match proves with the match's key that it returns to it; a host
    // continuing a match whose key it holds demands that proof (a saved match without a key
    // takes any client, as it always did); a new match's host makes the key with its terms.
    std::vector<uint8_t> key;
    // The key is filed under the match's date and the host's side, so game_.IsRKKA_PlayerOnHost
    // must be set before this call, as both public starts do.
    if (direct.isContinue.value_or(false) && direct.date) {
        if (const auto stem = Game::DbStem(*direct.date, game_.IsRKKA_PlayerOnHost))
            key = ResumeKeys().Load(*stem);
    }
    // Both calls are made on every start, even with an empty key, so that a key or a demand from
    // an earlier match does not carry over to this one.
    net_.DemandResumeProof(asHost && !key.empty());
    net_.SetResumeKey(std::move(key));
    ReleaseHeld(false);  // a relay join given up without a Reset held for its connection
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
    StopTimers();
    // From here a dropped link is waited out for the resume window.
    if (watch_) watch_->Begin();
    // A relay rejoin has cleared workLobby_, so it passes this branch and exchanges terms as a
    // direct start does, although its transport is the relay.
    if (net_.Transport() == TransportKind::Relay && workLobby_) {
        LobbyPrepare(isHost);
        relayMatch_ = true;
        directConnected_ = true;  // this first connection is not a return
        SaveRelayPlace();
        if (isHost && hostTerms_) HostResumeKey(*hostTerms_);
        // What the host sent before this start (a continued match's file, its first orders)
        // is taken now, as the side this device plays.
        ReleaseHeld(true);
        return;
    }
    if (!isHost) {
        awaitingTerms_ = true;
        log_.Write(kDomain, "Клиент ждёт условия партии от хоста");
        return;
    }
    const auto terms = HostTerms();
    if (!terms) return;
    hostTerms_ = terms;
    // The next connection counts as the first one, which needs no resend. Setting relayMatch_ on
    // the relay makes OnClientConnect treat the client's arrival in the same way, where it would
    // otherwise start the match a second time.
    directConnected_ = false;
    relayMatch_ = net_.Transport() == TransportKind::Relay;
    // The terms go out before the key: the client names its key file from the terms, and
    // OnResumeKey discards a key that comes before them.
    game_.Exchange.Issue(MatchTermsMessage{*terms});
    HostResumeKey(*terms);
    Prepare(true, *terms);
}

// Sends the key, keeps a copy in matchKey_ for the recovery and moves the last one into the layer.
// With a date that yields no file stem nothing is sent, and the match runs without a key.
void NetConnection::HostResumeKey(const MatchTerms& terms) {
    const auto stem = Game::DbStem(terms.date, terms.isRKKA_PlayerOnHost);
    if (!stem) return;
    auto key = ResumeKeys().LoadOrMake(*stem);
    game_.Exchange.Issue(ResumeKeyMessage{key});
    matchKey_ = key;
    net_.SetResumeKey(std::move(key));
    StartRecovery(true);
}

void NetConnection::StartRecovery(bool isHost) {
    // Safe to call on any route: without a recovery, off the relay or before the key is known it
    // does nothing. The recovery measures the link through the Silence callback.
    if (!recovery_ || net_.Transport() != TransportKind::Relay || matchKey_.empty()) return;
    recovery_->Start(isHost, matchKey_, relayCode_, [this] { return net_.Silence(); });
}

void NetConnection::StopRecovery() {
    if (recovery_) recovery_->Stop();
}

void NetConnection::SaveRelayPlace() {
    // Each role keeps its terms in its own field, and the date and side in them name the file.
    // Until those terms are known there is nothing to file the place under, and the call does
    // nothing.
    const auto& terms = net_.IsHost() ? hostTerms_ : usedTerms_;
    if (!relayPlace_ || !terms || net_.Transport() != TransportKind::Relay) return;
    KeepPlaceDated();
    if (const auto stem = Game::DbStem(terms->date, terms->isRKKA_PlayerOnHost))
        RelayPlaceFile(game_.Platform().Folder, log_).Save(*stem, *relayPlace_);
}

bool NetConnection::RelayRejoin(bool asHost, bool isRKKA, const std::string& date) {
    game_.IsRKKA_PlayerOnHost = asHost ? isRKKA : !isRKKA;
    return StartRelayRejoin(asHost, date, std::nullopt);
}

// Shared by RelayRejoin, which passes no place and has it loaded from the file, and
// RejoinRestartedHost, which passes the one in use. Key and place are both checked before Reset,
// so a refusal here does not tear down the current state.
bool NetConnection::StartRelayRejoin(bool asHost, const std::string& date,
                                     std::optional<RelayServerData> place) {
    const auto stem = Game::DbStem(date, game_.IsRKKA_PlayerOnHost);
    auto key = stem ? ResumeKeys().Load(*stem) : std::vector<uint8_t>{};
    if (!place && stem) place = RelayPlaceFile(game_.Platform().Folder, log_).Load(*stem);
    if (key.empty() || !place) {
        PrintError("Партия " + date + " не найдена на релее: нет ключа или места партии.");
        return false;
    }
    Reset();
    workLobby_.reset();  // the terms come from the host, as on a direct start
    // On the host, HostTerms turns this into continued terms of that date; on the client it acts
    // as the overrides that OnMatchTerms compares with the host's terms.
    direct = {true, date, std::nullopt};
    relayCode_.clear();
    relayPlace_ = place;
    net_.SetRelay(*place, asHost);
    net_.DemandResumeProof(asHost);
    // Set only after Reset, which clears matchKey_, and copied before the local key is moved into
    // the layer.
    matchKey_ = key;
    net_.SetResumeKey(std::move(key));
    if (!(asHost ? net_.StartHost() : net_.StartClient())) {
        PrintError((asHost ? HOST_RELAY_FAILED : CLIENT_RELAY_FAILED) +
                   std::string("The networking layer did not start."));
        return false;
    }
    log_.Write(kDomain, asHost ? "Хост возвращается в партию через релей"
                               : "Клиент возвращается в партию через релей");
    StartMultiplayerPrepare(asHost);
    if (!asHost) {
        usedTerms_ = MatchTerms{};
        usedTerms_->isContinue = true;
        usedTerms_->date = date;
        usedTerms_->isRKKA_PlayerOnHost = game_.IsRKKA_PlayerOnHost;
        StartRecovery(false);
    }
    KeepPlaceDated();
    return true;
}

void NetConnection::OnResumeKey(const std::vector<uint8_t>& key) {
    if (!ResumeKeyFile::IsKey(key)) {
        log_.Error(kDomain, "Ключ возвращения в партию от хоста отклонён: " +
                                std::to_string(key.size()) + " байт");
        return;
    }
    // The file is named by the date of the terms in use and the side held in game_, the same pair
    // DirectStart and StartRelayRejoin look the key up by later.
    const auto stem =
        usedTerms_ ? Game::DbStem(usedTerms_->date, game_.IsRKKA_PlayerOnHost) : std::nullopt;
    if (!stem) {
        log_.Write(kDomain, "Ключ возвращения в партию пришёл до условий партии и не сохранён");
        return;
    }
    ResumeKeys().Save(*stem, key);
    matchKey_ = key;
    net_.SetResumeKey(key);
    StartRecovery(false);
}

ResumeKeyFile NetConnection::ResumeKeys() const {
    return ResumeKeyFile(game_.Platform().Folder, log_);
}

// A continued match leaves hostName empty, since Prepare passes no name for it. A new match falls
// back to the offset clock: at 20:15:00 local time it is dated 02:15:00 of the next day.
std::optional<MatchTerms> NetConnection::HostTerms() {
    MatchTerms terms;
    terms.isContinue = direct.isContinue.value_or(false);
    terms.isRKKA_PlayerOnHost = game_.IsRKKA_PlayerOnHost;
    if (terms.isContinue) {
        if (!direct.date) {
            PrintError("Не задана дата продолжаемой партии.");
            return std::nullopt;
        }
        terms.date = *direct.date;
        return terms;
    }
    terms.date = direct.date.value_or(DateText(wallClock_() + kNewMatchOffset));
    terms.hostName = direct.hostName.value_or(game_.MyName);
    return terms;
}

void NetConnection::OnMatchTerms(const MatchTerms& told) {
    if (!awaitingTerms_) {
        log_.Write(kDomain, "Условия партии от хоста не ожидались и не применены");
        return;
    }
    // Cleared before the terms are checked, so one wait accepts one message: a repeat, or terms
    // sent after a refusal, is turned away above.
    awaitingTerms_ = false;
    // The terms come from the other device and their date names a file, so shape and stem are
    // checked before anything uses them. Host texts are escaped on their way to the log, as
    // control characters could break up its lines.
    if (!IsDateText(told.date) || !Game::DbStem(told.date, told.isRKKA_PlayerOnHost) ||
        (!told.isContinue && told.hostName.empty())) {
        log_.Error(kDomain, "Условия партии от хоста отклонены: дата «" +
                                net::EscapeControls(told.date) + "», имя хоста «" +
                                net::EscapeControls(told.hostName) + "»");
        PrintError("Хост прислал неверные условия партии.");
        net_.Shutdown();
        return;
    }
    MatchTerms used = told;
    std::string differences;
    auto differ = [&differences](const std::string& what, const std::string& mine,
                                 const std::string& host) {
        differences += (differences.empty() ? "" : "; ") + what + " «" + mine + "» вместо «" +
                       net::EscapeControls(host) + "»";
    };
    auto yesNo = [](bool value) { return std::string(value ? "да" : "нет"); };
    if (direct.isContinue && *direct.isContinue != told.isContinue) {
        differ("продолжение", yesNo(*direct.isContinue), yesNo(told.isContinue));
        used.isContinue = *direct.isContinue;
    }
    if (direct.date && *direct.date != told.date) {
        differ("дата", *direct.date, told.date);
        used.date = *direct.date;
    }
    // Tests the already overridden isContinue: when this client insists on continuing, the host
    // name plays no part and is not compared.
    if (!used.isContinue && direct.hostName && *direct.hostName != told.hostName) {
        differ("имя хоста", *direct.hostName, told.hostName);
        used.hostName = *direct.hostName;
    }
    // A difference of sides is only logged. `used` keeps the host's value and game_ keeps the side
    // this device was started with.
    if (game_.IsRKKA_PlayerOnHost != told.isRKKA_PlayerOnHost) {
        differ("сторона хоста", SideText(game_.IsRKKA_PlayerOnHost),
               SideText(told.isRKKA_PlayerOnHost));
    }
    if (!differences.empty()) {
        log_.Error(kDomain, "Условия партии клиента отличаются от условий хоста: " + differences);
    }
    // Stored before the database is prepared, because OnResumeKey and RejoinRestartedHost later
    // take the match's date from it.
    usedTerms_ = used;
    Prepare(false, used);
}

void NetConnection::Prepare(bool isHost, const MatchTerms& terms) {
    game_.PrepareDB(isHost, terms.isContinue, terms.date, terms.isContinue ? "" : terms.hostName);
}

void NetConnection::OnClientConnect(uint64_t u) {
    if (u == net_.LocalClientId()) return;
    // A direct start has already prepared its match or is waiting for terms, so a connection
    // matters only to its host, as a first arrival or a return. What passes this test is the first
    // connection of a lobby's relay start, which begins the match on the host.
    if (net_.Transport() == TransportKind::Direct || (relayMatch_ && net_.IsHost())) {
        if (net_.IsHost()) DirectHostConnected();
        return;
    }
    game_.HostLog("Второй клиент подключился.");
    StartMultiplayerPrepare(true);
}

void NetConnection::OnClientDisconnect(uint64_t u) {
    if (u == net_.LocalClientId()) return;
    // Read before End stops the watch: a rejoin is tried only if the match was being watched when
    // the link closed.
    const bool watching = watch_ && watch_->Watching();
    if (watch_) watch_->End();
    StopRecovery();
    if (watching && RejoinRestartedHost()) return;
    relayMatch_ = false;
    awaitingTerms_ = false;
    ReleaseHeld(false);
    net_.Shutdown();
    // This player quit, and the other device has closed the connection after taking the quit.
    if (game_.HasQuit()) return;
    // The match paused because a device could not store it: the lobby tells that instead.
    if (game_.IsPaused()) return;
    // The match has ended here: its result stays until the player closes it, and the other
    // device, done with it too, may close first.
    if (game_.MatchOver()) return;
    // The notice follows the restart, because the handler reports to the lobby screen that the
    // restart leads back to.
    game_.Restart(true);
    PrintError("Произошло отключение второго игрока.");
}

void NetConnection::DirectHostConnected() {
    // The first connection belongs to the start, whose terms were already issued. Later ones are a
    // client that came back and must be given the match again.
    if (!directConnected_) {
        directConnected_ = true;
        return;
    }
    if (!game_.Data || !hostTerms_ || game_.MatchOver()) return;
    // Changed on a copy, so hostTerms_ still tells how this host began the match.
    MatchTerms terms = *hostTerms_;
    terms.isContinue = true;
    const auto stem = Game::DbStem(terms.date, terms.isRKKA_PlayerOnHost);
    if (!stem) return;
    // The client started again: it continues the match from the host's file, which wins.
    game_.HostLog("Второй игрок вернулся в партию.");
    // Terms first, then the file: a client that started again is waiting for terms and learns from
    // them which match the file belongs to.
    game_.Exchange.Issue(MatchTermsMessage{terms});
    game_.Exchange.SendDB(*stem);
    if (watch_) watch_->Begin();
}

bool NetConnection::RejoinRestartedHost() {
    // A rejoin needs a host that has really restarted, terms naming the match, and a match still
    // in play here. Otherwise false lets OnClientDisconnect finish as an ordinary disconnection.
    if (!net_.PeerStartedAgain() || !usedTerms_ || !game_.Data || game_.MatchOver() ||
        game_.HasQuit())
        return false;
    if (net_.Transport() == TransportKind::Relay) {
        log_.Write(kDomain, "Хост запущен заново: возвращение в партию через релей");
        ReleaseHeld(false);
        net_.Shutdown();
        return StartRelayRejoin(false, usedTerms_->date, relayPlace_);
    }
    log_.Write(kDomain, "Хост запущен заново: подключение к продолжаемой партии");
    ReleaseHeld(false);
    net_.Shutdown();
    // DirectStart reads the match from `direct` to load its key. The side in game_ is unchanged
    // since the first start, so it is not set again.
    direct.isContinue = true;
    direct.date = usedTerms_->date;
    return DirectStart(false);
}

void NetConnection::GiveUp() {
    // If the link has returned before the player's choice arrives, Lost() is false and the match
    // goes on.
    if (!watch_ || !watch_->Lost()) return;
    log_.Write(kDomain, "Игрок не стал ждать восстановления связи");
    watch_->End();
    StopRecovery();
    awaitingTerms_ = false;
    ReleaseHeld(false);
    net_.Shutdown();
    game_.Restart(true);
}

// The 19 characters fit the buffer with room to spare, and the form is the one IsDateText accepts,
// so a host's date passes the client's check. The text is in the host's local time and is sent as
// text, so both devices use the same date even in different time zones.
std::string NetConnection::DateText(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

}  // namespace talver
