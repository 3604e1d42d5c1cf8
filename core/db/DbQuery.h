#pragma once

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/db/DbValue.h"

namespace talver {

class DbConnection;
struct CachedStatement;

// One prepared statement with its parameters bound, stepped row by row. Every failure is raised
// as DataError; when a transaction is open on the connection it has been rolled back by then.
// Lives no longer than its connection; not thread-safe.
class DbQuery {
  public:
    // Prepares `sql` (one statement) and binds `params` to ?1, ?2, ...
    DbQuery(DbConnection& con, std::string_view sql, const DbParams& params = {});
    DbQuery(DbQuery&& other) noexcept;
    ~DbQuery();
    DbQuery(const DbQuery&) = delete;
    DbQuery& operator=(const DbQuery&) = delete;

    // Steps to the next row: true when a row is ready, false when the statement has finished.
    bool Next();
    // Runs the statement to its end and returns the number of rows it changed.
    int Run();

    int ColumnCount() const;
    std::string ColumnName(int index) const;
    // The current row's value in column `index`, with its storage class.
    DbValue Value(int index) const;
    bool IsNull(int index) const;
    // The value as an integer; NULL reads as 0.
    std::int64_t Int(int index) const;
    // The value as UTF-8 text; NULL reads as the empty text.
    std::string Text(int index) const;

  private:
    [[noreturn]] void Fail(const std::exception& error) const;
    void CheckColumn(int index) const;
    void CheckRow(int index) const;

    DbConnection* con_;
    std::string sql_;
    CachedStatement* cached_ = nullptr;       // borrowed from the connection's cache
    std::unique_ptr<SQLite::Statement> own_;  // when the cached one was not free
    SQLite::Statement* stmt_ = nullptr;       // the one of the two in use
};

}  // namespace talver
