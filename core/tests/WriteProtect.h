#pragma once
// Makes a file or folder unwritable for the test's lifetime: its write permissions removed and,
// for a process that ignores permissions (root), the file system's immutable flag set. Holds()
// tells whether it took; tests skip when it did not.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace talver::test {

class WriteProtect {
  public:
    explicit WriteProtect(std::string path) : path_(std::move(path)) {
        struct stat st {};
        if (stat(path_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        chmod(path_.c_str(), mode_ & ~0222);
        if (geteuid() == 0) immutable_ = SetImmutable(true);
    }
    ~WriteProtect() {
        if (immutable_) SetImmutable(false);
        chmod(path_.c_str(), mode_);
    }
    WriteProtect(const WriteProtect&) = delete;
    WriteProtect& operator=(const WriteProtect&) = delete;

    bool Holds() const { return access(path_.c_str(), W_OK) != 0; }

  private:
    bool SetImmutable(bool on) {
        const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return done;
    }

    std::string path_;
    mode_t mode_ = 0644;
    bool immutable_ = false;
};

}  // namespace talver::test
