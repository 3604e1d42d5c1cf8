#pragma once
// A small reader of "--name value" command options with clear errors.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::cli {

class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Options {
  public:
    explicit Options(std::vector<std::string> args);

    // The value after `name`, nullopt when the option is absent; throws when it has no value.
    std::optional<std::string> Optional(const std::string& name);
    std::string Value(const std::string& name, const std::string& fallback);
    // An integer option within [min, max].
    int64_t Int(const std::string& name, int64_t fallback, int64_t min, int64_t max);
    // A floating-point option within [min, max].
    double Double(const std::string& name, double fallback, double min, double max);
    // Whether the flag (an option without a value) is present.
    bool Flag(const std::string& name);
    // Throws when an argument was not read.
    void ExpectNoMore() const;

  private:
    std::vector<std::string> args_;
    std::vector<bool> used_;
};

}  // namespace talver::cli
