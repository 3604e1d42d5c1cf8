#include "core/db/DbJournal.h"

#include <filesystem>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace fs = std::filesystem;

namespace {

// The files SQLite keeps beside a database that may hold part of its content: the rollback
// journal of a save cut off before its commit, or the write-ahead log.
constexpr const char* kCompanions[] = {"-journal", "-wal"};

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
    const auto copy = [](const std::string& from, const std::string& to) {
        std::error_code error;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        // The copy is played on: writable whatever the source's permissions.
        if (!error) fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, error);
        if (error)
            throw DataError("Не удалось скопировать «" + from + "» в «" + to +
                            "»: " + error.message());
    };
    // A journal beside the target belongs to another file: applied to the copy it would spoil it.
    for (const char* suffix : kCompanions) fs::remove(target + suffix, ec);
    copy(source, target);
    for (const char* suffix : kCompanions) {
        if (fs::exists(source + suffix, ec)) copy(source + suffix, target + suffix);
    }
    JoinClosedFile(target);
}

}  // namespace talver
