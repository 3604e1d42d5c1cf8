/*
 * Wraps SQLite's default file system in one that passes calls on to the real one but checks a
 * shared set of folders before each write. Install registers the wrapper once for the process;
 * Open then gives each file a small header in front of the real file's storage, and the method
 * table uses it to find the real methods and the path. Constructing a FullDisk adds its folder to
 * the set and destroying it takes the folder out, so files already open through the wrapper change
 * behaviour at once. A connection must therefore be opened after Install to be affected.
 */
#pragma once
// A full disk for the match files of one folder, in process: while a FullDisk lives, SQLite's
// default file system (registered around the real one for connections opened from then on)
// refuses every write to a file under the folder with SQLITE_FULL, as a device without room
// does. Reading, locking and the shared memory of the write-ahead log work as before.

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace talver::test {

class FullDisk {
  public:
    explicit FullDisk(std::string folder) : folder_(std::move(folder)) {
        Install();
        std::lock_guard lock(Mutex());
        Full().insert(folder_);
    }
    ~FullDisk() {
        std::lock_guard lock(Mutex());
        Full().erase(folder_);
    }
    // Not copyable: the destructor of a copy would lift the full state while the other object
    // still lives.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Puts the file system in place for connections opened afterwards (a device's match file
    // opened before it is not affected); idempotent.
    static void Install() {
        static std::once_flag once;
        std::call_once(once, [] {
            // Must come before the registration below; afterwards the default would be the wrapper
            // itself, and Open would call itself without end.
            Real() = sqlite3_vfs_find(nullptr);
            // Static because SQLite keeps the pointer after registering. Copying the real
            // structure keeps its private data and the functions not replaced here, such as
            // deleting files.
            static sqlite3_vfs vfs = *Real();
            vfs.zName = "talver-full-disk";
            // SQLite allocates this many bytes per open file, so there must be room for the header
            // and the real file behind it.
            vfs.szOsFile = static_cast<int>(sizeof(File)) + Real()->szOsFile;
            vfs.xOpen = Open;
            // The 1 makes it the default, so connections that name no file system get it.
            sqlite3_vfs_register(&vfs, 1);
        });
    }

  private:
    struct File {
        // Must stay the first member: SQLite hands out a pointer to it, and Of casts that pointer
        // back to the whole header.
        sqlite3_file base;
        const sqlite3_io_methods* methods;  // the real file's
        bool underFull;                     // opened under a folder that may be full
        std::string* path;
        // The real file begins right behind this header, in the extra bytes asked for in Install.
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::set<std::string>& Full() {
        static std::set<std::string> folders;
        return folders;
    }
    static sqlite3_vfs*& Real() {
        static sqlite3_vfs* real = nullptr;
        return real;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the folder /tmp/a covers /tmp/a/game.db and also the -wal file beside it. It is asked at
    // every write, not at opening.
    static bool IsFull(const std::string& path) {
        std::lock_guard lock(Mutex());
        for (const std::string& folder : Full()) {
            if (path.rfind(folder, 0) == 0) return true;
        }
        return false;
    }
    static File& Of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
        File& file = Of(f);
        // Clears only the header, not the real file's part behind it. The memory is raw storage
        // from SQLite, so no constructor has run, and the path is a pointer that is created and
        // deleted by hand.
        std::memset(&file, 0, sizeof(File));
        file.path = new std::string(name != nullptr ? name : "");
        const int rc = Real()->xOpen(Real(), name, file.Real(), flags, out);
        // Kept per file, as the real file system may choose different methods for different files.
        file.methods = file.Real()->pMethods;
        if (rc != SQLITE_OK || file.methods == nullptr) {
            delete file.path;
            file.path = nullptr;
            // With null methods SQLite does not call xClose for this file, so the path has to be
            // freed here.
            file.base.pMethods = nullptr;
            return rc;
        }
        file.base.pMethods = &Methods();
        return rc;
    }

    static const sqlite3_io_methods& Methods() {
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            // Tells SQLite which members it may use: the shared memory calls need version 2, the
            // fetch pair version 3.
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) {
                File& file = Of(f);
                // The real file is closed first, then the path is freed; the storage of the header
                // itself belongs to SQLite.
                const int rc = file.methods->xClose(file.Real());
                delete file.path;
                file.path = nullptr;
                return rc;
            };
            m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
                return Of(f).methods->xRead(Of(f).Real(), b, n, at);
            };
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
                // Refused before the real write is called, so no part of the data reaches the
                // file.
                if (IsFull(*Of(f).path)) return SQLITE_FULL;
                return Of(f).methods->xWrite(Of(f).Real(), b, n, at);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return Of(f).methods->xTruncate(Of(f).Real(), size);
            };
            m.xSync = [](sqlite3_file* f, int flags) {
                return Of(f).methods->xSync(Of(f).Real(), flags);
            };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return Of(f).methods->xFileSize(Of(f).Real(), size);
            };
            m.xLock = [](sqlite3_file* f, int l) { return Of(f).methods->xLock(Of(f).Real(), l); };
            m.xUnlock = [](sqlite3_file* f, int l) {
                return Of(f).methods->xUnlock(Of(f).Real(), l);
            };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return Of(f).methods->xCheckReservedLock(Of(f).Real(), out);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return Of(f).methods->xFileControl(Of(f).Real(), op, arg);
            };
            m.xSectorSize = [](sqlite3_file* f) {
                return Of(f).methods->xSectorSize(Of(f).Real());
            };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return Of(f).methods->xDeviceCharacteristics(Of(f).Real());
            };
            // The log's index is shared memory and does not pass through xWrite, so it goes on
            // changing while the folder is full.
            m.xShmMap = [](sqlite3_file* f, int pg, int size, int extend, void volatile** out) {
                return Of(f).methods->xShmMap(Of(f).Real(), pg, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return Of(f).methods->xShmLock(Of(f).Real(), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { Of(f).methods->xShmBarrier(Of(f).Real()); };
            m.xShmUnmap = [](sqlite3_file* f, int del) {
                return Of(f).methods->xShmUnmap(Of(f).Real(), del);
            };
            // No memory-mapped reads: every page goes through xRead.
            m.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** out) {
                *out = nullptr;
                // Success with a null pointer makes SQLite fall back to an ordinary read.
                return SQLITE_OK;
            };
            // Nothing to release, since xFetch hands out no page.
            m.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
            return m;
        }();
        return methods;
    }

    std::string folder_;
};

}  // namespace talver::test
