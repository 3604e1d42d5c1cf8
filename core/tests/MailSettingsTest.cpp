/*
 * Builds a mail account from in-memory settings and a separate password source, and checks the
 * result or the reason for refusal. ReadMailAccount returns the account, or nothing with the
 * problem put into a string. The fixture starts from a complete configuration, so that a test
 * changes just what it is about, and gathers the error lines of the log.
 */
#include <gtest/gtest.h>

#include "core/platform/ISettings.h"
#include "core/platform/Log.h"
#include "core/platform/MailSettings.h"

namespace talver {
namespace {

class MailSettingsTest : public ::testing::Test {
  protected:
    MailSettingsTest() {
        settings.Set("MAIL_FROM", "talver@example.org");
        settings.Set("MAIL_TO", "results@example.org");
        settings.Set("MAIL_SMTP", "smtp.example.org");
        log.Subscribe(this, [this](LogLevel level, std::string_view, const std::string& line) {
            if (level == LogLevel::Error) errors.push_back(line);
        });
    }
    std::optional<MailAccount> Read() {
        // The password comes through a callback, not from the settings, so a test can take it away
        // between two reads by resetting the optional.
        return ReadMailAccount(
            settings, [this] { return password; }, log, "MAIL_TO", problem);
    }

    InMemorySettings settings;
    Log log;
    std::optional<std::string> password = "Ab8tZ0sD8rV0eO0gG0iL";
    std::string problem;
    std::vector<std::string> errors;
};

TEST_F(MailSettingsTest, TheAccountLogsInAsTheSenderOnTheSubmissionPortByDefault) {
    const auto account = Read();
    ASSERT_TRUE(account) << problem;
    EXPECT_EQ(account->server.host, "smtp.example.org");
    EXPECT_EQ(account->server.port, 587);
    EXPECT_EQ(account->server.user, "talver@example.org");
    EXPECT_EQ(account->server.password, "Ab8tZ0sD8rV0eO0gG0iL");
    EXPECT_EQ(account->server.timeoutSeconds, 30);
    EXPECT_EQ(account->to, "results@example.org");

    // These three keys are optional: the first read did without them and got port 587 and 30
    // seconds. The account is read afresh, so the new values count at once.
    settings.Set("MAIL_PORT", "2525");
    settings.Set("MAIL_TIMEOUT_S", "2");
    settings.Set("MAIL_CA_FILE", "/tmp/ca.pem");
    const auto changed = Read();
    ASSERT_TRUE(changed) << problem;
    EXPECT_EQ(changed->server.port, 2525);
    EXPECT_EQ(changed->server.timeoutSeconds, 2);
    EXPECT_EQ(changed->server.caFile, "/tmp/ca.pem");
    EXPECT_TRUE(errors.empty());
}

TEST_F(MailSettingsTest, APasswordAmongTheSettingsIsRefusedAndNotUsed) {
    settings.Set("MAIL_PASS", "InClearInClearInClea");
    // With the real source empty, the value in the settings must not serve as a fallback.
    password.reset();
    EXPECT_FALSE(Read());
    EXPECT_EQ(problem, "Письмо не отправлено: не задан пароль MAIL_PASS");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("MAIL_PASS"), std::string::npos);
    // The logged error names the key but must not repeat the password's value.
    EXPECT_EQ(errors[0].find("InClear"), std::string::npos);
}

TEST_F(MailSettingsTest, MissingAndMalformedSettingsAreNamed) {
    // An empty value counts as missing. Ports must lie within 1 to 65535 and be a number to the
    // last character, so "25x" is refused rather than read as 25.
    const std::pair<const char*, const char*> cases[] = {
        {"MAIL_FROM", ""},        {"MAIL_TO", ""},           {"MAIL_SMTP", ""},
        {"MAIL_PORT", "0"},       {"MAIL_PORT", "70000"},    {"MAIL_PORT", "25x"},
        {"MAIL_TIMEOUT_S", "-1"}, {"MAIL_TIMEOUT_S", "abc"},
    };
    for (const auto& [key, value] : cases) {
        // The settings are put back after each case, so that one key is wrong at a time and the
        // problem can name no other.
        InMemorySettings saved = settings;
        settings.Set(key, value);
        EXPECT_FALSE(Read()) << key << "=" << value;
        EXPECT_NE(problem.find(key), std::string::npos) << problem;
        settings = saved;
    }
    password.reset();
    EXPECT_FALSE(Read());
    EXPECT_NE(problem.find("MAIL_PASS"), std::string::npos);
}

}  // namespace
}  // namespace talver
