/*
 * Finds options by scanning the argument list from its start on each query and marks in used_ what
 * was read. The numeric readers go through Optional, then check the text and its range.
 * ExpectNoMore reports the first unmarked argument, so it belongs after the last query.
 */
#include "tools/talver-cli/Options.h"

#include <charconv>

namespace talver::cli {

// used_ can take its size from args_ because args_ is declared, and so initialised, first.
Options::Options(std::vector<std::string> args) : args_(std::move(args)), used_(args_.size()) {}

std::optional<std::string> Options::Optional(const std::string& name) {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] != name) continue;
        if (i + 1 >= args_.size()) throw OptionError(name + ": нет значения");
        used_[i] = used_[i + 1] = true;
        // The first occurrence wins; a repeated option stays unmarked and ExpectNoMore reports it.
        return args_[i + 1];
    }
    return std::nullopt;
}

std::string Options::Value(const std::string& name, const std::string& fallback) {
    return Optional(name).value_or(fallback);
}

int64_t Options::Int(const std::string& name, int64_t fallback, int64_t min, int64_t max) {
    auto text = Optional(name);
    if (!text) return fallback;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number: "12x" stops before the x and is refused, and a value beyond
    // int64_t sets ec.
    if (ec != std::errc() || end != text->data() + text->size() || value < min || value > max) {
        throw OptionError(name + ": нужно целое от " + std::to_string(min) + " до " +
                          std::to_string(max) + ", а не \"" + *text + "\"");
    }
    return value;
}

double Options::Double(const std::string& name, double fallback, double min, double max) {
    auto text = Optional(name);
    if (!text) return fallback;
    try {
        size_t used = 0;
        const double value = std::stod(*text, &used);
        // NaN fails both comparisons, so it ends in the error below, as do texts on which stod
        // throws.
        if (used == text->size() && value >= min && value <= max) return value;
    } catch (const std::exception&) {
    }
    throw OptionError(name + ": нужно число от " + std::to_string(min) + " до " +
                      std::to_string(max) + ", а не \"" + *text + "\"");
}

bool Options::Flag(const std::string& name) {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] == name) {
            used_[i] = true;
            return true;
        }
    }
    return false;
}

void Options::ExpectNoMore() const {
    for (size_t i = 0; i < args_.size(); ++i) {
        if (!used_[i]) throw OptionError("неизвестный аргумент \"" + args_[i] + "\"");
    }
}

}  // namespace talver::cli
