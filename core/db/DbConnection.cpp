/*
 * Opens an SQLite database and runs SQL on it, keeping prepared statements for reuse. Opening
 * rejects a path that is known not to be a regular file and, unless the mode is read-only or the
 * database is in memory, checks that the file and its folder can be written. Execute, the Read
 * calls and Query go through DbQuery; their SqlText forms only choose the parameters and pass on
 * to the plain ones. Whether a transaction is open is asked of SQLite, so the answer stays right
 * after a rollback SQLite makes by itself.
 */
#include "core/db/DbConnection.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "core/db/DataError.h"

namespace talver {

namespace {

// One thread uses a connection at a time, so SQLite's own locking of each call is not needed.
int OpenFlags(DbOpenMode mode) {
    switch (mode) {
        case DbOpenMode::ReadOnly:
            return SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX;
        case DbOpenMode::ReadWrite:
            return SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX;
        case DbOpenMode::ReadWriteCreate:
            break;
    }
    return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX;
}

// SQLite's memory statistics take a process-wide lock on every allocation, which serializes
// connections used on different threads (self-play runs matches in parallel); nothing reads them.
void ConfigureOnce() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

// A file SQLite could open only for reading, or beside which it cannot write its journal,
// fails at the first order of a match; it is refused at the start instead.
void CheckWritable(SQLite::Database& db, const std::string& path) {
    if (sqlite3_db_readonly(db.getHandle(), "main") == 1)
        throw DataError("Файл БД «" + path + "» доступен только для чтения");
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Creating a journal needs both write and search permission on the folder. A bare name such as
    // "match.db" has no parent path, so the current folder is tested.
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0)
        throw DataError("Папка файла БД «" + path + "» недоступна для записи");
}

SQLite::Database Open(const std::string& path, const DbOpenOptions& options) {
    // Has to come before other SQLite calls: sqlite3_config is refused once the library is
    // initialized, and looking up a VFS or opening a file initializes it.
    ConfigureOnce();
    DbConnection::CheckIsFile(path);
    const std::string& shown = options.shownPath.empty() ? path : options.shownPath;
    if (!options.vfs.empty() && !sqlite3_vfs_find(options.vfs.c_str())) {
        throw DataError("Не удалось открыть файл БД «" + shown + "»: нет VFS " + options.vfs);
    }
    try {
        // The 0 sets no busy timeout, so opening does not arrange for any waiting on locks held
        // elsewhere.
        return SQLite::Database(path, OpenFlags(options.mode), 0, options.vfs);
    } catch (const SQLite::Exception& e) {
        throw DataError("Не удалось открыть файл БД «" + shown + "»: " + e.what(),
                        e.getErrorCode());
    }
}

}  // namespace

void DbConnection::CheckIsFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const fs::file_type type = status.type();
    // A missing file passes, since opening may create it, and so does ":memory:". When the status
    // cannot be read, the opening itself is left to report the error.
    if (ec || type == fs::file_type::regular || type == fs::file_type::not_found) return;
    const char* what = type == fs::file_type::directory ? "папка"
                       : type == fs::file_type::fifo    ? "именованный канал"
                       : type == fs::file_type::character || type == fs::file_type::block
                           ? "устройство"
                           : "не файл";
    throw DataError("Файл БД «" + path + "» не является обычным файлом: " + what);
}

DbConnection::~DbConnection() = default;

// Lends out the cached statement for this exact SQL text. nullptr means the cache cannot serve the
// call: it is full, or the statement is already lent, as when a loop over a query runs the same
// SQL again. Sharing it would reset the outer loop.
CachedStatement* DbConnection::TakeStatement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        if (statements_.size() >= STATEMENT_CACHE) return nullptr;
        auto stmt = std::make_unique<SQLite::Statement>(db_, sql);  // may throw: nothing kept
        it = statements_.emplace(sql, CachedStatement{std::move(stmt), false}).first;
    }
    if (it->second.inUse) return nullptr;
    it->second.inUse = true;
    return &it->second;
}

// The reset ends the read that an unfinished SELECT holds open, and clearing the bindings keeps
// the next borrower from inheriting old values.
void DbConnection::ReturnStatement(CachedStatement& cached) noexcept {
    // sqlite3_reset returns the error of the last step, if any; the statement is reset anyway.
    cached.stmt->tryReset();
    try {
        cached.stmt->clearBindings();  // sqlite3_clear_bindings does not fail
    } catch (...) {
    }
    cached.inUse = false;
}

