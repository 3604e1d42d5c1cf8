/*
 * Turns command-line arguments and config files into a checked ServicesConfig. One table,
 * Options(), drives the work: it declares the flags to CLI11, tells the file reader which names
 * exist, and holds the setters that convert and store the values. ParseServicesConfig declares,
 * parses, refuses leftovers, runs the setters and last checks the settings that depend on each
 * other. When a config file is at fault, the files are read a second time to find the path and
 * line for the message.
 */
#include "services/config/ServicesConfig.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "services/config/ConfigFileFormat.h"
#include "services/http/TrustedProxies.h"

namespace talver::services {
namespace {

// from_chars accepts no leading blank or '+' and reports a number too big for long as an error.
// The check of `end` refuses trailing text: "12x" reads as 12 but stops before the 'x'. Callers
// cast the result to narrower types, so `low` and `high` must fit the target.
long ParseNumber(const std::string& flag, const std::string& text, long low, long high) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw ConfigError(flag + ": expected a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", got \"" + text + "\"");
    }
    return value;
}

// "HOST:PORT" or "[V6]:PORT".
// Returns `text` with its %XX escapes decoded (a password may hold ':' or '@' that way).
std::string PercentDecoded(const std::string& text) {
    // One pass from left to right: "p%40ss" becomes "p@ss", and "%2540" becomes "%40", as decoded
    // output is not looked at again. A '%' without two hex digits after it is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: for "%41" i is 0 and 2 < 3 holds. isxdigit is undefined for
        // negative values, hence the casts to unsigned char.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own ++i steps past the '%'.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Expects the host as ParseHostPort leaves it, without brackets: "[::]:8444" arrives here as "::".
bool IsWildcard(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host == "0:0:0:0:0:0:0:0";
}

// Splits at the last ':' because an IPv6 host holds colons itself: "[::1]:8443" splits at index 5,
// and the host then loses its brackets. An empty host is refused. Port 0 passes, so a caller that
// needs a real port must check for it, as Redis() does.
ListenAddress ParseHostPort(const std::string& flag, const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw ConfigError(flag + ": expected ADDR:PORT, got \"" + text + "\"");
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    auto port = ParseNumber(flag, text.substr(colon + 1), 0, 65535);
    return {host, static_cast<std::uint16_t>(port)};
}

using Setter = std::function<void(ServicesConfig&, const std::string&)>;

// `set` runs once for each value given, in order, so a setter decides whether a repeat overwrites
// or appends. A switch's setter gets an empty text.
struct Option {
    bool takes_value;  // a flag with a value, else a switch
    Setter set;        // stores the value
};

// Built on the first call and shared afterwards. Iteration goes by name, not by command-line
// order, so of several bad values the one whose setting sorts first is reported. An entry added
// here is known to both the flags and the file reader; "config" is not an entry, so a config file
// cannot name another one.
const std::map<std::string, Option>& Options() {
    // The setters outlive this call, so they capture by copy. Of `flag` only the pointer is
    // copied, so it must be a string literal or live as long.
    auto number = [](int ServicesConfig::*field, long low, long high, const char* flag) {
        return Option{true, [=](ServicesConfig& c, const std::string& v) {
                          c.*field = static_cast<int>(ParseNumber(flag, v, low, high));
                      }};
    };
    // The fields are double but the text must be a whole number: "2.5" is refused.
    auto rate = [](double ServicesConfig::*field, const char* flag) {
        return Option{true, [=](ServicesConfig& c, const std::string& v) {
                          c.*field = static_cast<double>(ParseNumber(flag, v, 1, 1000000));
                      }};
    };
    auto text = [](std::string ServicesConfig::*field) {
        return Option{true, [=](ServicesConfig& c, const std::string& v) { c.*field = v; }};
    };
    static const std::map<std::string, Option> options = {
        {"api", {true, [](auto& c, auto& v) { c.api = ParseHostPort("--api", v); }}},
        {"relay", {true, [](auto& c, auto& v) { c.relay = ParseHostPort("--relay", v); }}},
        {"relay-host", text(&ServicesConfig::relay_host)},
        {"tls-cert", text(&ServicesConfig::tls_cert)},
        {"tls-key", text(&ServicesConfig::tls_key)},
        {"self-signed", text(&ServicesConfig::self_signed_dir)},
        {"node-id", text(&ServicesConfig::node_id)},
        {"trusted-proxy",
         {true,
          [](ServicesConfig& c, const std::string& v) {
              // A throwaway list of this one value checks it; a failure is rethrown under the
              // flag's name.
              try {
                  TrustedProxies check({v});
              } catch (const std::invalid_argument& error) {
                  throw ConfigError(std::string("--trusted-proxy: ") + error.what());
              }
              // Appends where the other setters overwrite, so each repeat of the flag adds a
              // proxy.
              c.trusted_proxies.push_back(v);
          }}},
        {"store",
         {true,
          [](ServicesConfig& c, const std::string& v) {
              // Stored before it is checked, because RedisAddress() reads it from c.store.
              c.store = v;
              c.RedisAddress();  // refuses a malformed redis:// address at once
          }}},
        {"lobby-expiry-s", number(&ServicesConfig::lobby_expiry_s, 1, 86400, "--lobby-expiry-s")},
        {"allocation-expiry-s",
         number(&ServicesConfig::allocation_expiry_s, 1, 86400, "--allocation-expiry-s")},
        {"token-expiry-s",
         number(&ServicesConfig::token_expiry_s, 1, 30 * 86400, "--token-expiry-s")},
        {"threads", number(&ServicesConfig::threads, 1, 256, "--threads")},
        {"max-connections",
         number(&ServicesConfig::max_connections, 1, 1000000, "--max-connections")},
        {"max-connections-per-address", number(&ServicesConfig::max_connections_per_address, 1,
                                               1000000, "--max-connections-per-address")},
        {"request-timeout-s",
         number(&ServicesConfig::request_timeout_s, 1, 3600, "--request-timeout-s")},
        {"body-limit",
         {true,
          [](ServicesConfig& c, const std::string& v) {
              c.body_limit =
                  static_cast<std::size_t>(ParseNumber("--body-limit", v, 1, 16 * 1024 * 1024));
          }}},
        {"rate-per-address", rate(&ServicesConfig::rate_per_address, "--rate-per-address")},
        {"rate-per-token", rate(&ServicesConfig::rate_per_token, "--rate-per-token")},
        {"plain-http", {false, [](ServicesConfig& c, const std::string&) { c.plain_http = true; }}},
    };
    return options;
}

// Whether the setting `name` takes a value; nullopt for a name that is no setting.
std::optional<bool> TakesValue(const std::string& name) {
    auto found = Options().find(name);
    if (found == Options().end()) {
        return std::nullopt;
    }
    return found->second.takes_value;
}

// Makes `app` know every setting, --config FILE read in the config file's format, and nothing
// else: no --help of its own, and what it does not know is left over for the caller.
void Declare(CLI::App& app) {
    app.set_help_flag();
    app.allow_extras();
    app.config_formatter(std::make_shared<ConfigFileFormat>(TakesValue));
    // Keeps every path given, which ConfigFileError needs to go through the files in order.
    app.set_config("--config")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    for (const auto& [name, option] : Options()) {
        if (option.takes_value) {
            // Keeps all values of a repeated flag, so that ParseServicesConfig can check each one
            // and not just the last.
            app.add_option("--" + name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        } else {
            app.add_flag("--" + name);
        }
    }
}

// The error of the first config file on the command line that cannot be read or has a refused
// line (CLI11 reads them in the other order).
ConfigError ConfigFileError(const CLI::App& app) {
    for (const std::string& path : app.get_option("--config")->results()) {
        std::ifstream in(path);
        // A directory can open as a stream without an error, so it is tested for separately.
        if (!in || std::filesystem::is_directory(path)) {
            return ConfigError("--config: cannot read \"" + path + "\"");
        }
        try {
            // Run only for its exception, which carries the line number but not the path; the
            // items are dropped.
            ConfigFileFormat(TakesValue).from_config(in);
        } catch (const ConfigLineError& error) {
            return ConfigError(path + ":" + std::to_string(error.line) + ": " + error.what());
        }
    }
    // Reached when the second reading finds nothing wrong, for example because a file changed in
    // between.
    return ConfigError("--config: cannot read the config file");
}

// Parses `args` into `app`; ConfigError for a flag without its value or a refused config file.
void Parse(CLI::App& app, const std::vector<std::string>& args) {
    // CLI11 takes a vector of arguments in reverse order and consumes it from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // The only flag that can run out of arguments is the last one given.
        throw ConfigError(args.back() + " needs a value");
    } catch (const CLI::FileError&) {
        throw ConfigFileError(app);
    } catch (const ConfigLineError&) {
        throw ConfigFileError(app);
    }
}

}  // namespace

