// Two devices playing a direct match through the channel networking layer on a simulated link
// that loses, duplicates and reorders datagrams: a new match played by the screens, a continued
// match whose file crosses the link, the loss of the other device and leaving.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

#include "core/data/DbHash.h"
#include "core/device/Bot.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/device/HeadlessPlatform.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "core/tests/SimLayerPair.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDate = "05.04.2023 09:03:07";
// The file stem belonging to kDate: year, month, day, then the time without separators, and a
// final 0. So 05.04.2023 09:03:07 gives 20230405, 090307, 0. The two constants must change
// together.
constexpr const char* kStem = "202304050903070";
// A fifth of the datagrams vanish, and some arrive twice, late, out of order or damaged. The tests
// that use it therefore also depend on the layer's recovery.
const SimLinkConfig kLossy{.latency = 25ms,
                           .jitter = 10ms,
                           .loss = 0.2,
                           .duplicate = 0.05,
                           .reorder = 0.1,
                           .corrupt = 0.05};

class DirectMatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, and the counter separates the tests
        // within one process. Removing the directory first clears what an earlier process with the
        // same id may have left.
        dir_ = fs::temp_directory_path() /
               ("talver-direct-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        // Teardown runs against the order of Build: the devices were made from the platform parts
        // and the link, so they go first. The directory goes last, when nothing that works in it
        // is left.
        host.reset();
        client.reset();
        hostParts.reset();
        clientParts.reset();
        pair.reset();
        fs::remove_all(dir_);
    }

    void Build(SimLinkConfig link, uint64_t seed) {
        pair = std::make_unique<SimLayerPair>(link, seed);
        hostParts = std::make_unique<HeadlessPlatform>((dir_ / "host").string());
        clientParts = std::make_unique<HeadlessPlatform>((dir_ / "client").string());
        host = std::make_unique<Device>(hostParts->For(pair->host, pair->hostLog, 11));
        client = std::make_unique<Device>(clientParts->For(pair->client, pair->clientLog, 12));
        pair->onFrame = [this] {
            const float dt = std::chrono::duration<float>(SimLayerPair::FRAME).count();
            // None while a killed program starts again.
            if (host) host->Tick(dt);
            if (client) client->Tick(dt);
        };
        for (Device* d : {host.get(), client.get()}) d->game.StartUp();
        host->game.StartLobby("Хост");
        client->game.StartLobby("Клиент");
    }
    // Starts both devices directly, the host playing the Red Army.
    void Start(bool isContinue) {
        for (Device* d : {host.get(), client.get()}) {
            d->netConnection.direct = {isContinue, kDate,
                                       isContinue ? std::nullopt : std::optional("Хост")};
        }
        ASSERT_TRUE(host->netConnection.DirectStartHost(true));
        ASSERT_TRUE(client->netConnection.DirectStartClient(false));
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(host->game.Data);
        ASSERT_TRUE(client->game.Data);
    }

    bool Quiet() const {
        if (!pair->host.Connected() || !pair->client.Connected()) return false;
        // An empty link is not enough: a lost datagram leaves nothing travelling while its bytes
        // still wait to be sent again. Hence the check of the bytes in flight that follows.
        if (pair->toHost.NextArrival() || pair->toClient.NextArrival()) return false;
        if (pair->host.Stats().bytes_in_flight || pair->client.Stats().bytes_in_flight)
            return false;
        // The network may be silent while an order is still being played out, so walking pieces
        // and pending game timers count as activity too.
        for (const Device* d : {host.get(), client.get()}) {
            if (d->screenMain.AnyPieceWalks()) return false;
            if (d->frames.HasTimersOf(&d->game)) return false;
        }
        return true;
    }
    // Both layers have stopped and finished closing.
    bool Ended() const {
        return !pair->host.IsRunning() && !pair->client.IsRunning() && !pair->host.Draining() &&
               !pair->client.Draining();
    }
    bool Settle() {
        // The order just given needs some frames to get onto the link. Without this wait Quiet
        // could hold at once, before anything was sent.
        pair->Advance(50ms);
        return pair->RunUntil([this] { return Quiet(); }, 60s);
    }

    // Sides are looked up from the host's setting, so test bodies can speak of sides. After Start
    // the Red Army is the host and the Wehrmacht the client.
    Device& Rkka() { return host->game.IsRKKA_OnPC ? *host : *client; }
    Device& Germany() { return host->game.IsRKKA_OnPC ? *client : *host; }
    static std::string Hash(Device& d) { return DbHash::Of(d.game.Data->Con()); }

    // Moves a piece to the first lit, empty hex outside the opponent's zone of control.
    void Move(Device& d, int id) {
        // The tap selects the piece, which lights the hexes it can reach by giving them a
        // RouteLength above 0. The scan below relies on that and takes the first match, so the
        // same position gives the same move.
        ASSERT_TRUE(PlayerInput::TapToken(d, id));
        for (Hex* cell : d.game.Hexes) {
            if (cell->RouteLength > 0 && cell->Token == 0 && !d.game.Influence[cell->Index]) {
                PlayerInput::TapHex(d, cell->Index);
                ASSERT_TRUE(Settle());
                return;
            }
        }
        FAIL() << "no lit hex for piece " << id;
    }
    void Press(Device& d, const char* button) {
        ASSERT_TRUE(PlayerInput::Press(d, button)) << button;
        ASSERT_TRUE(Settle());
    }

    std::unique_ptr<SimLayerPair> pair;
    std::unique_ptr<HeadlessPlatform> hostParts, clientParts;
    std::unique_ptr<Device> host, client;
    fs::path dir_;
    static inline int counter_ = 0;
};

