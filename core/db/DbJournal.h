#pragma once
// How a match file keeps its committed orders. While a match is played its file is held with
// an exclusive lock in write-ahead-log mode: a commit is one append to the "-wal" file and one
// fsync (synchronous=FULL), durable through power loss. At rest, and whenever the file is sent
// or copied, it is one file with the rollback journal: the log is checkpointed into it and
// removed. A "-wal" left by a killed process is taken in the next time the file is opened.

#include <string>

namespace talver {

class DbConnection;

class DbJournal {
  public:
    // Takes the exclusive lock and switches `con` to the write-ahead log with full sync.
    // DataError when SQLite refuses (a transaction is open, the file is read-only).
    static void HoldForPlay(DbConnection& con);
    // Checkpoints the log into the file and goes back to the rollback journal, so that the file
    // alone holds every commit; nothing when it is not in write-ahead-log mode. DataError when
    // SQLite refuses (a transaction is open).
    static void ToOneFile(DbConnection& con);
    // The same for a closed file at `path` that has a "-wal" or a "-journal" beside it (left
    // by a killed process): opens it, takes its log in or rolls back the cut-off save, and
    // closes it. Nothing without either. DataError when the file cannot be opened for writing.
    static void JoinClosedFile(const std::string& path);
    // Copies the closed file `source` to `target` together with what lies beside it (a "-wal",
    // a hot "-journal"), then joins the copy (JoinClosedFile): the target is one sound file and
    // the source is not written. When both name the same file it is joined in place. DataError
    // when a copy fails.
    static void CopyClosedFile(const std::string& source, const std::string& target);
};

}  // namespace talver
