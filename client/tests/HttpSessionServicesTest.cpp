// The session over the real talver-services on 127.0.0.1: two devices meet through its lobby
// and relay allocation service over HTTPS (trusting its self-signed CA) and start their match;
// the services' refusals reach the session as their message and code. The host-client link
// itself is the in-memory pair here, set to the relay endpoint the services named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

#include "client/net/DirectNetwork.h"
#include "client/services/HttpSessionServices.h"
#include "client/tests/TestApp.h"
#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/InMemoryNetwork.h"

namespace talver {
namespace {

namespace fs = std::filesystem;

using test::App;

// A talver-services process on loopback with ports of its choosing; stopped with the object.
class ServicesProcess {
  public:
    explicit ServicesProcess(const fs::path& dir) : certs_(dir / "certs") {
        App();
        process_.setProgram(TALVER_SERVICES_BIN);
        // Port 0 lets the system pick free ports, so runs side by side do not collide; the API's
        // real port is read from the output below.
        process_.setArguments({"--self-signed", QString::fromStdString(certs_.string()), "--api",
                               "127.0.0.1:0", "--relay", "127.0.0.1:0"});
        // Standard error is kept apart and dropped, so the first line read below can only come
        // from standard output.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        // Each wait lasts at most 10 s. On failure the constructor just returns and url stays
        // empty, which SetUp checks.
        if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(10000)) return;
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        const auto match = QRegularExpression("api (https://127\\.0\\.0\\.1:\\d+) ").match(line);
        if (match.hasMatch()) url = match.captured(1).toStdString();
    }
    // Asks the process to end and kills it only if it is still there after 10 s. The last wait
    // lets a killed process finish before the QProcess member is destroyed.
    ~ServicesProcess() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished(2000);
    }
    std::string CaFile() const { return (certs_ / "ca.pem").string(); }

    std::string url;  // empty when it did not start

  private:
    fs::path certs_;
    QProcess process_;
};

// One device with its own folder, seed and HTTP services. The constructor only starts the sign-in
// and lobby work; the replies arrive while RunUntil runs the event loop.
struct Player {
    Player(const fs::path& dir, INetworkLayer& net, Log& log, uint32_t seed,
           const ServicesProcess& services, const std::string& name)
        : parts(dir.string()), http(services.url, services.CaFile()) {
        DevicePlatform platform = parts.For(net, log, seed);
        // Must be set before the Device is built from this platform, so that the device talks to
        // the real services.
        platform.services = &http;
        device = std::make_unique<Device>(platform);
        device->game.StartUp();
        device->game.StartLobby(name);
    }
    // The order of these members matters: the device is destroyed first, while the platform parts
    // and the services it was given still exist.
    HeadlessPlatform parts;
    HttpSessionServices http;
    std::unique_ptr<Device> device;
};

class HttpSessionServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time in separate folders;
        // anything left under the same name is removed first.
        dir_ = fs::temp_directory_path() / ("talver-http-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        services = std::make_unique<ServicesProcess>(dir_);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // usable url.
        ASSERT_FALSE(services->url.empty()) << "talver-services did not start";
    }
    void TearDown() override {
        // The process is stopped before the folder with its certificates is removed.
        services.reset();
        fs::remove_all(dir_);
    }
    // Runs the event loop and the devices' frames on real time until `done` or 20 s.
    bool RunUntil(const std::vector<Player*>& players, const std::function<bool()>& done,
                  InMemoryLink* link = nullptr) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        // The condition is checked before the time limit, so one that already holds returns true
        // without running any event or frame.
        while (!done()) {
            if (clock.elapsed() > 20000) return false;
            // HTTP replies are delivered here, so their callbacks run inside this call, before the
            // devices' frames.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.elapsed();
            // Tick takes seconds: 5 ms since the last round becomes 0.005.
            for (Player* p : players) p->device->Tick(static_cast<float>(now - last) / 1000.0f);
            // Pumped after the frames, so that what the devices sent in this round can already
            // move on.
            if (link) link->Pump();
            last = now;
        }
        return true;
    }

    std::unique_ptr<ServicesProcess> services;
    fs::path dir_;
};