TEST_F(DirectMatchTest, ScriptedTurnsOverALossyLinkKeepBothDatabasesEqual) {
    Build(kLossy, 21);
    Start(false);
    EXPECT_EQ(host->game.SecondPlayerName, "Клиент");
    EXPECT_EQ(client->game.SecondPlayerName, "Хост");
    EXPECT_EQ(host->game.Data->GetParam(GameParams::DBHost), kStem);
    // The databases must agree before the first order, so that a later difference can only come
    // from the orders.
    EXPECT_EQ(Hash(*host), Hash(*client));

    for (int turn = 1; turn <= 2; ++turn) {
        Move(Rkka(), 105);
        Move(Rkka(), 106);
        // An attack declared and called off.
        ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 200));
        ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
        pair->Advance(1100ms);
        ASSERT_TRUE(Settle());
        Press(Germany(), "btnReady");
        ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 200));
        ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
        ASSERT_TRUE(Settle());
        Press(Rkka(), "btnPass");
        Move(Germany(), 221);
        Press(Germany(), "btnPass");
        Press(Germany(), "btnRegen");
        Press(Rkka(), "btnRegen");
        // Compared after every turn, so a failure names the first turn in which the databases
        // parted.
        EXPECT_EQ(Hash(*host), Hash(*client)) << "turn " << turn;
    }
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_EQ(d->game.Turn, 3);
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->exchange.Refused(), 0u);
    }
    EXPECT_EQ(host->game.Weather, client->game.Weather);
    // Proves that the link really lost something. With no retransmission the test would pass
    // without having tried recovery.
    EXPECT_GT(pair->host.Stats().retransmits + pair->client.Stats().retransmits, 0u);
}

TEST_F(DirectMatchTest, ContinuedMatchCarriesTheSavedFileAndBothResumeTheStoredPhase) {
    // A saved match in the Wehrmacht's movement phase of turn 1.
    std::string saved;
    {
        // The inner scope destroys this first pair before its file is copied, so the match is no
        // longer open when it is read. Only the path outlives the scope.
        PairOptions options;
        options.dataDir = (dir_ / "saved").string();
        DevicePair first(options);
        first.Start();
        ASSERT_TRUE(PlayerInput::Press(first.BySide(Side::RKKA), "btnPass"));
        ASSERT_TRUE(first.Settle());
        saved = first.Host().game.FullDBName;
    }
    // Over 60000 bytes have to cross the lossy link, so the transfer is a real one.
    ASSERT_GT(fs::file_size(saved), 60000u);
    Build(kLossy, 22);
    // Only the host gets the file, under the name that belongs to kDate; the client must receive
    // it over the link. The copy comes after Build, which creates the host's folder, and before
    // Start, which needs the file.
    fs::copy_file(saved, host->folder.FullPath(std::string(kStem) + ".db"));
    Start(true);
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_EQ(d->game.Turn, 1);
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.ActiveSide, Side::Germany);
        EXPECT_TRUE(d->screenMain.screen.shown);
    }
    EXPECT_EQ(client->game.FullDBName, client->folder.Path() + "second.db");
    EXPECT_EQ(host->folder.ReadAll("202304050903070.db").size(), fs::file_size(saved));
    EXPECT_EQ(Hash(*host), Hash(*client));
    Move(Germany(), 221);
    EXPECT_EQ(Hash(*host), Hash(*client));
}

