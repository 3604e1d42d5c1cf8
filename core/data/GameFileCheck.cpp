#include "core/data/GameFileCheck.h"

#include <sqlite3.h>

#include "core/data/Data.h"
#include "core/data/GameContentCheck.h"
#include "core/data/GameLayout.h"
#include "core/data/OrderLog.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/DbJournal.h"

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
        const std::string message =
            "Файл " + Quote(con.Path()) + " не является базой данных игры или повреждён: " + reason;
        // A file that is locked, or that the disk could not give, is not known to be broken.
        if (!DataError::TellsOfContent(e.Code())) throw DataError(message, e.Code());
        throw DataError::Broken(message, e.Code());
    }
    if (verdict != "ok") {
        throw DataError::Broken("Файл БД " + Quote(con.Path()) +
                                " повреждён: " + verdict.value_or(""));
    }
}

void GameFileCheck::CheckGameTables(DbConnection& con) {
    for (const std::string_view table : EnumNames<Data::_>::names) {
        const int found =
            con.ReadInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
                        {std::string(table)});
        if (found == 0) {
            throw DataError::Broken("Файл " + Quote(con.Path()) +
                                    " не является базой данных игры: нет таблицы " +
                                    std::string(table));
        }
    }
}

int GameFileCheck::CheckVersion(DbConnection& con) {
    const int version = con.UserVersion();
    if (version < 0 || version > Data::DB_VERSION) {
        throw DataError::Broken("Неизвестная версия структуры БД " + std::to_string(version) +
                                " в файле " + Quote(con.Path()));
    }
    return version;
}

void GameFileCheck::CheckSavedGame(DbConnection& con) {
    // Nothing the file declares may run code or write the schema on this connection.
    sqlite3* handle = con.Handle().getHandle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    CheckSound(con);
    const int version = CheckVersion(con);
    // The upgrade steps add rows and, from layout 12, the order log: every known version has
    // the current schema but for that table.
    std::optional<std::string> fault;
    try {
        fault = GameLayout::Read(con).DifferenceFrom(GameLayout::OwnAt(version));
        if (!fault) fault = GameContentCheck::Fault(con, version);
        if (!fault && version >= Data::DB_VERSION) fault = OrderLog::Fault(con);
    } catch (const DataError& e) {
        if (e.Code() != 0 && !DataError::TellsOfContent(e.Code())) throw;  // not the file's fault
        fault = e.what();  // a schema that SQLite cannot use as it stands
    }
    if (fault) {
        throw DataError::Broken("Файл " + Quote(con.Path()) +
                                " не является сохранённой партией этой программы: " + *fault);
    }
}

void GameFileCheck::UseRollbackJournal(DbConnection& con) {
    // The mode is changed only from WAL, so a file in another mode is not touched. SQLite can
    // leave WAL only while no other connection has the file open.
    if (con.ReadText("PRAGMA journal_mode") == "wal") con.ReadText("PRAGMA journal_mode = DELETE");
}

std::unique_ptr<DbConnection> GameFileCheck::OpenForReading(const std::string& path) {
    auto con = DbJournal::ReadCopy(path);
    CheckSound(*con);
    CheckGameTables(*con);
    return con;
}

}  // namespace talver
