#pragma once
// The device's place on the relay for a match, beside its match file in the data folder
// ("<stem>.relay"): the relay endpoint and the allocation this device binds with (its side's
// key among them). A program killed in a relay match and started again to continue it binds
// with it again, and the relay hands it the side its dead session held; a join code, once
// used, would not serve. Readable by the user only, like the match key; never logged.

#include <optional>
#include <string>

#include "core/platform/INetworkLayer.h"

namespace talver {

class DataFolder;
class Log;

class RelayPlaceFile {
  public:
    // Longest field kept (bytes); a file with a longer one is refused.
    static constexpr size_t MOST_FIELD = 512;

    RelayPlaceFile(DataFolder& folder, Log& log) : folder_(folder), log_(log) {}

    // The place kept for the match `stem`; nullopt when there is none or it is malformed.
    std::optional<RelayServerData> Load(const std::string& stem) const;
    // Keeps `place` for the match `stem`; false (logged) when it cannot be written.
    bool Save(const std::string& stem, const RelayServerData& place) const;
    // Sets the time of the place kept for `stem` to now, when there is one: the device is in
    // the match. Quiet on failure (the place then only ages).
    void Date(const std::string& stem) const;
    static std::string Name(const std::string& stem) { return stem + ".relay"; }

    // The text form: one field a line, the address, the port, then the allocation id, the
    // key and both connection data in hex.
    static std::string Encode(const RelayServerData& place);
    // nullopt for anything but a text Encode makes.
    static std::optional<RelayServerData> Decode(const std::string& text);

  private:
    DataFolder& folder_;
    Log& log_;
};

}  // namespace talver
