#pragma once
// The relay allocation routes. An allocation records the relay node that serves it, so a join
// through any services process names that node's endpoint. Each handler returns its answer or
// throws ApiError.

#include <cstdint>
#include <string>

#include "services/api/ApiCall.h"
#include "services/store/Store.h"

namespace talver::services {

// The relay node new allocations are served by.
struct RelayNode {
    std::string node_id;     // the node's id
    std::string host;        // host name or address devices reach it at
    std::uint16_t port = 0;  // its UDP port
};

class RelayRoutes {
  public:
    RelayRoutes(Store& store, RelayNode node) : store_(store), node_(std::move(node)) {}

    HttpResponse Allocate(const ApiCall& call);  // POST /v1/relay/allocations → 201
    HttpResponse JoinCode(const ApiCall& call);  // GET /v1/relay/allocations/{id}/joincode
    HttpResponse Join(const ApiCall& call);      // POST /v1/relay/join → 200 joined

  private:
    Store& store_;
    RelayNode node_;
};

}  // namespace talver::services
