#pragma once
// The config file of talver-services as CLI11 reads it: one setting a line, "name = value" or
// "name" for a switch, the flag's name without its dashes; '#' starts a comment, blank lines
// are skipped. Every line names a known setting and has a value exactly when that setting takes
// one; anything else is refused with its line number.

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace talver::services {

// A line of the config file that is refused; `line` counts from 1.
class ConfigLineError : public std::runtime_error {
  public:
    ConfigLineError(int line, const std::string& message)
        : std::runtime_error(message), line(line) {}

    int line;
};

class ConfigFileFormat : public CLI::Config {
  public:
    // Whether the setting `name` takes a value; nullopt for a name that is no setting.
    using TakesValue = std::function<std::optional<bool>(const std::string& name)>;

    explicit ConfigFileFormat(TakesValue takesValue);

    // The settings of `input`, each as a flag with its values in the order of the lines (a
    // switch with "true"). Throws ConfigLineError for a line that is refused.
    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

    // Writing a config file back is not needed: throws std::logic_error.
    std::string to_config(const CLI::App* app, bool defaults, bool descriptions,
                          std::string prefix) const override;

  private:
    TakesValue takesValue_;
};

}  // namespace talver::services
