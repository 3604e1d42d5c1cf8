#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talver::cli {

// A command line the user got wrong: reported with the command's usage, exit code 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the command name: "--name value" options and positional arguments.
class CliArgs {
  public:
    // Options that take no value.
    static constexpr std::string_view FLAGS[] = {"bot"};

    // UsageError for an option without a value or one given twice.
    CliArgs(int argc, const char* const* argv);

    // The option's value; nullopt when it was not given.
    std::optional<std::string> Option(const std::string& name) const;
    // The option's value (which may be empty); UsageError when it was not given.
    std::string Require(const std::string& name) const;
    // The option's value as an integer in [min, max]; `fallback` when it was not given.
    std::int64_t Int(const std::string& name, std::int64_t fallback, std::int64_t min,
                     std::int64_t max) const;
    // The option's value as a number in [min, max]; `fallback` when it was not given.
    double Double(const std::string& name, double fallback, double min, double max) const;
    // Whether the flag (one of FLAGS) was given.
    bool Flag(const std::string& name) const { return options_.count(name) != 0; }
    // The positional argument at `index`; UsageError when there are fewer.
    std::string Positional(std::size_t index, const std::string& what) const;
    // UsageError when an option outside `known` or more than `maxPositional` positional
    // arguments were given.
    void Allow(const std::vector<std::string>& known, std::size_t maxPositional) const;
    // The arguments as given.
    const std::vector<std::string>& Raw() const { return raw_; }

  private:
    std::vector<std::string> raw_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> positional_;
};

}  // namespace talver::cli
