#pragma once
// How a match file keeps its committed orders. While a match is played its file is held with
// an exclusive lock in write-ahead-log mode: a commit is one append to the "-wal" file and one
// fsync (synchronous=FULL), durable through power loss. At rest, and whenever the file is sent
// or copied, it is one file with the rollback journal: the log is checkpointed into it and
// removed. A "-wal" left by a killed process is taken in the next time the file is opened.

#include <memory>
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
    // Copies the closed file `source` together with what lies beside it (a "-wal", a hot
    // "-journal") to `target` + ".new", joins the copy (JoinClosedFile) and puts it in place of
    // `target` (ReplaceClosedFile): the target is one sound file and the source is not written.
    // When both name the same file it is joined in place. DataError when a step fails (nothing
    // of the copy is left).
    static void CopyClosedFile(const std::string& source, const std::string& target);

    // Puts the closed file `source`, written in full and with nothing beside it, in place of the
    // match file `target`, whole: `source` is synced; what lies beside `target` (its "-wal",
    // "-journal", "-shm") is taken into it or, when `target` is no sound database, dropped, and
    // removed, the removal synced; `source` is renamed over `target` and the folder synced. A
    // journal of the old file is thus never applied to the new one, and a crash or a power cut
    // at any step leaves at `target` either the old file whole or the new one. Every connection
    // to `target` in this program must be closed. DataError when `target` is open in another
    // program (SQLITE_BUSY, nothing changed), or when a step fails (`target` then as it was).
    static void ReplaceClosedFile(const std::string& source, const std::string& target);
    // Moves the closed file `path` aside to `aside` together with what lies beside it, so that
    // none of it is applied to a new file made at `path`. DataError when `path` is open in
    // another program or a rename fails.
    static void SetAside(const std::string& path, const std::string& aside);
    // Removes what lies beside `path` (a "-wal", "-journal", "-shm" of another file once named so)
    // before a new file is written there.
    static void RemoveBeside(const std::string& path);
    // Opens for reading a private copy of the closed file `path` with what lies beside it taken
    // in, so that a reader neither writes anything beside `path` (a "-shm", a rolled-back
    // journal) nor needs write access to its folder, and still sees every commit in its log.
    // Path() of the connection is `path`. DataError when the file cannot be copied or opened.
    static std::unique_ptr<DbConnection> ReadCopy(const std::string& path);
};

}  // namespace talver
