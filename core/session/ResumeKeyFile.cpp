/*
 * Keeps a match's 32-byte resume key in the data folder and makes one when none can be loaded;
 * exceptions from reading or writing become a log line and an empty key or false.
 */
#include "core/session/ResumeKeyFile.h"

#include <exception>

#include "core/platform/DataFolder.h"
#include "core/platform/Log.h"
#include "net/crypto/SystemRandom.h"

namespace talver {

namespace {

constexpr const char* kDomain = "session";

}  // namespace

std::vector<uint8_t> ResumeKeyFile::Load(const std::string& stem) const {
    try {
        if (!folder_.Exists(Name(stem))) return {};
        auto key = folder_.ReadAll(Name(stem));
        if (IsKey(key)) return key;
        log_.Error(kDomain, "Ключ возвращения в партию " + stem + " повреждён");
    } catch (const std::exception& e) {
        log_.Error(kDomain, e.what());
    }
    return {};
}

bool ResumeKeyFile::Save(const std::string& stem, const std::vector<uint8_t>& key) const {
    try {
        folder_.WritePrivate(Name(stem), key);
        return true;
    } catch (const std::exception& e) {
        log_.Error(kDomain, e.what());
        return false;
    }
}

// An empty answer from Load, be it for no file, a wrong length or a failed read, leads to a new
// key that is written over what was kept.
std::vector<uint8_t> ResumeKeyFile::LoadOrMake(const std::string& stem) const {
    auto key = Load(stem);
    if (!key.empty()) return key;
    // Sized first: the generator fills the bytes that are there, and an empty vector has none.
    key.resize(KEY_SIZE);
    net::SystemRandom()(key);
    Save(stem, key);  // unsaved, it still serves while this program runs
    return key;
}

}  // namespace talver
