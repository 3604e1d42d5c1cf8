#include "core/data/GameFileCheck.h"

#include <sqlite3.h>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

std::string Quote(const std::string& path) {
    return "«" + path + "»";
}

}  // namespace

void GameFileCheck::CheckSound(DbConnection& con) {
    std::optional<std::string> verdict;
    try {
        con.ReadInt("SELECT count(*) FROM sqlite_master");
        verdict = con.ReadText("PRAGMA quick_check(1)");
    } catch (const DataError& e) {
        const std::string reason = e.Code() ? sqlite3_errstr(e.Code()) : e.what();
        throw DataError(
            "Файл " + Quote(con.Path()) + " не является базой данных игры или повреждён: " + reason,
            e.Code());
    }
    if (verdict != "ok") {
        throw DataError("Файл БД " + Quote(con.Path()) + " повреждён: " + verdict.value_or(""));
    }
}

void GameFileCheck::CheckGameTables(DbConnection& con) {
    for (const std::string_view table : EnumNames<Data::_>::names) {
        const int found =
            con.ReadInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                        {std::string(table)});
        if (found == 0) {
            throw DataError("Файл " + Quote(con.Path()) +
                            " не является базой данных игры: нет таблицы " + std::string(table));
        }
    }
}

void GameFileCheck::UseRollbackJournal(DbConnection& con) {
    if (con.ReadText("PRAGMA journal_mode") == "wal") con.ReadText("PRAGMA journal_mode = DELETE");
}

std::unique_ptr<DbConnection> GameFileCheck::OpenForReading(const std::string& path) {
    auto con = std::make_unique<DbConnection>(path, DbOpenMode::ReadOnly);
    CheckSound(*con);
    CheckGameTables(*con);
    return con;
}

}  // namespace talver
