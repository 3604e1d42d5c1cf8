// The match set-up of a direct start on one device over a recording networking layer: the
// side on the host, the endpoint and its settings, the match date and host name, the
// connection events and the loss of the other device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/INetworkLayer.h"

namespace talver::testing {
namespace {

namespace fs = std::filesystem;

// A layer that records what it is asked and starts as told.
class RecordingLayer : public INetworkLayer {
  public:
    void SetDirect(const std::string& a, uint16_t p) override {
        address = a;
        port = p;
    }
    TransportKind Transport() const override { return kind; }
    bool StartHost() override { return Start(true); }
    bool StartClient() override { return Start(false); }
    void Shutdown() override {
        ++shutdowns;
        running = false;
    }
    bool IsRunning() const override { return running; }
    bool IsServer() const override { return running && host; }
    bool IsHost() const override { return running && host; }
    bool IsConnectedClient() const override { return false; }
    uint64_t LocalClientId() const override { return host ? HOST_CLIENT_ID : CLIENT_CLIENT_ID; }
    void Send(std::vector<uint8_t>) override { ++sent; }
    void HostLog(const std::string& line) override { logged.push_back(line); }

    bool Start(bool asHost) {
        starts.push_back(asHost ? "host" : "client");
        if (refuseStart) return false;
        host = asHost;
        running = true;
        return true;
    }

    std::string address;
    uint16_t port = 0;
    TransportKind kind = TransportKind::Direct;
    bool refuseStart = false;
    bool running = false, host = false;
    int shutdowns = 0, sent = 0;
    std::vector<std::string> starts, logged;
};

class NetConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("talver-netconn-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        parts = std::make_unique<HeadlessPlatform>(dir_.string());
        device = std::make_unique<Device>(parts->For(net, log, 1));
        device->game.StartUp();
        device->game.StartLobby("Анна");
    }
    void TearDown() override {
        device.reset();
        parts.reset();
        fs::remove_all(dir_);
    }
    NetConnection& Conn() { return device->netConnection; }
    bool Logged(const std::string& line) const {
        return std::find(net.logged.begin(), net.logged.end(), line) != net.logged.end();
    }

    RecordingLayer net;
    Log log;
    std::unique_ptr<HeadlessPlatform> parts;
    std::unique_ptr<Device> device;
    fs::path dir_;
    static inline int counter_ = 0;
};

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
    EXPECT_EQ(net.starts, std::vector<std::string>{c.asHost ? "host" : "client"});
    EXPECT_EQ(net.address, "127.0.0.1");
    EXPECT_EQ(net.port, 7777);
    EXPECT_EQ(device->game.IsRKKA_PlayerOnHost, c.rkkaOnHost);
    EXPECT_EQ(device->game.IsRKKA_OnPC, c.rkkaOnPC);
    EXPECT_TRUE(Logged("Взаимное соединение установлено."));
    ASSERT_TRUE(device->game.Data);
    EXPECT_EQ(device->game.Data->GetParam(GameParams::DBHost),
              std::string("20230405090307") + (c.rkkaOnHost ? "0" : "1"));
    EXPECT_EQ(device->game.Data->GetParam(GameParams::HostName), "Анна");
    EXPECT_TRUE(device->screenMain.screen.shown);
}

INSTANTIATE_TEST_SUITE_P(Roles, DirectStartTest,
                         ::testing::Values(StartCase{"HostRkka", true, true, true, true},
                                           StartCase{"HostGermany", true, false, false, false},
                                           StartCase{"ClientRkka", false, true, false, true},
                                           StartCase{"ClientGermany", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetConnectionTest, EndpointSettingsOverrideTheDefaultAndABadPortIsRefused) {
    struct Case {
        const char* port;
        std::optional<uint16_t> expected;
    };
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
    device->settings.Set(NetConnection::DIRECT_PORT_KEY, "port");
    EXPECT_FALSE(Conn().DirectStartHost(true));
    EXPECT_TRUE(net.starts.empty());
    EXPECT_FALSE(device->game.Data);
}

TEST_F(NetConnectionTest, NewMatchWithoutAToldDateIsDatedSixHoursAheadOfTheClock) {
    // 23:30:05 local time: six hours later is the next day.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 28;
    local.tm_hour = 23;
    local.tm_min = 30;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
    NetConnection conn(device->game, net, device->settings, log, [at] { return at; });
    conn.DirectStartHost(true);
    ASSERT_TRUE(device->game.Data);
    EXPECT_EQ(device->game.Data->GetParam(GameParams::DBHost), "202402290530050");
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
    EXPECT_TRUE(Conn().DirectStartHost(true));
    EXPECT_EQ(device->lobby.txtMessage.text, "Не задана дата продолжаемой партии.");
    EXPECT_FALSE(device->game.Data);
}

TEST_F(NetConnectionTest, ConnectionOfTheClientStartsTheMatchOnlyOnARelayHost) {
    Conn().direct.date = "05.04.2023 09:03:07";
    net.running = net.host = true;
    Conn().OnClientConnect(HOST_CLIENT_ID);    // its own identity
    Conn().OnClientConnect(CLIENT_CLIENT_ID);  // a direct host has started already
    EXPECT_FALSE(device->game.Data);
    net.kind = TransportKind::Relay;
    Conn().OnClientConnect(CLIENT_CLIENT_ID);
    EXPECT_TRUE(Logged("Второй клиент подключился."));
    EXPECT_TRUE(device->game.Data);
}

TEST_F(NetConnectionTest, LossOfTheOtherDeviceShutsDownAndReturnsToTheLobby) {
    Conn().direct.date = "05.04.2023 09:03:07";
    ASSERT_TRUE(Conn().DirectStartClient(false));
    net.OnClientDisconnected(CLIENT_CLIENT_ID);  // its own identity: nothing
    EXPECT_EQ(net.shutdowns, 0);
    EXPECT_TRUE(device->screenMain.screen.shown);
    net.OnClientDisconnected(HOST_CLIENT_ID);
    EXPECT_EQ(net.shutdowns, 1);
    EXPECT_FALSE(device->screenMain.screen.shown);
    EXPECT_TRUE(device->lobby.screen.shown);
    EXPECT_EQ(device->lobby.txtMessage.text, "Произошло отключение второго игрока.");
    Conn().Reset();
    EXPECT_EQ(net.shutdowns, 2);
}

}  // namespace
}  // namespace talver::testing