TEST_F(DirectMatchTest, SilenceLongerThanTheResumeWindowReturnsBothToTheLobbyWithTheNotice) {
    Build({.latency = 10ms}, 23);
    Start(false);
    pair->Reconfigure({.latency = 10ms, .loss = 1.0});
    // The old limit of silence passes and the match waits on.
    pair->Advance(11s);
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_TRUE(d->screenMain.screen.shown);
        EXPECT_TRUE(d->netConnection.Watch()->Lost());
        EXPECT_NEAR(d->netConnection.Watch()->SecondsLeft(), 109, 1);
        EXPECT_EQ(d->netConnection.Watch()->Text().rfind(
                      "Связь с противником потеряна. Восстанавливаем… 1:", 0),
                  0u);
    }
    pair->Advance(110s);
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_TRUE(d->lobby.screen.shown);
        EXPECT_FALSE(d->screenMain.screen.shown);
        EXPECT_EQ(d->lobby.txtMessage.text, "Произошло отключение второго игрока.");
        EXPECT_FALSE(d->net.IsRunning());
    }
}

// Outages that cut the link both ways, at several moments and of several lengths within the
// resume window: neither device leaves the match, the order given during the outage reaches
// the other once the link is back, and the match plays on with both files equal.
TEST_F(DirectMatchTest, AnOutageWithinTheResumeWindowIsWaitedOutAndTheMatchPlaysOn) {
    struct Row {
        std::chrono::seconds length;
        bool orderDuringOutage;
        uint64_t seed;
    };
    for (const Row row :
         {Row{5s, false, 31}, Row{20s, true, 32}, Row{60s, true, 33}, Row{110s, false, 34}}) {
        SCOPED_TRACE(row.length.count());
        TearDown();
        SetUp();
        Build(kLossy, row.seed);
        Start(false);
        Move(Rkka(), 105);
        SimLinkConfig cut = kLossy;
        cut.outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch());
        cut.outage_for = row.length;
        pair->Reconfigure(cut);
        int taken = 0;
        Germany().exchange.OnApplied = [&taken](std::string_view op, bool remote) {
            if (op == "MoveToken" && remote) ++taken;
        };
        if (row.orderDuringOutage) {
            ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 106));
            for (Hex* cell : Rkka().game.Hexes) {
                if (cell->RouteLength > 0 && cell->Token == 0 &&
                    !Rkka().game.Influence[cell->Index]) {
                    PlayerInput::TapHex(Rkka(), cell->Index);
                    break;
                }
            }
        }
        pair->Advance(row.length - 1s);
        for (Device* d : {host.get(), client.get()}) {
            EXPECT_TRUE(d->screenMain.screen.shown);
            EXPECT_TRUE(d->net.IsRunning());
            EXPECT_TRUE(d->netConnection.Watch()->Lost() || row.length < 6s);
        }
        EXPECT_EQ(taken, 0);
        pair->Advance(1s);
        // Heard again within the longest retransmit wait and the frame of the watch.
        ASSERT_TRUE(pair->RunUntil(
            [this] {
                return !host->netConnection.Watch()->Lost() &&
                       !client->netConnection.Watch()->Lost();
            },
            3s));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(taken, row.orderDuringOutage ? 1 : 0);
        EXPECT_EQ(Hash(*host), Hash(*client));
        Press(Rkka(), "btnPass");
        Move(Germany(), 221);
        EXPECT_EQ(Hash(*host), Hash(*client));
        for (Device* d : {host.get(), client.get()}) {
            EXPECT_EQ(d->exchange.Refused(), 0u);
            // A short outage may pass unnoticed; a long one is one drop, resumed.
            EXPECT_LE(d->netConnection.Watch()->Drops(), 1);
            if (row.length >= 20s) {
                EXPECT_EQ(d->netConnection.Watch()->Resumes(), 1);
            }
        }
        EXPECT_GT(pair->toHost.Cut() + pair->toClient.Cut(), 0u);
    }
}

