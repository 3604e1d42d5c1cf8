#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "core/db/DbChangeRecorder.h"

#include <sqlite3.h>

#include <string>

#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTransaction.h"

namespace talver {

namespace {

sqlite3* HandleOf(DbConnection& con) {
    return con.Handle().getHandle();
}

// A row changed again since (or removed meanwhile) is set to its earlier values all the same.
int TakeEarlier(void*, int conflict, sqlite3_changeset_iter*) {
    return conflict == SQLITE_CHANGESET_DATA || conflict == SQLITE_CHANGESET_CONFLICT
               ? SQLITE_CHANGESET_REPLACE
               : SQLITE_CHANGESET_OMIT;
}

}  // namespace

DbChangeRecorder::DbChangeRecorder(DbConnection& con) {
    int rc = sqlite3session_create(HandleOf(con), "main", &session_);
    if (rc == SQLITE_OK) rc = sqlite3session_attach(session_, nullptr);
    if (rc != SQLITE_OK) {
        if (session_ != nullptr) sqlite3session_delete(session_);
        session_ = nullptr;
        throw DataError("Не удалось начать запись изменений БД: " + std::string(sqlite3_errstr(rc)),
                        rc);
    }
}

DbChangeRecorder::~DbChangeRecorder() {
    if (session_ != nullptr) sqlite3session_delete(session_);
}

std::vector<uint8_t> DbChangeRecorder::Changes() {
    int size = 0;
    void* data = nullptr;
    const int rc = sqlite3session_changeset(session_, &size, &data);
    if (rc != SQLITE_OK) {
        throw DataError("Не удалось получить изменения БД: " + std::string(sqlite3_errstr(rc)), rc);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> changes(bytes, bytes + size);
    sqlite3_free(data);
    return changes;
}

void DbChangeRecorder::Undo(DbConnection& con, const std::vector<uint8_t>& changes) {
    if (changes.empty()) return;
    int size = 0;
    void* inverse = nullptr;
    int rc = sqlite3changeset_invert(static_cast<int>(changes.size()),
                                     const_cast<uint8_t*>(changes.data()), &size, &inverse);
    if (rc != SQLITE_OK) {
        throw DataError("Не удалось обратить изменения БД: " + std::string(sqlite3_errstr(rc)), rc);
    }
    try {
        DbTransaction transaction(con);
        rc = sqlite3changeset_apply(HandleOf(con), size, inverse, nullptr, TakeEarlier, nullptr);
        if (rc != SQLITE_OK) {
            throw DataError("Не удалось отменить изменения БД: " + std::string(sqlite3_errstr(rc)),
                            rc);
        }
        transaction.Commit();
    } catch (...) {
        sqlite3_free(inverse);
        throw;
    }
    sqlite3_free(inverse);
}

}  // namespace talver
