#pragma once

#include <memory>
#include <string>

namespace talver {

class DbConnection;

// Checks on a game file that has just been opened; none of them writes to a sound rollback
// journal file. Each failure is a DataError that names the file.
class GameFileCheck {
  public:
    // The file is an SQLite database and passes SQLite's quick integrity check (a truncated
    // or overwritten file does not).
    static void CheckSound(DbConnection& con);
    // The file holds the game's tables (Game, Hexes, Tokens).
    static void CheckGameTables(DbConnection& con);
    // The file's layout version is one this program knows (older ones are upgraded); returns it.
    static int CheckVersion(DbConnection& con);
    // A saved game from outside (continued, or received from the other device) holds only what
    // this program writes: CheckSound, CheckVersion, the program's own schema and nothing else
    // (no trigger, view or other object), and rows the program could have written
    // (GameContentCheck). Reads only, so a refused file is left as it was.
    static void CheckSavedGame(DbConnection& con);
    // A file in write-ahead-log mode is switched back to the rollback journal, so that the
    // .db file alone is the whole saved game after every commit.
    static void UseRollbackJournal(DbConnection& con);
    // Opens a game file for reading (tools and reports) after CheckSound and CheckGameTables:
    // a private copy with its journal taken in (DbJournal::ReadCopy), so that nothing is written
    // beside the file and a file on read-only media with a "-wal" reads whole.
    static std::unique_ptr<DbConnection> OpenForReading(const std::string& path);
};

}  // namespace talver
