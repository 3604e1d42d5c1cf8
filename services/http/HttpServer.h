#pragma once
// The HTTP/1.1 server of the API (Boost.Beast, the only file pair that includes it): keep-alive
// connections over TLS, or plain TCP when asked. It reads one request at a time per
// connection, hands it to the handler and writes the answer. A body over the limit is not read:
// the handler sees body_too_large and the connection closes after the answer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/config/ServicesConfig.h"
#include "services/http/HttpExchange.h"
#include "services/http/TrustedProxies.h"

namespace boost::asio {
class io_context;
}

namespace talver::services {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpServerOptions {
    ListenAddress address;                // where to listen
    bool plain = false;                   // plain HTTP instead of TLS
    std::string cert_file;                // PEM certificate chain (TLS)
    std::string key_file;                 // PEM private key (TLS)
    std::size_t body_limit = 0;           // largest body read, in bytes
    std::size_t max_connections = 10000;  // open connections; more are closed at once
    std::size_t max_per_address = 64;     // open connections from one address; more are closed
    // Peers whose PROXY v2 header and X-Forwarded-For name the client (whose address then
    // counts for the limits and the log); they are not held to max_per_address themselves.
    TrustedProxies trusted_proxies;
    // Time a new connection has for its TLS handshake and its first request's headers, and an
    // open one for a request's headers once it has been idle.
    std::chrono::milliseconds request_timeout{10000};
    // Called with a cause ("too_many_connections", "too_many_from_address",
    // "tls_handshake_failed", "request_timeout") and the peer's address for each connection
    // refused or cut before a request could be read; may be empty. Called on the io threads.
    std::function<void(const char* cause, const std::string& address)> on_refusal;
};

class HttpServer {
  public:
    // Listens at once on `io`; the connections are spread over `connection_ios` in turn, each
    // of which should be run by one thread (empty: `io` serves them). Throws std::exception
    // when the address cannot be bound or the certificate or key cannot be loaded. `handler`
    // is called on those threads, possibly on several at once.
    HttpServer(boost::asio::io_context& io, std::vector<boost::asio::io_context*> connection_ios,
               const HttpServerOptions& options, HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Returns the bound TCP port.
    std::uint16_t Port() const;
    // Stops accepting and closes idle connections; requests being served are answered first
    // (with Connection: close). Safe from any thread.
    void Stop();
    // Returns how many connections are open.
    std::size_t ActiveConnections() const;
    // Returns how many connections are in their TLS handshake now.
    std::size_t Handshakes() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace talver::services
