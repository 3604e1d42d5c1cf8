/*
 * Passes SQLite's file calls on to the default VFS and keeps an undo log for the followed files,
 * so that unsynced changes can be taken back. Open decides whether a file is followed. Write and
 * Truncate log what they are about to replace, do the real work and then call Event; Sync calls
 * Event first and clears the file's log once the real sync succeeds. At the chosen number Event
 * goes into CutPower, which replays the log backwards and ends the process. The callbacks share
 * one global state that lives as long as the CrashVfs object, so connections using the VFS must be
 * closed before it is destroyed.
 */
#include "core/tests/CrashVfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace talver::test {

namespace {

// What a write or truncation replaced and the file's size before it.
struct Unsynced {
    // For a truncation this is the new size: cutting 4096 bytes to 1024 gives offset 1024, 3072
    // old bytes, sizeBefore 4096 and length 0.
    sqlite3_int64 offset;
    std::string old;  // the bytes the write covered that existed before, or the cut-off tail
    sqlite3_int64 sizeBefore;
    int length;  // bytes written; 0 for a truncation
};

struct State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    sqlite3_io_methods methods{};
    std::string follow;
    uint64_t events = 0, cutAt = 0;
    CrashVfs::Cut cut = CrashVfs::Cut::Drop;
    uint32_t seed = 0;
    int exitCode = 0;
    // By file (device and inode): a file renamed over keeps its own writes.
    std::map<std::pair<dev_t, ino_t>, std::vector<Unsynced>> unsynced;
    // A descriptor of each followed file, kept to the end: closing one would drop the locks
    // SQLite holds on the file in this process.
    std::map<std::pair<dev_t, ino_t>, int> fds;
};

// The file callbacks receive only a file pointer, so they reach the shared data through this
// global. Null means that no CrashVfs exists.
State* state = nullptr;

struct File {
    // Must stay the first member: SQLite hands back a pointer to it, which the callbacks cast to
    // File.
    sqlite3_file base;
    sqlite3_file* real;
    bool followed;
    std::pair<dev_t, ino_t> id;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

sqlite3_int64 SizeOf(sqlite3_file* real) {
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    return size;
}

// Puts back what the unsynced writes replaced, newest first; a torn write keeps some blocks.
[[noreturn]] void CutPower() {
    // The seed makes the sequence of coin flips repeatable; files take their flips in order of
    // device and inode number.
    std::mt19937 random(state->seed);
    for (auto& [id, writes] : state->unsynced) {
        const int fd = state->fds.at(id);
        const auto put = [fd](const std::string& bytes, size_t from, size_t n, off_t at) {
            if (pwrite(fd, bytes.data() + from, n, at) < 0) _exit(99);
        };
        // If the same bytes went from A to B to C, the log holds A, then B. Going backwards writes
        // B and then A; going forwards would leave B.
        for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
            if (state->cut == CrashVfs::Cut::Tear && w->length > 0) {
                // Blocks are counted from the start of the write and cover only bytes that existed
                // before: 1000 old bytes make one block of 512 and one of 488.
                for (size_t at = 0; at < w->old.size(); at += 512) {
                    if (random() % 2) continue;  // this block reached the platter
                    put(w->old, at, std::min<size_t>(512, w->old.size() - at),
                        w->offset + static_cast<off_t>(at));
                }
                // Bytes past the old end have no former content to restore, so the growth is kept
                // or cut off as a whole.
                if (w->offset + w->length > w->sizeBefore && random() % 2 &&
                    ftruncate(fd, w->sizeBefore) != 0)
                    _exit(99);
                continue;
            }
            if (!w->old.empty()) put(w->old, 0, w->old.size(), w->offset);
            // Cuts off what a write appended. For an undone truncation, the line above has already
            // written the lost tail back past the shorter end.
            if (ftruncate(fd, w->sizeBefore) != 0) _exit(99);
        }
    }
    _exit(state->exitCode);
}

// Truncations are counted here too, not just writes and syncs.
void Event() {
    ++state->events;
    if (state->cutAt != 0 && state->events == state->cutAt) CutPower();
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));  // unsynced writes stay unsynced
}

int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}

int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    File* file = reinterpret_cast<File*>(f);
    if (file->followed) {
        // The old bytes must be read before the real write replaces them. With a file of 1000
        // bytes and 512 written at 800, existing is 200, so 200 bytes are saved and an undo also
        // cuts the file back to 1000. A write starting at or past the end saves nothing but the
        // size.
        Unsynced w{off, {}, SizeOf(file->real), n};
        const sqlite3_int64 existing = std::max<sqlite3_int64>(0, w.sizeBefore - off);
        w.old.resize(static_cast<size_t>(std::min<sqlite3_int64>(n, existing)));
        if (!w.old.empty())
            file->real->pMethods->xRead(file->real, w.old.data(), static_cast<int>(w.old.size()),
                                        off);
        state->unsynced[file->id].push_back(std::move(w));
    }
    const int rc = file->real->pMethods->xWrite(file->real, buf, n, off);
    // Counted after the real write, so the write on which the cut falls is already in the log and
    // is dropped or torn with the others.
    if (file->followed) Event();
    return rc;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    File* file = reinterpret_cast<File*>(f);
    if (file->followed) {
        Unsynced w{size, {}, SizeOf(file->real), 0};
        if (w.sizeBefore > size) {
            w.old.resize(static_cast<size_t>(w.sizeBefore - size));
            file->real->pMethods->xRead(file->real, w.old.data(), static_cast<int>(w.old.size()),
                                        size);
        }
        state->unsynced[file->id].push_back(std::move(w));
    }
    const int rc = file->real->pMethods->xTruncate(file->real, size);
    if (file->followed) Event();
    return rc;
}

