// The lobby and relay route of the match set-up: two devices on scripted services sharing one
// store and an in-memory layer, driven on virtual time. The timers' first runs and periods, the
// lobby names and the match terms read from the lobby, the relay starts on both ends, the
// connection events, cancelling a lobby, a second Open, and every failure text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/InMemoryNetwork.h"
#include "core/platform/Version.h"
#include "core/session/RelayPlaceFile.h"
#include "core/session/ResumeKeyFile.h"
#include "core/session/ScriptedServices.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;
using Op = ScriptedServices::Op;

constexpr float kFrame = 0.01f;  // 10 ms frames keep the timings exact to 10 ms
// The same frame in milliseconds, to be changed together with kFrame; a tolerance of 2 * kFrameMs
// allows an event to come two frames late.
constexpr double kFrameMs = 10;
constexpr double kReplyMs = 50;  // a reply is handled in the frame after it falls due

// One device with its own frame loop and services on the shared store.
struct Side {
    // The services run on the loop of real frames inside `parts`, and the device gets a pointer to
    // them through the platform. The callbacks given to the session capture `this`, so a Side must
    // stay where it was built; the fixture holds it by unique_ptr.
    Side(const fs::path& dir, INetworkLayer& net, Log& log, uint32_t seed,
         std::shared_ptr<ScriptedServices::Store> store, const std::string& name)
        : parts(dir.string()), services(parts.realFrames, std::move(store)) {
        // Set before the device exists, so that each reply it waits for takes the same 50 ms.
        services.replyDelayMs = kReplyMs;
        DevicePlatform platform = parts.For(net, log, seed);
        platform.services = &services;
        device = std::make_unique<Device>(platform);
        device->game.StartUp();
        device->game.StartLobby(name);
        Conn().SetDelegate([this](const std::string& t) { errors.push_back(t); },
                           [this](const std::vector<LobbyRecord>& l) { lists.push_back(l); },
                           [this] { ++joins; });
    }
    NetConnection& Conn() { return device->netConnection; }
    // Real time: the session's timers and the services' replies.
    double Now() const { return parts.realFrames.NowMs(); }
    // Real times of the calls of `op`.
    std::vector<double> Times(Op op) const {
        // Keeps the order of the calls, so the first element is the earliest and differences
        // between neighbours give a timer's period.
        std::vector<double> times;
        for (const auto& c : services.Calls()) {
            if (c.op == op) times.push_back(c.atMs);
        }
        return times;
    }
    std::string Param(GameParams p) const {
        // No match and no such parameter both give an empty text. Two empty texts compare equal,
        // so assert that Data exists before comparing the devices.
        return device->game.Data ? device->game.Data->GetParam(p).value_or("") : "";
    }

    // The order of these three matters: the device is destroyed first, while the services and
    // frame loops it points to still exist.
    HeadlessPlatform parts;
    ScriptedServices services;
    std::unique_ptr<Device> device;
    std::vector<std::string> errors;
    std::vector<std::vector<LobbyRecord>> lists;
    int joins = 0;
};

const std::string kHostFailed = NetConnection::HOST_RELAY_FAILED;
const std::string kClientFailed = NetConnection::CLIENT_RELAY_FAILED;

class NetConnectionLobbyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, the counter the tests
        // within one program.
        dir_ = fs::temp_directory_path() /
               ("talver-lobby-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        // The link comes first because the devices take their layers from it. `host` is still null
        // at this point; the clock looks it up at each call, so it must not be asked for the time
        // before the next lines have run.
        link = std::make_unique<InMemoryLink>([this] { return host->Now(); }, hostLog, clientLog);
        // The one store under both services is how the client gets to see the lobby the host
        // creates.
        auto store = std::make_shared<ScriptedServices::Store>();
        host = std::make_unique<Side>(dir_ / "host", link->Host(), hostLog, 1, store, "Анна");
        client =
            std::make_unique<Side>(dir_ / "client", link->Client(), clientLog, 2, store, "Борис");
        // Subscribed after both devices are built, so the lines collected do not include those of
        // their construction.
        for (Log* log : {&hostLog, &clientLog}) {
            log->Subscribe(this, [this, log](LogLevel, std::string_view, const std::string& l) {
                (log == &hostLog ? hostLines : clientLines).push_back(l);
            });
        }
    }
    void TearDown() override {
        hostLog.Unsubscribe(this);
        clientLog.Unsubscribe(this);
        // Devices go before the link whose layers they use, and the folder goes last, when no
        // device has a file in it.
        host.reset();
        client.reset();
        link.reset();
        fs::remove_all(dir_);
    }
    // Runs both devices for `ms` of virtual real time, their game clocks at `gameSpeed`.
    void Run(double ms) {
        const double end = host->Now() + ms;
        // The margin absorbs rounding in the summed frame times, which could otherwise add a
        // frame: Run(300) is meant to be 30 frames.
        while (host->Now() < end - 1e-6) {
            // The first argument moves the game clock, the second real time. Messages are pumped
            // after both ticks, so what arrives in a frame is seen by the per-frame checks of the
            // next one.
            host->device->Tick(kFrame * gameSpeed, kFrame);
            client->device->Tick(kFrame * gameSpeed, kFrame);
            link->Pump();
        }
    }
    // Opens both, the host creates a lobby, the client joins the first listed one.
    std::string CreateAndJoin(bool hostIsRKKA) {
        host->Conn().Open();
        client->Conn().Open();
        // Enough for initializing, signing in and the first list, at 50 ms a reply.
        Run(300);
        std::string created;
        host->Conn().CreateLobby(hostIsRKKA, [&created](const std::string& t) { created = t; });
        // Longer than the 2 s between list queries, so the client asks at least once after the
        // lobby has been created.
        Run(2500);
        EXPECT_FALSE(client->lists.empty() || client->lists.back().empty());
        // The expectation above does not stop the function; without this return, front() would be
        // called on an empty list.
        if (client->lists.empty() || client->lists.back().empty()) return created;
        // Only asks to join: the reply needs further frames, which the caller has to run.
        client->Conn().JoinLobby(client->lists.back().front().id);
        return created;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Declared before the link and the devices, so the logs outlive everything that was given a
    // reference to them.
    Log hostLog, clientLog;
    std::vector<std::string> hostLines, clientLines;
    std::unique_ptr<InMemoryLink> link;
    std::unique_ptr<Side> host, client;
    float gameSpeed = 1;  // game time per real time
    fs::path dir_;
    static inline int counter_ = 0;
};