TEST_F(DirectMatchTest, OnAVeryLossyLinkOnlyARealDropIsShown) {
    SimLinkConfig lossy{.latency = 25ms, .jitter = 10ms, .loss = 0.45};
    Build(lossy, 41);
    Start(false);
    const auto anyLost = [this] {
        return host->netConnection.Watch()->Lost() || client->netConnection.Watch()->Lost();
    };
    // Three minutes of keep-alives, nearly half of them lost: runs of lost ones are no drop.
    EXPECT_FALSE(pair->RunUntil(anyLost, 180s));
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_NEAR(d->netConnection.Watch()->Loss(), 0.45, 0.1);
        EXPECT_GT(d->netConnection.Watch()->LostAfter(), ConnectionWatch::LOST_AFTER);
    }
    // A real drop still shows, within the longest wait.
    SimLinkConfig cut = lossy;
    cut.outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch());
    cut.outage_for = 30s;
    pair->Reconfigure(cut);
    EXPECT_TRUE(pair->RunUntil(
        [this] {
            return host->netConnection.Watch()->Lost() && client->netConnection.Watch()->Lost();
        },
        ConnectionWatch::LOST_AFTER_MOST + 1s));
    pair->Advance(30s);
    EXPECT_TRUE(pair->RunUntil([&] { return !anyLost(); }, 10s));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Hash(*host), Hash(*client));
}

TEST_F(DirectMatchTest, TheResumeWindowIsASetting) {
    Build({.latency = 10ms}, 35);
    for (Device* d : {host.get(), client.get()})
        d->settings.Set(ConnectionWatch::RESUME_WINDOW_KEY, "30");
    Start(false);
    pair->Reconfigure(
        {.latency = 10ms,
         .outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch()),
         .outage_for = 60s});
    pair->Advance(29s);
    EXPECT_TRUE(host->screenMain.screen.shown);
    EXPECT_NEAR(host->netConnection.Watch()->SecondsLeft(), 1, 1);
    EXPECT_EQ(host->netConnection.Watch()->Text().rfind(
                  "Связь с противником потеряна. Восстанавливаем… 0:0", 0),
              0u);
    pair->Advance(2s);
    for (Device* d : {host.get(), client.get()}) {
        EXPECT_TRUE(d->lobby.screen.shown);
        EXPECT_EQ(d->lobby.txtMessage.text, "Произошло отключение второго игрока.");
    }
}

// During a drop no order can be given; the player may give up waiting and go to the lobby,
// where the saved match is listed; the other device waits on for its window.
TEST_F(DirectMatchTest, DuringADropOnlyGivingUpIsPossible) {
    Build({.latency = 10ms}, 36);
    Start(false);
    EXPECT_FALSE(PlayerInput::Press(Rkka(), "btnGiveUp")) << "nothing to give up yet";
    pair->Reconfigure(
        {.latency = 10ms,
         .outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch()),
         .outage_for = 300s});
    pair->Advance(8s);
    ASSERT_TRUE(Rkka().netConnection.Watch()->Lost());
    EXPECT_TRUE(PlayerInput::Shaded(Rkka()));
    EXPECT_FALSE(PlayerInput::Press(Rkka(), "btnPass"));
    EXPECT_FALSE(PlayerInput::TapToken(Rkka(), 105));
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnGiveUp"));
    pair->Advance(1s);
    EXPECT_TRUE(Rkka().lobby.screen.shown);
    EXPECT_NE(Rkka().lobby.txtMessage.text, "Произошло отключение второго игрока.");
    EXPECT_FALSE(Rkka().netConnection.Watch()->Lost());
    EXPECT_TRUE(Rkka().folder.Exists(std::string(kStem) + ".db"));
    EXPECT_TRUE(Germany().screenMain.screen.shown);
    EXPECT_TRUE(Germany().netConnection.Watch()->Lost());
}

