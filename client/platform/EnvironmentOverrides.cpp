/*
 * Layers environment variables over a settings store for the mail keys alone. Get tries
 * FromEnvironment before the store, Set goes straight to the store, and DescribeMail follows the
 * same precedence as Get.
 */
#include "client/platform/EnvironmentOverrides.h"

#include <cstdlib>

#include "core/platform/MailSettings.h"

namespace talver {

EnvironmentOverrides::EnvironmentOverrides(ISettings& stored) : stored_(stored) {}

std::optional<std::string> EnvironmentOverrides::Get(const std::string& key) const {
    if (auto value = FromEnvironment(key)) return value;
    return stored_.Get(key);
}

void EnvironmentOverrides::Set(const std::string& key, const std::string& value) {
    stored_.Set(key, value);
}

std::string EnvironmentOverrides::DescribeMail() const {
    std::string line = "Настройки почты:";
    for (const char* key : MAIL_SETTING_KEYS) {
        line += std::string(" ") + key;
        if (auto value = FromEnvironment(key)) {
            line += "=" + *value + " (окружение)";
        } else if (auto stored = stored_.Get(key)) {
            line += "=" + *stored;
        } else {
            line += " не задана";
        }
        line += ";";
    }
    line.pop_back();
    return line;
}

std::optional<std::string> EnvironmentOverrides::FromEnvironment(const std::string& key) {
    for (const char* name : MAIL_SETTING_KEYS) {
        // A key outside the list never reaches getenv, so other settings cannot pick up a variable
        // that happens to share their name.
        if (key != name) continue;
        const char* value = std::getenv(name);
        // An empty variable counts as unset, which lets the stored value show through.
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace talver
