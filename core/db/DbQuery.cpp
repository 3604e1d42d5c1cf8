/*
 * Runs one statement from preparing to reading its values. The constructor borrows a cached
 * statement from the connection or prepares its own, then binds the parameters; Next or Run steps
 * it, and the readers check column and row before touching SQLite. SQLite failures while
 * preparing, binding or stepping roll back an open transaction and leave as DataError with the SQL
 * text. The connection must outlive the query, which uses it on failure and when giving the
 * statement back.
 */
#include "core/db/DbQuery.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <utility>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

[[noreturn]] void FailToPrepare(DbConnection& con, const std::string& sql,
                                const SQLite::Exception& e) {
    con.RollbackAfterFailure();
    throw DataError(std::string(e.what()) + " [SQL: " + sql + "]", e.getErrorCode());
}

void Bind(SQLite::Statement& stmt, int index, const DbValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                stmt.bind(index);
            } else if constexpr (std::is_same_v<V, DbValue::Blob>) {
                // bind copies the bytes, so the parameter list need not live as long as the query.
                stmt.bind(index, v.data(), static_cast<int>(v.size()));
            } else {
                stmt.bind(index, v);
            }
        },
        value.Get());
}

}  // namespace

DbQuery::DbQuery(DbConnection& con, std::string_view sql, const DbParams& params)
    : con_(&con), sql_(sql) {
    try {
        cached_ = con.TakeStatement(sql_);
        // A null result means the statement of this text is busy or the cache is full. stmt_
        // points at whichever statement is used, so the other methods need not tell the cases
        // apart.
        if (cached_) {
            stmt_ = cached_->stmt.get();
        } else {
            own_ = std::make_unique<SQLite::Statement>(con.Handle(), sql_);
            stmt_ = own_.get();
        }
    } catch (const SQLite::Exception& e) {
        FailToPrepare(con, sql_, e);
    }
    try {
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, so params[0] goes to ?1.
            Bind(*stmt_, static_cast<int>(i + 1), params[i]);
        }
    } catch (const std::exception& e) {
        Fail(e);
    }
}

// Clearing cached_ in the source keeps its destructor from returning a statement the new query
// still uses. Moving own_ leaves the statement at the same address, so the copied stmt_ remains
// valid.
DbQuery::DbQuery(DbQuery&& other) noexcept
    : con_(other.con_),
      sql_(std::move(other.sql_)),
      cached_(std::exchange(other.cached_, nullptr)),
      own_(std::move(other.own_)),
      stmt_(std::exchange(other.stmt_, nullptr)) {}

DbQuery::~DbQuery() {
    // A statement of the query's own is freed by own_ instead.
    if (cached_) con_->ReturnStatement(*cached_);
}

void DbQuery::Fail(const std::exception& error) const {
    con_->RollbackAfterFailure();
    const auto* sqliteError = dynamic_cast<const SQLite::Exception*>(&error);
    // Errors that do not come from SQLite carry code 0.
    const int code = sqliteError ? sqliteError->getErrorCode() : 0;
    throw DataError(std::string(error.what()) + " [SQL: " + sql_ + "]", code);
}

bool DbQuery::Next() {
    try {
        return stmt_->executeStep();
    } catch (const std::exception& e) {
        // Fail ends in a throw on every path, so no return value is needed after it.
        Fail(e);
    }
}

int DbQuery::Run() {
    try {
        // Steps to the end even when the statement yields rows, since it is complete only then.
        while (stmt_->executeStep()) {
        }
        // SQLite keeps this count from the latest INSERT, UPDATE or DELETE on the connection;
        // after a statement such as BEGIN it is still the earlier number.
        return sqlite3_changes(con_->Handle().getHandle());
    } catch (const std::exception& e) {
        Fail(e);
    }
}

int DbQuery::ColumnCount() const {
    return stmt_->getColumnCount();
}

void DbQuery::CheckColumn(int index) const {
    if (index < 0 || index >= ColumnCount()) {
        throw DataError("Нет столбца №" + std::to_string(index) + " [SQL: " + sql_ + "]");
    }
}

void DbQuery::CheckRow(int index) const {
    CheckColumn(index);
    // SQLite leaves column reads undefined without a current row, which is the state before the
    // first Next and after it returns false.
    if (!stmt_->hasRow()) throw DataError("Нет текущей строки [SQL: " + sql_ + "]");
}

std::string DbQuery::ColumnName(int index) const {
    CheckColumn(index);
    return stmt_->getColumnName(index);
}

DbValue DbQuery::Value(int index) const {
    CheckRow(index);
    const SQLite::Column column = stmt_->getColumn(index);
    // Chooses by the type of the value in this row, not the column's declared type, so one column
    // may give different kinds from row to row.
    switch (column.getType()) {
        case SQLITE_INTEGER:
            return DbValue(static_cast<std::int64_t>(column.getInt64()));
        case SQLITE_FLOAT:
            return DbValue(column.getDouble());
        case SQLITE_TEXT:
            return DbValue(column.getString());
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const std::uint8_t*>(column.getBlob());
            // Copied at once, because SQLite's pointer is good only until the next step or
            // conversion.
            return DbValue::FromBlob(DbValue::Blob(bytes, bytes + column.getBytes()));
        }
        default:
            return DbValue();
    }
}

bool DbQuery::IsNull(int index) const {
    CheckRow(index);
    return stmt_->isColumnNull(index);
}

std::int64_t DbQuery::Int(int index) const {
    CheckRow(index);
    // SQLite converts as needed: the text "12" gives 12 and NULL gives 0, so call IsNull first
    // where the difference matters.
    return stmt_->getColumn(index).getInt64();
}

std::string DbQuery::Text(int index) const {
    CheckRow(index);
    return stmt_->getColumn(index).getString();
}

}  // namespace talver
