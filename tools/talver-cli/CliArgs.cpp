/*
 * Parses the arguments of one command and hands them out by name. Failures come in two kinds:
 * UsageError for what the user typed wrong, std::logic_error for a command that asks for an option
 * it did not declare or treats a flag as a value. The constructor does the whole parse through a
 * temporary CLI::App and copies the results into plain containers. The getters then only look up:
 * Require, Int and Double build on Option, while Option and Flag go through Declared first.
 */
#include "tools/talver-cli/CliArgs.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <set>

namespace talver::cli {

namespace {

// Makes `app` know the declared options and nothing else: no --help of its own, and what it
// does not know is left over for the caller to refuse in its own words.
void Declare(CLI::App& app, std::span<const OptionDecl> options) {
    app.set_help_flag();
    app.allow_extras();
    for (const OptionDecl& o : options) {
        const std::string flag = "--" + std::string(o.name);
        if (o.value.empty()) {
            app.add_flag(flag);
        } else {
            // Under the default policy a repeated option throws ArgumentMismatch, which the
            // constructor would take for a missing value. With TakeAll the parse finishes and
            // GivenTwice can name the repeat.
            app.add_option(flag)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
}

// The first option of the command line that stands there a second time; null when none does.
const CLI::Option* GivenTwice(const CLI::App& app) {
    std::set<const CLI::Option*> seen;
    for (const CLI::Option* o : app.parse_order()) {
        if (!seen.insert(o).second) return o;
    }
    return nullptr;
}

}  // namespace

CliArgs::CliArgs(int argc, const char* const* argv, std::span<const OptionDecl> options,
                 std::size_t maxPositional)
    : raw_(argv, argv + argc), decls_(options) {
    CLI::App app;
    Declare(app, options);
    // This overload of App::parse expects the last argument first and changes the vector it is
    // given, hence a reversed copy; raw_ keeps the order typed.
    std::vector<std::string> reversed(raw_.rbegin(), raw_.rend());
    bool valueMissing = false;
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // The only option that can run out of arguments is the last one given.
        valueMissing = true;
    }
    // Whatever the parser did not take, in command-line order: positional arguments, or
    // options that are not declared.
    for (const std::string& arg : app.remaining()) {
        // Only a leading "--" makes an unknown option; "-x" counts as a positional argument.
        if (arg.rfind("--", 0) == 0) throw UsageError("unknown option " + arg);
        if (positional_.size() == maxPositional) throw UsageError("unexpected argument " + arg);
        positional_.push_back(arg);
    }
    // Thrown after the leftovers are checked, so "--bogus --name" complains about --bogus first.
    if (valueMissing) throw UsageError("option " + raw_.back() + " needs a value");
    if (const CLI::Option* twice = GivenTwice(app))
        throw UsageError("option " + twice->get_name() + " given twice");
    for (const OptionDecl& o : options) {
        const std::string name(o.name);
        const CLI::Option* given = app.get_option("--" + name);
        if (o.value.empty()) {
            // A flag is stored with an empty text; Flag looks only at whether the key is there.
            if (given->as<bool>()) options_.emplace(name, "");  // "--flag=false" leaves it off
        } else if (given->count() != 0) {
            // Repeats were refused above, so the first value is the only one.
            options_.emplace(name, given->results().front());
        }
    }
}

// decls_ is a view, so the array given to the constructor must outlive this object.
const OptionDecl& CliArgs::Declared(const std::string& name) const {
    for (const OptionDecl& o : decls_) {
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
    // The fallback is returned as it is, without the range check.
    if (!text) return fallback;
    std::int64_t value = 0;
    // Parsing stops at the first character that does not fit: for "12x" `end` points at the x and
    // the text is refused. Empty text, a leading space or "+", and overflow are refused too.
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
        // `used` refuses a tail as in "0.5s", and NaN fails both comparisons. Whatever stod throws
        // ends in the same UsageError below.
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
