#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "client/platform/KeychainMailPassword.h"
#include "core/platform/ISettings.h"
#include "core/platform/Log.h"

namespace talver {
namespace {

constexpr const char* SECRET = "Ab3dE6gH9jK2mN5pQ8sT";
constexpr const char* FROM_ENV = "Zy9xW8vU7tS6rQ5pO4nM";

// A keychain that answers when the test says so, with what the test says.
class FakeSecretStore : public ISecretStore {
  public:
    void Read(const std::string& key, ReadDone done) override {
        readKeys.push_back(key);
        pendingRead = std::move(done);
    }
    void Write(const std::string& key, const std::string& value, WriteDone done) override {
        written.emplace_back(key, value);
        pendingWrite = std::move(done);
    }
    std::vector<std::string> readKeys;
    std::vector<std::pair<std::string, std::string>> written;
    ReadDone pendingRead;
    WriteDone pendingWrite;
};

class KeychainMailPasswordTest : public ::testing::Test {
  protected:
    KeychainMailPasswordTest() {
        log.Subscribe(this, [this](LogLevel level, std::string_view, const std::string& line) {
            lines.push_back({level, line});
        });
    }
    // Every line written, none holding either password.
    void ExpectNoPasswordLogged() const {
        for (const auto& [level, line] : lines) {
            EXPECT_EQ(line.find(SECRET), std::string::npos) << line;
            EXPECT_EQ(line.find(FROM_ENV), std::string::npos) << line;
        }
    }

    struct Line {
        LogLevel level;
        std::string text;
    };
    Log log;
    std::vector<Line> lines;
    FakeSecretStore store;
    InMemorySettings settings;
    std::optional<std::string> environment = FROM_ENV;
    KeychainMailPassword password{store, log, [this] { return environment; }};
};

// What the keychain answers decides the password: its own when it has one, else the
// environment's; until it answers, the environment's. Each outcome is logged without a password.
TEST_F(KeychainMailPasswordTest, TheKeychainsPasswordElseTheEnvironments) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> error;
        std::optional<std::string> expected;
        const char* logged;
    };
    const Case cases[] = {
        {"found", SECRET, {}, SECRET, "взят из хранилища паролей"},
        {"nothing stored", std::nullopt, {}, FROM_ENV, "В хранилище паролей нет MAIL_PASS"},
        {"empty", "", {}, FROM_ENV, "В хранилище паролей нет MAIL_PASS"},
        {"no backend", std::nullopt, "No keychain service available", FROM_ENV,
         "Хранилище паролей недоступно (No keychain service available)"},
        {"no answer in time", std::nullopt, "нет ответа за 10 с", FROM_ENV, "нет ответа за 10 с"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        KeychainMailPassword fresh(store, log, [this] { return environment; });
        fresh.Load(settings);
        ASSERT_EQ(store.readKeys.back(), "MAIL_PASS");
        EXPECT_EQ(fresh.Get(), FROM_ENV);  // not answered yet
        store.pendingRead(c.value, c.error);
        EXPECT_EQ(fresh.Get(), c.expected);
        EXPECT_EQ(fresh.Source()(), c.expected);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].text.find(c.logged), std::string::npos) << lines[0].text;
        EXPECT_EQ(lines[0].level, LogLevel::Info);
        environment.reset();
        EXPECT_EQ(fresh.Get(), c.value && !c.value->empty() ? c.expected : std::nullopt);
        environment = FROM_ENV;
    }
    ExpectNoPasswordLogged();
}

// Without a test's fallback the password is the MAIL_PASS environment variable.
TEST_F(KeychainMailPasswordTest, TheDefaultFallbackIsTheEnvironmentVariable) {
    KeychainMailPassword fromProcess(store, log);
    ::setenv("MAIL_PASS", FROM_ENV, 1);
    fromProcess.Load(settings);
    store.pendingRead(std::nullopt, "No keychain service available");
    EXPECT_EQ(fromProcess.Get(), FROM_ENV);
    ::unsetenv("MAIL_PASS");
    EXPECT_EQ(fromProcess.Get(), std::nullopt);
}

// A MAIL_PASS kept in clear among the settings is refused with an error line naming it, without
// its value, and never used, while the keychain is still asked.
TEST_F(KeychainMailPasswordTest, AClearPasswordSettingIsRefusedAndNotUsed) {
    settings.Set("MAIL_PASS", SECRET);
    environment.reset();
    password.Load(settings);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find("MAIL_PASS в открытом виде не принимается"), std::string::npos);
    ASSERT_TRUE(store.pendingRead);
    store.pendingRead(std::nullopt, {});
    EXPECT_EQ(password.Get(), std::nullopt);
    ExpectNoPasswordLogged();
}

// A password stored goes to the keychain under MAIL_PASS and is used once the keychain took it;
// a refused write changes nothing and reports the keychain's error.
TEST_F(KeychainMailPasswordTest, StoringPutsThePasswordInTheKeychainOnly) {
    std::vector<std::optional<std::string>> outcomes;
    auto record = [&](const std::optional<std::string>& error) { outcomes.push_back(error); };

    password.Store(SECRET, record);
    ASSERT_EQ(store.written.size(), 1u);
    EXPECT_EQ(store.written[0], std::make_pair(std::string("MAIL_PASS"), std::string(SECRET)));
    EXPECT_EQ(password.Get(), FROM_ENV);  // not taken yet
    store.pendingWrite(std::string("The user denied access"));
    EXPECT_EQ(password.Get(), FROM_ENV);
    store.pendingWrite = nullptr;

    password.Store(SECRET, record);
    store.pendingWrite(std::nullopt);
    EXPECT_EQ(password.Get(), SECRET);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], "The user denied access");
    EXPECT_EQ(outcomes[1], std::nullopt);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace talver
