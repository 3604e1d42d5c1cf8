#pragma once
// One device playing a direct match over real UDP on the Qt event loop: the UDP networking
// layer, the platform parts of a device without a display of its own, and the device on them.
// talver-cli play and the talver program build their device this way.

#include <string>

#include "client/net/DirectNetwork.h"
#include "core/device/Device.h"
#include "core/device/HeadlessPlatform.h"

namespace talver {

class DirectDevice {
  public:
    // `log` outlives the object; dataDir is the device's data folder; `faults` apply to the
    // outgoing datagrams. With `services` (outliving the object) the device also has the lobby
    // and relay route.
    DirectDevice(const std::string& dataDir, Log& log, uint32_t seed, FaultConfig faults = {},
                 ISessionServices* services = nullptr)
        : net(log, faults),
          parts(dataDir),
          device(WithServices(parts.For(net.Layer(), log, seed), services)) {}

    static DevicePlatform WithServices(DevicePlatform platform, ISessionServices* services) {
        platform.services = services;
        return platform;
    }

    DirectNetwork net;
    HeadlessPlatform parts;
    Device device;
};

}  // namespace talver
