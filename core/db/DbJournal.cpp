#include "core/db/DbJournal.h"

#include <filesystem>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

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
    if (!std::filesystem::exists(path + "-wal", ec)) return;
    DbConnection con(path, DbOpenMode::ReadWrite);
    con.ReadText("PRAGMA journal_mode = WAL");  // opens the log and takes in what it holds
    ToOneFile(con);
}

}  // namespace talver