TEST_F(NetConnectionLobbyTest, FirstQueryHeartbeatAndJoinCheckAreMadeAtOnceThenPeriodically) {
    host->Conn().Open();
    Run(200);
    const auto queries = host->Times(Op::QueryLobbies);
    ASSERT_EQ(queries.size(), 1u);
    // Initialize and sign-in replies take 50 ms each; the list starts in the next frame.
    EXPECT_NEAR(queries[0], 2 * kReplyMs, 2 * kFrameMs);
    EXPECT_FALSE(host->lists.empty()) << "the first list arrives";

    host->Conn().CreateLobby(true);
    const double asked = host->Now();
    // The lobby is there 50 ms after the request, so checks fall at 50, 2050 and 4050 ms and the
    // next only at 6050.
    Run(4100);
    const auto beats = host->Times(Op::Heartbeat), checks = host->Times(Op::GetLobby);
    ASSERT_EQ(beats.size(), 1u);
    ASSERT_EQ(checks.size(), 3u) << "at once, +2 s, +4 s";
    EXPECT_NEAR(beats[0], asked + kReplyMs, 10);
    EXPECT_NEAR(checks[0], beats[0], 10);
    EXPECT_NEAR(checks[1] - checks[0], 2000, 10);
    EXPECT_NEAR(checks[2] - checks[1], 2000, 10) << "a check finding a free place does nothing";
    EXPECT_EQ(host->joins, 0);
    // No relay place is asked for while the host is alone in its lobby.
    EXPECT_EQ(host->services.Count(Op::CreateAllocation), 0u);
    // Brings the time since the request to 15100 ms, just past the second heartbeat at 15050.
    Run(11000);
    EXPECT_EQ(host->Times(Op::Heartbeat).size(), 2u);
    EXPECT_NEAR(host->Times(Op::Heartbeat)[1] - beats[0], 15000, 10);
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(NetConnectionLobbyTest, LobbyCarriesTheTermsAndTheClientsMatchRecordsTheHostsName) {
    const std::string created = CreateAndJoin(false);
    const LobbyRecord& lobby = *host->Conn().WorkLobby();
    // A number from 100 to 999 precedes the player's name.
    EXPECT_TRUE(std::regex_match(lobby.name, std::regex("[1-9][0-9][0-9] Анна"))) << lobby.name;
    EXPECT_EQ(lobby.maxPlayers, 2);
    EXPECT_EQ(lobby.data.at("Player").value, "вермахт");
    EXPECT_EQ(lobby.data.at("Version").value, ProgramVersion());
    EXPECT_EQ(lobby.data.at("IsContinue").value, "0");
    EXPECT_EQ(lobby.data.at("RelayCode").value, "");
    // The text given to the caller is the lobby's creation time moved on by six hours.
    EXPECT_EQ(created, NetConnection::DateText(lobby.created + std::chrono::hours(6)));
    // The host's own record has the relay code as an empty text; the listed one lacks the key
    // altogether.
    const auto listed = client->lists.back().front();
    EXPECT_EQ(listed.data.count("RelayCode"), 0u) << "members only";

    Run(5000);
    EXPECT_TRUE(host->errors.empty());
    EXPECT_TRUE(client->errors.empty());
    EXPECT_EQ(host->joins, 1);
    ASSERT_TRUE(host->device->game.Data);
    ASSERT_TRUE(client->device->game.Data);
    EXPECT_EQ(client->Param(GameParams::HostName), "Анна");
    EXPECT_EQ(host->Param(GameParams::HostName), "Анна");
    EXPECT_EQ(client->Param(GameParams::DBHost), host->Param(GameParams::DBHost));
    // IsRKKA_PlayerOnHost describes the host and is equal on both devices, while IsRKKA_OnPC
    // describes the device itself: with the Wehrmacht on the host it is true on the client.
    EXPECT_FALSE(host->device->game.IsRKKA_PlayerOnHost);
    EXPECT_FALSE(client->device->game.IsRKKA_PlayerOnHost);
    EXPECT_TRUE(client->device->game.IsRKKA_OnPC);
    EXPECT_TRUE(Has(hostLines, "Хост запущен"));
    EXPECT_TRUE(Has(clientLines, "Клиент запущен"));
    EXPECT_TRUE(Has(clientLines, "Клиент: корутина подключения к релею второго игрока"));
    EXPECT_TRUE(Has(hostLines, "Второй клиент подключился."));
    EXPECT_EQ(link->Host().relay.port, 7779) << "the dtls endpoint";
    EXPECT_FALSE(link->Client().relay.hostConnectionData.empty());
}

// What lets either program back into a relay match after it was killed: the match key, told
// by the host on the relay route too, and each device's own relay place, beside the match file.
TEST_F(NetConnectionLobbyTest, ARelayMatchKeepsTheKeyAndEachDevicesRelayPlace) {
    CreateAndJoin(true);
    Run(5000);
    ASSERT_TRUE(host->device->game.Data);
    ASSERT_TRUE(client->device->game.Data);
    const std::string stem = fs::path(host->device->game.FullDBName).stem().string();
    const auto key = host->parts.folder.ReadAll(ResumeKeyFile::Name(stem));
    EXPECT_EQ(key.size(), ResumeKeyFile::KEY_SIZE);
    EXPECT_EQ(client->parts.folder.ReadAll(ResumeKeyFile::Name(stem)), key);
    for (Side* side : {host.get(), client.get()}) {
        const auto place =
            RelayPlaceFile(side->parts.folder, side == host.get() ? hostLog : clientLog).Load(stem);
        ASSERT_TRUE(place);
        const RelayServerData& used =
            side == host.get() ? link->Host().relay : link->Client().relay;
        EXPECT_EQ(place->allocationIdBytes, used.allocationIdBytes);
        EXPECT_EQ(place->key, used.key);
        EXPECT_EQ(place->connectionData, used.connectionData);
        EXPECT_EQ(place->hostConnectionData, used.hostConnectionData);
        EXPECT_EQ(place->port, used.port);
        ASSERT_TRUE(side->Conn().Recovery());
        EXPECT_TRUE(side->Conn().Recovery()->Running());
    }
}

TEST_F(NetConnectionLobbyTest, RelayCodeIsFirstReadOneSecondAfterJoining) {
    CreateAndJoin(true);
    Run(kReplyMs + 10);  // the join reply
    const auto joined = client->Times(Op::JoinLobby);
    ASSERT_EQ(joined.size(), 1u);
    Run(1200);
    const auto reads = client->Times(Op::GetLobby);
    ASSERT_FALSE(reads.empty());
    // Times gives the moment of the join request, so the 50 ms of its reply come on top of the
    // second of waiting.
    EXPECT_NEAR(reads[0], joined[0] + kReplyMs + 1000, 2 * kFrameMs);
}

TEST_F(NetConnectionLobbyTest, AfterTheHostsRelayStartHeartbeatAndListGoOnUntilConnected) {
    CreateAndJoin(true);
    // The client's first code poll fails, ending its start: the host stays listening.
    client->services.FailNext(Op::GetLobby, {1, "нет"});
    Run(3000);
    ASSERT_EQ(host->joins, 1);
    EXPECT_TRUE(link->Host().IsRunning());
    const auto checks = host->Times(Op::GetLobby).size();
    const auto queries = host->Times(Op::QueryLobbies).size();
    const auto beats = host->Times(Op::Heartbeat).size();
    // Longer than the 15 s heartbeat period, so a beat must fall within it; the list, at one query
    // every 2 s, makes about eight.
    Run(16000);
    EXPECT_EQ(host->Times(Op::GetLobby).size(), checks) << "join-wait stopped";
    EXPECT_GT(host->Times(Op::QueryLobbies).size(), queries + 5);
    EXPECT_GT(host->Times(Op::Heartbeat).size(), beats);
    // One failure gives two reports: the service's text, then the same text after the relay
    // prefix.
    EXPECT_EQ(client->errors, (std::vector<std::string>{"нет", kClientFailed + "нет"}));
}

// The relay forgot the waiting host's allocation before its client came (it expired while
// neither device was bound): the lobby, full with a player who never connected, is given up
// for a fresh one of the same terms, told once however often the relay refuses; a player
// joining it gets a new allocation and the match starts. Services that forgot the host's token
// (a restart without their store) get a new sign-in before the fresh lobby.
class NetConnectionLostAllocationTest : public NetConnectionLobbyTest,
                                        public ::testing::WithParamInterface<bool> {};

TEST_P(NetConnectionLostAllocationTest, AHostWaitingOnALostAllocationWaitsInAFreshLobby) {
    const bool tokenForgotten = GetParam();
    CreateAndJoin(false);
    client->services.FailNext(Op::GetLobby, {1, "нет"});
    Run(3000);
    ASSERT_TRUE(link->Host().IsRunning());
    ASSERT_TRUE(host->Conn().WorkLobby());
    const LobbyRecord old = *host->Conn().WorkLobby();
    const std::string oldCode = old.data.at("RelayCode").value;
    ASSERT_FALSE(oldCode.empty());
    const auto oldPlace = link->Host().relay.allocationIdBytes;
    const auto allocations = host->services.Count(Op::CreateAllocation);
    if (tokenForgotten)
        host->services.FailNext(Op::DeleteLobby, {ServiceError::UNAUTHORIZED, "unknown token"});
    for (int refusal = 0; refusal < 3; ++refusal) link->Host().OnRelayLost();
    Run(3000);
    EXPECT_EQ(host->services.Count(Op::SignIn), tokenForgotten ? 2u : 1u);
    EXPECT_FALSE(link->Host().IsRunning());
    EXPECT_EQ(host->errors, std::vector<std::string>{NetConnection::LOBBY_RENEWED_TEXT});
    EXPECT_EQ(host->services.Count(Op::CreateLobby), 2u) << "one fresh lobby";
    ASSERT_TRUE(host->Conn().WorkLobby());
    const LobbyRecord fresh = *host->Conn().WorkLobby();
    EXPECT_NE(fresh.id, old.id);
    EXPECT_EQ(fresh.name, old.name);
    EXPECT_EQ(fresh.availableSlots, 1);
    EXPECT_EQ(fresh.data.at("Player").value, "вермахт");
    EXPECT_EQ(fresh.data.at("RelayCode").value, "");
    ASSERT_FALSE(client->lists.empty());
    ASSERT_EQ(client->lists.back().size(), 1u) << "the fresh lobby is listed";
    EXPECT_EQ(client->lists.back().front().id, fresh.id);

    client->Conn().JoinLobby(fresh.id);
    Run(6000);
    EXPECT_EQ(host->services.Count(Op::CreateAllocation), allocations + 1);
    const std::string newCode = host->Conn().WorkLobby()->data.at("RelayCode").value;
    EXPECT_FALSE(newCode.empty());
    EXPECT_NE(newCode, oldCode);
    EXPECT_NE(link->Host().relay.allocationIdBytes, oldPlace);
    EXPECT_EQ(link->Client().relay.hostConnectionData, link->Host().relay.connectionData);
    ASSERT_TRUE(host->device->game.Data);
    ASSERT_TRUE(client->device->game.Data);
    EXPECT_EQ(client->Param(GameParams::DBHost), host->Param(GameParams::DBHost));
}

INSTANTIATE_TEST_SUITE_P(Services, NetConnectionLostAllocationTest, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "TokenForgotten" : "TokenKnown");
                         });

