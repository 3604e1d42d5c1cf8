#pragma once
// Records every row that statements on a connection change while the recorder lives (SQLite's
// session extension), so that a committed transaction can later be undone: Changes() gives the
// changes recorded, and Undo() writes their inverse in one transaction of its own. Every table
// the recorder sees must have a primary key (the game file's tables do). Not copyable.

#include <cstdint>
#include <vector>

struct sqlite3_session;

namespace talver {

class DbConnection;

class DbChangeRecorder {
  public:
    // Starts recording the changes of every table of the main database; DataError when SQLite
    // cannot.
    explicit DbChangeRecorder(DbConnection& con);
    ~DbChangeRecorder();
    DbChangeRecorder(const DbChangeRecorder&) = delete;
    DbChangeRecorder& operator=(const DbChangeRecorder&) = delete;

    // The changes recorded so far, as a changeset.
    std::vector<uint8_t> Changes();

    // Puts the rows that `changes` changed back as they were before them, in one transaction;
    // DataError (nothing written) when that fails.
    static void Undo(DbConnection& con, const std::vector<uint8_t>& changes);

  private:
    sqlite3_session* session_ = nullptr;
};

}  // namespace talver
