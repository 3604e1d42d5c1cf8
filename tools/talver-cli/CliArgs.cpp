/*
 * Splits a command line into options and positional arguments in one pass, checked against the
 * declared specs, and then serves typed reads of the result. Errors come in two kinds: UsageError
 * for what the user typed, and std::logic_error for a command that reads an option against its own
 * declaration. The typed readers go through Option and so through Declared, which means a misspelt
 * name in a command throws even when the user never gave that option.
 */
#include "tools/talver-cli/CliArgs.h"

#include <algorithm>
#include <charconv>

namespace talver::cli {

CliArgs::CliArgs(int argc, const char* const* argv, std::span<const OptionSpec> options,
                 std::size_t maxPositional)
    : raw_(argv, argv + argc), spec_(options) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a leading "--" marks an option, so "-5" or "-x" counts as a positional argument.
        if (arg.rfind("--", 0) != 0) {
            if (positional_.size() == maxPositional) throw UsageError("unexpected argument " + arg);
            positional_.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        const auto declared = std::find_if(options.begin(), options.end(),
                                           [&name](const OptionSpec& o) { return o.name == name; });
        if (declared == options.end()) throw UsageError("unknown option " + arg);
        if (declared->value.empty()) {
            // A given flag is stored with an empty text; Flag looks only at whether the key is
            // there.
            if (!options_.emplace(name, "").second)
                throw UsageError("option " + arg + " given twice");
            continue;
        }
        if (i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
        // The next argument is taken as the value whatever it looks like, so "--seed --jobs"
        // stores "--jobs" under seed. The increment keeps the loop from reading the value again.
        if (!options_.emplace(name, argv[++i]).second) {
            throw UsageError("option " + arg + " given twice");
        }
    }
}

const OptionSpec& CliArgs::Declared(const std::string& name) const {
    for (const OptionSpec& o : spec_) {
        if (o.name == name) return o;
    }
    throw std::logic_error("talver-cli: the command reads --" + name +
                           ", which it does not declare");
}

bool CliArgs::Flag(const std::string& name) const {
    if (!Declared(name).value.empty())
        throw std::logic_error("talver-cli: --" + name + " takes a value, it is no flag");
    return options_.count(name) != 0;
}

std::optional<std::string> CliArgs::Option(const std::string& name) const {
    if (Declared(name).value.empty())
        throw std::logic_error("talver-cli: --" + name + " is a flag, it has no value");
    const auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string CliArgs::Require(const std::string& name) const {
    const auto value = Option(name);
    if (!value) throw UsageError("missing --" + name);
    return *value;
}

std::int64_t CliArgs::Int(const std::string& name, std::int64_t fallback, std::int64_t min,
                          std::int64_t max) const {
    const auto text = Option(name);
    if (!text) return fallback;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 and is
    // refused by the end check. Empty text and values beyond 64 bits set ec.
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
        throw UsageError("--" + name + " takes a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + *text + "\"");
    }
    return value;
}

double CliArgs::Double(const std::string& name, double fallback, double min, double max) const {
    const auto text = Option(name);
    if (!text) return fallback;
    try {
        std::size_t used = 0;
        const double value = std::stod(*text, &used);
        // stod accepts a number followed by other text, hence the check of used; "nan" fails both
        // comparisons. A rejected value and an exception from stod both end in the UsageError
        // below.
        if (used == text->size() && value >= min && value <= max) return value;
    } catch (const std::exception&) {
    }
    throw UsageError("--" + name + " takes a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + *text + "\"");
}

std::string CliArgs::Positional(std::size_t index, const std::string& what) const {
    if (index >= positional_.size()) throw UsageError("missing " + what);
    return positional_[index];
}

}  // namespace talver::cli
