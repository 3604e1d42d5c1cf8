// A saved game from outside - continued, or received from the other device - holds only what
// this program writes: any other schema object or row is refused with an error that names the
// fault, and the file is left byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data/Data.h"
#include "core/data/ReceivedGameFile.h"
#include "core/db/DataError.h"
#include "core/testsupport/TempDir.h"

namespace talver::test {
namespace {

// One way to spoil a new game, with the fault its refusal has to name. `what` only labels a failed
// expectation.
struct Damage {
    const char* what;
    const char* script;  // run on a new game
    // Searched for as a substring, so the rest of the message may change freely. It must not be
    // empty: an empty part would be found in any text, even in the "" that stands for an accepted
    // file.
    const char* named;   // a part of the error
};

// Where a declaration has to change inside an existing table, the script turns on writable_schema
// and edits the SQL text stored in sqlite_master. Numbers sit just past a limit where there is
// one: position 372 is refused here while 371 is accepted below. The score 4294967397 is 2^32 +
// 101, which would pass for 101 if it were cut to 32 bits. The row for user version 13 holds only
// while DB_VERSION is below 13, so raising the version means revising it.
const Damage kDamages[] = {
    // schema
    {"trigger",
     "CREATE TRIGGER loop AFTER UPDATE ON Tokens BEGIN "
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END",
     "триггер «loop»"},
    {"view", "CREATE VIEW v AS SELECT * FROM Tokens", "представление «v»"},
    {"virtual table of an unknown module",
     "CREATE VIRTUAL TABLE v USING fts5(a); PRAGMA writable_schema = ON; UPDATE sqlite_master "
     "SET sql = 'CREATE VIRTUAL TABLE v USING nosuch(a)' WHERE name = 'v'",
     "лишний объект схемы: таблица «v»"},
    {"extra table", "CREATE TABLE notes (a)", "таблица «notes»"},
    {"extra index", "CREATE INDEX by_position ON Tokens (position)", "индекс «by_position»"},
    {"missing table", "DROP TABLE Sides", "нет объекта схемы: таблица «Sides»"},
    {"missing column", "ALTER TABLE Tokens DROP COLUMN info", "нет столбца «info»"},
    {"extra column", "ALTER TABLE Hexes ADD COLUMN extra INTEGER", "лишний столбец «Hexes.extra»"},
    {"column type",
     "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
     "replace(sql, 'honor INTEGER', 'honor BLOB') WHERE name = 'Hexes'",
     "столбец «Hexes.honor» объявлен как «BLOB»"},
    {"check constraint",
     "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
     "replace(sql, 'position INTEGER,', 'position INTEGER CHECK (position != 5),') "
     "WHERE name = 'Tokens'",
     "объявление не то, что пишет эта программа: таблица «Tokens»"},
    {"lookup row", "INSERT INTO Sides VALUES ('Mars', 'Марс')", "в таблице «Sides» не те строки"},
    // game parameters
    {"empty Game table", "DELETE FROM Game", "нет параметра партии DBHost"},
    {"missing parameter", "DELETE FROM Game WHERE key = 'Turn'", "нет параметра партии Turn"},
    {"extra parameter", "INSERT INTO Game VALUES ('Cheat', '1')", "лишний параметр партии «Cheat»"},
    {"turn past the end", "UPDATE Game SET value = '41' WHERE key = 'Turn'", "Turn = «41»"},
    {"turn not a number", "UPDATE Game SET value = '2x' WHERE key = 'Turn'", "Turn = «2x»"},
    {"phase", "UPDATE Game SET value = '7' WHERE key = 'Phase'", "Phase = «7»"},
    {"active side", "UPDATE Game SET value = '-1' WHERE key = 'ActiveSide'", "ActiveSide = «-1»"},
    {"score", "UPDATE Game SET value = '4294967397' WHERE key = 'ScoreRKKA'", "ScoreRKKA"},
    {"weather", "UPDATE Game SET value = 'Rain' WHERE key = 'Weather'", "Weather = «Rain»"},
    {"null parameter", "UPDATE Game SET value = NULL WHERE key = 'DBHost'", "DBHost не текст"},
    {"blob parameter", "UPDATE Game SET value = x'31' WHERE key = 'Turn'", "Turn не текст"},
    // pieces and hexes
    {"position abc", "UPDATE Tokens SET position = 'abc' WHERE id = 101",
     "Tokens.position = «'abc'» в строке «101»"},
    {"position off the map", "UPDATE Tokens SET position = 372 WHERE id = 101", "Tokens.position"},
    {"position negative", "UPDATE Tokens SET position = -1 WHERE id = 101", "Tokens.position"},
    {"position real", "UPDATE Tokens SET position = 1.5 WHERE id = 101", "Tokens.position"},
    {"start position", "UPDATE Tokens SET start_position = 'x' WHERE id = 101",
     "Tokens.start_position"},
    {"side Mars", "UPDATE Tokens SET side = 'Mars' WHERE id = 101", "Tokens.side = «'Mars'»"},
    {"side of the other army", "UPDATE Tokens SET side = 'Germany' WHERE id = 101", "Tokens.side"},
    {"state", "UPDATE Tokens SET state = 'Dead' WHERE id = 101", "Tokens.state = «'Dead'»"},
    {"force type", "UPDATE Tokens SET type = 'X' WHERE id = 101", "Tokens.type"},
    {"flag", "UPDATE Tokens SET was_move = 2 WHERE id = 101", "Tokens.was_move"},
    {"battle sector", "UPDATE Tokens SET selected = 99 WHERE id = 101", "Tokens.selected"},
    {"force not a number", "UPDATE Tokens SET force = 'big' WHERE id = 101", "Tokens.force"},
    {"missing piece", "DELETE FROM Tokens WHERE id = 101", "фишек вместо 89"},
    {"unknown piece",
     "INSERT INTO Tokens SELECT 150, side, type, dist, is_6, force, force_min, force_b, "
     "force_b_min, star, start_position, position, state, selected, was_move, was_attack, "
     "was_defense, info FROM Tokens WHERE id = 101",
     "Tokens.id = «150»"},
    {"missing hex", "DELETE FROM Hexes WHERE id = 371", "гексов вместо 372"},
    {"hex off the map", "UPDATE Hexes SET id = 400 WHERE id = 371", "Hexes.id = «400»"},
    {"hex owner", "UPDATE Hexes SET owner = 'Mars' WHERE id = 5", "Hexes.owner"},
    {"fortification", "UPDATE Hexes SET fort = 'Castle' WHERE id = 5", "Hexes.fort"},
    // layout version
    {"user version 99", "PRAGMA user_version = 99", "Неизвестная версия структуры БД 99"},
    {"user version 13", "PRAGMA user_version = 13", "Неизвестная версия структуры БД 13"},
    {"old version with names", "DROP TABLE OrderLog; PRAGMA user_version = 10",
     "лишний параметр партии «HostName»"},
    {"order log in an older layout", "PRAGMA user_version = 11",
     "лишний объект схемы: таблица «OrderLog»"},
    {"no order log", "DROP TABLE OrderLog", "нет объекта"},
    {"order log row out of sequence",
     "INSERT INTO OrderLog VALUES (2, 'RKKA', 1, 0, 'MoveToken', x'00', NULL)",
     "запись журнала приказов 1: неверный номер"},
    {"order log of an unknown side",
     "INSERT INTO OrderLog VALUES (1, 'Italy', 1, 0, 'MoveToken', x'00', NULL)",
     "неизвестная сторона"},
    {"order log message as text",
     "INSERT INTO OrderLog VALUES (1, 'RKKA', 1, 0, 'MoveToken', 'text', NULL)",
     "неверное сообщение"},
    {"order log turn past the last",
     "INSERT INTO OrderLog VALUES (1, 'RKKA', 11, 0, 'MoveToken', x'00', NULL)", "неверный ход"},
};

// Each test gets a fresh fixture and directory, but the cases looped over inside one test share
// them. MakeGame has to run before Continued, which takes no path and opens whatever game.db is in
// the directory at that moment.
class SavedGameCheckTest : public ::testing::Test {
  protected:
    // A new game changed by `script`; returns its path.
    std::string MakeGame(const std::string& script) {
        // Starts each case from a new file, so damage from the case before cannot carry over. On
        // the first call there is nothing to delete, and remove then just returns false.
        std::filesystem::remove(dir.File("game.db"));
        { Data d("game", "game", "Хозяин", false, DataContext{dir.Path(), {}}); }
        // The Data above ends with its own block, so it is gone before the script touches the
        // file. This connection in turn closes when the function returns, before the caller reads
        // the bytes or opens the game.
        DbConnection con(dir.File("game.db"), DbOpenMode::ReadWrite);
        // Many scripts hold several statements separated by semicolons, and exec runs them all in
        // one call. An empty script leaves the new game unchanged.
        con.Handle().exec(script);
        return dir.File("game.db");
    }
    // What continuing and receiving the file say: "" for accepted.
    std::string Continued() {
        // The flag is true here and false in MakeGame: this opens the existing file instead of
        // making a new one. Only a DataError counts as a refusal; any other exception escapes and
        // fails the test. On success the Data is destroyed at the end of the try block, so callers
        // can open the file right afterwards.
        try {
            Data d("game", "game", "", true, DataContext{dir.Path(), {}});
        } catch (const DataError& e) {
            return e.what();
        }
        return "";
    }
    std::string Received(const std::string& path) {
        // VerifyReceivedGameFile returns no value for a file it accepts. Mapping that to "" gives
        // both ways in the same result, so the tests can compare them alike.
        return VerifyReceivedGameFile(path).value_or("");
    }

