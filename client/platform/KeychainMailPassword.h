#pragma once
// The program's mail password: MAIL_PASS from the platform's keychain, read once when the
// program starts, or, while the keychain has not answered, holds nothing or cannot be asked (no
// secret service on the desktop, a headless run, CI), the fallback: the MAIL_PASS environment
// variable. Nothing here logs, shows or writes the password; the keychain read never blocks,
// the store bounds how long it waits. Used on the thread that owns the store; the store and the
// log outlive the object.

#include <optional>
#include <string>

#include "client/platform/ISecretStore.h"
#include "core/platform/MailSettings.h"

namespace talver {

class ISettings;
class Log;

class KeychainMailPassword {
  public:
    static constexpr const char* KEY = "MAIL_PASS";

    KeychainMailPassword(ISecretStore& store, Log& log,
                         MailPasswordSource fallback = MailPasswordFromEnvironment);

    // Refuses a MAIL_PASS in clear among `settings` (a log line) and starts reading the keychain;
    // its outcome is logged, without the password, when it arrives.
    void Load(const ISettings& settings);
    // The keychain's password once it has given one, else the fallback's.
    std::optional<std::string> Get() const;
    // Get as the device's password source; valid while this object lives.
    MailPasswordSource Source() const;
    // Stores `password` in the keychain (and uses it from now on); `done` gets the error, if any.
    void Store(const std::string& password, ISecretStore::WriteDone done);

  private:
    ISecretStore& store_;
    Log& log_;
    MailPasswordSource fallback_;
    std::optional<std::string> fromKeychain_;
};

}  // namespace talver
