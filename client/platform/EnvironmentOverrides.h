#pragma once
// The program's settings: the stored ones (QtSettings), where an environment variable named
// after a mail setting (MAIL_FROM, MAIL_SMTP, ...) overrides the stored value while it is set
// and not empty, as talver-cli reads them. The override is never stored. MAIL_PASS is no setting
// and is not taken from the environment here (the password source reads it); a stored one stays
// visible, so that reading the mail account refuses it.

#include <string>

#include "core/platform/ISettings.h"

namespace talver {

class EnvironmentOverrides : public ISettings {
  public:
    // `stored` outlives the object.
    explicit EnvironmentOverrides(ISettings& stored);

    std::optional<std::string> Get(const std::string& key) const override;
    // Stores the value; while the environment overrides `key`, Get still gives the override.
    void Set(const std::string& key, const std::string& value) override;

    // One line naming each mail setting with its value and where it comes from (the environment,
    // the stored settings, or unset); the password is no setting and is not named.
    std::string DescribeMail() const;

    // The mail setting's environment variable, nullopt when `key` is no mail setting
    // or the variable is unset or empty.
    static std::optional<std::string> FromEnvironment(const std::string& key);

  private:
    ISettings& stored_;
};

}  // namespace talver
