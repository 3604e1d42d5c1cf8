#pragma once
// The key-value store of user settings (the player's name, mail settings, network overrides).

#include <map>
#include <optional>
#include <string>

namespace talver {

class ISettings {
  public:
    virtual ~ISettings() = default;
    // The stored value; nullopt when the key was never set.
    virtual std::optional<std::string> Get(const std::string& key) const = 0;
    virtual void Set(const std::string& key, const std::string& value) = 0;

    std::string GetOr(const std::string& key, const std::string& fallback) const {
        return Get(key).value_or(fallback);
    }
};

// Settings held in memory only.
class InMemorySettings : public ISettings {
  public:
    std::optional<std::string> Get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void Set(const std::string& key, const std::string& value) override { values_[key] = value; }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace talver
