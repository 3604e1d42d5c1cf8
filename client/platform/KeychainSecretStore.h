#pragma once
// The platform's keychain through QtKeychain (the secret service or KWallet on a Linux desktop,
// the system keychain elsewhere), under the program's service name. A job that has not answered
// in `timeoutMs` ends with an error and its later answer is dropped. QtKeychain's fall-back to a
// plain-text file is off: where no keychain exists, a write fails. Callbacks run on the thread
// of the call's event loop and are dropped when the store is destroyed.

#include <QObject>
#include <QString>

#include "client/platform/ISecretStore.h"

namespace talver {

class KeychainSecretStore : public ISecretStore {
  public:
    explicit KeychainSecretStore(QString service = "talver", int timeoutMs = 10000);

    void Read(const std::string& key, ReadDone done) override;
    void Write(const std::string& key, const std::string& value, WriteDone done) override;

  private:
    QString service_;
    int timeoutMs_;
    QObject context_;  // owns the connections of the jobs still running
};

}  // namespace talver
