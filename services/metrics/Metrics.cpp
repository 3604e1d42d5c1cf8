/*
 * Keeps counters, gauges and histograms in one prometheus registry and renders them as text. The
 * constructor registers the fixed families; series whose labels or names arrive at run time are
 * created on first use. mutex_ guards the lookup maps, while the values are updated after it is
 * released.
 */
#include "services/metrics/Metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <sstream>

namespace talver::services {

Metrics::Metrics() : registry_(std::make_shared<prometheus::Registry>()) {
    // The registry owns the families, so these pointers are valid as long as it lives. A labelled
    // family has no series until the first Add with its label values.
    requests_ = &prometheus::BuildCounter()
                     .Name("talver_http_requests_total")
                     .Help("API requests answered, by route pattern and status")
                     .Register(*registry_);
    request_seconds_ = &prometheus::BuildHistogram()
                            .Name("talver_http_request_duration_seconds")
                            .Help("Time from a request's last byte to its answer, by route")
                            .Register(*registry_);
    relay_datagrams_ = &prometheus::BuildCounter()
                            .Name("talver_relay_datagrams_total")
                            .Help("Relay datagrams, by direction (in, out)")
                            .Register(*registry_);
    relay_bytes_ = &prometheus::BuildCounter()
                        .Name("talver_relay_bytes_total")
                        .Help("Relay datagram bytes, by direction (in, out)")
                        .Register(*registry_);
    refusals_ = &prometheus::BuildCounter()
                     .Name("talver_refusals_total")
                     .Help("Refused requests and datagrams, by cause")
                     .Register(*registry_);
    // Add({}) creates the single unlabelled series at once, so the gauge is rendered as 0 before
    // its first Set.
    relay_sessions_ = &prometheus::BuildGauge()
                           .Name("talver_relay_sessions")
                           .Help("Relay sessions bound now")
                           .Register(*registry_)
                           .Add({});
    lobbies_ = &prometheus::BuildGauge()
                    .Name("talver_lobbies")
                    .Help("Live lobbies in the store")
                    .Register(*registry_)
                    .Add({});
    allocations_ = &prometheus::BuildGauge()
                        .Name("talver_allocations")
                        .Help("Live relay allocations in the store")
                        .Register(*registry_)
                        .Add({});
}

Metrics::~Metrics() = default;

// Each new pair of route and status adds a series that stays registered, so `route` has to be a
// pattern; raw paths would make the map and the output grow with each distinct URL.
void Metrics::CountRequest(std::string_view route, int status, double seconds) {
    std::string key = std::string(route) + " " + std::to_string(status);
    RequestSeries series;
    {
        std::lock_guard lock(mutex_);
        auto found = request_series_.find(key);
        if (found == request_series_.end()) {
            // Upper bounds in seconds: 0.03 falls in the 0.05 bucket, and anything above 1 only in
            // the implicit +Inf one.
            static const prometheus::Histogram::BucketBoundaries buckets = {
                0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1};
            series.count = &requests_->Add(
                {{"route", std::string(route)}, {"status", std::to_string(status)}});
            // Labelled by route alone. Add returns the existing histogram for labels it already
            // knows, so a route's 200 and 404 share one while their counters differ.
            series.seconds = &request_seconds_->Add({{"route", std::string(route)}}, buckets);
            found = request_series_.emplace(key, series).first;
        }
        // The pointers are copied out so that the metrics, which are thread-safe themselves, are
        // updated without holding the lock.
        series = found->second;
    }
    series.count->Increment();
    series.seconds->Observe(seconds);
}

void Metrics::CountRelayDatagrams(std::string_view direction, std::size_t datagrams,
                                  std::size_t bytes) {
    // Nothing is cached here: Add finds the series by its label on each call, and creates it the
    // first time.
    relay_datagrams_->Add({{"direction", std::string(direction)}})
        .Increment(static_cast<double>(datagrams));
    relay_bytes_->Add({{"direction", std::string(direction)}})
        .Increment(static_cast<double>(bytes));
}

void Metrics::CountRefusals(std::string_view cause, std::size_t count) {
    refusals_->Add({{"cause", std::string(cause)}}).Increment(static_cast<double>(count));
}

void Metrics::CountRefusal(std::string_view cause) {
    refusals_->Add({{"cause", std::string(cause)}}).Increment();
}

void Metrics::SetRelaySessions(std::size_t sessions) {
    relay_sessions_->Set(static_cast<double>(sessions));
}

// `help` is used only by the first call for a name; later calls just set the value.
void Metrics::SetGauge(std::string_view name, std::string_view help, double value) {
    prometheus::Gauge* gauge = nullptr;
    {
        std::lock_guard lock(mutex_);
        // operator[] enters a null pointer for a new name, which the test below takes as not yet
        // registered.
        auto& found = gauges_[std::string(name)];
        if (found == nullptr) {
            found = &prometheus::BuildGauge()
                         .Name(std::string(name))
                         .Help(std::string(help))
                         .Register(*registry_)
                         .Add({});
        }
        gauge = found;
    }
    gauge->Set(value);
}

// `count` is added to the total: calls with 3 and then 4 leave 7, where SetGauge would leave 4.
void Metrics::CountCounter(std::string_view name, std::string_view help, double count) {
    prometheus::Counter* counter = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto& found = counters_[std::string(name)];
        if (found == nullptr) {
            found = &prometheus::BuildCounter()
                         .Name(std::string(name))
                         .Help(std::string(help))
                         .Register(*registry_)
                         .Add({});
        }
        counter = found;
    }
    counter->Increment(count);
}

// Render reads the hook without a lock, so set it before another thread can render.
void Metrics::SetBeforeRender(std::function<void()> before) {
    before_render_ = std::move(before);
}

std::string Metrics::Render(std::size_t lobbies, std::size_t allocations) {
    // Runs ahead of Collect, so values the hook sets appear in this same output. mutex_ is not
    // held here, which lets the hook call SetGauge or CountCounter.
    if (before_render_) {
        before_render_();
    }
    lobbies_->Set(static_cast<double>(lobbies));
    allocations_->Set(static_cast<double>(allocations));
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}

}  // namespace talver::services
