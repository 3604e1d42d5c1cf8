/*
 * Turns command-line arguments and config files into one ServicesConfig, rejecting bad input with
 * a ConfigError that names the flag or the file line. Both sources go through Apply, which looks
 * the name up in the Options table and runs its setter, so they share the same names and range
 * checks. Files are applied in a first pass and flags in a second, which gives flags the last
 * word. Rules that involve two settings are checked only after both passes.
 */
#include "services/config/ServicesConfig.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>

namespace talver::services {
namespace {

// The whole text must be the number: "80x" stops at the x and is refused, and so are an empty
// text, a leading space or a plus sign. Both bounds are included.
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
ListenAddress ParseHostPort(const std::string& flag, const std::string& text) {
    // Splitting at the last colon leaves those inside an IPv6 address alone: "[::1]:8444" gives
    // "[::1]" and "8444", and the brackets come off below.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw ConfigError(flag + ": expected ADDR:PORT, got \"" + text + "\"");
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // Port 0 passes here; a caller that needs a real port has to refuse it itself, as RedisAddress
    // does.
    auto port = ParseNumber(flag, text.substr(colon + 1), 0, 65535);
    return {host, static_cast<std::uint16_t>(port)};
}

using Setter = std::function<void(ServicesConfig&, const std::string&)>;

// `takes_value` also tells the command-line parser whether to consume the next argument. A
// switch's setter is called with an empty string.
struct Option {
    bool takes_value;  // a flag with a value, else a switch
    Setter set;        // stores the value
};

// The table is built on the first call and kept for the life of the process. The setters outlive
// the helper lambdas that make them, so they capture the member pointer, the bounds and the flag
// name by value.
const std::map<std::string, Option>& Options() {
    auto number = [](int ServicesConfig::*field, long low, long high, const char* flag) {
        return Option{true, [=](ServicesConfig& c, const std::string& v) {
                          c.*field = static_cast<int>(ParseNumber(flag, v, low, high));
                      }};
    };
    // Rates are stored as doubles but read as whole numbers from 1 to 1000000, so "0.5" is
    // refused.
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
        {"store",
         {true,
          [](ServicesConfig& c, const std::string& v) {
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

// `where` starts the error message: the file and line for a config file, empty for the command
// line.
void Apply(ServicesConfig& config, const std::string& name, const std::optional<std::string>& value,
           const std::string& where) {
    auto found = Options().find(name);
    if (found == Options().end()) {
        throw ConfigError(where + "unknown setting \"" + name + "\"");
    }
    // Compares presence, not content: in a file, "plain-http =" carries an empty value and is
    // refused for a switch, while "api" without an equals sign lacks one.
    if (found->second.takes_value != value.has_value()) {
        throw ConfigError(where + "--" + name +
                          (found->second.takes_value ? " needs a value" : " takes no value"));
    }
    found->second.set(config, value.value_or(""));
}

// Dropping the carriage return lets files with Windows line endings parse as well.
std::string Trim(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return "";
    }
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

void ReadConfigFile(ServicesConfig& config, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw ConfigError("--config: cannot read \"" + path + "\"");
    }
    std::string line;
    // The count rises in the loop header, so blank and comment lines, which `continue` below,
    // still count towards the line number in messages.
    for (int number = 1; std::getline(in, line); ++number) {
        // The comment is cut before trimming, so the spaces in front of it go too. A '#' cuts the
        // line wherever it stands, so no value in a file can contain one.
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        auto where = path + ":" + std::to_string(number) + ": ";
        // Only the first equals sign splits the line; later ones belong to the value.
        auto equals = line.find('=');
        if (equals == std::string::npos) {
            Apply(config, line, std::nullopt, where);
        } else {
            Apply(config, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), where);
        }
    }
}

}  // namespace

std::optional<ListenAddress> ServicesConfig::RedisAddress() const {
    if (store == "memory") {
        return std::nullopt;
    }
    const std::string prefix = "redis://";
    // Matches the prefix only at the very start of the text.
    if (store.rfind(prefix, 0) != 0) {
        throw ConfigError("--store: expected memory or redis://HOST:PORT, got \"" + store + "\"");
    }
    auto address = ParseHostPort("--store", store.substr(prefix.size()));
    if (address.port == 0) {
        throw ConfigError("--store: the Redis port must not be 0");
    }
    return address;
}

ServicesConfig ParseServicesConfig(const std::vector<std::string>& args) {
    ServicesConfig config;
    // Several --config files are applied in the order given, so a later one overrides an earlier
    // one. A --config at the very end has no file to read and is left for the second pass to
    // report.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") {
            ReadConfigFile(config, args[i + 1]);
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            throw ConfigError("unexpected argument \"" + arg + "\"");
        }
        std::string name = arg.substr(2);
        if (name == "config") {
            if (i + 1 >= args.size()) {
                throw ConfigError("--config needs a value");
            }
            // The file was read in the first pass, so only its name is skipped here.
            ++i;
            continue;
        }
        auto found = Options().find(name);
        // An unknown name takes the else branch, where Apply reports it.
        if (found != Options().end() && found->second.takes_value) {
            if (i + 1 >= args.size()) {
                throw ConfigError(arg + " needs a value");
            }
            Apply(config, name, args[++i], "");
        } else {
            Apply(config, name, std::nullopt, "");
        }
    }
    // Checked once everything is merged, so the certificate may come from a file and the key from
    // a flag.
    if (config.tls_cert.empty() != config.tls_key.empty()) {
        throw ConfigError("--tls-cert and --tls-key go together");
    }
    if (!config.tls_cert.empty() && !config.self_signed_dir.empty()) {
        throw ConfigError("--self-signed and --tls-cert exclude each other");
    }
    return config;
}

// Nothing derives this text from Options(), so a new setting needs an entry in both.
std::string ServicesUsage() {
    return "usage: talver-services [--api ADDR:PORT] [--relay ADDR:PORT] [--relay-host NAME]\n"
           "         [--tls-cert FILE --tls-key FILE | --self-signed DIR] [--plain-http]\n"
           "         [--store memory|redis://HOST:PORT] [--lobby-expiry-s N]\n"
           "         [--allocation-expiry-s N] [--token-expiry-s N] [--body-limit BYTES]\n"
           "         [--rate-per-address N] [--rate-per-token N] [--threads N]\n"
           "         [--max-connections N]\n"
           "         [--node-id NAME] [--config FILE]\n";
}

}  // namespace talver::services