DbConnection::DbConnection(const std::string& path, DbOpenMode mode)
    : DbConnection(path, DbOpenOptions{mode, {}, {}}) {}

DbConnection::DbConnection(const std::string& path, const DbOpenOptions& options)
    : path_(options.shownPath.empty() ? path : options.shownPath), db_(Open(path, options)) {
    // If this throws, db_ is already built, so its destructor closes the file.
    if (options.mode != DbOpenMode::ReadOnly && path != ":memory:") CheckWritable(db_, path);
}

int DbConnection::Execute(std::string_view sql, const DbParams& params) {
    return DbQuery(*this, sql, params).Run();
}

int DbConnection::ReadInt(std::string_view sql, const DbParams& params) {
    DbQuery query(*this, sql, params);
    if (!query.Next()) return 0;
    return static_cast<int>(query.Int(0));
}

std::optional<std::string> DbConnection::ReadText(std::string_view sql, const DbParams& params) {
    DbQuery query(*this, sql, params);
    // No row and a NULL both give nullopt, so a caller cannot tell them apart.
    if (!query.Next() || query.IsNull(0)) return std::nullopt;
    return query.Text(0);
}

DbQuery DbConnection::Query(std::string_view sql, const DbParams& params) {
    return DbQuery(*this, sql, params);
}

// The result refers to one of the arguments and is valid only while they live; the callers use it
// within the same expression.
const DbParams& DbConnection::ParamsOf(const SqlText& sql, const DbParams& params) {
    if (sql.Params().empty()) return params;
    if (!params.empty()) {
        throw DataError("Параметры заданы и в тексте, и отдельно [SQL: " + sql.Text() + "]");
    }
    return sql.Params();
}

int DbConnection::Execute(const SqlText& sql, const DbParams& params) {
    return Execute(sql.Text(), ParamsOf(sql, params));
}

int DbConnection::ReadInt(const SqlText& sql, const DbParams& params) {
    return ReadInt(sql.Text(), ParamsOf(sql, params));
}

std::optional<std::string> DbConnection::ReadText(const SqlText& sql, const DbParams& params) {
    return ReadText(sql.Text(), ParamsOf(sql, params));
}

DbQuery DbConnection::Query(const SqlText& sql, const DbParams& params) {
    return Query(sql.Text(), ParamsOf(sql, params));
}

void DbConnection::Begin() {
    if (InTransaction()) throw DataError("Транзакция уже открыта");
    // A plain BEGIN is deferred: SQLite takes its locks at the first read or write, so a busy file
    // shows up there rather than here.
    Execute("BEGIN");
}

void DbConnection::Commit() {
    if (!InTransaction()) throw DataError("Нет открытой транзакции");
    Execute("COMMIT");  // a failure rolls back (RollbackAfterFailure) and raises
}

void DbConnection::Rollback() {
    // Does nothing without an open transaction, since SQLite may already have rolled back by
    // itself, for example on a full disk.
    if (InTransaction()) Execute("ROLLBACK");
}

bool DbConnection::InTransaction() const {
    return sqlite3_get_autocommit(db_.getHandle()) == 0;
}

void DbConnection::CopyFrom(DbConnection& source) {
    if (InTransaction()) throw DataError("Транзакция уже открыта");
    sqlite3_backup* backup =
        sqlite3_backup_init(db_.getHandle(), "main", source.db_.getHandle(), "main");
    if (backup == nullptr) {
        throw DataError(
            "Не удалось скопировать БД в «" + path_ + "»: " + sqlite3_errmsg(db_.getHandle()),
            sqlite3_errcode(db_.getHandle()));
    }
    // -1 copies all pages in one step, replacing the whole content of this connection's main
    // database.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Finishing frees the backup, so it happens even after a failed step. The step's error takes
    // precedence: SQLITE_BUSY (5) from the step and SQLITE_OK (0) from the finish give rc 5.
    const int finished = sqlite3_backup_finish(backup);
    const int rc = stepped == SQLITE_DONE ? finished : stepped;
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        throw DataError("Не удалось скопировать БД в «" + path_ + "»: " + sqlite3_errstr(rc), rc);
    }
}

int DbConnection::UserVersion() {
    return ReadInt("PRAGMA user_version");
}

void DbConnection::SetUserVersion(int version) {
    Execute("PRAGMA user_version = " + std::to_string(version));
}

void DbConnection::RollbackAfterFailure() noexcept {
    // Calls SQLite directly because Execute may throw, which in a noexcept function ends the
    // program. The result is ignored, leaving the failure that led here as the one to report.
    if (InTransaction()) sqlite3_exec(db_.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace talver
