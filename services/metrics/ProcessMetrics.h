#pragma once
// The standard process metrics of this process, read from /proc when /metrics is scraped:
// process_cpu_seconds_total, process_resident_memory_bytes, process_virtual_memory_bytes,
// process_open_fds, process_max_fds and process_start_time_seconds.

#include <cstdint>

namespace talver::services {

class Metrics;

class ProcessMetrics {
  public:
    // `metrics` outlives this object.
    explicit ProcessMetrics(Metrics& metrics);

    // Reads /proc/self and sets the metrics. Safe from one thread at a time.
    void Update();

  private:
    Metrics& metrics_;
    double cpu_seconds_ = 0;  // what process_cpu_seconds_total holds so far
    double start_time_s_ = 0;
};

}  // namespace talver::services
