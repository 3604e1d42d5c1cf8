// The match set-up of a direct start on one device over a recording networking layer: the
// side on the host, the endpoint and its settings, the match date and host name, the terms the
// host tells the client and the client's overrides, the connection events and the loss of the
// other device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/INetworkLayer.h"
#include "net/codec/MessageWriter.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;

// A layer that records what it is asked and starts as told.
class RecordingLayer : public INetworkLayer {
  public:
    // The transport kind stays as it was, so a direct start relies on the default value of kind.
    void SetDirect(const std::string& a, uint16_t p) override {
        address = a;
        port = p;
    }
    void SetRelay(const RelayServerData& data, bool asHost) override {
        relay = data;
        relayAsHost = asHost;
        kind = TransportKind::Relay;
    }
    TransportKind Transport() const override { return kind; }
    bool StartHost() override { return Start(true); }
    bool StartClient() override { return Start(false); }
    // Counts every call, even when nothing is running, so a test sees repeated shutdowns. The host
    // flag keeps its value.
    void Shutdown() override {
        ++shutdowns;
        running = false;
    }
    bool IsRunning() const override { return running; }
    // Needs both flags: host still holds the last role after Shutdown, and running tells whether
    // that role is in force.
    bool IsServer() const override { return running && host; }
    bool IsHost() const override { return running && host; }
    bool IsConnectedClient() const override { return false; }
    // Follows host alone, running or not. Before a first start the flag is false, so the layer
    // answers with the client's identity.
    uint64_t LocalClientId() const override { return host ? HOST_CLIENT_ID : CLIENT_CLIENT_ID; }
    // Messages are kept in sending order and delivered to nobody; a test that needs a second
    // device hands it the bytes itself.
    void Send(std::vector<uint8_t> message) override { sent.push_back(std::move(message)); }
    void HostLog(const std::string& line) override { logged.push_back(line); }

    // The attempt is recorded before the refusal is checked, so starts also holds refused tries. A
    // refusal leaves host and running as they were.
    bool Start(bool asHost) {
        starts.push_back(asHost ? "host" : "client");
        if (refuseStart) return false;
        host = asHost;
        running = true;
        return true;
    }

    std::string address;
    uint16_t port = 0;
    RelayServerData relay;
    bool relayAsHost = false;
    TransportKind kind = TransportKind::Direct;
    bool refuseStart = false;
    bool running = false, host = false;
    int shutdowns = 0;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> starts, logged;
};