    TempDir dir;
};

// Runs each damage through both ways in, receiving and continuing, and expects the same named
// fault from each.
TEST_F(SavedGameCheckTest, EveryDamageIsRefusedAndTheFileLeftAsItWas) {
    for (const Damage& damage : kDamages) {
        const std::string path = MakeGame(damage.script);
        // Taken after the script has run, so the comparison below is with the damaged file, not
        // with the new game it was made from.
        const std::string before = ReadBytes(path);
        // The braces evaluate left to right, so both checks have already run on the same file
        // before the first expectation. The byte comparison after the loop therefore covers the
        // two together.
        for (const std::string& error : {Received(path), Continued()}) {
            // A file wrongly accepted yields "", in which the named part is not found, so that
            // case fails here as well.
            EXPECT_NE(error.find(damage.named), std::string::npos) << damage.what << ": " << error;
            // The error must also tell which file is at fault, not only what is wrong with it.
            EXPECT_NE(error.find(path), std::string::npos) << damage.what << ": " << error;
        }
        EXPECT_EQ(ReadBytes(path), before) << damage.what;
        // Counts the directory entries; the empty braces are the end iterator. One entry means
        // game.db alone, while a journal that SQLite left beside it would make two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
            << damage.what << ": a journal was left";
    }
}

// The counterpart of the damage table: it keeps the checks from becoming so strict that they
// refuse a valid game.
TEST_F(SavedGameCheckTest, TheProgramsOwnFilesAreAccepted) {
    struct Good {
        const char* what;
        const char* script;
    };
    // The match under way uses values at or near the limits: turn 10, the last hex 371, a negative
    // `selected` of -18, and a piece with no position whose state is 'Empty'. The weather may be
    // stored as a name ('Fog') or as a number ('2').
    const Good goods[] = {
        {"new game", ""},
        {"a match under way",
         "UPDATE Game SET value = '10' WHERE key = 'Turn'; "
         "UPDATE Game SET value = '3' WHERE key = 'Phase'; "
         "UPDATE Game SET value = 'Fog' WHERE key = 'Weather'; "
         "UPDATE Game SET value = '0' WHERE key = 'ActiveSide'; "
         "UPDATE Game SET value = 'Гость' WHERE key = 'ClientName'; "
         "UPDATE Tokens SET position = NULL, state = 'Empty', selected = -18, was_move = 1 "
         "WHERE id = 101; UPDATE Tokens SET position = 371, selected = 0 WHERE id = 102; "
         "UPDATE Hexes SET owner = 'Germany' WHERE id = 0"},
        {"weather as a number", "UPDATE Game SET value = '2' WHERE key = 'Weather'"},
    };
    for (const Good& good : goods) {
        const std::string path = MakeGame(good.script);
        EXPECT_EQ(Received(path), "") << good.what;
        EXPECT_EQ(Continued(), "") << good.what;
    }
}

// Builds each older layout by taking the later additions back out of a current file and lowering
// its version number. Version 10, for example, loses both the player names and the order log,
// version 11 only the order log. Leaving either in would be refused, as the damage table shows. A
// new layout that adds something needs its own removal step here.
TEST_F(SavedGameCheckTest, EveryOlderLayoutIsAcceptedAndUpgraded) {
    for (int version = 0; version < Data::DB_VERSION; ++version) {
        // The player names came with layout 11, the order log with 12.
        const std::string path = MakeGame(
            std::string(version < 11 ? "DELETE FROM Game WHERE key IN ('HostName', 'ClientName'); "
                                     : "") +
            "DROP TABLE OrderLog; PRAGMA user_version = " + std::to_string(version));
        // The host sends a saved file as it finds it; each device upgrades its copy alike.
        EXPECT_EQ(Received(path), "") << "version " << version;
        // This call upgrades the file in place, so the check of the old layout has to come before
        // it.
        EXPECT_EQ(Continued(), "") << "version " << version;
        // Opened read-only, so the version read here is the one the upgrade stored and not
        // something this connection wrote.
        DbConnection con(path, DbOpenMode::ReadOnly);
        EXPECT_EQ(con.UserVersion(), Data::DB_VERSION);
        // The upgraded file now has to pass as a current one, with everything the newest layout
        // requires.
        EXPECT_EQ(Received(path), "") << "version " << version << " upgraded";
    }
}

}  // namespace
}  // namespace talver::test