// Once the match has started, a lost allocation is the recovery's: the lobby stays.
TEST_F(NetConnectionLobbyTest, ALostAllocationInAMatchKeepsTheLobby) {
    CreateAndJoin(true);
    Run(5000);
    ASSERT_TRUE(host->device->game.Data);
    link->Host().OnRelayLost();
    Run(3000);
    EXPECT_EQ(host->services.Count(Op::CreateLobby), 2u) << "the recovery's record";
    EXPECT_TRUE(link->Host().IsRunning());
    EXPECT_TRUE(host->errors.empty());
}

TEST_F(NetConnectionLobbyTest, OnceBothAreConnectedEveryTimerStops) {
    CreateAndJoin(true);
    Run(6000);
    ASSERT_TRUE(client->device->game.Data);
    // Counts the calls of both devices together; the 20 s that follow exceed the longest period,
    // the heartbeat's 15 s, so a timer left running would show.
    const auto after = host->services.Calls().size() + client->services.Calls().size();
    Run(20000);
    EXPECT_EQ(host->services.Calls().size() + client->services.Calls().size(), after);
}

TEST_F(NetConnectionLobbyTest, ContinuedLobbyIsNamedByTheDateAndTheHostPreparesOnIt) {
    host->Conn().Open();
    client->Conn().Open();
    Run(300);
    const auto date = std::chrono::system_clock::from_time_t(1680670987);
    host->Conn().CreateContinueLobby(date, true);
    Run(2500);
    const LobbyRecord& lobby = *host->Conn().WorkLobby();
    EXPECT_EQ(lobby.name, NetConnection::DateText(date));
    EXPECT_EQ(lobby.data.at("IsContinue").value, "1");
    EXPECT_EQ(lobby.data.at("Player").value, "РККА");
    client->Conn().JoinLobby(lobby.id);
    Run(5000);
    EXPECT_TRUE(Has(hostLines, "Продолжение? True"));
    for (const std::string& line : hostLines)
        EXPECT_EQ(line.find("Неверная дата партии"), std::string::npos) << line;
}

