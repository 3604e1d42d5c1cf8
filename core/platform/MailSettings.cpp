/*
 * Builds a MailAccount from the settings and a password source, stopping at the first value that
 * is lacking or malformed. Sender, recipient and host are required; the CA file, port and timeout
 * may be absent. ReadNumber and ParseInt handle the two numbers. What went wrong reaches the
 * caller through problem; only the refusal of a clear password is logged.
 */
#include "core/platform/MailSettings.h"

#include <charconv>
#include <cstdlib>

#include "core/platform/ISettings.h"
#include "core/platform/Log.h"

namespace talver {

namespace {

// Accepts the text only when all of it is one decimal number within low..high. from_chars stops at
// the first foreign character, so "587x" leaves end short of the text's end and is rejected; "
// 587" and "+587" fail too.
std::optional<int> ParseInt(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Reads an optional number setting into `target`; false (with the problem) when malformed.
bool ReadNumber(const ISettings& settings, const char* key, int low, int high, int& target,
                std::string& problem) {
    const auto text = settings.Get(key);
    // Absent and empty both count as unset: target keeps the value it came with, and the read
    // succeeds.
    if (!text || text->empty()) return true;
    const auto value = ParseInt(*text, low, high);
    if (!value) {
        problem = std::string("Неверная настройка ") + key + ": " + *text;
        return false;
    }
    target = *value;
    return true;
}

}  // namespace

std::optional<std::string> MailPasswordFromEnvironment() {
    const char* value = std::getenv("MAIL_PASS");
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

bool RefuseClearMailPassword(const ISettings& settings, Log& log) {
    // Presence alone decides, so an empty entry is refused too.
    if (!settings.Get("MAIL_PASS")) return false;
    log.Error("mail",
              "Настройка MAIL_PASS в открытом виде не принимается: пароль берётся "
              "из хранилища паролей или из окружения");
    return true;
}

std::optional<MailAccount> ReadMailAccount(const ISettings& settings,
                                           const MailPasswordSource& password, Log& log,
                                           const std::string& recipientKey, std::string& problem) {
    // Only logs: the account is still built, with the password from the source.
    RefuseClearMailPassword(settings, log);
    MailAccount account;
    const std::pair<std::string, std::string*> fields[] = {{"MAIL_FROM", &account.from},
                                                           {recipientKey, &account.to},
                                                           {"MAIL_SMTP", &account.server.host}};
    for (const auto& [key, target] : fields) {
        auto value = settings.Get(key);
        if (!value || value->empty()) {
            problem = "Письмо не отправлено: не задана настройка " + key;
            return std::nullopt;
        }
        *target = *value;
    }
    // An empty std::function counts as having no password; calling it would throw.
    auto secret = password ? password() : std::nullopt;
    if (!secret || secret->empty()) {
        problem = "Письмо не отправлено: не задан пароль MAIL_PASS";
        return std::nullopt;
    }
    account.server.password = std::move(*secret);
    account.server.user = account.from;
    account.server.caFile = settings.GetOr("MAIL_CA_FILE", "");
    // The port is read first, so with both numbers malformed problem names MAIL_PORT.
    if (!ReadNumber(settings, "MAIL_PORT", 1, 65535, account.server.port, problem) ||
        !ReadNumber(settings, "MAIL_TIMEOUT_S", 1, 3600, account.server.timeoutSeconds, problem))
        return std::nullopt;
    return account;
}

}  // namespace talver
