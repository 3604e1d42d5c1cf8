#pragma once
// The platform's store of secrets (the keychain), one text value per key. Every call ends with
// its callback, at once or later, on the thread that made the call (later: from that thread's
// event loop). An implementation bounds the time it waits for the platform and never writes a
// secret anywhere but the keychain.

#include <functional>
#include <optional>
#include <string>

namespace talver {

class ISecretStore {
  public:
    // `value`: the stored secret, nullopt when there is none; `error`: set when the store could
    // not be asked (no keychain on this system, access refused, no answer in time).
    using ReadDone = std::function<void(const std::optional<std::string>& value,
                                        const std::optional<std::string>& error)>;
    // `error`: nullopt when the secret was stored.
    using WriteDone = std::function<void(const std::optional<std::string>& error)>;

    virtual ~ISecretStore() = default;
    virtual void Read(const std::string& key, ReadDone done) = 0;
    virtual void Write(const std::string& key, const std::string& value, WriteDone done) = 0;
};

}  // namespace talver
