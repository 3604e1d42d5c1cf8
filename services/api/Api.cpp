#include "services/api/Api.h"

#include "services/metrics/Metrics.h"
#include "services/store/Store.h"

namespace talver::services {

Api::Api(ApiSettings settings, Store& store, Metrics& metrics, std::ostream& log)
    : settings_(std::move(settings)), store_(store), metrics_(metrics), log_(log) {}

HttpResponse Api::Handle(const HttpRequest& request) {
    if (request.method == "GET" && request.target == "/healthz") {
        return {200, "text/plain", "ok\n"};
    }
    if (request.method == "GET" && request.target == "/metrics") {
        return {200, "text/plain; version=0.0.4",
                metrics_.Render(store_.CountLobbies(), store_.CountAllocations())};
    }
    return {404, "application/json", R"({"error":{"message":"no such route","code":404}})"};
}

}  // namespace talver::services
