#pragma once
// One blocking connection to Redis through hiredis, reconnected on the next command after a
// failure. A command outside a transaction that finds the connection closed by Redis (it
// restarted) is sent once more on a new connection, so that the caller sees no failure; a
// timeout is never retried. Not thread-safe: its owner serialises the calls.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct redisContext;

namespace talver::services {

// A Redis answer, copied out of hiredis.
struct RedisReply {
    enum class Type { kNil, kStatus, kError, kInteger, kString, kArray };
    Type type = Type::kNil;            // what came back
    std::string text;                  // kStatus, kError and kString text
    long long integer = 0;             // kInteger value
    std::vector<RedisReply> elements;  // kArray elements

    bool IsNil() const { return type == Type::kNil; }
};

class RedisConnection {
  public:
    // With a `password`, each new connection signs in (AUTH, as `user` when not empty).
    RedisConnection(std::string host, std::uint16_t port, std::chrono::milliseconds timeout,
                    std::string user = "", std::string password = "");
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Returns the answer to the command `args` (binary-safe). Throws StoreError when Redis
    // cannot be reached, the connection fails or Redis answers with an error.
    RedisReply Command(const std::vector<std::string>& args);

    // Closes the connection (the next command opens a new one), e.g. to forget a WATCH or
    // MULTI left open by a failure.
    void Drop();

  private:
    void Connect();
    // Sends `args` and returns the raw reply, null when the connection failed.
    void* Send(const std::vector<std::string>& args);

    std::string host_;
    std::uint16_t port_;
    std::chrono::milliseconds timeout_;
    std::string user_;
    std::string password_;  // never logged nor put in an error
    redisContext* context_ = nullptr;
    bool in_transaction_ = false;  // a WATCH or MULTI is open on this connection
};

}  // namespace talver::services
