#pragma once
// The platform parts of one device, made by whoever builds the device: the Qt adapters on a
// phone or a desktop, HeadlessPlatform in tests and talver-cli. Each part outlives the device.

#include <cstdint>

#include "core/platform/MailSettings.h"
#include "core/session/NetConnection.h"

namespace talver {

class DataFolder;
class FrameLoop;
class IMailer;
class INetworkLayer;
class ISessionServices;
class IScreenshot;
class ISettings;
class Log;

struct DevicePlatform {
    FrameLoop& frames;    // the frame loop and its timers: the device's game clock
    ISettings& settings;  // user settings and mail settings
    IMailer& mailer;      // e-mail
    INetworkLayer& net;   // the host-client networking layer
    Log& log;             // the platform log
    DataFolder& folder;   // the persistent data folder
    uint32_t seed;        // seeds the device's shared random generator
    NetConnection::WallClock wallClock = std::chrono::system_clock::now;  // dates new matches
    ISessionServices* services = nullptr;  // lobby and relay services; none: no lobby route
    MailPasswordSource mailPassword = MailPasswordFromEnvironment;  // never a setting
    IScreenshot* screenshot = nullptr;  // the screen capture; none: nothing is captured
    // The timers on real time, never slowed, sped up or paused with the game clock (the lobby
    // session's); none: the device's game clock serves, as it always runs at real speed.
    FrameLoop* realFrames = nullptr;
};

}  // namespace talver