// The client's program is killed mid-match and started again, continuing the saved match,
// within the resume window: the host takes it back into the same match, sends its file (which
// wins) and both play on with equal files.
TEST_F(DirectMatchTest, AClientStartedAgainWithinTheWindowIsTakenBackIntoTheMatch) {
    Build({.latency = 10ms}, 37);
    LogLines hostLines(pair->hostLog);
    Start(false);
    Move(Rkka(), 105);
    pair->Reconfigure(
        {.latency = 10ms,
         .outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch()),
         .outage_for = 10s});
    // Killed: nothing more goes out; the program starts again on the same data folder.
    client.reset();
    pair->client.Shutdown();
    pair->Advance(2s);
    client = std::make_unique<Device>(clientParts->For(pair->client, pair->clientLog, 13));
    client->game.StartUp();
    client->game.StartLobby("Клиент");
    client->netConnection.direct = {true, kDate, std::nullopt};
    ASSERT_TRUE(client->netConnection.DirectStartClient(false));
    pair->Advance(10s);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(client->game.Data);
    EXPECT_TRUE(client->screenMain.screen.shown);
    EXPECT_TRUE(host->screenMain.screen.shown);
    EXPECT_EQ(Hash(*host), Hash(*client));
    EXPECT_EQ(client->game.Turn, host->game.Turn);
    EXPECT_EQ(client->game.Phase, host->game.Phase);
    EXPECT_EQ(std::count_if(
                  hostLines.lines.begin(), hostLines.lines.end(),
                  [](const std::string& l) { return l.rfind("net: Клиент, молчавший ", 0) == 0; }),
              1);
    EXPECT_TRUE(hostLines.Has("game: Второй игрок вернулся в партию."));
    Press(Rkka(), "btnPass");
    Move(Germany(), 221);
    EXPECT_EQ(Hash(*host), Hash(*client));
    EXPECT_FALSE(host->netConnection.Watch()->Lost());
}

// While the host waits for its silent client, strangers knock continuing the same match: one
// that holds no key of it, one that holds a wrong key. Both are turned away as any stranger is
// and learn nothing of the match; the client started again with its own files is taken back.
TEST_F(DirectMatchTest, OnlyTheClientWithTheMatchKeyIsTakenBackWhileTheHostWaits) {
    Build({.latency = 10ms}, 39);
    LogLines hostLines(pair->hostLog);
    LogLines clientLines(pair->clientLog);
    Start(false);
    const std::vector<uint8_t> key = clientParts->folder.ReadAll(std::string(kStem) + ".key");
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(hostParts->folder.ReadAll(std::string(kStem) + ".key"), key);
    Move(Rkka(), 105);
    // Killed: its last words are lost.
    pair->Reconfigure(
        {.latency = 10ms,
         .outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch()),
         .outage_for = 10s});
    client.reset();
    pair->client.Shutdown();
    pair->Advance(2s);
    const struct {
        const char* name;
        std::vector<uint8_t> key;  // kept beside the stranger's match file; empty: none
    } strangers[] = {
        {"no key", {}},
        {"wrong key", std::vector<uint8_t>(32, 0x5a)},
    };
    int seed = 20;
    for (const auto& stranger : strangers) {
        SCOPED_TRACE(stranger.name);
        HeadlessPlatform parts((dir_ / ("stranger-" + std::to_string(seed))).string());
        if (!stranger.key.empty()) parts.folder.WriteAll(std::string(kStem) + ".key", stranger.key);
        auto intruder = std::make_unique<Device>(parts.For(pair->client, pair->clientLog, seed++));
        client = std::move(intruder);
        client->game.StartUp();
        client->game.StartLobby("Чужой");
        client->netConnection.direct = {true, kDate, std::nullopt};
        ASSERT_TRUE(client->netConnection.DirectStartClient(false));
        pair->Advance(12s);
        EXPECT_FALSE(client->game.Data);
        EXPECT_FALSE(parts.folder.Exists(std::string(kStem) + ".db"));
        EXPECT_FALSE(hostLines.Has("game: Второй игрок вернулся в партию."));
        EXPECT_TRUE(host->netConnection.Watch()->Lost());
        client.reset();
        pair->client.Shutdown();
        pair->Advance(1s);
    }
    EXPECT_EQ(std::count_if(hostLines.lines.begin(), hostLines.lines.end(),
                            [](const std::string& l) {
                                return l.rfind("net: Клиент отклонён: turned away a second client",
                                               0) == 0;
                            }),
              2);
    client = std::make_unique<Device>(clientParts->For(pair->client, pair->clientLog, 13));
    client->game.StartUp();
    client->game.StartLobby("Клиент");
    client->netConnection.direct = {true, kDate, std::nullopt};
    ASSERT_TRUE(client->netConnection.DirectStartClient(false));
    pair->Advance(10s);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(client->game.Data);
    EXPECT_TRUE(hostLines.Has("game: Второй игрок вернулся в партию."));
    EXPECT_EQ(Hash(*host), Hash(*client));
    Press(Rkka(), "btnPass");
    Move(Germany(), 221);
    EXPECT_EQ(Hash(*host), Hash(*client));
    EXPECT_FALSE(host->netConnection.Watch()->Lost());
    // The key is never written to a log, in any form of its bytes.
    std::string hex;
    for (uint8_t byte : std::span(key).first(8)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    const std::string raw(key.begin(), key.begin() + 8);
    for (const LogLines* lines : {&hostLines, &clientLines}) {
        for (const std::string& line : lines->lines) {
            EXPECT_EQ(line.find(hex), std::string::npos) << line;
            EXPECT_EQ(line.find(raw), std::string::npos) << line;
        }
    }
}

