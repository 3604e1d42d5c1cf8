/*
 * Accepts TCP connections and serves HTTP/1 on them, plain or over TLS, handing requests to one
 * handler function. Impl accepts, applies the connection caps and starts a Session for each
 * admitted socket; the session then moves from an optional PROXY header through the TLS handshake
 * into a loop of Read, OnRead and Write until Close. Sessions live only through the callbacks they
 * have pending, while Impl keeps weak pointers for counting and shutdown. Limits, counters and the
 * stop flag sit in one ServerShared that both sides own.
 */
#include "services/http/HttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "services/http/ProxyHeader.h"

namespace talver::services {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kIdleTimeout = std::chrono::seconds(30);  // an idle connection's next headers
constexpr auto kBodyTimeout = std::chrono::seconds(30);  // a body, once its headers are in
// Covers the whole drain, not each read of it.
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 1024 * 1024;
constexpr std::uint32_t kHeaderLimit = 16 * 1024;

// Returns whether `ec` says the peer sent something that is not a well-formed HTTP request
// (rather than leaving mid-request or going quiet).
bool IsMalformed(const beast::error_code& ec) {
    // Beast's HTTP errors share one category object, so comparing addresses tells them from socket
    // and TLS errors. The four exceptions mean that the peer left or that a limit was hit, which
    // OnRead handles apart.
    return ec && &ec.category() == &http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message &&
           ec != http::error::body_limit && ec != http::error::header_limit;
}

// What a connection needs of the server it belongs to.
struct ServerShared {
    HttpHandler handler;
    std::size_t body_limit = 0;
    std::size_t max_per_address = 0;
    TrustedProxies trusted;
    std::chrono::milliseconds request_timeout{0};
    std::function<void(const char*, const std::string&)> on_refusal;
    // Atomic because Stop sets it while sessions may read it on other threads.
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> handshakes{0};
    // Guards per_address only; the list of sessions has its own mutex in Impl.
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> per_address;  // open connections by address

    // The callback may be empty. It runs on the calling thread, and for "too_many_connections"
    // with Impl's mutex_ held, so it must not call ActiveConnections() or Stop(), which take the
    // same lock.
    void Refuse(const char* cause, const std::string& address) const {
        if (on_refusal) {
            on_refusal(cause, address);
        }
    }

    // Counts one more connection from `address`; false when it has its share already.
    bool Admit(const std::string& address) {
        std::lock_guard lock(mutex);
        // operator[] adds a missing address with count 0. With a cap of 2 the counts go 0, 1, 2
        // and the third call is refused. With a cap of 0 the new entry is erased again, so the map
        // keeps no empty ones. Each true must be matched by one Release.
        auto& count = per_address[address];
        if (count >= max_per_address) {
            if (count == 0) per_address.erase(address);
            return false;
        }
        ++count;
        return true;
    }

    // Erases the entry when its last connection ends, so the map holds only addresses with open
    // connections. An unknown address is ignored.
    void Release(const std::string& address) {
        std::lock_guard lock(mutex);
        auto found = per_address.find(address);
        if (found != per_address.end() && --found->second == 0) {
            per_address.erase(found);
        }
    }
};

// Cancels whatever a connection waits for; the server calls it at shutdown.
class Closable {
  public:
    // A base without template parameters lets Impl keep plain and TLS sessions in one list.
    virtual ~Closable() = default;
    virtual void CloseIfIdle() = 0;
};

// One connection: reads requests one after another and answers each. Stream is a
// beast::tcp_stream or a beast::ssl_stream<beast::tcp_stream>.
template <typename Stream>
class Session : public Closable, public std::enable_shared_from_this<Session<Stream>> {
  public:
    // `remote` is the TCP peer. Unless it is a trusted proxy it was admitted already
    // (ServerShared::Admit); a trusted proxy's client is admitted once its PROXY header names
    // it. The session releases what was admitted when it ends.
    Session(Stream stream, std::shared_ptr<ServerShared> shared, std::string remote, bool trusted)
        : stream_(std::move(stream)),
          shared_(std::move(shared)),
          remote_(std::move(remote)),
          admitted_(trusted ? "" : remote_),
          trusted_(trusted),
          first_deadline_(std::chrono::steady_clock::now() + shared_->request_timeout) {}
    // Runs once no pending callback holds the session any more, so each way of ending gives the
    // address back exactly once.
    ~Session() override {
        if (!admitted_.empty()) shared_->Release(admitted_);
    }