// Leaves the parsing and its exceptions to Redis() and drops the user and password.
std::optional<ListenAddress> ServicesConfig::RedisAddress() const {
    auto target = Redis();
    if (!target) {
        return std::nullopt;
    }
    return ListenAddress{target->host, target->port};
}

std::optional<RedisTarget> ServicesConfig::Redis() const {
    if (store == "memory") {
        return std::nullopt;
    }
    const std::string prefix = "redis://";
    // rfind with position 0 tests for a prefix. This scheme would fail the next check as well;
    // testing it first gives the more helpful message.
    if (store.rfind("rediss://", 0) == 0) {
        throw ConfigError(
            "--store: rediss:// needs a hiredis with TLS, which this build lacks; reach a TLS "
            "Redis through a local TLS tunnel and give its redis:// address");
    }
    if (store.rfind(prefix, 0) != 0) {
        throw ConfigError("--store: expected memory or redis://[USER:PASSWORD@]HOST:PORT");
    }
    std::string rest = store.substr(prefix.size());
    RedisTarget target;
    auto at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = credentials.find(':');
        if (colon == std::string::npos) {
            throw ConfigError("--store: expected USER:PASSWORD@ before the Redis host");
        }
        // Decoded only after the split, so an escaped ':' or '@' is not taken for a separator.
        target.user = PercentDecoded(credentials.substr(0, colon));
        target.password = PercentDecoded(credentials.substr(colon + 1));
        if (target.password.empty()) {
            throw ConfigError("--store: the Redis password is empty");
        }
    }
    ListenAddress address;
    try {
        address = ParseHostPort("--store", rest);
    } catch (const ConfigError&) {  // its message would repeat the text, password and all
        throw ConfigError("--store: expected redis://[USER:PASSWORD@]HOST:PORT after the scheme");
    }
    // ParseHostPort allows 0 for listening on a free port, but nothing can connect to port 0.
    if (address.port == 0) {
        throw ConfigError("--store: the Redis port must not be 0");
    }
    target.host = address.host;
    target.port = address.port;
    return target;
}

