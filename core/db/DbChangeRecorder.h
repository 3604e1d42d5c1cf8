#pragma once
// Records the rows that statements on a connection change while the recorder lives, so that a
// committed transaction can later be undone: Changes() gives the changes recorded, and Undo()
// puts the rows back in one transaction of its own. Each row is taken as it was before its first
// change (SQLite's pre-update hook), so Changes() costs only the copying of what was taken, and
// nothing is read back from the file. Recorders on one connection end in the reverse order of
// their start. Not copyable.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/db/DbValue.h"

struct sqlite3;

namespace talver {

class DbConnection;

class DbChangeRecorder {
  public:
    // Starts recording the changes of every table of the main database.
    explicit DbChangeRecorder(DbConnection& con);
    ~DbChangeRecorder();
    DbChangeRecorder(const DbChangeRecorder&) = delete;
    DbChangeRecorder& operator=(const DbChangeRecorder&) = delete;

    // The changes recorded so far, in the form Undo() takes.
    std::vector<uint8_t> Changes();

    // Puts the rows that `changes` changed back as they were before them, in one transaction: a
    // row changed since is set to its earlier values all the same, one removed since is not
    // brought back unless the changes removed it. DataError (nothing written) when that fails or
    // `changes` is not what Changes() gives.
    static void Undo(DbConnection& con, const std::vector<uint8_t>& changes);

  private:
    // One row touched: its values before the first change, and whether it is there now.
    struct Row {
        std::string table;
        int64_t rowid = 0;  // where it is now
        bool existed = false;
        bool exists = false;
        DbParams before;  // every column, in table order; empty when it did not exist
    };

    static void OnChange(void* self, sqlite3* db, int op, const char* dbName, const char* table,
                         long long oldRowid, long long newRowid);  // SQLite's sqlite3_int64
    void Record(sqlite3* db, int op, const char* table, int64_t oldRowid, int64_t newRowid);
    Row* Find(const std::string& table, int64_t rowid);

    sqlite3* db_;
    DbChangeRecorder* outer_;  // the recorder started before this one, fed too
    std::vector<Row> rows_;
    std::unordered_map<std::string, std::unordered_map<int64_t, size_t>> where_;  // into rows_
};

}  // namespace talver