// The host starts its match as soon as it hears of the connection: its file of a continued
// match, and then its first order, reach the client in the delivery that connects it, before the
// client's per-frame check has started its match. The client holds them until its start is
// done, so it takes the file as the side it plays (the Wehrmacht, not the Red Army a device
// starts as) and applies the order instead of refusing it.
class NetConnectionEarlyMessageTest : public NetConnectionLobbyTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(NetConnectionEarlyMessageTest, MessagesArrivingBeforeTheClientsStartWaitForIt) {
    const bool continued = GetParam();
    host->Conn().Open();
    client->Conn().Open();
    Run(300);
    if (continued) {
        const auto date = std::chrono::system_clock::from_time_t(1680670987);
        const auto stem = Game::DbStem(NetConnection::DateText(date), true);
        ASSERT_TRUE(stem);
        { Data saved(*stem, *stem, "Анна", false, {host->device->game.DBPath, nullptr}); }
        host->Conn().CreateContinueLobby(date, true);
    } else {
        host->Conn().CreateLobby(true);
    }
    Run(2500);
    ASSERT_TRUE(host->Conn().WorkLobby());
    client->Conn().JoinLobby(host->Conn().WorkLobby()->id);
    const double limit = host->Now() + 5000;
    while (!host->device->game.Data && host->Now() < limit) Run(kFrameMs);
    ASSERT_TRUE(host->device->game.Data);
    EXPECT_TRUE(client->device->net.IsConnectedClient());
    EXPECT_FALSE(client->device->game.Data) << "held until the client's start";
    // The host, the Red Army to move, passes before the client's next frame.
    host->device->exchange.Issue(ChangeStepOrder{});
    link->Pump();
    Run(100);
    Game& g = client->device->game;
    ASSERT_TRUE(g.Data);
    EXPECT_FALSE(g.IsRKKA_OnPC);
    EXPECT_FALSE(client->device->exchange.HoldsIncoming());
    EXPECT_EQ(client->device->exchange.Refused(), 0u);
    EXPECT_EQ(host->device->exchange.RefusedByOther(), 0u);
    EXPECT_EQ(client->device->exchange.Repairs(), 0u);
    EXPECT_EQ(g.ActiveSide, talver::Side::Germany) << "the host's pass applied";
    EXPECT_EQ(g.Data->ContentDigest(), host->device->game.Data->ContentDigest());
}

