#pragma once
// The mail account of the program's settings: MAIL_FROM (sender and login), MAIL_SMTP (host
// name or address), MAIL_PORT (587 when unset), MAIL_CA_FILE (extra trusted roots),
// MAIL_TIMEOUT_S (the whole send, 30 s when unset) and the recipients MAIL_TO and MAIL_TO_TECH.
// The password is never a setting: it comes from a secret source (the platform's keychain, or
// the MAIL_PASS environment variable where there is none); a MAIL_PASS found among the settings
// is refused with a log line and not used.

#include <functional>
#include <optional>
#include <string>

#include "core/platform/IMailer.h"

namespace talver {

class ISettings;
class Log;

// The password of the mail account, nullopt when there is none.
using MailPasswordSource = std::function<std::optional<std::string>()>;

// Reads MAIL_PASS from the environment.
std::optional<std::string> MailPasswordFromEnvironment();

// The mail settings, every one but the password, in the order a listing shows them.
inline constexpr const char* MAIL_SETTING_KEYS[] = {"MAIL_FROM",     "MAIL_TO",   "MAIL_TO_TECH",
                                                    "MAIL_SMTP",     "MAIL_PORT", "MAIL_CA_FILE",
                                                    "MAIL_TIMEOUT_S"};

// True (and an error line in `log`, without the value) when `settings` hold MAIL_PASS in clear.
bool RefuseClearMailPassword(const ISettings& settings, Log& log);

struct MailAccount {
    MailServer server;
    std::string from;
    std::string to;  // the recipient the caller asked for
};

// The account with `recipientKey` (MAIL_TO or MAIL_TO_TECH) as recipient. On a missing or
// malformed setting returns nullopt and sets `problem` to a line naming it.
std::optional<MailAccount> ReadMailAccount(const ISettings& settings,
                                           const MailPasswordSource& password, Log& log,
                                           const std::string& recipientKey, std::string& problem);

}  // namespace talver