// The host's program is killed mid-match and started again on its saved match within the
// resume window: the waiting client hears that its connection is gone there, connects anew
// and continues the match from the host's file.
TEST_F(DirectMatchTest, AHostStartedAgainWithinTheWindowTakesTheClientBack) {
    Build({.latency = 10ms}, 38);
    LogLines clientLines(pair->clientLog);
    Start(false);
    Move(Rkka(), 105);
    pair->Reconfigure(
        {.latency = 10ms,
         .outage_at = std::chrono::duration_cast<net::Duration>(pair->now.time_since_epoch()),
         .outage_for = 10s});
    host.reset();
    pair->host.Shutdown();
    pair->Advance(2s);
    host = std::make_unique<Device>(hostParts->For(pair->host, pair->hostLog, 14));
    host->game.StartUp();
    host->game.StartLobby("Хост");
    host->netConnection.direct = {true, kDate, std::nullopt};
    ASSERT_TRUE(host->netConnection.DirectStartHost(true));
    pair->Advance(12s);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(host->game.Data);
    ASSERT_TRUE(client->game.Data);
    EXPECT_TRUE(client->screenMain.screen.shown);
    EXPECT_TRUE(host->screenMain.screen.shown);
    EXPECT_TRUE(clientLines.Has("session: Хост запущен заново: подключение к продолжаемой партии"));
    EXPECT_EQ(Hash(*host), Hash(*client));
    EXPECT_EQ(client->game.Turn, host->game.Turn);
    Press(Rkka(), "btnPass");
    Move(Germany(), 221);
    EXPECT_EQ(Hash(*host), Hash(*client));
}

