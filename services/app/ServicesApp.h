#pragma once
// The composition root of talver-services: builds the store, the metrics, the API, the HTTP
// server and the relay from the settings, serves until SIGTERM or SIGINT, then shuts down
// cleanly (stops accepting, answers the requests in flight, lets the relay tell its peers).

#include <ostream>

#include "services/config/ServicesConfig.h"

namespace talver::services {

class ServicesApp {
  public:
    explicit ServicesApp(ServicesConfig config) : config_(std::move(config)) {}

    // Serves until a stop signal. Writes the first line ("talver-services: api ... relay dtls
    // ...") to `out` and flushes it once both sockets listen; logs to `log`. Returns the exit
    // status: 0 after a clean shutdown. Throws std::exception when it cannot start.
    int Run(std::ostream& out, std::ostream& log);

  private:
    ServicesConfig config_;
};

}  // namespace talver::services