INSTANTIATE_TEST_SUITE_P(Matches, NetConnectionEarlyMessageTest, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Continued" : "New");
                         });

TEST_F(NetConnectionLobbyTest, OwnIdentityAndDirectHostConnectionEventsDoNothing) {
    CreateAndJoin(true);
    // The host has not noticed the join yet: its checks fall at 350, 2350 and 4350 ms after
    // opening, and this point is at about 2900. A match found below could therefore only come from
    // the events.
    Run(100);
    // With the relay set, the host's own identity is what must be ignored; after SetDirect the
    // client's identity is used, so there it is the direct connection.
    link->Host().SetRelay({}, true);
    host->Conn().OnClientConnect(HOST_CLIENT_ID);
    host->Conn().OnClientDisconnect(HOST_CLIENT_ID);
    EXPECT_FALSE(host->device->game.Data);
    EXPECT_TRUE(host->errors.empty());
    link->Host().SetDirect("127.0.0.1", 7777);
    host->Conn().OnClientConnect(CLIENT_CLIENT_ID);
    EXPECT_FALSE(host->device->game.Data);
}

TEST_F(NetConnectionLobbyTest, CancelWaitDeletesAndCompletesAfterTheDelay) {
    host->Conn().Open();
    Run(300);
    host->Conn().CreateLobby(true);
    Run(300);
    bool done = false;
    host->Conn().CancelWait([&done] { done = true; });
    // Covers the reply to the deletion, after which the session no longer has a lobby.
    Run(kReplyMs + 10);
    ASSERT_EQ(host->services.Count(Op::DeleteLobby), 1u);
    EXPECT_FALSE(host->Conn().WorkLobby());
    const double deleted = host->Now();
    while (!done && host->Now() < deleted + 3000) Run(10);
    // The wait counts from the deletion's reply. If the callback never came, the loop would end at
    // 3000 ms and fail here.
    EXPECT_NEAR(host->Now() - deleted, 1500, 20);
    const auto checks = host->Times(Op::GetLobby).size();
    const auto queries = host->Times(Op::QueryLobbies).size();
    Run(5000);
    EXPECT_EQ(host->Times(Op::GetLobby).size(), checks);
    EXPECT_GT(host->Times(Op::QueryLobbies).size(), queries) << "the list goes on";
}

