/*
 * Checks that mail settings pass from a settings file, through an environment overlay, into a mail
 * account. The first test writes through the overlay, opens the file again with new objects,
 * builds the account, then covers some settings with environment variables for a scope. The second
 * puts one password into the file and another into the environment and expects the account to hold
 * the callback's password instead. Each test has its own temporary directory, but the environment
 * belongs to the whole process, so variables are set by scoped objects.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/platform/EnvironmentOverrides.h"
#include "client/platform/QtSettings.h"
#include "core/platform/Log.h"
#include "core/platform/MailSettings.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// Sets an environment variable for the length of a scope.
class ScopedVariable {
  public:
    // The last argument makes setenv replace a value already there. The name is kept as a bare
    // pointer for the destructor, so it must outlive this object, as the string literals used here
    // do.
    ScopedVariable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedVariable() { ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
};

// The callback hands over a fixed password that the tests put nowhere else, so the account shows
// which source was used. The recipient comes from MAIL_TO_TECH, not MAIL_TO.
std::optional<MailAccount> ReadAccount(const ISettings& settings, Log& log, std::string& problem) {
    return ReadMailAccount(
        settings, [] { return std::optional<std::string>("Ab8tZ0sD8rV0eO0gG0iL"); }, log,
        "MAIL_TO_TECH", problem);
}

// The mail settings stored by one run are the next run's mail account; an environment
// variable overrides its setting while it is set and not empty, and is never stored.
TEST(EnvironmentOverridesTest, MailSettingsRoundTripThroughTheSettingsFile) {
    test::TempDir dir;
    const std::string file = dir.File("settings.ini");
    {
        QtSettings stored(file);
        EnvironmentOverrides settings(stored);
        for (const auto& [key, value] : {std::pair{"MAIL_FROM", "talver@example.org"},
                                         {"MAIL_TO", "results@example.org"},
                                         {"MAIL_TO_TECH", "tech@example.org"},
                                         {"MAIL_SMTP", "smtp.example.org"},
                                         {"MAIL_PORT", "2525"},
                                         {"MAIL_CA_FILE", "/etc/talver/ca.pem"},
                                         {"MAIL_TIMEOUT_S", "12"}})
            settings.Set(key, value);
    }
    // The first pair of objects ended with its scope, so the values read below cannot come from
    // their members.
    QtSettings stored(file);
    EnvironmentOverrides settings(stored);
    Log log;
    std::string problem;
    auto account = ReadAccount(settings, log, problem);
    ASSERT_TRUE(account) << problem;
    EXPECT_EQ(account->from, "talver@example.org");
    EXPECT_EQ(account->to, "tech@example.org");
    EXPECT_EQ(account->server.host, "smtp.example.org");
    EXPECT_EQ(account->server.port, 2525);
    EXPECT_EQ(account->server.caFile, "/etc/talver/ca.pem");
    EXPECT_EQ(account->server.timeoutSeconds, 12);
    EXPECT_EQ(settings.Get("MAIL_TO"), "results@example.org");
    EXPECT_EQ(settings.DescribeMail(),
              "Настройки почты: MAIL_FROM=talver@example.org; MAIL_TO=results@example.org; "
              "MAIL_TO_TECH=tech@example.org; MAIL_SMTP=smtp.example.org; MAIL_PORT=2525; "
              "MAIL_CA_FILE=/etc/talver/ca.pem; MAIL_TIMEOUT_S=12");
    {
        ScopedVariable host("MAIL_SMTP", "127.0.0.1");
        // An empty value does not override: the port below is still the stored 2525.
        ScopedVariable empty("MAIL_PORT", "");
        // The overlay does not pick up a variable outside the mail settings, so Name reads as
        // absent below.
        ScopedVariable notMail("Name", "Игрок");
        account = ReadAccount(settings, log, problem);
        ASSERT_TRUE(account) << problem;
        EXPECT_EQ(account->server.host, "127.0.0.1");
        EXPECT_EQ(account->server.port, 2525);
        EXPECT_EQ(settings.Get("Name"), std::nullopt);
        EXPECT_NE(settings.DescribeMail().find("MAIL_SMTP=127.0.0.1 (окружение)"),
                  std::string::npos);
        settings.Set("MAIL_SMTP", "smtp2.example.org");
        EXPECT_EQ(settings.Get("MAIL_SMTP"), "127.0.0.1");
    }
    EXPECT_EQ(settings.Get("MAIL_SMTP"), "smtp2.example.org");
    EXPECT_EQ(QtSettings(file).Get("MAIL_SMTP"), "smtp2.example.org");
}

// MAIL_PASS is no setting: the environment's never shows among the settings, and one written
// into the settings file in clear is refused with an error line and not used.
TEST(EnvironmentOverridesTest, AClearPasswordInTheFileIsRefusedWithALogLine) {
    test::TempDir dir;
    QtSettings stored(dir.File("settings.ini"));
    EnvironmentOverrides settings(stored);
    ScopedVariable environment("MAIL_PASS", "Zy9xW8vU7tS6rQ5pO4nM");
    EXPECT_EQ(settings.Get("MAIL_PASS"), std::nullopt);
    // These go straight to the stored settings, past the overlay, so the clear password really is
    // in the store that the account is read from.
    for (const auto& [key, value] : {std::pair{"MAIL_FROM", "talver@example.org"},
                                     {"MAIL_TO_TECH", "tech@example.org"},
                                     {"MAIL_SMTP", "smtp.example.org"},
                                     {"MAIL_PASS", "InClearInClearInClea"}})
        stored.Set(key, value);
    Log log;
    std::vector<std::string> errors;
    log.Subscribe(&errors, [&](LogLevel level, std::string_view, const std::string& line) {
        if (level == LogLevel::Error) errors.push_back(line);
    });
    std::string problem;
    const auto account = ReadAccount(settings, log, problem);
    ASSERT_TRUE(account) << problem;
    EXPECT_EQ(account->server.password, "Ab8tZ0sD8rV0eO0gG0iL");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("MAIL_PASS в открытом виде не принимается"), std::string::npos);
    // Neither the error line nor the mail description may repeat the refused password, not even
    // its beginning.
    EXPECT_EQ(errors[0].find("InClear"), std::string::npos);
    EXPECT_EQ(settings.DescribeMail().find("InClear"), std::string::npos);
}

}  // namespace
}  // namespace talver
