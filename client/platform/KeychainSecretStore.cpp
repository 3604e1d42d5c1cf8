/*
 * Turns each read or write into one QtKeychain job and reports its end through the caller's
 * callback. Run races the job's finished signal against a timer and passes on whichever comes
 * first, with nullptr standing for the timeout; ErrorOf turns that outcome into the error text or
 * nullopt.
 */
#include "client/platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QTimer>
#include <memory>

namespace talver {

namespace {

// Starts `job` and calls `finished` once: with the job when it ends, or with nullptr when it
// has not ended after `timeoutMs`.
void Run(QKeychain::Job* job, QObject& context, int timeoutMs,
         std::function<void(QKeychain::Job*)> finished) {
    // Both the signal and the timer hold this one function. The first to fire empties it, so the
    // second finds nothing to call.
    auto once = std::make_shared<std::function<void(QKeychain::Job*)>>(std::move(finished));
    auto call = [once](QKeychain::Job* ended) {
        if (!*once) return;
        auto f = std::move(*once);
        *once = nullptr;
        f(ended);
    };
    // The job deletes itself when it ends, even after a timeout has already been reported.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, &context, call);
    QTimer::singleShot(timeoutMs, &context, [call] { call(nullptr); });
    job->start();
}

std::optional<std::string> ErrorOf(QKeychain::Job* job, int timeoutMs) {
    if (!job) return "нет ответа за " + std::to_string(timeoutMs / 1000) + " с";
    if (job->error() == QKeychain::NoError) return std::nullopt;
    return job->errorString().toStdString() + ", код " + std::to_string(job->error());
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

void KeychainSecretStore::Read(const std::string& key, ReadDone done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    Run(job, context_, timeoutMs_, [this, done](QKeychain::Job* ended) {
        // A missing entry is an answer, not a failure: both value and error are nullopt.
        if (ended && ended->error() == QKeychain::EntryNotFound) return done(std::nullopt, {});
        if (auto error = ErrorOf(ended, timeoutMs_)) return done(std::nullopt, error);
        // Here `ended` is not null, since ErrorOf gives an error for nullptr, and it is the read
        // job made above.
        done(static_cast<QKeychain::ReadPasswordJob*>(ended)->textData().toStdString(), {});
    });
}

void KeychainSecretStore::Write(const std::string& key, const std::string& value, WriteDone done) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    Run(job, context_, timeoutMs_,
        [this, done](QKeychain::Job* ended) { done(ErrorOf(ended, timeoutMs_)); });
}

}  // namespace talver
