#pragma once
// The HTTP/1.1 server of the API (Boost.Beast, the only file pair that includes it): keep-alive
// connections over TLS, or plain TCP when asked. It reads one request at a time per
// connection, hands it to the handler and writes the answer. A body over the limit is not read:
// the handler sees body_too_large and the connection closes after the answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/config/ServicesConfig.h"
#include "services/http/HttpExchange.h"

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
    // Called with a cause ("too_many_connections", "tls_handshake_failed") for each connection
    // refused before a request could be read; may be empty. Called on the io threads.
    std::function<void(const char* cause)> on_refusal;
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

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace talver::services
