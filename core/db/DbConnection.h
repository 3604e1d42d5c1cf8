#pragma once

#include <SQLiteCpp/Database.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/DbQuery.h"
#include "core/db/DbValue.h"
#include "core/db/RowMapper.h"
#include "core/db/SqlText.h"

namespace talver {

enum class DbOpenMode {
    ReadOnly,         // never writes the file; fails when it does not exist
    ReadWrite,        // fails when the file does not exist
    ReadWriteCreate,  // creates an empty database when the file does not exist
};

// How a connection opens its file.
struct DbOpenOptions {
    DbOpenMode mode = DbOpenMode::ReadWrite;
    // The SQLite VFS registered under this name (a test's, simulating a power cut); the
    // default one when empty.
    std::string vfs;
    // The path messages and Path() name, when the file opened is a private copy of it.
    std::string shownPath;
};

// A prepared statement kept for reuse by a connection, and whether a query holds it now.
struct CachedStatement {
    std::unique_ptr<SQLite::Statement> stmt;
    bool inUse = false;
};

// One open SQLite database file with the default rollback journal. Statements outside a
// transaction commit one by one. A statement that fails while a transaction is open rolls that
// transaction back before the error (DataError) reaches the caller, so a failed order leaves the
// file as it was at Begin(). Not thread-safe: one thread uses a connection at a time.
class DbConnection {
  public:
    // Opens `path`; DataError naming the path when SQLite cannot open it, when it is not a
    // regular file (a named pipe, a device, a folder), or, for writing, when the file or its
    // folder cannot be written.
    DbConnection(const std::string& path, DbOpenMode mode);
    DbConnection(const std::string& path, const DbOpenOptions& options);
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // DataError naming `path` when it names a named pipe, a device or a folder (opening a pipe
    // for reading would wait for a writer forever); nothing for a regular or a missing file.
    static void CheckIsFile(const std::string& path);

    const std::string& Path() const { return path_; }

    // Runs one statement with `params` bound to ?1, ?2, ...; returns the number of rows changed.
    int Execute(std::string_view sql, const DbParams& params = {});
    // The first column of the first row as an integer; 0 for no row or NULL.
    int ReadInt(std::string_view sql, const DbParams& params = {});
    // The first column of the first row as text; nullopt for no row or NULL.
    std::optional<std::string> ReadText(std::string_view sql, const DbParams& params = {});
    // Every result row as a row record (see RowMapper), in the order the statement yields them.
    template <class Row>
    std::vector<Row> ReadRows(std::string_view sql, const DbParams& params = {});
    // A prepared statement to step through by hand.
    DbQuery Query(std::string_view sql, const DbParams& params = {});

    // The same for a built statement, bound to its own parameters (Params()); `params` bind a
    // statement without any. DataError when both have values.
    int Execute(const SqlText& sql, const DbParams& params = {});
    int ReadInt(const SqlText& sql, const DbParams& params = {});
    std::optional<std::string> ReadText(const SqlText& sql, const DbParams& params = {});
    template <class Row>
    std::vector<Row> ReadRows(const SqlText& sql, const DbParams& params = {}) {
        return ReadRows<Row>(sql.Text(), ParamsOf(sql, params));
    }
    DbQuery Query(const SqlText& sql, const DbParams& params = {});
    // The parameters to bind to `sql`: its own, or `params`; DataError when both have values.
    static const DbParams& ParamsOf(const SqlText& sql, const DbParams& params);

    // Starts a transaction; DataError when one is already open.
    void Begin();
    // Commits the open transaction; DataError when none is open. A failed commit rolls the
    // transaction back and raises the error.
    void Commit();
    // Rolls the open transaction back; does nothing when none is open.
    void Rollback();
    bool InTransaction() const;

    // Replaces the whole main database with that of `source` in one step (SQLite's backup of
    // every page): every table, row and header field, the user version included. DataError
    // (nothing changed) when a transaction is open here or SQLite refuses.
    void CopyFrom(DbConnection& source);

    // SQLite's user-version header field.
    int UserVersion();
    void SetUserVersion(int version);

    // Rolls back an open transaction after a failed statement; never throws.
    void RollbackAfterFailure() noexcept;

    SQLite::Database& Handle() { return db_; }

    // Prepared statements are kept for reuse, keyed by their text, and stay in place: a query
    // takes the one of its text (prepared the first time) and gives it back when it ends.
    // nullptr when that one is in use by another open query or the cache is full: the query
    // then prepares a statement of its own. SQLiteCpp exceptions on preparing.
    CachedStatement* TakeStatement(const std::string& sql);
    // Resets the statement, clears its parameters and frees it for the next query.
    void ReturnStatement(CachedStatement& cached) noexcept;

    ~DbConnection();

  private:
    static constexpr size_t STATEMENT_CACHE = 512;  // statements kept at most

    std::string path_;
    SQLite::Database db_;
    std::unordered_map<std::string, CachedStatement> statements_;  // freed before db_
};

template <class Row>
std::vector<Row> DbConnection::ReadRows(std::string_view sql, const DbParams& params) {
    DbQuery query(*this, sql, params);
    const RowMapper<Row> mapper(query);
    std::vector<Row> rows;
    while (query.Next()) rows.push_back(mapper.Read(query));
    return rows;
}

}  // namespace talver
