#pragma once
// Finds the other device again on the relay route while a match's link is down, through a
// lobby record of the match (ResumeLobby) that the host publishes and the client reads.
//
// Host: when the relay has lost the allocation (the relay restarted without its store, or the
// allocation expired) it reserves a new one, moves its relay session onto it (OnRebind) and
// publishes the new join code (a join code serves one join only, so the code in use is never
// published). It keeps the record alive with a heartbeat while it waits and deletes it once
// the other device is heard again.
// Client: while the link is down, and when the relay lost the allocation, it looks for the
// record of its match; a join code in it that it does not hold yet is joined, and the new
// place handed to OnRebind. Only the holder of the match's resume key can read the code.
//
// Every service call that fails is tried again after RETRY_MS; a reply saying the token is
// unknown starts a new sign-in (NeedsSignIn) first. Runs on the frame loop in real time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/FrameLoop.h"
#include "core/platform/INetworkLayer.h"
#include "core/session/ISessionServices.h"
#include "net/channel/ChannelConfig.h"

namespace talver {

class Log;

class RelayRecovery {
  public:
    static constexpr double TICK_MS = 500;
    static constexpr double RETRY_MS = 1000;
    static constexpr double HEARTBEAT_MS = 15000;
    static constexpr int MOST_RECORDS = 5;  // records of the same name read in one look

    using NeedsSignIn = std::function<bool(const ServiceError&)>;
    // How long the other device has not been heard over the connection (zero while none
    // stands).
    using Silence = std::function<std::chrono::milliseconds()>;

    // All references outlive the object.
    RelayRecovery(ISessionServices& services, FrameLoop& frames, Log& log, net::RandomBytes random,
                  NeedsSignIn needsSignIn);
    ~RelayRecovery();
    RelayRecovery(const RelayRecovery&) = delete;
    RelayRecovery& operator=(const RelayRecovery&) = delete;

    // Starts watching the match of `key` (ResumeKeyFile::KEY_SIZE bytes); `joinCode` is the
    // code of the allocation in use (empty for a client started again, which holds none).
    // `silence` tells whether the link is down (ConnectionWatch::LOST_AFTER or longer).
    void Start(bool isHost, std::vector<uint8_t> key, std::string joinCode, Silence silence);
    // Stops; the host's record is deleted.
    void Stop();
    // The relay no longer knows the allocation in use.
    void AllocationLost();
    bool Running() const { return running_; }
    // The lobby record the host publishes, while it does.
    const std::optional<std::string>& RecordId() const { return recordId_; }
    const std::string& JoinCode() const { return code_; }

    // The relay place to bind with from now on: a new allocation of the host's own, or the
    // client's place in the allocation the host published.
    std::function<void(const RelayServerData& data)> OnRebind;

  private:
    void Tick();
    void Allocate();
    void Publish();
    void Unpublish();
    void Heartbeat();
    void Look();
    void TryRecords(std::vector<LobbyRecord> records);
    bool Failed(const ServiceError& error, const char* what);
    template <typename F>
    auto Guarded(F f);

    ISessionServices& services_;
    FrameLoop& frames_;
    Log& log_;
    net::RandomBytes random_;
    NeedsSignIn needsSignIn_;
    bool running_ = false;
    bool isHost_ = false;
    std::vector<uint8_t> key_;
    std::string code_;  // the join code of the allocation in use
    Silence silence_;
    double rebindAtMs_ = 0;        // when the host last moved onto a new allocation
    bool allocationLost_ = false;  // the relay lost the allocation in use: a new one is needed
    bool busy_ = false;            // a chain of service calls runs
    double retryAtMs_ = 0;         // no new chain before this
    double heartbeatAtMs_ = 0;
    std::optional<std::string> recordId_;
    bool unjoined_ = false;   // code_ is of a new allocation the client has not joined yet
    bool published_ = false;  // the record holds code_
    FrameLoop::TimerId tick_ = 0;
    uint64_t run_ = 0;  // Start and Stop move it on: late replies of an earlier run are dropped
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace talver
