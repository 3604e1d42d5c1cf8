// Flags and config files of talver-services.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    // Besides malformed values, this covers bad combinations: a certificate needs its key, and the
    // pair excludes --self-signed.
    const std::vector<std::vector<std::string>> cases = {
        {"--api"},
        {"--api", "127.0.0.1"},
        {"--api", "127.0.0.1:70000"},
        {"--relay", ":5"},
        {"--lobby-expiry-s", "0"},
        {"--lobby-expiry-s", "1x"},
        {"--store", "postgres://x:1"},
        {"--store", "redis://x:0"},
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

}  // namespace
}  // namespace talver::services
