#pragma once
// A host and a client device in one process, joined by an in-memory networking layer, starting a
// new match or continuing a saved file, and driven frame by frame on one shared virtual clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"
#include "core/platform/InMemoryNetwork.h"
#include "core/platform/Log.h"

namespace talver {

struct PairOptions {
    std::string dataDir = "data/session";  // each device gets a folder inside it
    bool hostIsRKKA = true;                // the host's player commands the Red Army
    std::string hostName = "Хост";
    std::string clientName = "Клиент";
    uint32_t seed = 1;                         // seeds both devices' generators
    std::optional<std::string> continueFile;   // a saved match to continue instead of a new one
    double latencyMs = 0;                      // one-way delay of every message
    std::string date = "05.04.2023 09:03:07";  // the match date ("dd.MM.yyyy HH:mm:ss")
};

class DevicePair {
  public:
    static constexpr float FRAME_SECONDS = 1.0f / 60.0f;

    explicit DevicePair(PairOptions options);
    ~DevicePair();

    Device& Host() { return *host_; }
    Device& Client() { return *client_; }
    // The device whose player commands `side`.
    Device& BySide(Side side);
    Log& HostLog() { return hostLog_; }
    Log& ClientLog() { return clientLog_; }
    InMemoryLink& Link() { return *link_; }
    const PairOptions& Options() const { return options_; }

    // Starts the match on both devices: names, the connection, the database of each device.
    // Throws std::runtime_error when the saved file to continue cannot be used.
    void Start();
    // Runs frames at 60 Hz for `ms` of virtual time, delivering messages on the way.
    void Advance(double ms);
    // Runs frames until no message is in flight and no piece walks, at most `maxMs`; returns
    // whether the pair settled.
    bool Settle(double maxMs = 30000);
    // Whether anything is still happening: messages in flight, pieces walking, timers due soon.
    bool Busy() const;

  private:
    void Frame();
    void CopyContinueFile(std::string& dateText);
    // Removes the host's copy of the saved match, with what lies beside it: the host refused it.
    void RemoveContinueCopy();

    PairOptions options_;
    Log hostLog_, clientLog_;
    double nowMs_ = 0;
    std::unique_ptr<InMemoryLink> link_;
    std::unique_ptr<HeadlessPlatform> hostParts_, clientParts_;  // outlive the devices
    std::unique_ptr<Device> host_, client_;
    std::optional<std::string> continueCopy_;  // the name of the host's copy of the saved match
};

// The date text of a match file stem ("yyyyMMddHHmmss" + side digit), nullopt when the stem is
// not one.
std::optional<std::string> DateOfStem(const std::string& stem);

}  // namespace talver