TEST_F(HttpSessionServicesTest, TwoDevicesMeetThroughTheLobbyAndTheRelayAllocation) {
    Log hostLog, clientLog;
    // The link's clock reads this variable, which stays 0 for the whole test; the devices' frames
    // run on real time.
    double nowMs = 0;
    InMemoryLink link([&nowMs] { return nowMs; }, hostLog, clientLog);
    Player host(dir_ / "host", link.Host(), hostLog, 1, *services, "Анна");
    Player client(dir_ / "client", link.Client(), clientLog, 2, *services, "Борис");
    std::vector<Player*> both{&host, &client};
    ASSERT_TRUE(RunUntil(both, [&] {
        return host.device->netConnection.IsPrepared() && client.device->netConnection.IsPrepared();
    }));

    // The host takes the German side, so the client's entry must offer the other one, and the
    // client must end up playing it.
    ASSERT_TRUE(host.device->lobby.btnCreateLobbyGermany.Press());
    ASSERT_TRUE(RunUntil(both, [&] { return client.device->lobby.joinButtons[0].entry.shown; }))
        << host.device->lobby.txtError.text << " / " << client.device->lobby.txtError.text;
    const LobbyButton& entry = client.device->lobby.joinButtons[0];
    EXPECT_NE(entry.caption.text.find("Анна\nверсия игрока: "), std::string::npos);
    EXPECT_NE(entry.caption.text.find("присоединиться и играть за РККА"), std::string::npos);
    ASSERT_TRUE(client.device->lobby.joinButtons[0].button.Press());

    // Only this wait pumps the link, since the devices exchange nothing over it before the join.
    // The match has started once both sides hold game data.
    ASSERT_TRUE(RunUntil(
        both, [&] { return host.device->game.Data && client.device->game.Data; }, &link))
        << host.device->lobby.txtError.text << " / " << client.device->lobby.txtError.text;
    EXPECT_EQ(client.device->game.Data->GetParam(GameParams::HostName), "Анна");
    EXPECT_EQ(client.device->game.Data->GetParam(GameParams::DBHost),
              host.device->game.Data->GetParam(GameParams::DBHost));
    EXPECT_TRUE(client.device->game.IsRKKA_OnPC);
    EXPECT_EQ(link.Host().relay.connectionData.size(), 16u);
    // The client learns the host's connection data from the services' answer to its join, so equal
    // bytes show that both ends belong to one allocation.
    EXPECT_EQ(link.Client().relay.hostConnectionData, link.Host().relay.connectionData);
    EXPECT_EQ(link.Client().relay.address, "127.0.0.1");
}

TEST_F(HttpSessionServicesTest, RefusalsCarryTheServicesMessageAndCode) {
    App();
    HttpSessionServices http(services->url, services->CaFile());
    std::optional<ServiceResult<LobbyRecord>> joined;
    // Each call is made from the reply to the one before, because the join needs the token of the
    // sign-in. The callbacks hold references to locals, so the test waits for the last reply
    // before going on.
    http.Initialize([&](const ServiceResult<ServiceDone>&) {
        http.SignInAnonymously([&](const ServiceResult<std::string>&) {
            http.JoinLobby("no-such-lobby",
                           [&](const ServiceResult<LobbyRecord>& r) { joined = r; });
        });
    });
    ASSERT_TRUE(RunUntil({}, [&] { return joined.has_value(); }));
    ASSERT_FALSE(joined->Ok());
    EXPECT_EQ(joined->Error().code, 404);
    EXPECT_FALSE(joined->Error().text.empty());

    // An empty CA file means the platform's roots, which do not include the services' self-signed
    // CA, so the sign-in must fail at the TLS connection.
    HttpSessionServices untrusted(services->url, "");
    std::optional<ServiceResult<std::string>> signedIn;
    untrusted.Initialize([&](const ServiceResult<ServiceDone>&) {
        untrusted.SignInAnonymously([&](const ServiceResult<std::string>& r) { signedIn = r; });
    });
    ASSERT_TRUE(RunUntil({}, [&] { return signedIn.has_value(); }));
    EXPECT_FALSE(signedIn->Ok()) << "a certificate the platform does not trust is refused";
}

// The relay data of one end from the services' answer.
RelayServerData RelayData(const std::vector<RelayEndpoint>& endpoints, std::vector<uint8_t> idBytes,
                          std::vector<uint8_t> key, std::vector<uint8_t> data,
                          std::vector<uint8_t> hostData = {}) {
    RelayServerData r;
    // Only the "dtls" endpoint is taken. If the answer has none, address and port keep their
    // defaults.
    for (const RelayEndpoint& e : endpoints) {
        if (e.connectionType == "dtls") {
            r.address = e.host;
            r.port = e.port;
        }
    }
    r.allocationIdBytes = std::move(idBytes);
    r.key = std::move(key);
    r.connectionData = std::move(data);
    r.hostConnectionData = std::move(hostData);
    return r;
}

