#pragma once
// The JSON of each lobby of a shared lobby list (Store::SharedLobbies), rendered once per
// list rather than once per query: as a member sees it and as anyone else does. Safe to call
// from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/store/LobbyRecord.h"

namespace talver::services {

class RenderedLobbies {
  public:
    struct Rendering {
        std::shared_ptr<const std::vector<LobbyRecord>> lobbies;  // the list rendered
        std::vector<std::string> public_json;  // lobby i's JSON as a non-member sees it
        std::vector<std::string> member_json;  // lobby i's JSON as a member sees it
    };

    // Returns the rendering of `lobbies`: the last one made when it is of the same list.
    std::shared_ptr<const Rendering> Of(std::shared_ptr<const std::vector<LobbyRecord>> lobbies);

  private:
    std::mutex mutex_;
    std::shared_ptr<const Rendering> last_;  // holds its list, so its address is not reused
};

}  // namespace talver::services
