#include "core/db/DbQuery.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"

namespace talver {

namespace {

std::unique_ptr<SQLite::Statement> Prepare(DbConnection& con, const std::string& sql) {
    try {
        return con.TakeStatement(sql);
    } catch (const SQLite::Exception& e) {
        con.RollbackAfterFailure();
        throw DataError(std::string(e.what()) + " [SQL: " + sql + "]", e.getErrorCode());
    }
}

void Bind(SQLite::Statement& stmt, int index, const DbValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                stmt.bind(index);
            } else if constexpr (std::is_same_v<V, DbValue::Blob>) {
                stmt.bind(index, v.data(), static_cast<int>(v.size()));
            } else {
                stmt.bind(index, v);
            }
        },
        value.Get());
}

}  // namespace

DbQuery::DbQuery(DbConnection& con, std::string_view sql, const DbParams& params)
    : con_(&con), sql_(sql), stmt_(Prepare(con, sql_)) {
    try {
        for (std::size_t i = 0; i < params.size(); ++i) {
            Bind(*stmt_, static_cast<int>(i + 1), params[i]);
        }
    } catch (const std::exception& e) {
        Fail(e);
    }
}

DbQuery::~DbQuery() {
    if (stmt_) con_->ReturnStatement(sql_, std::move(stmt_));
}

void DbQuery::Fail(const std::exception& error) const {
    con_->RollbackAfterFailure();
    const auto* sqliteError = dynamic_cast<const SQLite::Exception*>(&error);
    const int code = sqliteError ? sqliteError->getErrorCode() : 0;
    throw DataError(std::string(error.what()) + " [SQL: " + sql_ + "]", code);
}

bool DbQuery::Next() {
    try {
        return stmt_->executeStep();
    } catch (const std::exception& e) {
        Fail(e);
    }
}

int DbQuery::Run() {
    try {
        while (stmt_->executeStep()) {
        }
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
    if (!stmt_->hasRow()) throw DataError("Нет текущей строки [SQL: " + sql_ + "]");
}

std::string DbQuery::ColumnName(int index) const {
    CheckColumn(index);
    return stmt_->getColumnName(index);
}

DbValue DbQuery::Value(int index) const {
    CheckRow(index);
    const SQLite::Column column = stmt_->getColumn(index);
    switch (column.getType()) {
        case SQLITE_INTEGER:
            return DbValue(static_cast<std::int64_t>(column.getInt64()));
        case SQLITE_FLOAT:
            return DbValue(column.getDouble());
        case SQLITE_TEXT:
            return DbValue(column.getString());
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const std::uint8_t*>(column.getBlob());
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
    return stmt_->getColumn(index).getInt64();
}

std::string DbQuery::Text(int index) const {
    CheckRow(index);
    return stmt_->getColumn(index).getString();
}

}  // namespace talver
