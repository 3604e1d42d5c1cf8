/*
 * Keeps a mail password in memory, filled by an asynchronous keychain read or a successful write,
 * with a fallback source behind it. Load starts the read, and Get can be called before it ends
 * because it uses the fallback until fromKeychain_ is set.
 */
#include "client/platform/KeychainMailPassword.h"

#include "core/platform/Log.h"

namespace talver {

KeychainMailPassword::KeychainMailPassword(ISecretStore& store, Log& log,
                                           MailPasswordSource fallback)
    : store_(store), log_(log), fallback_(std::move(fallback)) {}

void KeychainMailPassword::Load(const ISettings& settings) {
    RefuseClearMailPassword(settings, log_);
    // The callback holds `this` and may run later, so the object has to live until the read has
    // ended.
    store_.Read(KEY, [this](const std::optional<std::string>& value,
                            const std::optional<std::string>& error) {
        if (error) {
            log_.Write("mail", "Хранилище паролей недоступно (" + *error +
                                   "): пароль MAIL_PASS берётся из окружения");
        } else if (!value || value->empty()) {
            log_.Write("mail", "В хранилище паролей нет MAIL_PASS: пароль берётся из окружения");
        } else {
            fromKeychain_ = *value;
            log_.Write("mail", "Пароль MAIL_PASS взят из хранилища паролей");
        }
    });
}

std::optional<std::string> KeychainMailPassword::Get() const {
    if (fromKeychain_) return fromKeychain_;
    // Calling an empty std::function would throw, so having no fallback gives nullopt.
    return fallback_ ? fallback_() : std::nullopt;
}

MailPasswordSource KeychainMailPassword::Source() const {
    return [this] { return Get(); };
}

void KeychainMailPassword::Store(const std::string& password, ISecretStore::WriteDone done) {
    store_.Write(KEY, password, [this, password, done](const std::optional<std::string>& error) {
        // Only a successful write replaces the password in use, and it does so before `done`,
        // which can therefore already call Get.
        if (!error) fromKeychain_ = password;
        done(error);
    });
}

}  // namespace talver
