#pragma once
// The log file of one run: every entry of the platform log appended to "log.txt" in the data
// folder, one whole entry at a time whatever thread logged it. Error and exception entries are
// also passed to the networking layer's host log while the device is connected; what that call
// logs in turn is written but not passed on again. Entries logged off the main thread are
// passed on at the next frame, as the networking layer belongs to the main thread. The file
// stays open between entries; each entry is one write() to it, so an entry handed to the file
// is the kernel's once Handle() returns and survives a crash of the process. It is opened again
// when it went away (a restart deletes it): the open file, not the path, is asked whether it
// still has a name, which costs no walk through the folder.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/Log.h"

namespace talver {

class DataFolder;
class FrameLoop;

class LogFile {
  public:
    static constexpr const char* FILE_NAME = "log.txt";

    using IsConnected = std::function<bool()>;
    using Forward = std::function<void(const std::string& line)>;
    using SystemLog = std::function<void(const std::string& line)>;

    // Built on the main thread. systemLog receives the write failures (stderr when empty).
    LogFile(DataFolder& folder, FrameLoop& frames, IsConnected isConnected, Forward forward,
            SystemLog systemLog = {});
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Subscribes to / leaves `log`; on the main thread.
    void Attach(Log& log);
    void Detach();

    // Deletes the log file of an earlier run.
    void Clear();

    // Writes one entry (any thread) and passes an error on when connected.
    void Handle(const LogEntry& entry);

    // The line of an entry as written (without its line break).
    static std::string Format(const LogEntry& entry);

  private:
    void Append(const std::string& line);
    // Closes out_; under fileMutex_.
    void CloseFile();
    void PassOn(const std::string& line);
    void DrainPending();

    DataFolder& folder_;
    FrameLoop& frames_;
    IsConnected isConnected_;
    Forward forward_;
    SystemLog systemLog_;
    Log* log_ = nullptr;
    std::thread::id mainThread_;
    std::mutex fileMutex_;
    int out_ = -1;  // "log.txt" opened for appending, or -1; under fileMutex_
    std::mutex pendingMutex_;
    std::vector<std::string> pending_;  // errors logged off the main thread, to pass on
};

}  // namespace talver