TEST_F(HttpSessionServicesTest, ReliableChannelRunsEndToEndThroughTheRelay) {
    App();
    HttpSessionServices hostHttp(services->url, services->CaFile());
    HttpSessionServices clientHttp(services->url, services->CaFile());
    std::optional<RelayAllocation> allocation;
    std::optional<JoinedAllocation> joined;
    // The host allocates and fetches the join code before the client signs in and joins with it. A
    // failed step ends the chain, so joined stays empty and the wait below fails after 20 s.
    hostHttp.Initialize([&](const auto&) {
        hostHttp.SignInAnonymously([&](const auto&) {
            hostHttp.CreateAllocation(2, [&](const ServiceResult<RelayAllocation>& a) {
                if (!a.Ok()) return;
                allocation = a.Value();
                hostHttp.GetJoinCode(
                    a.Value().allocationId, [&](const ServiceResult<std::string>& c) {
                        if (!c.Ok()) return;
                        // The code is copied into the closure because the inner callbacks run
                        // after this one has returned, when the result c may be gone.
                        clientHttp.Initialize([&, code = c.Value()](const auto&) {
                            clientHttp.SignInAnonymously([&, code](const auto&) {
                                clientHttp.JoinAllocation(
                                    code, [&](const ServiceResult<JoinedAllocation>& j) {
                                        if (j.Ok()) joined = j.Value();
                                    });
                            });
                        });
                    });
            });
        });
    });
    // Once joined is set, allocation is set too, as the join is only reached through it; both are
    // dereferenced below.
    ASSERT_TRUE(RunUntil({}, [&] { return joined.has_value(); }));

    Log log;
    std::vector<std::string> errors;
    // The fixture's address serves as the subscriber key; Unsubscribe at the end uses the same
    // one, before errors goes out of scope.
    log.Subscribe(this, [&](LogLevel level, std::string_view, const std::string& line) {
        if (level == LogLevel::Error) errors.push_back(line);
    });
    DirectNetwork host(log), client(log);
    host.EnableRelay(log, services->CaFile());
    client.EnableRelay(log, services->CaFile());
    host.Layer().SetRelay(RelayData(allocation->endpoints, allocation->allocationIdBytes,
                                    allocation->key, allocation->connectionData),
                          true);
    // Unlike the host, the client also passes the host's connection data, which names the peer it
    // wants to reach through the relay.
    client.Layer().SetRelay(RelayData(joined->endpoints, joined->allocationIdBytes, joined->key,
                                      joined->connectionData, joined->hostConnectionData),
                            false);
    EXPECT_EQ(host.Layer().Transport(), TransportKind::Relay);
    std::vector<std::string> atHost, atClient;
    // The bytes are copied out because a span is only a view of them. Both handlers are set before
    // the start, so no message can come too early.
    host.Layer().OnMessage = [&](uint64_t, std::span<const uint8_t> m) {
        atHost.emplace_back(m.begin(), m.end());
    };
    client.Layer().OnMessage = [&](uint64_t, std::span<const uint8_t> m) {
        atClient.emplace_back(m.begin(), m.end());
    };
    ASSERT_TRUE(host.Layer().StartHost());
    ASSERT_TRUE(client.Layer().StartClient());
    ASSERT_TRUE(RunUntil({}, [&] { return client.Layer().IsConnectedClient(); }))
        << (errors.empty() ? "" : errors.front());
    client.Layer().Send({'p', 'i', 'n', 'g'});
    ASSERT_TRUE(RunUntil({}, [&] { return !atHost.empty(); }));
    // Sent only after the ping has arrived, so the two directions are checked one after the other.
    host.Layer().Send({'p', 'o', 'n', 'g'});
    ASSERT_TRUE(RunUntil({}, [&] { return !atClient.empty(); }));
    EXPECT_EQ(atHost.front(), "ping");
    EXPECT_EQ(atClient.front(), "pong");
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    host.Layer().Shutdown();
    client.Layer().Shutdown();
    log.Unsubscribe(this);
}

}  // namespace
}  // namespace talver
