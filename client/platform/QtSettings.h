#pragma once
// The user settings of a device kept between runs with QSettings, in an INI file of the
// device's data folder; values are UTF-8 text.

#include <QSettings>
#include <optional>
#include <string>

#include "core/platform/ISettings.h"

namespace talver {

class QtSettings : public ISettings {
  public:
    // `file`: the INI file (created at the first change).
    explicit QtSettings(const std::string& file);

    std::optional<std::string> Get(const std::string& key) const override;
    void Set(const std::string& key, const std::string& value) override;

  private:
    mutable QSettings settings_;
};

}  // namespace talver