// Builds one device over the recording layer, already started and in its lobby. Messages of the
// other device are fed in by hand, and results are read from the game, the lobby text, the layer's
// records and the collected error lines.
class NetConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id plus counter keeps directories apart: process 4321 gets talver-netconn-4321-0
        // for its first test and talver-netconn-4321-1 for the next, while a parallel run has
        // another id.
        dir_ = fs::temp_directory_path() /
               ("talver-netconn-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // Process ids are reused, so a run that ended before TearDown may have left a directory of
        // the same name. Removing a missing one is no error.
        fs::remove_all(dir_);
        parts = std::make_unique<HeadlessPlatform>(dir_.string());
        device = std::make_unique<Device>(parts->For(net, log, 1));
        device->game.StartUp();
        device->game.StartLobby("Анна");
        // Subscribed after the start-up and the lobby, so errors holds nothing from those two
        // steps.
        log.Subscribe(this, [this](LogLevel level, std::string_view, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
    }
    void TearDown() override {
        // Unsubscribed first, so lines logged while the device is torn down are not collected. The
        // device goes before the parts it was made from, and the directory last.
        log.Unsubscribe(this);
        device.reset();
        parts.reset();
        fs::remove_all(dir_);
    }
    NetConnection& Conn() { return device->netConnection; }
    // Compares the whole line; a line that merely contains the text does not count.
    bool Logged(const std::string& line) const {
        return std::find(net.logged.begin(), net.logged.end(), line) != net.logged.end();
    }
    // The host's terms message arriving at this device.
    void Tell(const MatchTerms& terms) {
        // The order of the writes is the message format: continue flag, date, host name, side on
        // the host. The bytes go straight to the exchange with the host as sender, past the
        // recording layer.
        net::MessageWriter out(Exchange::MatchTermsClientRpc);
        out.WriteBool(terms.isContinue);
        out.WriteString(terms.date);
        out.WriteString(terms.hostName);
        out.WriteBool(terms.isRKKA_PlayerOnHost);
        device->exchange.OnMessage(HOST_CLIENT_ID, std::move(out).Finish());
    }
    // Gives an empty string both without a match and for a parameter that is not set, so a check
    // that must tell these apart has to look at Data.
    std::string Param(GameParams p) const {
        return device->game.Data ? device->game.Data->GetParam(p).value_or("") : "";
    }

    // The layer and the log are declared before the parts and the device built over them. Members
    // are destroyed in reverse order, so these two outlive the device even if TearDown did not
    // reset it.
    RecordingLayer net;
    Log log;
    std::unique_ptr<HeadlessPlatform> parts;
    std::unique_ptr<Device> device;
    std::vector<std::string> errors;  // error lines of the log
    fs::path dir_;
    // Static because the framework makes a new fixture object for each test; a plain member would
    // be 0 every time.
    static inline int counter_ = 0;
};

// isRKKA is the side of this device. On a host rkkaOnHost equals it, on a client it is the
// opposite, since the two devices play different sides. For a client rkkaOnHost is also the side
// sent in the terms.
struct StartCase {
    const char* name;
    bool asHost, isRKKA;
    bool rkkaOnHost, rkkaOnPC;  // expected
};

class DirectStartTest : public NetConnectionTest,
                        public ::testing::WithParamInterface<StartCase> {};

TEST_P(DirectStartTest, SideOnTheHostFollowsTheRoleAndThisDevicesSide) {
    const StartCase& c = GetParam();
    Conn().direct.date = "05.04.2023 09:03:07";
    ASSERT_TRUE(c.asHost ? Conn().DirectStartHost(c.isRKKA) : Conn().DirectStartClient(c.isRKKA));
    if (!c.asHost) {
        EXPECT_FALSE(device->game.Data) << "the client waits for the host's terms";
        Tell({false, "05.04.2023 09:03:07", "Анна", c.rkkaOnHost});
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(net.starts, std::vector<std::string>{c.asHost ? "host" : "client"});
    // No endpoint is set in the settings here, so these are the defaults.
    EXPECT_EQ(net.address, "127.0.0.1");
    EXPECT_EQ(net.port, 7777);
    EXPECT_EQ(device->game.IsRKKA_PlayerOnHost, c.rkkaOnHost);
    EXPECT_EQ(device->game.IsRKKA_OnPC, c.rkkaOnPC);
    EXPECT_TRUE(Logged("Взаимное соединение установлено."));
    // Stops the test here on failure, because the next checks dereference Data.
    ASSERT_TRUE(device->game.Data);
    // The date is turned year first without separators, and one digit for the side on the host
    // follows: 0 for the Red Army, 1 otherwise. So 05.04.2023 09:03:07 gives 202304050903070 or
    // 202304050903071.
    EXPECT_EQ(device->game.Data->GetParam(GameParams::DBHost),
              std::string("20230405090307") + (c.rkkaOnHost ? "0" : "1"));
    EXPECT_EQ(device->game.Data->GetParam(GameParams::HostName), "Анна");
    EXPECT_TRUE(device->screenMain.screen.shown);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Roles, DirectStartTest,
                         ::testing::Values(StartCase{"HostRkka", true, true, true, true},
                                           StartCase{"HostGermany", true, false, false, false},
                                           StartCase{"ClientRkka", false, true, false, true},
                                           StartCase{"ClientGermany", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetConnectionTest, HostTellsItsTermsFirstAndAClientToldNothingMatchesIt) {
    // The host is told nothing: the clock dates the match, its player's name is the host name.
    const auto at = std::chrono::system_clock::from_time_t(1700000000);
    // A second connection over the same game and layer, differing from the device's own in its
    // fixed clock.
    NetConnection host(device->game, net, device->settings, log, [at] { return at; });
    ASSERT_TRUE(host.DirectStartHost(false));
    ASSERT_FALSE(net.sent.empty());
    // Kept for comparison and not checked against a literal, because the clock is turned into
    // local time and the digits depend on the machine's time zone.
    const std::string hostStem = Param(GameParams::DBHost);

    RecordingLayer clientNet;
    // A directory of its own keeps the client's files apart from the host's, and lying inside dir_
    // it is removed with it.
    HeadlessPlatform clientParts((dir_ / "client").string());
    Device client(clientParts.For(clientNet, log, 2));
    client.game.StartUp();
    client.game.StartLobby("Клиент");
    ASSERT_TRUE(client.netConnection.DirectStartClient(true));
    EXPECT_TRUE(client.netConnection.AwaitsTerms());
    // Takes the first message the host sent, so the test fails if anything is sent ahead of the
    // terms. These are the host's real bytes, not ones written by Tell.
    client.exchange.OnMessage(HOST_CLIENT_ID, net.sent.front());
    EXPECT_FALSE(client.netConnection.AwaitsTerms());
    ASSERT_TRUE(client.game.Data);
    EXPECT_EQ(client.game.Data->GetParam(GameParams::DBHost), hostStem);
    EXPECT_EQ(client.game.Data->GetParam(GameParams::HostName), "Анна");
    EXPECT_TRUE(client.game.IsRKKA_OnPC);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetConnectionTest, ClientOverridesWinAndEachDifferenceIsLogged) {
    // With the Red Army on the host, a client playing the other side agrees with these terms,
    // which is why clientIsRKKA is false in all cases but the last.
    const MatchTerms told{false, "05.04.2023 09:03:07", "Хост", true};
    struct Case {
        const char* name;
        NetConnection::DirectTerms overrides;
        bool clientIsRKKA;
        const char* stem;      // the file the client makes
        const char* hostName;  // recorded in it
        const char* error;     // part of the logged difference, "" for none
    };
    // An override equal to the host's value is no difference and logs nothing. In the last case
    // the client's own side wins: it plays the Red Army, so the host is taken for the other side
    // and the stem ends in 1 instead of 0.
    const Case cases[] = {
        {"None", {}, false, "202304050903070", "Хост", ""},
        {"SameAsTheHost",
         {false, "05.04.2023 09:03:07", "Хост"},
         false,
         "202304050903070",
         "Хост",
         ""},
        {"Date",
         {std::nullopt, "06.04.2023 10:00:00", std::nullopt},
         false,
         "202304061000000",
         "Хост",
         "дата «06.04.2023 10:00:00» вместо «05.04.2023 09:03:07»"},
        {"HostName",
         {std::nullopt, std::nullopt, "Борис"},
         false,
         "202304050903070",
         "Борис",
         "имя хоста «Борис» вместо «Хост»"},
        {"Side", {}, true, "202304050903071", "Хост", "сторона хоста «вермахт» вместо «РККА»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        Conn().Reset();
        // Replaces all the overrides at once, so none of the previous case's values carries over.
        Conn().direct = c.overrides;
        ASSERT_TRUE(Conn().DirectStartClient(c.clientIsRKKA));
        Tell(told);
        EXPECT_EQ(Param(GameParams::DBHost), c.stem);
        EXPECT_EQ(Param(GameParams::HostName), c.hostName);
        // An empty literal starts with the terminating zero, which is the mark for no expected
        // error.
        if (*c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("Условия партии клиента отличаются от условий хоста: "),
                      std::string::npos);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(NetConnectionTest, MalformedOrUnexpectedTermsStartNoMatch) {
    // The rows hold a month 13, a trailing space, a day padded with a space, line breaks in the
    // date and the name, an empty host name, and a continued match with neither date nor name.
    const MatchTerms bad[] = {
        {false, "31.13.2023 09:03:07", "Хост", true},
        {false, "05.04.2023 09:03:07 ", "Хост", true},
        {false, " 5.04.2023 09:03:07", "Хост", true},
        {false, "05.04.2023\n09:03:07", "Хост\nпартия", true},
        {false, "05.04.2023 09:03:07", "", true},
        {true, "", "", true},
    };
    for (const MatchTerms& terms : bad) {
        SCOPED_TRACE(terms.date + "/" + terms.hostName);
        errors.clear();
        net.shutdowns = 0;
        // Started anew for each row, since refused terms end the wait and shut the layer down.
        ASSERT_TRUE(Conn().DirectStartClient(false));
        Tell(terms);
        EXPECT_FALSE(device->game.Data);
        EXPECT_EQ(net.shutdowns, 1) << "the host learns of it by the disconnection";
        EXPECT_EQ(device->lobby.txtMessage.text, "Хост прислал неверные условия партии.");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].find('\n'), std::string::npos) << "no forged log line";
    }
    // Terms nobody waits for change nothing.
    Tell({false, "05.04.2023 09:03:07", "Хост", true});
    EXPECT_FALSE(device->game.Data);
    ASSERT_TRUE(Conn().DirectStartClient(false));
    Tell({false, "05.04.2023 09:03:07", "Хост", true});
    // The first terms ended the wait, so these come too late: the match keeps the first date and
    // host name.
    Tell({false, "06.04.2023 10:00:00", "Другой", true});
    EXPECT_EQ(Param(GameParams::DBHost), "202304050903070");
    EXPECT_EQ(Param(GameParams::HostName), "Хост");
}

TEST_F(NetConnectionTest, EndpointSettingsOverrideTheDefaultAndABadPortIsRefused) {
    struct Case {
        const char* port;
        std::optional<uint16_t> expected;
    };
    // Accepted are plain decimal numbers from 1 to 65535. A sign, a leading space or a trailing
    // letter is refused, and an empty value is refused too rather than replaced by the default.
    const Case cases[] = {{"1", 1},
                          {"65535", 65535},
                          {"7778", 7778},
                          {"0", std::nullopt},
                          {"65536", std::nullopt},
                          {"", std::nullopt},
                          {"77a", std::nullopt},
                          {"-1", std::nullopt},
                          {" 80", std::nullopt},
                          {"123456", std::nullopt}};
    device->settings.Set(NetConnection::DIRECT_ADDRESS_KEY, "192.0.2.7");
    for (const Case& c : cases) {
        device->settings.Set(NetConnection::DIRECT_PORT_KEY, c.port);
        // Cleared so that a message left by the previous case cannot pass for this one's.
        device->lobby.txtMessage.text.clear();
        const auto endpoint = Conn().DirectEndpoint();
        if (c.expected) {
            ASSERT_TRUE(endpoint) << c.port;
            EXPECT_EQ(endpoint->first, "192.0.2.7");
            EXPECT_EQ(endpoint->second, *c.expected);
        } else {
            EXPECT_FALSE(endpoint) << c.port;
            EXPECT_EQ(device->lobby.txtMessage.text,
                      std::string("Неверный порт прямого подключения: ") + c.port);
        }
    }
    // A bad port stops the start before the layer is asked, so not even an attempt is recorded.
    device->settings.Set(NetConnection::DIRECT_PORT_KEY, "port");
    EXPECT_FALSE(Conn().DirectStartHost(true));
    EXPECT_TRUE(net.starts.empty());
    EXPECT_FALSE(device->game.Data);
}

TEST_F(NetConnectionTest, NewMatchWithoutAToldDateIsDatedSixHoursAheadOfTheClock) {
    // 23:30:05 local time: six hours later is the next day.
    std::tm local{};
    // Years count from 1900 and months from 0, so this is February 2024, a leap year.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 28;
    local.tm_hour = 23;
    local.tm_min = 30;
    local.tm_sec = 5;
    // Leaves it to mktime to find out whether summer time applies.
    local.tm_isdst = -1;
    // Goes through local time, so the expected digits hold in any time zone.
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // The terms of this new connection are left unset, so the date has to come from the clock.
    NetConnection conn(device->game, net, device->settings, log, [at] { return at; });
    conn.DirectStartHost(true);
    ASSERT_TRUE(device->game.Data);
    // 28 February 23:30:05 plus six hours is 29 February 05:30:05, followed by 0 for the Red Army
    // on the host.
    EXPECT_EQ(device->game.Data->GetParam(GameParams::DBHost), "202402290530050");
    // DateText itself adds no hours; the shift belongs to dating a new match.
    EXPECT_EQ(NetConnection::DateText(at), "28.02.2024 23:30:05");
}

TEST_F(NetConnectionTest, FailedStartIsReportedAndStartsNoMatch) {
    net.refuseStart = true;
    EXPECT_FALSE(Conn().DirectStartClient(true));
    EXPECT_EQ(device->lobby.txtMessage.text, "Не удалось подключиться к 127.0.0.1:7777.");
    EXPECT_FALSE(device->game.Data);
    EXPECT_FALSE(Logged("Взаимное соединение установлено."));
}

TEST_F(NetConnectionTest, ContinuedMatchWithoutADateIsRefused) {
    Conn().direct.isContinue = true;
    Conn().direct.date.reset();
    // The result is true although no match follows, so it cannot be read as a started match; the
    // refusal shows in the lobby text and the missing Data.
    EXPECT_TRUE(Conn().DirectStartHost(true));
    EXPECT_EQ(device->lobby.txtMessage.text, "Не задана дата продолжаемой партии.");
    EXPECT_FALSE(device->game.Data);
}

TEST_F(NetConnectionTest, ConnectionOfTheClientStartsTheMatchOnlyOnARelayHost) {
    Conn().direct.date = "05.04.2023 09:03:07";
    // The flags are set by hand instead of through DirectStartHost, which would start the match
    // itself and hide what the connection event does.
    net.running = net.host = true;
    Conn().OnClientConnect(HOST_CLIENT_ID);    // its own identity
    Conn().OnClientConnect(CLIENT_CLIENT_ID);  // a direct host has started already
    EXPECT_FALSE(device->game.Data);
    net.kind = TransportKind::Relay;
    // The same call as before; only the transport kind has changed in between.
    Conn().OnClientConnect(CLIENT_CLIENT_ID);
    EXPECT_TRUE(Logged("Второй клиент подключился."));
    EXPECT_TRUE(device->game.Data);
}

TEST_F(NetConnectionTest, LossOfTheOtherDeviceShutsDownAndReturnsToTheLobby) {
    Conn().direct.date = "05.04.2023 09:03:07";
    ASSERT_TRUE(Conn().DirectStartClient(false));
    Tell({false, "05.04.2023 09:03:07", "Хост", true});
    // The device started as a client, so the layer's own identity is the client's and the host is
    // the other device.
    net.OnClientDisconnected(CLIENT_CLIENT_ID);  // its own identity: nothing
    EXPECT_EQ(net.shutdowns, 0);
    EXPECT_TRUE(device->screenMain.screen.shown);
    net.OnClientDisconnected(HOST_CLIENT_ID);
    EXPECT_EQ(net.shutdowns, 1);
    EXPECT_FALSE(device->screenMain.screen.shown);
    EXPECT_TRUE(device->lobby.screen.shown);
    EXPECT_EQ(device->lobby.txtMessage.text, "Произошло отключение второго игрока.");
    // Reset shuts the layer down again although it has already stopped, so Shutdown must bear
    // repeated calls.
    Conn().Reset();
    EXPECT_EQ(net.shutdowns, 2);
}

}  // namespace
}  // namespace talver::testing
