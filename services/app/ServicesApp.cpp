#include "services/app/ServicesApp.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "services/api/Api.h"
#include "services/app/StoreFactory.h"
#include "services/app/TlsFiles.h"
#include "services/http/HttpServer.h"
#include "services/metrics/Metrics.h"
#include "services/metrics/ProcessMetrics.h"
#include "services/relay/RelayService.h"
#include "services/store/StoreHealth.h"

namespace talver::services {
namespace {

namespace asio = boost::asio;

std::string HostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool IsLoopback(const std::string& host) {
    return host == "::1" || host.rfind("127.", 0) == 0 || host == "localhost";
}

}  // namespace

int ServicesApp::Run(std::ostream& out, std::ostream& log) {
    if (config_.plain_http && !IsLoopback(config_.api.host)) {
        throw ConfigError("--plain-http is allowed on a loopback address only, not on " +
                          config_.api.host);
    }
    TlsFiles tls = config_.plain_http && config_.tls_cert.empty() && config_.self_signed_dir.empty()
                       ? TlsFiles{}
                       : PrepareTlsFiles(config_);

    Metrics metrics;
    std::unique_ptr<Store> store = MakeStore(config_);
    StoreHealth store_health(*store, metrics);
    std::string public_host = config_.relay_host.empty() ? config_.relay.host : config_.relay_host;

    asio::io_context relay_io(1);
    auto relay = MakeRelayService();
    RelayContext relay_context;
    relay_context.io = &relay_io;
    relay_context.listen_address = config_.relay.host;
    relay_context.listen_port = config_.relay.port;
    relay_context.public_host = public_host;
    relay_context.certificate_file = tls.cert_file;
    relay_context.private_key_file = tls.key_file;
    relay_context.store = store.get();
    relay_context.store_health = &store_health;
    relay_context.metrics = &metrics;
    relay_context.log = &log;
    relay_context.node_id = config_.node_id;
    std::uint16_t relay_port = relay->Start(relay_context);
    if (relay_context.node_id.empty()) {
        relay_context.node_id = public_host + ":" + std::to_string(relay_port);
    }

    ApiSettings settings;
    settings.config = config_;
    settings.relay = {relay_context.node_id, public_host, relay_port};
    Api api(settings, *store, metrics, log, &store_health);

    // One io_context per API thread: the first also accepts and handles signals. The others
    // are declared first so that they outlive it: its pending accept holds a socket of theirs.
    std::vector<std::unique_ptr<asio::io_context>> extra_ios;
    asio::io_context api_io(1);
    std::vector<asio::io_context*> connection_ios = {&api_io};
    for (int i = 1; i < config_.threads; ++i) {
        extra_ios.push_back(std::make_unique<asio::io_context>(1));
        connection_ios.push_back(extra_ios.back().get());
    }
    HttpServerOptions http;
    http.address = config_.api;
    http.plain = config_.plain_http;
    http.cert_file = tls.cert_file;
    http.key_file = tls.key_file;
    http.body_limit = config_.body_limit;
    http.max_connections = static_cast<std::size_t>(config_.max_connections);
    http.max_per_address = static_cast<std::size_t>(config_.max_connections_per_address);
    http.trusted_proxies = TrustedProxies(config_.trusted_proxies);
    http.request_timeout = std::chrono::seconds(config_.request_timeout_s);
    http.on_refusal = [&api](const char* cause, const std::string& address) {
        api.RefuseConnection(cause, address);
    };
    HttpServer server(api_io, connection_ios, http,
                      [&api](const HttpRequest& request) { return api.Handle(request); });
    ProcessMetrics process(metrics);
    metrics.SetBeforeRender([&] {
        process.Update();
        metrics.SetGauge("talver_http_connections", "Open API connections",
                         static_cast<double>(server.ActiveConnections()));
        metrics.SetGauge("talver_http_handshakes", "API TLS handshakes in progress",
                         static_cast<double>(server.Handshakes()));
    });
    struct ForgetHook {
        Metrics& metrics;
        ~ForgetHook() { metrics.SetBeforeRender({}); }
    } forget_hook{metrics};

    // Shutdown: stop accepting, let requests in flight finish, tell relay peers; a stuck
    // connection gets a few seconds before the io_context is stopped for good.
    auto relay_work = asio::make_work_guard(relay_io);
    asio::signal_set signals(api_io, SIGTERM, SIGINT);
    asio::steady_timer poll(api_io);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::function<void()> wait_for_connections = [&] {
        if (server.ActiveConnections() == 0 || std::chrono::steady_clock::now() > give_up) {
            for (auto* io : connection_ios) {
                io->stop();
            }
            return;
        }
        poll.expires_after(std::chrono::milliseconds(20));
        poll.async_wait([&](const boost::system::error_code& ec) {
            if (!ec) {
                wait_for_connections();
            }
        });
    };
    // A second signal while shutting down changes nothing: the goodbye is under way.
    std::function<void()> ignore_repeats = [&] {
        signals.async_wait([&](const boost::system::error_code& ec, int) {
            if (!ec) {
                ignore_repeats();
            }
        });
    };
    signals.async_wait([&](const boost::system::error_code& ec, int signal) {
        if (ec) {
            return;
        }
        ignore_repeats();
        log << "{\"event\":\"shutdown\",\"signal\":" << signal << "}" << std::endl;
        server.Stop();
        asio::post(relay_io, [&relay] { relay->Stop(); });
        relay_work.reset();
        give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        wait_for_connections();
    });

    // The signals are caught from here on, so the line is a promise that SIGTERM is clean.
    out << "talver-services: api " << (config_.plain_http ? "http" : "https") << "://"
        << HostForUrl(config_.api.host) << ":" << server.Port() << " relay dtls "
        << HostForUrl(config_.relay.host) << ":" << relay_port << std::endl;

    std::thread relay_thread([&relay_io] { relay_io.run(); });
    std::vector<std::thread> api_threads;
    for (auto& io : extra_ios) {
        api_threads.emplace_back([&io] {
            auto work = asio::make_work_guard(*io);  // idle until shutdown stops it
            io->run();
        });
    }
    // Returns when the acceptor and every connection are closed, or at the deadline.
    api_io.run();
    for (auto& thread : api_threads) {
        thread.join();
    }
    relay_work.reset();
    for (int i = 0; i < 300 && !relay_io.stopped(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    relay_io.stop();  // a relay that did not finish its goodbye in 3 s is cut short
    relay_thread.join();
    log << "{\"event\":\"stopped\"}" << std::endl;
    return 0;
}

}  // namespace talver::services
