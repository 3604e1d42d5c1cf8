/*
 * Runs one Redis command at a time over a hiredis context opened on first use. Command connects
 * and signs in when there is no context, sends the arguments, copies the reply and frees the
 * original. A failed connection is dropped, so a null context tells the next command to connect.
 * The transaction flag, kept from the command names, decides whether a command may be repeated on
 * a new connection.
 */
#include "services/store/RedisConnection.h"

#include <hiredis.h>

#include <cerrno>

#include "services/store/Store.h"

namespace talver::services {
namespace {

RedisReply Copy(const redisReply* reply) {
    RedisReply out;
    switch (reply->type) {
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::kStatus;
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::kError;
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::kInteger;
            break;
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::kString;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::kArray;
            break;
        // Nil and any reply type without a case above come out as kNil.
        default:
            out.type = RedisReply::Type::kNil;
            break;
    }
    if (reply->str != nullptr) {
        // The explicit length keeps zero bytes inside binary values.
        out.text.assign(reply->str, reply->len);
    }
    out.integer = reply->integer;
    for (std::size_t i = 0; i < reply->elements; ++i) {
        out.elements.push_back(Copy(reply->element[i]));
    }
    return out;
}

// Splits the time into whole seconds and remaining microseconds: 1500 ms becomes 1 s and 500000
// µs.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

}  // namespace

RedisConnection::RedisConnection(std::string host, std::uint16_t port,
                                 std::chrono::milliseconds timeout, std::string user,
                                 std::string password)
    : host_(std::move(host)),
      port_(port),
      timeout_(timeout),
      user_(std::move(user)),
      password_(std::move(password)) {}

RedisConnection::~RedisConnection() {
    Drop();
}

void RedisConnection::Drop() {
    if (context_ != nullptr) {
        redisFree(context_);
        context_ = nullptr;
    }
    in_transaction_ = false;
}

void RedisConnection::Connect() {
    context_ = redisConnectWithTimeout(host_.c_str(), port_, ToTimeval(timeout_));
    if (context_ == nullptr || context_->err != 0) {
        // The message is copied before Drop frees the context that holds it.
        std::string why = context_ != nullptr ? context_->errstr : "out of memory";
        Drop();
        throw StoreError("cannot reach Redis at " + host_ + ":" + std::to_string(port_) + ": " +
                         why);
    }
    // The timeout given at connecting covers only that step; this one covers the later reads and
    // writes.
    redisSetTimeout(context_, ToTimeval(timeout_));
    if (password_.empty()) {
        return;
    }
    std::vector<std::string> auth = {"AUTH"};
    if (!user_.empty()) {
        auth.push_back(user_);
    }
    auth.push_back(password_);
    // Sent directly, because Command could reconnect on a closed connection and so enter Connect
    // again.
    auto* reply = static_cast<redisReply*>(Send(auth));
    const bool refused = reply == nullptr || reply->type == REDIS_REPLY_ERROR;
    std::string why = reply == nullptr ? std::string(context_->errstr)
                                       : std::string(reply->str != nullptr ? reply->str : "");
    if (reply != nullptr) {
        freeReplyObject(reply);
    }
    if (refused) {
        Drop();
        throw StoreError("Redis at " + host_ + ":" + std::to_string(port_) +
                         " refused the sign-in: " + why);
    }
}

void* RedisConnection::Send(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    return redisCommandArgv(context_, static_cast<int>(args.size()), argv.data(), lengths.data());
}

RedisReply RedisConnection::Command(const std::vector<std::string>& args) {
    const bool fresh = context_ == nullptr;
    if (fresh) {
        Connect();
    }
    auto* reply = static_cast<redisReply*>(Send(args));
    // Timeouts are left out: Redis may still be running the command, and sending it again could
    // run it twice.
    const bool closed_by_peer =
        reply == nullptr &&
        (context_->err == REDIS_ERR_EOF || (context_->err == REDIS_ERR_IO && errno != EAGAIN &&
                                            errno != EWOULDBLOCK && errno != ETIMEDOUT));
    // A WATCH or MULTI lives in the connection, so a new one would have lost it and the command
    // would run outside its transaction.
    if (closed_by_peer && !fresh && !in_transaction_) {
        Drop();
        Connect();
        reply = static_cast<redisReply*>(Send(args));
    }
    if (reply == nullptr) {
        std::string why = context_->errstr;
        Drop();
        throw StoreError("Redis connection failed: " + why);
    }
    RedisReply out = Copy(reply);
    freeReplyObject(reply);
    const std::string& name = args.empty() ? std::string() : args[0];
    // Names are matched in upper case only, so callers must write them that way. The flag is
    // updated before the error check, since an EXEC that Redis refuses ends the transaction too.
    if (name == "WATCH" || name == "MULTI") {
        in_transaction_ = true;
    } else if (name == "EXEC" || name == "DISCARD" || name == "UNWATCH") {
        in_transaction_ = false;
    }
    if (out.type == RedisReply::Type::kError) {
        // An error reply leaves the connection open. The message names the command but not its
        // arguments.
        throw StoreError("Redis refused " + (args.empty() ? "" : args[0]) + ": " + out.text);
    }
    return out;
}

}  // namespace talver::services