// Both programs killed: the host started again on its saved match takes back only the client
// proving the match's key; with no key file beside the match it takes any client, as before.
TEST_F(DirectMatchTest, AHostContinuingAMatchWithItsKeyTakesOnlyTheClientProvingIt) {
    const struct {
        const char* name;
        bool hostKeepsKey;
        std::vector<std::vector<uint8_t>> refused;  // the strangers' keys; empty: none kept
        bool clientKeepsKey;
    } cases[] = {
        {"key kept", true, {{}, std::vector<uint8_t>(32, 0x5a)}, true},
        {"no key file: any client", false, {}, false},
    };
    int seed = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // each case on folders of its own
        Build({.latency = 10ms}, seed++);
        LogLines hostLines(pair->hostLog);
        Start(false);
        Move(Rkka(), 105);
        host.reset();
        client.reset();
        pair->host.Shutdown();
        pair->client.Shutdown();
        pair->Advance(3s);
        const std::string keyFile = std::string(kStem) + ".key";
        if (!c.hostKeepsKey) hostParts->folder.Delete(keyFile);
        if (!c.clientKeepsKey) clientParts->folder.Delete(keyFile);
        host = std::make_unique<Device>(hostParts->For(pair->host, pair->hostLog, seed++));
        host->game.StartUp();
        host->game.StartLobby("Хост");
        host->netConnection.direct = {true, kDate, std::nullopt};
        ASSERT_TRUE(host->netConnection.DirectStartHost(true));
        for (const auto& strangerKey : c.refused) {
            HeadlessPlatform parts((dir_ / ("stranger-" + std::to_string(seed))).string());
            if (!strangerKey.empty()) parts.folder.WriteAll(keyFile, strangerKey);
            client = std::make_unique<Device>(parts.For(pair->client, pair->clientLog, seed++));
            client->game.StartUp();
            client->game.StartLobby("Чужой");
            client->netConnection.direct = {true, kDate, std::nullopt};
            ASSERT_TRUE(client->netConnection.DirectStartClient(false));
            pair->Advance(12s);
            EXPECT_FALSE(client->game.Data);
            EXPECT_FALSE(parts.folder.Exists(std::string(kStem) + ".db"));
            client.reset();
            pair->client.Shutdown();
            pair->Advance(1s);
        }
        EXPECT_EQ(static_cast<size_t>(std::count_if(
                      hostLines.lines.begin(), hostLines.lines.end(),
                      [](const std::string& l) {
                          return l.rfind("net: Клиент отклонён: turned away a second client", 0) ==
                                 0;
                      })),
                  c.refused.size());
        client = std::make_unique<Device>(clientParts->For(pair->client, pair->clientLog, seed++));
        client->game.StartUp();
        client->game.StartLobby("Клиент");
        client->netConnection.direct = {true, kDate, std::nullopt};
        ASSERT_TRUE(client->netConnection.DirectStartClient(false));
        pair->Advance(5s);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(client->game.Data);
        EXPECT_EQ(Hash(*host), Hash(*client));
        Press(Rkka(), "btnPass");
        Move(Germany(), 221);
        EXPECT_EQ(Hash(*host), Hash(*client));
    }
}

TEST_F(DirectMatchTest, QuitClosesTheQuitterAndReturnsTheOtherWithoutADisconnectionNotice) {
    Build(kLossy, 24);
    Start(false);
    // The fixture's Press would call Settle, which waits for two connected layers, and quitting
    // ends the connection. So the button is pressed directly and the wait is for Ended.
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnQuit"));
    pair->RunUntil([this] { return Ended(); }, 30s);
    EXPECT_TRUE(client->closed);
    EXPECT_FALSE(host->closed);
    EXPECT_TRUE(host->lobby.screen.shown);
    EXPECT_EQ(host->lobby.txtMessage.text, "Игрок вермахта вышел из игры.");
    EXPECT_FALSE(host->net.IsRunning());
    EXPECT_FALSE(client->net.IsRunning());
}

// The Red Army moves and the Wehrmacht's player quits before the move has arrived: the
// quitter's connection stays up until the host, having taken the quit, closes it, so the move
// reaches the quitter too and both files hold it.
TEST_F(DirectMatchTest, AnOrderOnItsWayWhenTheOtherQuitsIsAppliedOnBoth) {
    Build(kLossy, 25);
    Start(false);
    int taken = 0;
    client->exchange.OnApplied = [&taken](std::string_view op, bool remote) {
        if (op == "MoveToken" && remote) ++taken;
    };
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 105));
    // Chooses a hex as Move does, but without its Settle, because the order must still be
    // travelling when the other player quits.
    int target = -1;
    for (Hex* cell : Rkka().game.Hexes) {
        if (cell->RouteLength > 0 && cell->Token == 0 && !Rkka().game.Influence[cell->Index]) {
            target = cell->Index;
            break;
        }
    }
    ASSERT_GE(target, 0);
    PlayerInput::TapHex(Rkka(), target);
    // No frame has run since the tap, so the client cannot have the move yet. Any advance of the
    // pair before the quit would defeat the test.
    ASSERT_EQ(taken, 0) << "still on its way";
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnQuit"));
    EXPECT_TRUE(client->closed);
    pair->RunUntil([this] { return Ended(); }, 30s);
    EXPECT_TRUE(Ended());
    // Exactly one: the move is neither lost with the closing match nor applied twice, although the
    // link duplicates datagrams.
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(host->lobby.txtMessage.text, "Игрок вермахта вышел из игры.");
    EXPECT_EQ(Hash(*host), Hash(*client));
}

