#include "tools/talver-cli/CliArgs.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace talver::cli {

CliArgs::CliArgs(int argc, const char* const* argv) : raw_(argv, argv + argc) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            positional_.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        if (std::find(std::begin(FLAGS), std::end(FLAGS), name) != std::end(FLAGS)) {
            if (!options_.emplace(name, "").second)
                throw UsageError("option " + arg + " given twice");
            continue;
        }
        if (name.empty() || i + 1 >= argc) throw UsageError("option " + arg + " needs a value");
        if (!options_.emplace(name, argv[++i]).second) {
            throw UsageError("option " + arg + " given twice");
        }
    }
}

std::optional<std::string> CliArgs::Option(const std::string& name) const {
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

void CliArgs::Allow(const std::vector<std::string>& known, std::size_t maxPositional) const {
    for (const auto& [name, value] : options_) {
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw UsageError("unknown option --" + name);
        }
    }
    if (positional_.size() > maxPositional) {
        throw UsageError("unexpected argument " + positional_[maxPositional]);
    }
}

}  // namespace talver::cli