int Sync(sqlite3_file* f, int flags) {
    File* file = reinterpret_cast<File*>(f);
    if (file->followed) Event();  // the power may go before the sync ends
    const int rc = file->real->pMethods->xSync(file->real, flags);
    // After a failed sync the log stays, and a later cut can still take those writes back.
    if (file->followed && rc == SQLITE_OK) state->unsynced.erase(file->id);
    return rc;
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // The default VFS's own file object lies directly behind File in the block SQLite allocates;
    // szOsFile in the constructor adds up both sizes for this.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->followed = false;
    const int rc = state->real->xOpen(state->real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
        file->base.pMethods = nullptr;
        return rc;
    }
    file->base.pMethods = &state->methods;
    // Decided once per open. A temporary file without a name is not followed.
    if (name && std::string(name).find(state->follow) != std::string::npos) {
        struct stat st {};
        if (stat(name, &st) == 0) {
            file->id = {st.st_dev, st.st_ino};
            file->followed = true;
            // One descriptor serves all opens of the same file, and CutPower can use it even after
            // SQLite has closed its own.
            if (!state->fds.count(file->id)) state->fds[file->id] = open(name, O_RDWR | O_CLOEXEC);
        }
    }
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    struct stat st {};
    // A removal reaches the folder at once.
    if (stat(name, &st) == 0) state->unsynced.erase({st.st_dev, st.st_ino});
    return state->real->xDelete(state->real, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return state->real->xAccess(state->real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return state->real->xFullPathname(state->real, name, n, out);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return state->real->xRandomness(state->real, n, out);
}
int Sleep(sqlite3_vfs*, int micro) {
    return state->real->xSleep(state->real, micro);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return state->real->xCurrentTime(state->real, out);
}
int LastError(sqlite3_vfs*, int n, char* out) {
    return state->real->xGetLastError ? state->real->xGetLastError(state->real, n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return state->real->xCurrentTimeInt64(state->real, out);
}

}  // namespace

CrashVfs::CrashVfs(bool makeDefault) {
    if (state) throw std::logic_error("one CrashVfs at a time");
    state = new State;
    // Must come before the registration below: with makeDefault the lookup would otherwise find
    // this VFS, and its calls would go round in a circle.
    state->real = sqlite3_vfs_find(nullptr);
    sqlite3_io_methods& m = state->methods;
    m.iVersion = 2;  // no memory-mapped I/O: every write passes through xWrite
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    m.xFileSize = FileSize;
    m.xLock = Lock;
    m.xUnlock = Unlock;
    m.xCheckReservedLock = CheckReservedLock;
    m.xFileControl = FileControl;
    m.xSectorSize = SectorSize;
    m.xDeviceCharacteristics = DeviceCharacteristics;
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
    sqlite3_vfs& v = state->vfs;
    v.iVersion = 2;
    v.szOsFile = static_cast<int>(sizeof(File)) + state->real->szOsFile;
    v.mxPathname = state->real->mxPathname;
    v.zName = NAME;
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = LastError;
    v.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&v, makeDefault ? 1 : 0);
}

// Closing these descriptors drops this process's locks on the files, and open files still point to
// the method table inside state, so no connection may be left.
CrashVfs::~CrashVfs() {
    for (const auto& [id, fd] : state->fds) {
        if (fd >= 0) close(fd);
    }
    sqlite3_vfs_unregister(&state->vfs);
    // Registering it again with 1 makes it the default whether or not this VFS had taken that
    // place.
    sqlite3_vfs_register(state->real, 1);
    delete state;
    state = nullptr;
}

// Read by Open only, so files that are already open keep the choice made for them.
void CrashVfs::Follow(const std::string& part) {
    state->follow = part;
}

// The count runs from the creation of the VFS and is not reset here. After 10 events, 11 cuts at
// the next one, while 8 has passed and never cuts.
void CrashVfs::CutAt(uint64_t at, Cut cut, uint32_t seed, int exitCode) {
    state->cutAt = at;
    state->cut = cut;
    state->seed = seed;
    state->exitCode = exitCode;
}

uint64_t CrashVfs::Events() const {
    return state->events;
}

}  // namespace talver::test
