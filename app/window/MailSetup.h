#pragma once
// The program's commands that enter the mail account and end without a window:
// `talver --set-mail-pass` reads the password as one line of standard input (not echoed on a
// terminal) and stores it in the platform's keychain, never on the command line or in a file;
// `talver --mail-setting KEY=VALUE` (repeatable) stores mail settings, every one but the
// password, in the data folder's settings.

#include <QStringList>
#include <iosfwd>

namespace talver {

class ISecretStore;
class ISettings;
class Log;

class MailSetup {
  public:
    // 0 when stored; 1 when the keychain refused or none exists (the message says to set the
    // MAIL_PASS environment variable instead); 2 when the input held no password. Waits for
    // the keychain as long as the store allows.
    static int SetPassword(std::istream& in, ISecretStore& store, Log& log);
    // 0 when every pair was stored; 2 (nothing stored) when one is no KEY=VALUE of a mail
    // setting; MAIL_PASS is refused.
    static int SetSettings(const QStringList& pairs, ISettings& settings);
};

}  // namespace talver
