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
    // outgoing datagrams. `mailer`, when given, outlives the object and sends the device's
    // mail; else the mail is only recorded.
    // `screenshot`, when given, outlives the object and captures the screen for the report.
    // With `services` (outliving the object) the device also has the lobby and relay route.
    // `settings`, when given, outlives the object and keeps the user settings in place of the
    // ones held in memory. `mailPassword`, when given, is the mail account's password source in
    // place of the MAIL_PASS environment variable.
    DirectDevice(const std::string& dataDir, Log& log, uint32_t seed, FaultConfig faults = {},
                 IMailer* mailer = nullptr, IScreenshot* screenshot = nullptr,
                 ISessionServices* services = nullptr, ISettings* settings = nullptr,
                 MailPasswordSource mailPassword = {})
        : net(log, faults),
          parts(dataDir),
          device(PlatformOf(parts, net.Layer(), log, seed, mailer, screenshot, services, settings,
                            std::move(mailPassword))) {}

    DirectNetwork net;
    HeadlessPlatform parts;
    Device device;

  private:
    static DevicePlatform PlatformOf(HeadlessPlatform& parts, INetworkLayer& layer, Log& log,
                                     uint32_t seed, IMailer* mailer, IScreenshot* screenshot,
                                     ISessionServices* services, ISettings* settings,
                                     MailPasswordSource mailPassword) {
        DevicePlatform p =
            mailer ? parts.For(layer, log, seed, *mailer) : parts.For(layer, log, seed);
        p.screenshot = screenshot;
        p.services = services;
        if (mailPassword) p.mailPassword = std::move(mailPassword);
        if (!settings) return p;
        return DevicePlatform{p.frames,   *settings,      p.mailer,     p.net,
                              p.log,      p.folder,       p.seed,       p.wallClock,
                              p.services, p.mailPassword, p.screenshot, p.realFrames};
    }
};

}  // namespace talver
