/*
 * Caches the JSON of the latest lobby list, recognising the list by its pointer, not its contents.
 */
#include "services/api/RenderedLobbies.h"

#include "services/api/JsonWire.h"

namespace talver::services {

std::shared_ptr<const RenderedLobbies::Rendering> RenderedLobbies::Of(
    std::shared_ptr<const std::vector<LobbyRecord>> lobbies) {
    {
        std::lock_guard lock(mutex_);
        if (last_ && last_->lobbies == lobbies) {
            return last_;
        }
    }
    // Rendering runs outside the lock so other queries need not wait; threads that miss together
    // each render, and the last to finish is kept.
    auto rendering = std::make_shared<Rendering>();
    for (const auto& lobby : *lobbies) {
        rendering->public_json.push_back(LobbyJson(lobby, false));
        rendering->member_json.push_back(LobbyJson(lobby, true));
    }
    rendering->lobbies = std::move(lobbies);
    std::lock_guard lock(mutex_);
    last_ = rendering;
    return rendering;
}

}  // namespace talver::services
