#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talver::cli {

// A command line the user got wrong: reported with the command's usage, exit code 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One option a command accepts, as its usage shows it.
struct OptionDecl {
    std::string_view name;   // without the leading "--"
    std::string_view value;  // the value's placeholder; empty for a flag, which takes none
    bool required = false;   // shown without brackets (the command checks it itself)
};

// The arguments after the command name, parsed by CLI11: "--name value" (or "--name=value")
// options and positional arguments. The options a command accepts are the ones it declares, so
// its usage names each of them.
class CliArgs {
  public:
    // UsageError for an option that is not in `options`, one without a value or given twice,
    // or more than `maxPositional` positional arguments.
    CliArgs(int argc, const char* const* argv, std::span<const OptionDecl> options,
            std::size_t maxPositional);

    // The option's value; nullopt when it was not given.
    std::optional<std::string> Option(const std::string& name) const;
    // The option's value (which may be empty); UsageError when it was not given.
    std::string Require(const std::string& name) const;
    // The option's value as an integer in [min, max]; `fallback` when it was not given.
    std::int64_t Int(const std::string& name, std::int64_t fallback, std::int64_t min,
                     std::int64_t max) const;
    // The option's value as a number in [min, max]; `fallback` when it was not given.
    double Double(const std::string& name, double fallback, double min, double max) const;
    // Whether the flag was given.
    bool Flag(const std::string& name) const;
    // The positional argument at `index`; UsageError when there are fewer.
    std::string Positional(std::size_t index, const std::string& what) const;
    // The arguments as given.
    const std::vector<std::string>& Raw() const { return raw_; }

  private:
    // The declared option; std::logic_error when the command reads one it did not declare.
    const OptionDecl& Declared(const std::string& name) const;

    std::vector<std::string> raw_;
    std::span<const OptionDecl> decls_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> positional_;
};

}  // namespace talver::cli