TEST_F(NetConnectionLobbyTest, SecondOpenOnlyResetsAndRestartsTheList) {
    host->Conn().Open();
    Run(300);
    EXPECT_TRUE(host->Conn().IsPrepared());
    host->Conn().Open();
    Run(300);
    EXPECT_EQ(host->services.Count(Op::Initialize), 1u);
    EXPECT_EQ(host->services.Count(Op::SignIn), 1u);
    // One list timer: a query every 2 s, not two.
    const auto before = host->Times(Op::QueryLobbies).size();
    Run(4000);
    // A second timer left over from the first Open would make four queries in these 4 s.
    EXPECT_EQ(host->Times(Op::QueryLobbies).size(), before + 2);
    host->Conn().Reset();
    // No lobby was created, so the list was the only timer left for Reset to stop.
    const auto stopped = host->services.Calls().size();
    Run(5000);
    EXPECT_EQ(host->services.Calls().size(), stopped);
}

// The session counts real time: with the game clock sped up or paused, the heartbeat, the
// join check and the relay code read keep their real lengths.
class NetConnectionGameClockTest : public NetConnectionLobbyTest,
                                   public ::testing::WithParamInterface<float> {};

TEST_P(NetConnectionGameClockTest, SessionTimersKeepRealTimeWhateverTheGameClock) {
    // Read by Run for each frame: at 0 the game clock gets frames of no length, at 20 frames of
    // 200 ms, while real frames stay at 10 ms.
    gameSpeed = GetParam();
    host->Conn().Open();
    client->Conn().Open();
    Run(300);
    host->Conn().CreateLobby(true);
    const double gameStart = host->parts.frames.NowMs(), realStart = host->Now();
    // Beats fall at 50 and 15050 ms after the request, checks at 50, 2050 and so on up to 16050,
    // which makes nine.
    Run(16100);
    EXPECT_NEAR(host->parts.frames.NowMs() - gameStart, (host->Now() - realStart) * gameSpeed, 1)
        << "the game clock";
    const auto beats = host->Times(Op::Heartbeat), checks = host->Times(Op::GetLobby);
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_NEAR(beats[1] - beats[0], 15000, kFrameMs);
    ASSERT_EQ(checks.size(), 9u) << "at once, then every 2 s";
    for (std::size_t i = 1; i < checks.size(); ++i) {
        EXPECT_NEAR(checks[i] - checks[i - 1], 2000, kFrameMs) << i;
    }
    ASSERT_FALSE(client->lists.empty() || client->lists.back().empty());
    client->Conn().JoinLobby(client->lists.back().front().id);
    Run(1200 + kReplyMs);
    const auto joined = client->Times(Op::JoinLobby), reads = client->Times(Op::GetLobby);
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_FALSE(reads.empty());
    EXPECT_NEAR(reads[0], joined[0] + kReplyMs + 1000, 2 * kFrameMs);
    Run(5000);
    EXPECT_TRUE(client->device->game.Data) << "the match starts";
}

INSTANTIATE_TEST_SUITE_P(Speeds, NetConnectionGameClockTest, ::testing::Values(0.0f, 20.0f),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores; the cast
                             // to int gives Times20 without a decimal point.
                             return info.param == 0 ? std::string("Paused")
                                                    : "Times" + std::to_string(int(info.param));
                         });

struct FailureCase {
    const char* name;
    bool onHost;  // which device's services fail
    Op op;
    std::vector<std::string> texts;  // reported, in order
};

