#include "core/db/DbJournal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/DbFileLock.h"

namespace talver {

namespace fs = std::filesystem;

namespace {

// The files SQLite keeps beside a database that may hold part of its content: the rollback
// journal of a save cut off before its commit, or the write-ahead log.
constexpr const char* kCompanions[] = {"-journal", "-wal"};
// Everything SQLite keeps beside a database, the log's index included.
constexpr const char* kBeside[] = {"-journal", "-wal", "-shm"};

bool HasJournal(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : kCompanions) {
        if (fs::exists(path + suffix, ec)) return true;
    }
    return false;
}

// Makes what was written to `path` (a file, or a folder's entries) durable.
void Sync(const std::string& path, bool folder) {
    const int fd = open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!synced) {
        throw DataError("Не удалось сохранить на диск «" + path + "»: " + strerror(error),
                        SQLITE_IOERR);
    }
}

std::string FolderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        throw DataError("Не удалось удалить «" + path + "»: " + ec.message(), SQLITE_IOERR);
    }
}

void Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    // The copy is played on: writable whatever the source's permissions.
    if (!error) fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, error);
    if (error)
        throw DataError("Не удалось скопировать «" + from + "» в «" + to + "»: " + error.message(),
                        SQLITE_IOERR);
}

// Copies the closed file `source` with its journal to `copy` and takes the journal in there.
void CopyJoined(const std::string& source, const std::string& copy) {
    DbJournal::RemoveBeside(copy);
    Copy(source, copy);
    std::error_code ec;
    for (const char* suffix : kCompanions) {
        if (fs::exists(source + suffix, ec)) Copy(source + suffix, copy + suffix);
    }
    DbJournal::JoinClosedFile(copy);
    DbJournal::RemoveBeside(copy);
}

// Removes `path` and what lies beside it; never throws (a clean-up after a failure).
void Discard(const std::string& path) noexcept {
    std::error_code ec;
    fs::remove(path, ec);
    for (const char* suffix : kBeside) fs::remove(path + suffix, ec);
}

}  // namespace

void DbJournal::HoldForPlay(DbConnection& con) {
    // Exclusive before the log is first used: the log's index then lives in memory, not in a
    // "-shm" file beside the match file.
    con.ReadText("PRAGMA locking_mode = EXCLUSIVE");
    if (con.ReadText("PRAGMA journal_mode = WAL") != "wal") {
        throw DataError("Файл БД «" + con.Path() + "» не переходит в режим журнала WAL");
    }
    con.Execute("PRAGMA synchronous = FULL");
}

void DbJournal::ToOneFile(DbConnection& con) {
    if (con.ReadText("PRAGMA journal_mode") != "wal") return;
    if (con.ReadText("PRAGMA journal_mode = DELETE") != "delete") {
        throw DataError("Файл БД «" + con.Path() + "» не выходит из режима журнала WAL");
    }
}

void DbJournal::JoinClosedFile(const std::string& path) {
    std::error_code ec;
    const bool log = fs::exists(path + "-wal", ec);
    if (!log && !fs::exists(path + "-journal", ec)) return;
    DbConnection con(path, DbOpenMode::ReadWrite);
    // The first read rolls back a hot rollback journal: a save cut off before its commit.
    con.ReadInt("SELECT count(*) FROM sqlite_master");
    if (!log) return;
    con.ReadText("PRAGMA journal_mode = WAL");  // opens the log and takes in what it holds
    ToOneFile(con);
}

void DbJournal::CopyClosedFile(const std::string& source, const std::string& target) {
    DbConnection::CheckIsFile(source);
    std::error_code ec;
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
        JoinClosedFile(target);
        return;
    }
    // Made whole under a name of its own first: the target is then replaced in one step.
    const std::string copy = target + ".new";
    try {
        CopyJoined(source, copy);
        ReplaceClosedFile(copy, target);
    } catch (...) {
        Discard(copy);
        throw;
    }
}

void DbJournal::ReplaceClosedFile(const std::string& source, const std::string& target) {
    const DbFileLock claim(target);
    Sync(source, false);
    std::error_code ec;
    if (fs::exists(target, ec) && HasJournal(target)) {
        // The old file is made whole before its journal goes: a crash before the rename then
        // leaves it as its last commit left it. A journal that no sound database can take is
        // dropped with it; a file that cannot be read now (locked, the disk full) is kept.
        try {
            JoinClosedFile(target);
        } catch (const DataError& e) {
            if (!DataError::TellsOfContent(e.Code())) throw;
        }
    }
    for (const char* suffix : kBeside) RemoveFile(target + suffix);
    const std::string folder = FolderOf(target);
    Sync(folder, true);
    fs::rename(source, target, ec);
    if (ec) {
        throw DataError("Не удалось заменить «" + target + "»: " + ec.message(), SQLITE_IOERR);
    }
    Sync(folder, true);
}

void DbJournal::SetAside(const std::string& path, const std::string& aside) {
    const DbFileLock claim(path);
    std::error_code ec;
    Discard(aside);
    // What lay beside goes first: a crash half way leaves no journal beside the path.
    for (const char* suffix : kBeside) {
        if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, aside + suffix, ec);
        if (ec) break;
    }
    if (!ec) fs::rename(path, aside, ec);
    if (ec) {
        throw DataError("Не удалось переименовать «" + path + "»: " + ec.message(), SQLITE_IOERR);
    }
    Sync(FolderOf(path), true);
}

void DbJournal::RemoveBeside(const std::string& path) {
    for (const char* suffix : kBeside) RemoveFile(path + suffix);
}

std::unique_ptr<DbConnection> DbJournal::ReadCopy(const std::string& path) {
    DbConnection::CheckIsFile(path);
    std::string folder = (fs::temp_directory_path() / "talver-read-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        throw DataError("Не удалось создать временную папку для «" + path + "»: " + strerror(errno),
                        SQLITE_CANTOPEN);
    }
    const std::string copy = folder + "/" + fs::path(path).filename().string();
    std::error_code ec;
    std::unique_ptr<DbConnection> con;
    try {
        Copy(path, copy);
        for (const char* suffix : kCompanions) {
            if (fs::exists(path + suffix, ec)) Copy(path + suffix, copy + suffix);
        }
        try {
            JoinClosedFile(copy);
            // At rest a match file uses the rollback journal; a copy that still names the log
            // is put back to it, so that reading it needs nothing beside it.
            DbConnection writer(copy, DbOpenMode::ReadWrite);
            ToOneFile(writer);
        } catch (const DataError& e) {
            // No sound database: the reader's checks tell so, naming the file.
            if (!DataError::TellsOfContent(e.Code())) throw;
        }
        RemoveBeside(copy);
        con = std::make_unique<DbConnection>(copy, DbOpenOptions{DbOpenMode::ReadOnly, {}, path});
    } catch (...) {
        fs::remove_all(folder, ec);
        throw;
    }
    // The open connection keeps reading the copy once its name is gone.
    fs::remove_all(folder, ec);
    return con;
}

}  // namespace talver
