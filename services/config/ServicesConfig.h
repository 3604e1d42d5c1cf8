#pragma once
// The settings of one talver-services process, from its command line and an optional config
// file, both read through CLI11. The config file holds one setting a line, "name = value" or "name"
// for a switch, with the flag names without their dashes ("api = 0.0.0.0:8443"); '#' starts a
// comment. Flags on the command line win over the file.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::services {

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An address and port to listen on.
struct ListenAddress {
    std::string host;        // numeric address ("127.0.0.1", "0.0.0.0", "::1")
    std::uint16_t port = 0;  // 0 picks a free port
};

// Where Redis is and how to sign in to it: "redis://[[USER]:PASSWORD@]HOST:PORT".
struct RedisTarget {
    std::string host;        // host name or numeric address
    std::uint16_t port = 0;  // its port
    std::string user;        // ACL user; empty for the default user
    std::string password;    // empty for none; never logged
};

struct ServicesConfig {
    ListenAddress api{"127.0.0.1", 8443};      // --api: where the HTTP(S) API listens
    ListenAddress relay{"127.0.0.1", 8444};    // --relay: where the relay's UDP socket listens
    std::string relay_host;                    // --relay-host: host in endpoints (default: relay's)
    std::string tls_cert;                      // --tls-cert: PEM certificate chain file
    std::string tls_key;                       // --tls-key: PEM private key file
    std::string self_signed_dir;               // --self-signed: write and use a local CA there
    std::string store = "memory";              // --store: "memory" or "redis://[U:P@]HOST:PORT"
    int lobby_expiry_s = 30;                   // --lobby-expiry-s: lobby life after a heartbeat
    int allocation_expiry_s = 60;              // --allocation-expiry-s: life of an unused one
    int token_expiry_s = 86400;                // --token-expiry-s: life of a sign-in token
    bool plain_http = false;                   // --plain-http: no TLS (loopback addresses only)
    std::size_t body_limit = 64 * 1024;        // --body-limit: largest request body in bytes
    double rate_per_address = 200;             // --rate-per-address: requests/s per address
    double rate_per_token = 100;               // --rate-per-token: requests/s per token
    int max_connections = 10000;               // --max-connections: open API connections at most
    int max_connections_per_address = 64;      // --max-connections-per-address: from one address
    int request_timeout_s = 10;                // --request-timeout-s: for the first headers
    int threads = 1;                           // --threads: threads serving the API
    std::string node_id;                       // --node-id: relay node id (default: host:port)
    std::vector<std::string> trusted_proxies;  // --trusted-proxy CIDR (repeatable)

    // Returns the Redis host and port of a "redis://HOST:PORT" store, nullopt for "memory".
    std::optional<ListenAddress> RedisAddress() const;
    // Returns the whole Redis target of the store (with its user and password), nullopt for
    // "memory". Throws ConfigError for a malformed one (its message never holds the password).
    std::optional<RedisTarget> Redis() const;
};

// Returns the settings of `args` (the arguments after the program name), reading a
// --config FILE first. Throws ConfigError naming the bad flag or value.
ServicesConfig ParseServicesConfig(const std::vector<std::string>& args);

// Returns the usage text.
std::string ServicesUsage();

}  // namespace talver::services
