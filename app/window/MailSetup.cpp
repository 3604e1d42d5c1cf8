/*
 * Runs the two mail commands, whose results are the exit codes they return. SetPassword reads a
 * line with the echo off, restores the terminal, then waits for the keychain's answer in a local
 * event loop. SetSettings checks all pairs before it stores the first.
 */
#include "app/window/MailSetup.h"

#include <termios.h>
#include <unistd.h>

#include <QEventLoop>
#include <cstdio>
#include <istream>
#include <optional>
#include <string>

#include "client/platform/KeychainMailPassword.h"
#include "core/platform/ISettings.h"

namespace talver {

namespace {

// Turns the terminal's echo off while it lives, when standard input is a terminal.
class EchoOff {
  public:
    EchoOff() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // active_ records that the echo really went off, so the destructor restores only what was
        // changed. TCSAFLUSH also drops input typed before the prompt.
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (active_) std::fprintf(stderr, "Пароль MAIL_PASS: ");
    }
    ~EchoOff() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        // The user's Enter was not echoed, so the line is ended here.
        std::fprintf(stderr, "\n");
    }
    // A copy would restore the terminal a second time.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

bool IsMailSetting(const std::string& key) {
    for (const char* name : MAIL_SETTING_KEYS)
        if (key == name) return true;
    return false;
}

}  // namespace

int MailSetup::SetPassword(std::istream& in, ISecretStore& store, Log& log) {
    std::string password;
    {
        // The block ends the echo's silence before any message is printed or the keychain is
        // asked.
        EchoOff echo;
        std::getline(in, password);
    }
    // getline leaves the carriage return of a CRLF line in place; it would become part of the
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "talver: no password on standard input\n");
        return 2;
    }
    KeychainMailPassword secret(store, log, {});
    // The outer optional says whether the callback has run, the inner one holds its error, empty
    // on success.
    std::optional<std::optional<std::string>> outcome;
    QEventLoop loop;
    secret.Store(password, [&](const std::optional<std::string>& error) {
        outcome = error;
        loop.quit();
    });
    // The store may answer inside Store itself. That quit() comes before exec() and would not end
    // it, so the loop runs only while no answer is in.
    if (!outcome) loop.exec();
    if (*outcome) {
        std::fprintf(stderr,
                     "talver: the keychain did not store MAIL_PASS (%s); set the MAIL_PASS "
                     "environment variable instead\n",
                     (*outcome)->c_str());
        return 1;
    }
    std::printf("MAIL_PASS stored in the keychain\n");
    return 0;
}

int MailSetup::SetSettings(const QStringList& pairs, ISettings& settings) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const QString& pair : pairs) {
        // The first '=' splits, so a value may contain more: K=a=b gives K and a=b. Without one,
        // left(-1) returns the whole text, so a bare MAIL_PASS is refused here too.
        const auto split = pair.indexOf('=');
        const std::string key = pair.left(split).toStdString();
        if (key == "MAIL_PASS") {
            std::fprintf(stderr,
                         "talver: MAIL_PASS is not kept among the settings; use --set-mail-pass\n");
            return 2;
        }
        if (split < 0 || !IsMailSetting(key)) {
            // Prints the key alone, leaving the value off the terminal.
            std::fprintf(stderr, "talver: --mail-setting is KEY=VALUE of a mail setting (%s)\n",
                         qPrintable(pair.left(split < 0 ? pair.size() : split)));
            return 2;
        }
        values.emplace_back(key, pair.mid(split + 1).toStdString());
    }
    for (const auto& [key, value] : values) settings.Set(key, value);
    return 0;
}

}  // namespace talver
