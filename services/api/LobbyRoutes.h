#pragma once
// The lobby routes. Each handler returns its answer or throws ApiError; the caller has checked
// the token and the limits already. Access: only the host updates, heartbeats or deletes;
// member-only entries are shown to members only.

#include "services/api/ApiCall.h"
#include "services/api/RenderedLobbies.h"
#include "services/store/Store.h"

namespace talver::services {

class LobbyRoutes {
  public:
    explicit LobbyRoutes(Store& store) : store_(store) {}

    HttpResponse Create(const ApiCall& call);     // POST /v1/lobbies → 201 lobby
    HttpResponse Query(const ApiCall& call);      // POST /v1/lobbies/query → 200 results
    HttpResponse Join(const ApiCall& call);       // POST /v1/lobbies/{id}/join → 200 lobby
    HttpResponse Get(const ApiCall& call);        // GET /v1/lobbies/{id} → 200 lobby
    HttpResponse Update(const ApiCall& call);     // PATCH /v1/lobbies/{id} → 200 lobby
    HttpResponse Delete(const ApiCall& call);     // DELETE /v1/lobbies/{id} → 204
    HttpResponse Heartbeat(const ApiCall& call);  // POST /v1/lobbies/{id}/heartbeat → 204

  private:
    Store& store_;
    RenderedLobbies rendered_;  // the list queries answer from
};

}  // namespace talver::services
