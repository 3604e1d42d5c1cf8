#pragma once
// The platform parts of a device without a display, for tests and talver-cli: two frame loops
// on virtual time (the game clock and the real-time one, which the device's driver ticks with
// the unscaled time), settings held in memory, a mailer that only records, and a data folder
// on disk.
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
        return For(net, log, seed, mailer);
    }
    // The same with another mailer (one that sends) in place of the recording one.
    DevicePlatform For(INetworkLayer& net, Log& log, uint32_t seed, IMailer& sender) {
        DevicePlatform p{frames, settings, sender, net, log, folder, seed};
        p.realFrames = &realFrames;
        return p;
    }

    FrameLoop frames;      // the game clock
    FrameLoop realFrames;  // real time: the lobby session's timers and the services' replies
    InMemorySettings settings;
    RecordingMailer mailer;
    DataFolder folder;
};

}  // namespace talver