    // Separate from the constructor because the callbacks need shared_from_this(), which works
    // only once a shared_ptr owns the session. The deadline set here is one budget for the PROXY
    // header, the handshake and the first request's headers together.
    void Start() {
        beast::get_lowest_layer(stream_).expires_at(first_deadline_);
        if (trusted_) {
            return ReadProxyHeader();
        }
        Begin({});
    }

    void CloseIfIdle() override {
        // Posted so that idle_ is read on the session's own executor. Cancelling makes the header
        // read fail, and OnRead then closes. A session in the middle of a request is left alone;
        // its answer goes out without keep-alive because `stopping` is set.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (self->idle_) {
                beast::get_lowest_layer(self->stream_).cancel();
            }
        });
    }

  private:
    // Any stream type other than beast::tcp_stream is treated as TLS.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // The TLS handshake (TLS) or the first request; `early` holds bytes read already.
    void Begin(std::vector<std::uint8_t> early) {
        if constexpr (kTls) {
            ++shared_->handshakes;
            // Kept in a member because the handshake reads these bytes after this function has
            // returned.
            early_ = std::move(early);
            stream_.async_handshake(
                ssl::stream_base::server, asio::buffer(early_),
                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                    --self->shared_->handshakes;
                    if (!ec) {
                        self->Read();
                    } else {
                        // No Close is needed here: the callback held the last reference, so the
                        // session is destroyed and its socket closes with it.
                        self->shared_->Refuse(ec == beast::error::timeout ? "request_timeout"
                                                                          : "tls_handshake_failed",
                                              self->remote_);
                    }
                });
        } else {
            // Puts the early bytes at the front of buffer_, where the request parser looks before
            // it reads from the socket.
            auto room = buffer_.prepare(early.size());
            asio::buffer_copy(room, asio::buffer(early));
            buffer_.commit(early.size());
            Read();
        }
    }

    // A trusted proxy's connection may open with a PROXY protocol v2 header naming the
    // client; anything else is the start of the connection itself.
    void ReadProxyHeader() {
        proxy_fixed_.resize(kProxyHeaderFixed);
        // Reads below the TLS layer, since the PROXY header comes in clear before the handshake.
        asio::async_read(beast::get_lowest_layer(stream_), asio::buffer(proxy_fixed_),
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->Close(false);
                             auto start = DecodeProxyHeaderStart(self->proxy_fixed_);
                             // Not a PROXY header, so the bytes just read belong to the handshake
                             // or the request and are handed on.
                             if (!start) return self->Begin(std::move(self->proxy_fixed_));
                             self->proxy_body_.resize(start->body_size);
                             // Reads exactly the announced size, so nothing of what follows the
                             // header is consumed and OnProxyHeader can begin with no early bytes.
                             asio::async_read(beast::get_lowest_layer(self->stream_),
                                              asio::buffer(self->proxy_body_),
                                              [self](beast::error_code body_ec, std::size_t) {
                                                  if (body_ec) return self->Close(false);
                                                  self->OnProxyHeader();
                                              });
                         });
    }

    void OnProxyHeader() {
        auto source = DecodeProxyHeaderSource(proxy_fixed_, proxy_body_);
        if (!source) {
            shared_->Refuse("bad_proxy_header", remote_);
            return Close(false);
        }
        // A local header names no client: the proxy's own address and trust stay, and the
        // connection is not counted.
        if (!source->local) {
            remote_ = NormalAddress(source->address).value_or(source->address);
            // Judged again for the named client. If that is a trusted proxy too, it stays
            // uncounted and its X-Forwarded-For is used.
            trusted_ = shared_->trusted.Contains(remote_);
            if (!trusted_) {
                if (!shared_->Admit(remote_)) {
                    shared_->Refuse("too_many_from_address", remote_);
                    return Close(false);
                }
                // Set only after Admit succeeded; otherwise the destructor would release a
                // connection that was never counted.
                admitted_ = remote_;
            }
        }
        Begin({});
    }

    void Read() {
        if (shared_->stopping) {
            return Close();
        }
        // A parser handles a single message, so each request gets a new one. buffer_ is kept, as
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(shared_->body_limit);
        // From here until the headers are in, CloseIfIdle may cancel the read.
        idle_ = true;
        // The first request keeps the deadline fixed at construction, so a slow handshake leaves
        // less time for its headers. Later requests each get a fresh idle timeout.
        if (first_) {
            beast::get_lowest_layer(stream_).expires_at(first_deadline_);
        } else {
            beast::get_lowest_layer(stream_).expires_after(kIdleTimeout);
        }
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                // A request without a body is complete once its headers are read and goes straight
                // on.
                if (ec || self->parser_->is_done()) {
                    return self->OnRead(ec);
                }
                self->idle_ = false;
                beast::get_lowest_layer(self->stream_).expires_after(kBodyTimeout);
                http::async_read(
                    self->stream_, self->buffer_, *self->parser_,
                    [self](beast::error_code body_ec, std::size_t) { self->OnRead(body_ec); });
            });
    }

    // Limit and syntax errors still become a request with a flag set, so that the handler chooses
    // the answer. Other errors end the connection without one.
    void OnRead(beast::error_code ec) {
        idle_ = false;
        // Cleared on the first outcome, whatever it is, while `first` remembers it for the timeout
        // check below.
        const bool first = std::exchange(first_, false);
        HttpRequest request;
        if (ec == http::error::body_limit) {
            request.body_too_large = true;
        } else if (ec == http::error::header_limit) {
            request.headers_too_large = true;
        } else if (IsMalformed(ec)) {
            request.malformed = true;
        } else if (ec) {
            // Only a connection that never sent a request counts as refused; a kept-alive one
            // going quiet is normal.
            if (first && ec == beast::error::timeout) {
                shared_->Refuse("request_timeout", remote_);
            }
            return Close(shared_->stopping);  // the peer left or timed out, or shutdown
        }
        auto& message = parser_->get();
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.authorization = std::string(message[http::field::authorization]);
        request.remote_address = remote_;
        // Any client can send this header, so it counts only when remote_ is a trusted proxy. If
        // ClientOf gives no address, remote_ stands.
        if (trusted_) {
            auto forwarded = message["X-Forwarded-For"];
            if (!forwarded.empty()) {
                request.remote_address =
                    shared_->trusted.ClientOf(std::string(forwarded)).value_or(remote_);
            }
        }
        bool refused = request.body_too_large || request.malformed || request.headers_too_large;
        if (!refused) {
            request.body = std::move(message.body());
        }
        // Runs synchronously on the thread serving this session, so a slow handler holds up
        // whatever else that thread serves.
        HttpResponse answer = shared_->handler(request);
        // After a refused request the rest of the stream cannot be split into requests, so the
        // connection ends.
        bool keep_alive = !refused && message.keep_alive() && !shared_->stopping;
        // 11 is Beast's form of HTTP/1.1, used because a refused request may not have had its
        // version parsed.
        Write(std::move(answer), refused ? 11 : message.version(), keep_alive,
              request.body_too_large);
    }

    void Write(HttpResponse answer, unsigned version, bool keep_alive, bool drain) {
        // A member, not a local, because async_write refers to it until the callback runs.
        response_.emplace();
        response_->version(version);
        response_->result(static_cast<unsigned>(answer.status));
        response_->set(http::field::server, "talver-services");
        if (!answer.body.empty()) {
            response_->set(http::field::content_type, answer.content_type);
        }
        response_->body() = std::move(answer.body);
        response_->keep_alive(keep_alive);
        // Sets Content-Length from the body, so it must come after the body is in place.
        response_->prepare_payload();
        http::async_write(stream_, *response_,
                          [self = this->shared_from_this(), keep_alive, drain](beast::error_code ec,
                                                                               std::size_t) {
                              if (ec || !keep_alive) {
                                  // Draining makes sense only if the answer went out; after a
                                  // failed write the connection closes without a notice.
                                  return drain && !ec ? self->Drain(0) : self->Close(!ec);
                              }
                              self->Read();
                          });
    }

    // Reads and drops what the peer still sends of a refused body (a bounded amount, for a
    // bounded time) before closing, so that it reads the answer instead of a reset.
    void Drain(std::size_t drained) {
        // Only the first call sets the timer, so the timeout bounds the whole drain.
        if (drained == 0) {
            beast::get_lowest_layer(stream_).expires_after(kDrainTimeout);
        }
        // Checked before each read, so at most 1048576 + 16384 bytes are dropped.
        if (drained > kDrainLimit) {
            return Close();
        }
        drain_buffer_.resize(16 * 1024);
        stream_.async_read_some(
            asio::buffer(drain_buffer_),
            [self = this->shared_from_this(), drained](beast::error_code ec, std::size_t n) {
                if (ec) {
                    return self->Close(false);
                }
                self->Drain(drained + n);
            });
    }

    // Closes the connection; with `notify` a TLS connection first says so (close_notify, for
    // a bounded time), without it the socket just closes (the peer is gone or misbehaved).
    void Close(bool notify = true) {
        beast::error_code ignored;
        // The TLS calls exist only on the TLS stream type, so the choice is made at compile time.
        // A plain connection ignores `notify`.
        if constexpr (kTls) {
            if (!notify) {
                beast::get_lowest_layer(stream_).socket().close(ignored);
                return;
            }
            // A bounded TLS close: the peer may be gone already.
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored_too;
                beast::get_lowest_layer(self->stream_).socket().close(ignored_too);
            });
        } else {
            // Ends the sending side first; errors are ignored because the peer may already have
            // gone.
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.socket().close(ignored);
        }
    }

    // Members are initialised in this order. The constructor reads remote_ for admitted_ and
    // shared_ for first_deadline_, so those two must stay ahead of them.
    Stream stream_;
    std::shared_ptr<ServerShared> shared_;
    std::string remote_;    // the client's address: the TCP peer's, or as its proxy says
    std::string admitted_;  // the address counted against the per-address cap, if any
    bool trusted_ = false;  // remote_ is a trusted proxy: its X-Forwarded-For is taken
    // Members because the pending reads and the handshake use their memory.
    std::vector<std::uint8_t> proxy_fixed_, proxy_body_, early_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    std::vector<char> drain_buffer_;
    std::chrono::steady_clock::time_point first_deadline_;  // for the handshake and 1st headers
    bool first_ = true;                                     // no request read yet
    bool idle_ = false;
};

}  // namespace

