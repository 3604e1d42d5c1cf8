#pragma once
// One routed request as a route handler sees it, and the helpers that build answers.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/http/HttpExchange.h"

namespace talver::services {

struct ApiCall {
    const HttpRequest& request;       // the request
    std::vector<std::string> params;  // the {id} parts of the path, in order
    std::string player_id;            // the signed-in caller (empty on open routes)
};

// Returns `body` as a JSON answer under `status`.
inline HttpResponse JsonReply(int status, const nlohmann::json& body) {
    return {status, "application/json",
            body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// Returns JSON text already written as the answer under `status`.
inline HttpResponse JsonTextReply(int status, std::string text) {
    return {status, "application/json", std::move(text)};
}

// Returns an answer with no body.
inline HttpResponse EmptyReply(int status) {
    return {status, "", ""};
}

// Returns {"error": {"message", "code"}} under `status`.
inline HttpResponse ErrorReply(int status, const std::string& message) {
    return JsonReply(status, {{"error", {{"message", message}, {"code", status}}}});
}

}  // namespace talver::services
