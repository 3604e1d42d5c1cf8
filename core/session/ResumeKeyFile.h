#pragma once
// The match's resume key beside its match file in the data folder ("<stem>.key"): the host
// makes it when the match starts and tells the client, and both keep it, so that a client
// started again can prove that it returns to this match (a stranger cannot). The key is never
// logged.

#include <cstdint>
#include <string>
#include <vector>

namespace talver {

class DataFolder;
class Log;

class ResumeKeyFile {
  public:
    static constexpr size_t KEY_SIZE = 32;

    ResumeKeyFile(DataFolder& folder, Log& log) : folder_(folder), log_(log) {}

    // The key kept for the match `stem`; empty when there is none or it is not a key.
    std::vector<uint8_t> Load(const std::string& stem) const;
    // Keeps `key` for the match `stem`; false (logged) when it cannot be written.
    bool Save(const std::string& stem, const std::vector<uint8_t>& key) const;
    // The key kept for `stem`, or a new random one, kept when it can be.
    std::vector<uint8_t> LoadOrMake(const std::string& stem) const;
    // Whether `key` has the form of a key.
    static bool IsKey(const std::vector<uint8_t>& key) { return key.size() == KEY_SIZE; }
    // The file, in the data folder, of the key of the match `stem`.
    static std::string Name(const std::string& stem) { return stem + ".key"; }

  private:
    DataFolder& folder_;
    Log& log_;
};

}  // namespace talver