ServicesConfig ParseServicesConfig(const std::vector<std::string>& args) {
    CLI::App app;
    Declare(app);
    Parse(app, args);
    // Whatever the parser did not take, in command-line order.
    for (const std::string& arg : app.remaining()) {
        if (arg.rfind("--", 0) != 0) {
            throw ConfigError("unexpected argument \"" + arg + "\"");
        }
        throw ConfigError("unknown setting \"" + arg.substr(2) + "\"");
    }
    // The command line's values, else the config file's; each given one is checked.
    ServicesConfig config;
    for (const auto& [name, option] : Options()) {
        // The lookup succeeds for each name because Declare added its flags from the same table.
        const CLI::Option* given = app["--" + name];
        if (!option.takes_value) {
            // as<bool>() lets "--plain-http=false" leave the switch off although it was given.
            if (given->count() != 0 && given->as<bool>()) option.set(config, "");
            continue;
        }
        for (const std::string& value : given->results()) option.set(config, value);
    }
    // The checks from here on compare settings with each other, so they must follow the loop that
    // stores them all.
    if (IsWildcard(config.relay.host) && config.relay_host.empty()) {
        throw ConfigError("--relay " + config.relay.host +
                          " listens on every address: devices need --relay-host NAME to reach it");
    }
    // True when exactly one of the two is set. Past this check, tls_cert alone tells whether the
    // pair was given.
    if (config.tls_cert.empty() != config.tls_key.empty()) {
        throw ConfigError("--tls-cert and --tls-key go together");
    }
    if (!config.tls_cert.empty() && !config.self_signed_dir.empty()) {
        throw ConfigError("--self-signed and --tls-cert exclude each other");
    }
    return config;
}

// Written by hand, so a setting added to Options() has to be added here too.
std::string ServicesUsage() {
    return "usage: talver-services [--api ADDR:PORT] [--relay ADDR:PORT] [--relay-host NAME]\n"
           "         [--tls-cert FILE --tls-key FILE | --self-signed DIR] [--plain-http]\n"
           "         [--store memory|redis://[USER:PASSWORD@]HOST:PORT] [--lobby-expiry-s N]\n"
           "         [--allocation-expiry-s N] [--token-expiry-s N] [--body-limit BYTES]\n"
           "         [--rate-per-address N] [--rate-per-token N] [--threads N]\n"
           "         [--max-connections N] [--max-connections-per-address N]\n"
           "         [--request-timeout-s N] [--trusted-proxy CIDR ...]\n"
           "         [--node-id NAME] [--config FILE]\n";
}

}  // namespace talver::services