// Bots play on both devices, each acting when its own device is still (as `talver-cli play`
// lets them), and one player quits at a chosen moment of the match: a piece may be walking, an
// attack waiting for its hand-over, an order of the other on its way. Once both connections
// have closed, both files are equal. The quitter's device keeps running its timers: a closed
// program must not change its file either.
struct QuitMoment {
    int index;
    double atMs;       // when the player quits, after the match has started
    bool hostQuits;    // the host's player quits, else the client's
    bool hostIsRKKA;   // the host's player commands the Red Army
    double latencyMs;  // one way, on both links
};

std::vector<QuitMoment> QuitMoments() {
    std::vector<QuitMoment> moments;
    for (int i = 0; i < 32; ++i) {
        moments.push_back({i, 700.0 + 1350.0 * i + 37.0 * (i % 5), i % 2 == 0, i % 4 < 2,
                           i % 3 == 0 ? 2.0 : 25.0});
    }
    return moments;
}

class QuitMomentTest : public DirectMatchTest, public ::testing::WithParamInterface<QuitMoment> {
  protected:
    // Whether the bot of this device may act now: nothing of its own under way.
    static bool Still(const Device& d, const ChannelNetworkLayer& layer) {
        if (d.frames.HasTimersOf(&d.game) || d.screenMain.AnyPieceWalks()) return false;
        return !layer.IsRunning() || layer.Stats().bytes_in_flight == 0;
    }
};

TEST_P(QuitMomentTest, BothFilesAreEqualOnceBothConnectionsHaveClosed) {
    const QuitMoment& m = GetParam();
    const auto latency = std::chrono::microseconds(static_cast<int64_t>(m.latencyMs * 1000));
    Build({.latency = latency, .jitter = latency / 4}, 100 + m.index);
    for (Device* d : {host.get(), client.get()}) {
        d->netConnection.direct = {false, kDate, std::optional<std::string>("Хост")};
    }
    ASSERT_TRUE(host->netConnection.DirectStartHost(m.hostIsRKKA));
    ASSERT_TRUE(client->netConnection.DirectStartClient(!m.hostIsRKKA));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(host->game.Data && client->game.Data);
    Bot hostBot(*host, 7919u * m.index + 1), clientBot(*client, 7919u * m.index + 2);
    int frame = 0;
    pair->onFrame = [&] {
        const float dt = std::chrono::duration<float>(SimLayerPair::FRAME).count();
        host->Tick(dt);
        client->Tick(dt);
        if (++frame % 2 != 0) return;
        if (Still(*host, pair->host)) hostBot.Act();
        if (Still(*client, pair->client)) clientBot.Act();
    };
    pair->Advance(std::chrono::microseconds(static_cast<int64_t>(m.atMs * 1000)));
    ASSERT_TRUE(host->screenMain.screen.shown && client->screenMain.screen.shown)
        << "the match ended before the quit";
    Device& quitter = m.hostQuits ? *host : *client;
    Device& other = m.hostQuits ? *client : *host;
    const int turn = quitter.game.Turn;
    quitter.game.Quit();
    ASSERT_TRUE(pair->RunUntil([this] { return Ended(); }, 30s));
    pair->Advance(3s);  // the timers that were still pending have come due
    EXPECT_TRUE(quitter.closed);
    EXPECT_TRUE(other.lobby.screen.shown);
    EXPECT_EQ(other.lobby.txtMessage.text, std::string("Игрок ") +
                                               (quitter.game.IsRKKA_OnPC ? "РККА" : "вермахта") +
                                               " вышел из игры.");
    EXPECT_EQ(Hash(*host), Hash(*client))
        << "quit in turn " << turn << ", phase " << Name(quitter.game.Phase);
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitMomentTest, ::testing::ValuesIn(QuitMoments()),
                         [](const auto& info) { return "At" + std::to_string(info.param.index); });

}  // namespace
}  // namespace talver::testing
