#pragma once
// talver-cli's settings: each one is the environment variable of the same name. MAIL_PASS is
// a secret, not a setting: it is read by MailPasswordFromEnvironment and never returned here.

#include <cstdlib>
#include <stdexcept>

#include "core/platform/ISettings.h"
#include "core/platform/MailSettings.h"

namespace talver::cli {

class EnvironmentSettings : public ISettings {
  public:
    std::optional<std::string> Get(const std::string& key) const override {
        if (key == "MAIL_PASS") return std::nullopt;
        const char* value = std::getenv(key.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    void Set(const std::string&, const std::string&) override {
        throw std::logic_error("talver-cli settings are read from the environment only");
    }
};

// Copies the mail settings found in the environment (all but the password) into `settings`.
inline void CopyMailSettingsFromEnvironment(ISettings& settings) {
    EnvironmentSettings environment;
    for (const char* key : MAIL_SETTING_KEYS) {
        if (auto value = environment.Get(key)) settings.Set(key, *value);
    }
}

}  // namespace talver::cli
