#include "services/testsupport/InProcessRelay.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <optional>
#include <utility>  // Boost 1.74 Asio with GCC 12 and C++20 needs it before its headers

#include "services/app/SelfSignedCertificates.h"

namespace talver::services::test {
namespace {

std::string RandomText(size_t n) {
    std::string s(n, '\0');
    net::SystemRandom()({reinterpret_cast<uint8_t*>(s.data()), n});
    return s;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

struct InProcessRelay::Io {
    boost::asio::io_context context{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        boost::asio::make_work_guard(context)};
};

InProcessRelay::InProcessRelay(std::string dir, std::chrono::milliseconds renew_every)
    : dir_(!dir.empty() ? std::filesystem::path(dir)
                        : std::filesystem::temp_directory_path() /
                              ("talver-relay-test-" + std::to_string(::getpid()) + "-" +
                               std::to_string(reinterpret_cast<uintptr_t>(this)))),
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
    context.renew_every = renew_every;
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

namespace {

// The raw fields of one allocation's two sides.
struct AllocationBytes {
    std::string id, host_key, host_data, client_key, client_data;
};

AllocationBytes MakeBytes(std::optional<uint32_t> seed) {
    if (!seed) {
        return {RandomText(kAllocationIdBytes), RandomText(kAllocationKeyBytes),
                RandomText(kConnectionDataBytes), RandomText(kAllocationKeyBytes),
                RandomText(kConnectionDataBytes)};
    }
    auto field = [&](char tag, size_t n) {
        std::string s(n, tag);
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(*seed >> (8 * i));
        return s;
    };
    return {field('i', kAllocationIdBytes), field('h', kAllocationKeyBytes),
            field('H', kConnectionDataBytes), field('c', kAllocationKeyBytes),
            field('C', kConnectionDataBytes)};
}

JoinedAllocation Credentials(const AllocationBytes& b) {
    JoinedAllocation joined;
    joined.host = {net::RelayRole::Host, Bytes(b.id), Bytes(b.host_key), Bytes(b.host_data), {}};
    joined.client = {net::RelayRole::Client, Bytes(b.id), Bytes(b.client_key), Bytes(b.client_data),
                     Bytes(b.host_data)};
    return joined;
}

}  // namespace

JoinedAllocation SeededAllocation(uint32_t seed) {
    return Credentials(MakeBytes(seed));
}

JoinedAllocation InProcessRelay::Allocate(std::optional<uint32_t> seed) {
    const AllocationBytes b = MakeBytes(seed);
    AllocationRecord record;
    record.allocation_id = "alloc-" + std::to_string(++allocations_);
    record.allocation_id_bytes = b.id;
    record.creator_id = "host-player";
    record.relay_node = "127.0.0.1:" + std::to_string(port_);
    record.relay_host = "127.0.0.1";
    record.relay_port = port_;
    record.host_key = b.host_key;
    record.host_connection_data = b.host_data;
    store_.CreateAllocation(record);
    const std::string code = "CODE" + std::to_string(allocations_);
    store_.SetJoinCode(record.allocation_id, code);
    store_.JoinAllocation(code, "client-player", b.client_key, b.client_data);
    return Credentials(b);
}

}  // namespace talver::services::test