// Pending callbacks hold it through shared_from_this(), so it can outlive the HttpServer that made
// it.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    Impl(asio::io_context& io, std::vector<asio::io_context*> connection_ios,
         const HttpServerOptions& options, HttpHandler handler)
        : io_(io),
          connection_ios_(std::move(connection_ios)),
          acceptor_(asio::make_strand(io)),
          tls_(ssl::context::tls_server) {
        shared_ = std::make_shared<ServerShared>();
        shared_->handler = std::move(handler);
        shared_->body_limit = options.body_limit;
        shared_->on_refusal = options.on_refusal;
        shared_->max_per_address = options.max_per_address;
        shared_->trusted = options.trusted_proxies;
        shared_->request_timeout = options.request_timeout;
        max_connections_ = options.max_connections;
        plain_ = options.plain;
        if (!plain_) {
            // Leaves TLS 1.2 and newer.
            tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                             ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            tls_.use_certificate_chain_file(options.cert_file);
            tls_.use_private_key_file(options.key_file, ssl::context::pem);
        }
        // make_address takes numeric addresses only and throws for a host name. The open, bind and
        // listen calls below throw as well, so a port in use makes the constructor fail.
        tcp::endpoint endpoint(asio::ip::make_address(options.address.host), options.address.port);
        acceptor_.open(endpoint.protocol());
        acceptor_.set_option(asio::socket_base::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen(asio::socket_base::max_listen_connections);
        // Asked of the socket because a configured port 0 lets the system choose one.
        port_ = acceptor_.local_endpoint().port();
    }

    // Keeps one accept pending and starts the next from its callback. It needs shared_from_this(),
    // so HttpServer calls it after Impl is built.
    void Accept() {
        // One thread per connection io_context: its connections need no strand.
        auto executor =
            connection_ios_.empty()
                ? asio::any_io_executor(asio::make_strand(io_))
                : asio::any_io_executor(
                      connection_ios_[next_io_++ % connection_ios_.size()]->get_executor());
        acceptor_.async_accept(
            executor, [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
                if (ec == asio::error::operation_aborted || self->shared_->stopping) {
                    return;
                }
                if (!ec) {
                    self->StartSession(std::move(s));
                }
                // Also reached after a failed accept, so one bad connection does not stop the
                // server from listening.
                self->Accept();
            });
    }

    void StartSession(tcp::socket socket) {
        beast::error_code ec;
        auto remote = socket.remote_endpoint(ec);
        // Fails when the peer has already disconnected.
        if (ec) {
            return;
        }
        {
            // The scope frees mutex_ before the lock further down takes it again. Only the accept
            // callback calls StartSession, one at a time, so the list cannot grow in between.
            std::lock_guard lock(mutex_);
            // The list may hold ended sessions. They are dropped and the size tested again before
            // a connection is refused.
            if (sessions_.size() >= max_connections_) {
                sessions_.remove_if([](const std::weak_ptr<Closable>& w) { return w.expired(); });
            }
            if (sessions_.size() >= max_connections_) {
                shared_->Refuse("too_many_connections", remote.address().to_string());
                socket.close(ec);
                return;
            }
        }
        std::string address =
            NormalAddress(remote.address().to_string()).value_or(remote.address().to_string());
        const bool trusted = shared_->trusted.Contains(address);
        // A trusted proxy is not counted itself, since it carries many clients; the session counts
        // the client its PROXY header names.
        if (!trusted && !shared_->Admit(address)) {
            shared_->Refuse("too_many_from_address", address);
            socket.close(ec);
            return;
        }
        std::shared_ptr<Closable> session;
        if (plain_) {
            auto s = std::make_shared<Session<beast::tcp_stream>>(
                beast::tcp_stream(std::move(socket)), shared_, address, trusted);
            // The pending read now keeps the session alive; the list below gets only a weak
            // pointer.
            s->Start();
            session = s;
        } else {
            auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), tls_),
                shared_, address, trusted);
            s->Start();
            session = s;
        }
        std::lock_guard lock(mutex_);
        sessions_.remove_if([](const std::weak_ptr<Closable>& w) { return w.expired(); });
        sessions_.push_back(session);
    }

    void Stop() {
        // Set before anything is cancelled, so that a session between two requests sees it in Read
        // and closes instead of waiting again.
        shared_->stopping = true;
        // Posted to the acceptor's strand because the acceptor must not be used from two threads
        // at once.
        asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->acceptor_.close(ignored);
        });
        std::lock_guard lock(mutex_);
        for (auto& weak : sessions_) {
            if (auto session = weak.lock()) {
                session->CloseIfIdle();
            }
        }
    }

    // Held by reference, as the connection contexts are by pointer, so they must all outlive Impl.
    asio::io_context& io_;
    std::vector<asio::io_context*> connection_ios_;
    std::size_t next_io_ = 0;
    tcp::acceptor acceptor_;
    ssl::context tls_;
    bool plain_ = false;
    std::uint16_t port_ = 0;
    std::size_t max_connections_ = 0;
    std::shared_ptr<ServerShared> shared_;
    // Guards sessions_, which the accept callback, Stop and ActiveConnections may use from
    // different threads.
    mutable std::mutex mutex_;
    mutable std::list<std::weak_ptr<Closable>> sessions_;
};

HttpServer::HttpServer(asio::io_context& io, std::vector<asio::io_context*> connection_ios,
                       const HttpServerOptions& options, HttpHandler handler)
    : impl_(std::make_shared<Impl>(io, std::move(connection_ios), options, std::move(handler))) {
    impl_->Accept();
}

// Stopping twice does no harm, so an explicit Stop() before this is fine. It does not wait for
// sessions to end; requests under way finish while the contexts keep running.
HttpServer::~HttpServer() {
    impl_->Stop();
}

std::uint16_t HttpServer::Port() const {
    return impl_->port_;
}

void HttpServer::Stop() {
    impl_->Stop();
}

std::size_t HttpServer::Handshakes() const {
    return impl_->shared_->handshakes;
}

// Drops ended sessions first, so the result counts only those still alive.
std::size_t HttpServer::ActiveConnections() const {
    std::lock_guard lock(impl_->mutex_);
    impl_->sessions_.remove_if([](const std::weak_ptr<Closable>& w) { return w.expired(); });
    return impl_->sessions_.size();
}

}  // namespace talver::services
