#pragma once
// The platform log of one device: every line written reaches every subscriber (the log file,
// the session dump, the test). A line carries the domain that wrote it.
//
// Lines may be written from any thread; subscribing and unsubscribing belong to the thread that
// owns the log (the main thread) and must not race with writes from other threads.

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace talver {

enum class LogLevel { Info, Error };

// The kind of a logged message, as the platforms report it.
enum class LogType { Error, Assertion, Warning, Message, Exception };

// One logged message: its text, its call-stack text (may be empty) and its kind.
struct LogEntry {
    LogType type = LogType::Message;
    std::string text;
    std::string stack;
};

class Log {
  public:
    using Sink =
        std::function<void(LogLevel level, std::string_view domain, const std::string& line)>;
    using EntrySink = std::function<void(const LogEntry& entry)>;

    void Write(std::string_view domain, const std::string& line) {
        Emit(LogLevel::Info, domain, line);
        EmitEntry({LogType::Message, line, {}});
    }
    void Error(std::string_view domain, const std::string& line) {
        Emit(LogLevel::Error, domain, line);
        EmitEntry({LogType::Error, line, {}});
    }
    // A message with its kind and call-stack text (the toolkit's messages, caught exceptions).
    void Report(std::string_view domain, const LogEntry& entry) {
        const bool isError = entry.type == LogType::Error || entry.type == LogType::Exception;
        Emit(isError ? LogLevel::Error : LogLevel::Info, domain, entry.text);
        EmitEntry(entry);
    }

    // Adds a sink under `owner`; a second Subscribe with the same owner replaces the first.
    void Subscribe(const void* owner, Sink sink) { sinks_[owner] = std::move(sink); }
    void Unsubscribe(const void* owner) { sinks_.erase(owner); }
    // Adds a sink of whole entries (kind and call-stack text included) under `owner`.
    void SubscribeEntries(const void* owner, EntrySink sink) {
        entrySinks_[owner] = std::move(sink);
    }
    void UnsubscribeEntries(const void* owner) { entrySinks_.erase(owner); }

  private:
    void Emit(LogLevel level, std::string_view domain, const std::string& line) {
        for (auto& [owner, sink] : sinks_) sink(level, domain, line);
    }
    void EmitEntry(const LogEntry& entry) {
        for (auto& [owner, sink] : entrySinks_) sink(entry);
    }
    std::map<const void*, Sink> sinks_;
    std::map<const void*, EntrySink> entrySinks_;
};

}  // namespace talver
