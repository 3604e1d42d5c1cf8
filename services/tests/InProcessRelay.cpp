/*
 * Runs a relay inside the test process, on a loopback port, with its own thread, store, metrics,
 * log and self-signed certificates. The constructor writes the certificates, starts the relay and
 * only then starts the thread that runs its io_context. Stop ends the relay on that same thread
 * and then joins it. Allocate writes straight to the store and returns the credentials with which
 * a host and a client can bind.
 */
#include "services/tests/InProcessRelay.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <optional>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "services/app/SelfSignedCertificates.h"

namespace talver::services::test {
namespace {

// The result is raw bytes held in a string and may contain zeros, so it must be handled by its
// length.
std::string RandomText(size_t n) {
    std::string s(n, '\0');
    net::SystemRandom()({reinterpret_cast<uint8_t*>(s.data()), n});
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

// The work guard keeps run() from returning when no handler is pending; it is built from context
// and so has to be declared after it.
struct InProcessRelay::Io {
    boost::asio::io_context context{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        boost::asio::make_work_guard(context)};
};

// The process id and the object's address make the directory's name differ between test processes
// and between relays alive at once.
InProcessRelay::InProcessRelay()
    : dir_(std::filesystem::temp_directory_path() /
           ("talver-relay-test-" + std::to_string(::getpid()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(this)))),
      store_(StoreTimes{}),
      io_(std::make_unique<Io>()) {
    WriteSelfSignedCertificates(dir_.string());
    relay_ = MakeRelayService();
    RelayContext context;
    context.io = &io_->context;
    context.listen_address = "127.0.0.1";
    context.public_host = "127.0.0.1";
    context.certificate_file = (dir_ / "server.pem").string();
    context.private_key_file = (dir_ / "server.key").string();
    context.store = &store_;
    context.metrics = &metrics_;
    context.log = &log_;
    port_ = relay_->Start(context);
    thread_ = std::thread([this] { io_->context.run(); });
}

InProcessRelay::~InProcessRelay() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// A second call finds the thread no longer joinable and returns, so a test may stop the relay
// before the destructor does. The relay's own Stop is posted so that it does not run beside the
// handlers.
void InProcessRelay::Stop() {
    if (!thread_.joinable()) return;
    std::promise<void> stopped;
    boost::asio::post(io_->context, [&] {
        relay_->Stop();
        stopped.set_value();
    });
    stopped.get_future().wait();
    io_->work.reset();
    thread_.join();
}

JoinedAllocation InProcessRelay::Allocate() {
    AllocationRecord record;
    // The counter is raised first, so the first allocation is alloc-1 and its join code CODE1.
    record.allocation_id = "alloc-" + std::to_string(++allocations_);
    record.allocation_id_bytes = RandomText(kAllocationIdBytes);
    record.creator_id = "host-player";
    record.relay_node = "127.0.0.1:" + std::to_string(port_);
    record.relay_host = "127.0.0.1";
    record.relay_port = port_;
    record.host_key = RandomText(kAllocationKeyBytes);
    record.host_connection_data = RandomText(kConnectionDataBytes);
    store_.CreateAllocation(record);
    const std::string code = "CODE" + std::to_string(allocations_);
    store_.SetJoinCode(record.allocation_id, code);
    const std::string client_key = RandomText(kAllocationKeyBytes);
    const std::string client_data = RandomText(kConnectionDataBytes);
    store_.JoinAllocation(code, "client-player", client_key, client_data);
    JoinedAllocation joined;
    joined.host = {net::RelayRole::Host,
                   Bytes(record.allocation_id_bytes),
                   Bytes(record.host_key),
                   Bytes(record.host_connection_data),
                   {}};
    // Only the client's credentials carry the other side's connection data; the host's last field
    // stays empty.
    joined.client = {net::RelayRole::Client, Bytes(record.allocation_id_bytes), Bytes(client_key),
                     Bytes(client_data), Bytes(record.host_connection_data)};
    return joined;
}

}  // namespace talver::services::test
