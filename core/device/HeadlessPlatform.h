#pragma once
// The platform parts of a device without a display, for tests and talver-cli: a frame loop on
// virtual time, settings held in memory, a mailer that only records, and a data folder on disk.
// The networking layer and the log are the caller's, as they are shared with other parts.

#include <string>

#include "core/device/DevicePlatform.h"
#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"
#include "core/platform/IMailer.h"
#include "core/platform/ISettings.h"

namespace talver {

class HeadlessPlatform {
  public:
    // dataDir: the device's data folder (created when missing).
    explicit HeadlessPlatform(const std::string& dataDir) : folder(dataDir) {}

    // The parts of one device on `net` and `log`, its generator seeded with `seed`.
    DevicePlatform For(INetworkLayer& net, Log& log, uint32_t seed) {
        return DevicePlatform{frames, settings, mailer, net, log, folder, seed};
    }
    // The same with another mailer (one that sends) in place of the recording one.
    DevicePlatform For(INetworkLayer& net, Log& log, uint32_t seed, IMailer& sender) {
        return DevicePlatform{frames, settings, sender, net, log, folder, seed};
    }

    FrameLoop frames;
    InMemorySettings settings;
    RecordingMailer mailer;
    DataFolder folder;
};

}  // namespace talver
