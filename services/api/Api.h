#pragma once
// The JSON API of talver-services: routes a request to its handler after the checks every
// request passes (body limit, rate limits, token), and logs one line per request.

#include <ostream>
#include <string>

#include "services/config/ServicesConfig.h"
#include "services/http/HttpExchange.h"

namespace talver::services {

class Metrics;
class Store;

struct ApiSettings {
    ServicesConfig config;         // limits and expiry times
    std::string relay_node;        // node id new allocations record
    std::string relay_host;        // host new allocations' endpoints name
    std::uint16_t relay_port = 0;  // UDP port new allocations' endpoints name
};

class Api {
  public:
    // `store`, `metrics` and `log` must outlive the Api.
    Api(ApiSettings settings, Store& store, Metrics& metrics, std::ostream& log);

    // Returns the answer to `request`. Never throws. Safe from several threads at once.
    HttpResponse Handle(const HttpRequest& request);

  private:
    ApiSettings settings_;
    Store& store_;
    Metrics& metrics_;
    std::ostream& log_;
};

}  // namespace talver::services
