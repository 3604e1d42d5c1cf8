#include "core/db/DbFileLock.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/db/DataError.h"

namespace talver {

namespace {

// Whether `fd` is still the file at `path`: a claim that held it may have replaced the file
// between this one's open and its lock.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

DataError OpenElsewhere(const std::string& path) {
    return DataError("Партия «" + path + "» уже открыта в другой программе.", SQLITE_BUSY);
}

}  // namespace

DbFileLock::DbFileLock(const std::string& dbPath, bool create) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Never waits: a named pipe in the file's place is refused by the connection's checks.
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
        const int fd = open(dbPath.c_str(), flags, 0644);
        if (fd < 0 && errno == ENOENT && !create) return;
        if (fd < 0) {
            throw DataError("Не удалось открыть файл БД «" + dbPath + "»: " + strerror(errno),
                            SQLITE_CANTOPEN);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK || error == EINTR) throw OpenElsewhere(dbPath);
            throw DataError("Не удалось занять файл БД «" + dbPath + "»: " + strerror(error),
                            SQLITE_CANTOPEN);
        }
        if (StillNamed(fd, dbPath)) {
            fd_ = fd;
            return;
        }
        close(fd);
    }
    throw OpenElsewhere(dbPath);
}

DbFileLock::~DbFileLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace talver
