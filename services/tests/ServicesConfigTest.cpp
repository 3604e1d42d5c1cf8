// Flags and config files of talver-services.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "services/config/ServicesConfig.h"

namespace talver::services {
namespace {

// Feeds ParseServicesConfig argument lists and checks the resulting fields, the defaults, the
// refusals by ConfigError, and how a config file combines with flags. Only the last test reads a
// file that exists: it writes one in the temporary folder, parses it, rewrites it with an unknown
// key and removes it at the end.
TEST(ServicesConfigTest, ReadsEveryFlag) {
    auto c = ParseServicesConfig({"--api", "0.0.0.0:0", "--relay", "[::1]:9000", "--relay-host",
                                  "relay.example", "--tls-cert", "c.pem", "--tls-key", "k.pem",
                                  "--store", "redis://10.0.0.5:6380", "--lobby-expiry-s", "7",
                                  "--plain-http", "--rate-per-address", "300", "--threads", "4"});
    EXPECT_EQ(c.api.host, "0.0.0.0");
    // Port 0 is accepted for a listening address, while the redis store address refuses it below.
    EXPECT_EQ(c.api.port, 0);
    EXPECT_EQ(c.relay.host, "::1");
    // The brackets keep the colons of the IPv6 address apart from the one before the port, and are
    // not part of the host.
    EXPECT_EQ(c.relay.port, 9000);
    EXPECT_EQ(c.relay_host, "relay.example");
    EXPECT_EQ(c.tls_cert, "c.pem");
    EXPECT_EQ(c.tls_key, "k.pem");
    EXPECT_EQ(c.lobby_expiry_s, 7);
    EXPECT_TRUE(c.plain_http);
    EXPECT_EQ(c.rate_per_address, 300);
    EXPECT_EQ(c.threads, 4);
    auto redis = c.RedisAddress();
    ASSERT_TRUE(redis.has_value());
    EXPECT_EQ(redis->host, "10.0.0.5");
    EXPECT_EQ(redis->port, 6380);
}

TEST(ServicesConfigTest, DefaultsServeTheMemoryStore) {
    auto c = ParseServicesConfig({});
    EXPECT_EQ(c.store, "memory");
    EXPECT_EQ(c.RedisAddress(), std::nullopt);
    EXPECT_EQ(c.lobby_expiry_s, 30);
    EXPECT_EQ(c.body_limit, 64u * 1024);
    EXPECT_GE(c.rate_per_address, 100);
}

TEST(ServicesConfigTest, RefusesBadFlags) {
    const std::vector<std::vector<std::string>> cases = {
        {"--api"},
        {"--api", "127.0.0.1"},
        {"--api", "127.0.0.1:70000"},
        {"--relay", ":5"},
        {"--lobby-expiry-s", "0"},
        {"--lobby-expiry-s", "1x"},
        {"--store", "postgres://x:1"},
        {"--store", "redis://x:0"},
        {"--store", "rediss://x:6379"},
        {"--store", "redis://nopassword@x:6379"},
        {"--relay", "0.0.0.0:9000"},
        {"--relay", "[::]:9000"},
        {"--plain-http", "yes"},
        {"--colour", "red"},
        {"stray"},
        {"--tls-cert", "c.pem"},
        {"--tls-cert", "c", "--tls-key", "k", "--self-signed", "d"},
        {"--config", "/nonexistent/services.conf"},
    };
    for (const auto& args : cases) {
        EXPECT_THROW(ParseServicesConfig(args), ConfigError) << args.front();
    }
}

TEST(ServicesConfigTest, ReadsRedisCredentialsAndNeverEchoesThePassword) {
    struct Row {
        const char* store;
        const char* host;
        int port;
        const char* user;
        const char* password;
    };
    const Row rows[] = {
        {"redis://10.0.0.5:6380", "10.0.0.5", 6380, "", ""},
        {"redis://:s3cret@redis.example:6379", "redis.example", 6379, "", "s3cret"},
        {"redis://talver:p%40ss%3Aword@[::1]:7000", "::1", 7000, "talver", "p@ss:word"},
        {"redis://talver:a@b@host:1", "host", 1, "talver", "a@b"},
    };
    for (const Row& row : rows) {
        auto c = ParseServicesConfig({"--store", row.store});
        auto redis = c.Redis();
        ASSERT_TRUE(redis.has_value()) << row.store;
        EXPECT_EQ(redis->host, row.host) << row.store;
        EXPECT_EQ(redis->port, row.port) << row.store;
        EXPECT_EQ(redis->user, row.user) << row.store;
        EXPECT_EQ(redis->password, row.password) << row.store;
    }
    try {
        ParseServicesConfig({"--store", "redis://talver:hunter2@host"});
        ADD_FAILURE() << "a store without a port was taken";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
    }
}

TEST(ServicesConfigTest, AWildcardRelayAddressNeedsARelayHost) {
    auto c = ParseServicesConfig({"--relay", "0.0.0.0:9000", "--relay-host", "relay.example"});
    EXPECT_EQ(c.relay_host, "relay.example");
}

TEST(ServicesConfigTest, CommandLineWinsOverTheConfigFile) {
    auto path = std::filesystem::temp_directory_path() / "talver-services-config-test.conf";
    {
        std::ofstream out(path);
        // Keys are flag names without dashes. Spaces and text after # are dropped, and a key
        // without a value switches a flag on.
        out << "# comment\napi = 127.0.0.1:1234\n  lobby-expiry-s = 9  # trailing\nplain-http\n";
    }
    auto c = ParseServicesConfig({"--config", path.string(), "--lobby-expiry-s", "3"});
    EXPECT_EQ(c.api.port, 1234);
    EXPECT_EQ(c.lobby_expiry_s, 3);
    EXPECT_TRUE(c.plain_http);
    {
        // Opening the file again truncates it, so the unknown key is its only line and the only
        // cause for the error.
        std::ofstream out(path);
        out << "unknown = 1\n";
    }
    EXPECT_THROW(ParseServicesConfig({"--config", path.string()}), ConfigError);
    std::filesystem::remove(path);
}

// A config file of `text`, removed when the test ends.
class ConfigFile {
  public:
    explicit ConfigFile(const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("talver-services-config-" + std::to_string(::getpid()) + ".conf")) {
        std::ofstream(path_) << text;
    }
    ~ConfigFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

std::string ErrorOf(const std::vector<std::string>& args) {
    try {
        ParseServicesConfig(args);
    } catch (const ConfigError& error) {
        return error.what();
    }
    return "";
}

TEST(ServicesConfigTest, RefusedConfigLinesNameTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"# c\n\nunknown = 1\n", ":3: unknown setting \"unknown\""},
        {"api\n", ":1: --api needs a value"},
        {"api = 127.0.0.1:0\nplain-http = 1\n", ":2: --plain-http takes no value"},
        {"[section]\n", ":1: unknown setting \"[section]\""},
        {"config = other.conf\n", ":1: unknown setting \"config\""},
    };
    for (const auto& [text, error] : cases) {
        ConfigFile file(text);
        EXPECT_EQ(ErrorOf({"--config", file.Path()}), file.Path() + error) << text;
    }
}

TEST(ServicesConfigTest, EveryValueInTheFileIsCheckedAndTheLastHolds) {
    {
        ConfigFile file("api = 127.0.0.1:1\napi = 127.0.0.1:2\nplain-http\nplain-http\n");
        auto c = ParseServicesConfig({"--config", file.Path()});
        EXPECT_EQ(c.api.port, 2);
        EXPECT_TRUE(c.plain_http);
    }
    ConfigFile file("api = bad\napi = 127.0.0.1:2\n");
    EXPECT_EQ(ErrorOf({"--config", file.Path()}), "--api: expected ADDR:PORT, got \"bad\"");
}

TEST(ServicesConfigTest, CommandLineErrorsInTheirWords) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--api"}, "--api needs a value"},
        {{"--threads", "2", "--config"}, "--config needs a value"},
        {{"--colour", "red"}, "unknown setting \"colour\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--plain-http", "yes"}, "unexpected argument \"yes\""},
        {{"--config", "/nonexistent/services.conf"},
         "--config: cannot read \"/nonexistent/services.conf\""},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(ErrorOf(args), error) << args.front();
}

}  // namespace
}  // namespace talver::services
