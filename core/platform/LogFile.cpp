/*
 * Copies the entries of an attached log to a file in the data folder and hands error lines to a
 * forward callback. The file is written on whichever thread logs, under fileMutex_. Forwarding
 * happens only on the thread that built the object: errors from other threads wait in pending_
 * until the frame callback drains them, so that thread must also run the frame loop.
 */
#include "core/platform/LogFile.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/platform/DataFolder.h"
#include "core/platform/FrameLoop.h"

namespace talver {

namespace {

// Set while this thread passes an entry on, so that what the call logs is not passed again.
thread_local bool passingOn = false;

bool IsErrorType(LogType type) {
    return type == LogType::Error || type == LogType::Exception;
}

}  // namespace

LogFile::LogFile(DataFolder& folder, FrameLoop& frames, IsConnected isConnected, Forward forward,
                 SystemLog systemLog)
    : folder_(folder),
      frames_(frames),
      isConnected_(std::move(isConnected)),
      forward_(std::move(forward)),
      systemLog_(std::move(systemLog)),
      mainThread_(std::this_thread::get_id()) {
    if (!systemLog_) {
        systemLog_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    }
    frames_.OnFrame(this, [this](float) { DrainPending(); });
}

LogFile::~LogFile() {
    Detach();
    frames_.CancelAll(this);
}

void LogFile::Attach(Log& log) {
    Detach();
    log_ = &log;
    log.SubscribeEntries(this, [this](const LogEntry& entry) { Handle(entry); });
}

void LogFile::Detach() {
    if (log_) log_->UnsubscribeEntries(this);
    log_ = nullptr;
}

void LogFile::Clear() {
    std::lock_guard lock(fileMutex_);
    // Closed before the delete, so later lines do not go into a removed file; the next Append
    // opens a new one.
    out_.close();
    try {
        folder_.Delete(FILE_NAME);
    } catch (const std::exception& e) {
        systemLog_(std::string("Exception: ") + e.what());
    }
}

std::string LogFile::Format(const LogEntry& entry) {
    if (IsErrorType(entry.type)) return entry.text + " >> " + entry.stack;
    return entry.text;
}

void LogFile::Handle(const LogEntry& entry) {
    const std::string line = Format(entry);
    // While this thread is forwarding, an error logged by the callback still goes to the file but
    // is not forwarded, which could recurse without end.
    if (IsErrorType(entry.type) && !passingOn) PassOn(line);
    Append(line);
}

void LogFile::PassOn(const std::string& line) {
    if (std::this_thread::get_id() != mainThread_) {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(line);
        return;
    }
    // An error that comes while not connected is dropped here, not kept for later; Handle still
    // appends it to the file.
    if (!forward_ || !isConnected_ || !isConnected_()) return;
    passingOn = true;
    try {
        forward_(line);
    } catch (...) {
        passingOn = false;
        throw;
    }
    passingOn = false;
}

void LogFile::DrainPending() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapped out so that pendingMutex_ is free while forward_ runs and other threads can go
        // on queueing.
        lines.swap(pending_);
    }
    for (const auto& line : lines) PassOn(line);
}

void LogFile::Append(const std::string& line) {
    // Held during systemLog_ too, so that callback must not write to the attached log: Append
    // would lock the same mutex again.
    std::lock_guard lock(fileMutex_);
    try {
        // One stat instead of an open and a close per entry: the file may have been deleted.
        if (out_.is_open() && !folder_.Exists(FILE_NAME)) out_.close();
        const std::string path = folder_.FullPath(FILE_NAME);
        if (!out_.is_open()) {
            out_.clear();
            out_.open(path, std::ios::binary | std::ios::app);
            if (!out_) throw std::runtime_error("Не удалось открыть файл для записи: " + path);
        }
        out_.write(line.data(), static_cast<std::streamsize>(line.size()));
        out_.put('\n');
        out_.flush();
        if (!out_) {
            // Closed so that the next entry tries to open the file afresh.
            out_.close();
            throw std::runtime_error("Не удалось записать файл: " + path);
        }
    } catch (const std::exception& e) {
        // Straight to the system log: through the platform log it would come back here.
        systemLog_(std::string("Exception: ") + e.what());
    }
}

}  // namespace talver
