/*
 * Writes log entries to a file in the data folder and hands errors to a forwarding callback while
 * a connection stands. Attach subscribes Handle, which formats an entry, forwards it if it is an
 * error and then appends it. Errors from other threads wait in a queue that a frame callback
 * empties on the main thread. One mutex guards the file descriptor, another the queue.
 */
#include "core/platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The constructing thread counts as the main one and must also run the frames: on another thread
// DrainPending would only queue its lines again.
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
    std::lock_guard lock(fileMutex_);
    CloseFile();
}

// The caller holds fileMutex_. The value -1 makes the next Append open the file again.
void LogFile::CloseFile() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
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
    CloseFile();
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
    // An error logged by the forwarding call itself comes back here on the same thread; it is
    // still written to the file but not forwarded, which would recurse.
    if (IsErrorType(entry.type) && !passingOn) PassOn(line);
    Append(line);
}

void LogFile::PassOn(const std::string& line) {
    if (std::this_thread::get_id() != mainThread_) {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(line);
        return;
    }
    // Without a connection the line is dropped here, not kept for later; a queued line meets this
    // test when it is drained.
    if (!forward_ || !isConnected_ || !isConnected_()) return;
    passingOn = true;
    try {
        forward_(line);
    } catch (...) {
        // Left set, the flag would stop this thread from forwarding any later error.
        passingOn = false;
        throw;
    }
    passingOn = false;
}

void LogFile::DrainPending() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapping empties the queue under the lock, so forwarding runs without it and other
        // threads can go on logging.
        lines.swap(pending_);
    }
    for (const auto& line : lines) PassOn(line);
}

namespace {

// Writes all of `bytes` to `fd`; false with errno set when that fails.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 6 of 10 bytes go, the next round starts at offset 6 with
        // 4 left.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the open file `fd` was deleted (or replaced) behind its back.
bool LostName(int fd) {
    struct stat st {};
    // A deleted file stays writable through its descriptor, but its link count is 0 and the lines
    // would vanish with it.
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

}  // namespace

void LogFile::Append(const std::string& line) {
    std::lock_guard lock(fileMutex_);
    try {
        if (out_ >= 0 && LostName(out_)) CloseFile();
        if (out_ < 0) {
            const std::string path = folder_.FullPath(FILE_NAME);
            out_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (out_ < 0) throw std::runtime_error("Не удалось открыть файл для записи: " + path);
        }
        // One write for the whole entry: entries of other threads and processes never cut in.
        if (!WriteAll(out_, line + '\n')) {
            // Read before CloseFile, because close may change errno.
            const std::string why = std::strerror(errno);
            CloseFile();
            throw std::runtime_error("Не удалось записать файл: " + folder_.FullPath(FILE_NAME) +
                                     ": " + why);
        }
    } catch (const std::exception& e) {
        // Straight to the system log: through the platform log it would come back here.
        systemLog_(std::string("Exception: ") + e.what());
    }
}

}  // namespace talver