// The parameter comes from WithParamInterface because the fixture already derives from Test, which
// TestWithParam would bring in a second time.
class NetConnectionFailureTest : public NetConnectionLobbyTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NetConnectionFailureTest, EachFailureIsReportedWithItsText) {
    const FailureCase& c = GetParam();
    (c.onHost ? host : client)->services.FailNext(c.op, {42, "сбой"});
    // These three steps belong to opening the session, so the host alone is enough. The remaining
    // ones are reached only with a lobby and a client joining it.
    if (c.op == Op::Initialize || c.op == Op::SignIn || c.op == Op::QueryLobbies) {
        host->Conn().Open();
        Run(300);
        EXPECT_EQ(host->errors, c.texts);
        EXPECT_GT(host->Times(Op::QueryLobbies).size(), 0u) << "the set-up goes on";
        return;
    }
    CreateAndJoin(true);
    Run(5000);
    // Whole lists are compared, so a missing, repeated or extra report fails as well as a wrong
    // text.
    EXPECT_EQ((c.onHost ? host : client)->errors, c.texts);
}

// A failed allocation or join code is reported twice, the second time with the prefix of that end
// of the relay. JoinLobby is the one case whose text carries the error code, 42.
INSTANTIATE_TEST_SUITE_P(
    Texts, NetConnectionFailureTest,
    ::testing::Values(
        FailureCase{"Initialize", true, Op::Initialize, {"сбой"}},
        FailureCase{"SignIn", true, Op::SignIn, {"сбой", "Not signed in"}},
        FailureCase{"Query", true, Op::QueryLobbies, {"сбой"}},
        FailureCase{"JoinLobby", false, Op::JoinLobby, {"сбой 42"}},
        FailureCase{"Heartbeat", true, Op::Heartbeat, {"сбой"}},
        FailureCase{"Allocation", true, Op::CreateAllocation, {"сбой", kHostFailed + "сбой"}},
        FailureCase{"JoinCode", true, Op::GetJoinCode, {"сбой", kHostFailed + "сбой"}},
        FailureCase{"PublishCode", true, Op::UpdateLobbyData, {"сбой"}},
        FailureCase{"JoinAllocation", false, Op::JoinAllocation, {"сбой", kClientFailed + "сбой"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed sign-in is tried again after 1 s, then after waits doubling up to 30 s, each
// failure told; once it succeeds the lobby list has its token again.
TEST_F(NetConnectionLobbyTest, AFailedSignInIsTriedAgainWithGrowingWaits) {
    host->services.FailNext(Op::SignIn, {503, "недоступно"}, 7);
    host->Conn().Open();
    Run(140000);
    const auto times = host->Times(Op::SignIn);
    ASSERT_EQ(times.size(), 8u);
    const double waits[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_NEAR(times[k] - times[k - 1], waits[k - 1] + kReplyMs, 2 * kFrameMs) << k;
    EXPECT_TRUE(
        Has(host->errors, "Не удалось войти в сервисы: недоступно Повторная попытка через 4 с."));
    EXPECT_TRUE(Has(hostLines, "Вход в сервисы выполнен"));
    // Signed in: the lobby list is fetched again without a failure.
    const size_t failures = host->errors.size();
    Run(5000);
    EXPECT_EQ(host->errors.size(), failures);
}

// A token the services no longer know leads to a new sign-in.
TEST_F(NetConnectionLobbyTest, AnUnknownTokenLeadsToANewSignIn) {
    host->Conn().Open();
    Run(300);
    ASSERT_EQ(host->services.Count(Op::SignIn), 1u);
    host->services.FailNext(Op::QueryLobbies, {401, "Authorization: Bearer TOKEN is needed"});
    Run(2500);
    Run(1500);
    EXPECT_EQ(host->services.Count(Op::SignIn), 2u);
}

TEST_F(NetConnectionLobbyTest, LossOfTheOtherDeviceReturnsToTheLobbyWithTheNotice) {
    CreateAndJoin(true);
    Run(5000);
    ASSERT_TRUE(client->device->game.Data);
    // Stops only the host's layer; the client is not told by the test and has to learn of the loss
    // through the link.
    link->Host().Shutdown();
    Run(100);
    // The lobby screen is active again and has the session's reports.
    EXPECT_TRUE(client->device->lobby.screen.shown);
    EXPECT_EQ(client->device->lobby.txtError.text, "Произошло отключение второго игрока.");
}

}  // namespace
}  // namespace talver::testing
