#pragma once
// The platform log of one device: every line written reaches every subscriber (the log file,
// the session dump, the test). A line carries the domain that wrote it.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace talver {

enum class LogLevel { Info, Error };

class Log {
  public:
    using Sink =
        std::function<void(LogLevel level, std::string_view domain, const std::string& line)>;

    void Write(std::string_view domain, const std::string& line) {
        Emit(LogLevel::Info, domain, line);
    }
    void Error(std::string_view domain, const std::string& line) {
        Emit(LogLevel::Error, domain, line);
    }

    // Adds a sink under `owner`; a second Subscribe with the same owner replaces the first.
    void Subscribe(const void* owner, Sink sink) { sinks_[owner] = std::move(sink); }
    void Unsubscribe(const void* owner) { sinks_.erase(owner); }

  private:
    void Emit(LogLevel level, std::string_view domain, const std::string& line) {
        for (auto& [owner, sink] : sinks_) sink(level, domain, line);
    }
    std::map<const void*, Sink> sinks_;
};

}  // namespace talver
