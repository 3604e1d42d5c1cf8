/*
 * Reads figures about the running process from /proc and system calls and hands them to the shared
 * Metrics. The constructor works out the start time once. Each Update parses /proc/self/stat
 * afresh, adds the CPU time gained since the last call to a counter and overwrites the gauges. An
 * index into the parsed fields is the proc(5) field number minus 3.
 */
#include "services/metrics/ProcessMetrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "services/metrics/Metrics.h"

namespace talver::services {
namespace {

// Returns the fields of /proc/self/stat after the command name (field 3 on).
std::vector<std::string> StatFields() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    // The command name may itself hold spaces and parentheses, so the split starts after the last
    // one: "7 (a b) c) S 1" gives "S" and "1".
    auto close = text.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

double BootTimeSeconds() {
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("btime ", 0) == 0) return std::stod(line.substr(6));
    }
    return 0;
}

}  // namespace

ProcessMetrics::ProcessMetrics(Metrics& metrics) : metrics_(metrics) {
    const auto fields = StatFields();
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (fields.size() > 19 && ticks > 0) {
        // Field 19 counts clock ticks since boot: with btime 1700000000, 5000 ticks at 100 a
        // second give 1700000050.
        start_time_s_ = BootTimeSeconds() + std::stod(fields[19]) / ticks;  // starttime
    }
}

void ProcessMetrics::Update() {
    const auto fields = StatFields();
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    if (fields.size() > 21 && ticks > 0) {
        const double cpu = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;  // utime+stime
        // The counter takes increments, so only the growth goes in: 250 + 50 ticks at 100 a second
        // make 3 s, and with 2.8 s counted before, 0.2 is added.
        if (cpu > cpu_seconds_) {
            metrics_.CountCounter("process_cpu_seconds_total",
                                  "User and system CPU time spent, seconds", cpu - cpu_seconds_);
            cpu_seconds_ = cpu;
        }
        metrics_.SetGauge("process_virtual_memory_bytes", "Virtual memory size, bytes",
                          std::stod(fields[20]));
        // Field 21 counts pages, while field 20 is already in bytes.
        metrics_.SetGauge("process_resident_memory_bytes", "Resident memory size, bytes",
                          std::stod(fields[21]) * page);
    }
    std::error_code ec;
    double open = 0;
    // The error_code forms keep a failure from throwing; it ends the loop with the count so far.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++open;
    }
    metrics_.SetGauge("process_open_fds", "Open file descriptors", open);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        metrics_.SetGauge("process_max_fds", "Most file descriptors the process may open",
                          static_cast<double>(limit.rlim_cur));
    }
    metrics_.SetGauge("process_start_time_seconds", "Start time since the epoch, seconds",
                      start_time_s_);
}

}  // namespace talver::services
