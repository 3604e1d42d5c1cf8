/*
 * Checks that the changes recorded while SQL runs on a connection can be undone from their bytes
 * alone. A recorder watches the connection during its lifetime, Changes returns what it saw as
 * bytes, and the static Undo applies them backwards to the same database. The tests compare text
 * dumps of two small tables taken before and after. Undo expects the rows as the recorded changes
 * left them, so several recordings are undone newest first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/db/DataError.h"
#include "core/db/DbChangeRecorder.h"
#include "core/db/DbConnection.h"

namespace talver {
namespace {

// Two tables of the game file's kinds: an integer key (the rowid itself) and a text key.
class DbChangeRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        con.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER, b BLOB, r REAL)");
        // The table name contains a space and a double quote, so it works only if the recorder and
        // Undo quote names properly.
        con.Execute("CREATE TABLE \"k \"\"q\" (key TEXT PRIMARY KEY NOT NULL, value TEXT)");
        // The rows hold text, integers, a blob with a zero byte, reals and NULLs, so each kind of
        // value has to survive the trip through the bytes.
        con.Execute("INSERT INTO t VALUES (1, 'a', 10, x'0001', 1.5), (2, 'b', NULL, NULL, 2.5)");
        con.Execute("INSERT INTO \"k \"\"q\" VALUES ('Turn', '1'), ('Phase', '0')");
    }
    // quote() keeps NULL, text and blobs apart in the dump. The rows are sorted by key, so a row
    // deleted and put back gives the same text wherever it is stored.
    std::string Dump() {
        std::string out;
        for (const char* sql :
             {"SELECT group_concat(id || ':' || quote(v) || ':' || quote(n) || ':' || quote(b) || "
              "':' || quote(r), ' ') FROM (SELECT * FROM t ORDER BY id)",
              "SELECT group_concat(key || '=' || value, ' ') FROM (SELECT * FROM \"k \"\"q\" "
              "ORDER BY key)"}) {
            // group_concat over an empty table gives NULL, which is dumped as an empty string; the
            // case that deletes every text key needs this.
            out += con.ReadText(sql).value_or("") + " | ";
        }
        return out;
    }

    DbConnection con{":memory:", DbOpenMode::ReadWriteCreate};
};

TEST_F(DbChangeRecorderTest, UndoPutsEveryKindOfChangeBack) {
    // The cases share one database, so each one relies on the undo of the one before it.
    struct Case {
        const char* name;
        std::vector<const char*> statements;
    };
    const Case cases[] = {
        {"one update", {"UPDATE t SET v = 'z', n = NULL WHERE id = 1"}},
        {"a row changed twice", {"UPDATE t SET n = 5 WHERE id = 2", "UPDATE t SET n = 6, v = 'q'"}},
        {"an insert", {"INSERT INTO t VALUES (7, 'new', 1, NULL, NULL)"}},
        {"a delete", {"DELETE FROM t WHERE id = 1"}},
        {"made and removed again",
         {"INSERT INTO t VALUES (8, 'tmp', 1, NULL, NULL)", "DELETE FROM t WHERE id = 8",
          "UPDATE t SET v = 'c' WHERE id = 2"}},
        {"removed and made again",
         {"DELETE FROM t WHERE id = 2", "INSERT INTO t VALUES (2, 'other', 3, x'ff', 0.0)"}},
        {"a row moved to another key", {"UPDATE t SET id = 9 WHERE id = 1"}},
        {"a text key", {"UPDATE \"k \"\"q\" SET value = '2' WHERE key = 'Turn'"}},
        {"a replace", {"INSERT OR REPLACE INTO \"k \"\"q\" VALUES ('Phase', '3')"}},
        {"everything at once",
         {"UPDATE t SET r = r * 2", "DELETE FROM \"k \"\"q\"",
          "INSERT INTO t VALUES (3, NULL, NULL, NULL, NULL)"}},
    };
    for (const Case& c : cases) {
        const std::string before = Dump();
        std::vector<uint8_t> changes;
        {
            // The inner scope ends the recorder before Undo runs, so the undo is not recorded.
            // Changes is read after the commit and must still have everything.
            DbChangeRecorder recorder(con);
            con.Begin();
            for (const char* sql : c.statements) con.Execute(sql);
            con.Commit();
            changes = recorder.Changes();
        }
        // Makes sure the statements really changed something; otherwise the undo would pass
        // without doing any work.
        ASSERT_NE(Dump(), before) << c.name;
        DbChangeRecorder::Undo(con, changes);
        EXPECT_EQ(Dump(), before) << c.name;
    }
}

// Orders undone newest first each find their rows as they left them; a row an earlier
// recorder has not seen is left alone by it.
TEST_F(DbChangeRecorderTest, OrdersUndoneNewestFirstLeaveTheStartingState) {
    const std::string start = Dump();
    std::vector<std::vector<uint8_t>> orders;
    // Row 1 has n go from 10 to 100 and then 101, while row 2 keeps NULL, since NULL + 1 is NULL,
    // and is then deleted. Going back, row 2 returns first, then n becomes 100 and then 10.
    for (const char* sql : {"UPDATE t SET n = 100 WHERE id = 1", "UPDATE t SET n = n + 1",
                            "DELETE FROM t WHERE id = 2"}) {
        DbChangeRecorder recorder(con);
        con.Execute(sql);
        orders.push_back(recorder.Changes());
    }
    for (auto it = orders.rbegin(); it != orders.rend(); ++it) DbChangeRecorder::Undo(con, *it);
    EXPECT_EQ(Dump(), start);
}

TEST_F(DbChangeRecorderTest, AnInnerRecorderSeesOnlyItsOwnChangesAndTheOuterAll) {
    const std::string start = Dump();
    DbChangeRecorder outer(con);
    con.Execute("UPDATE t SET v = 'outer' WHERE id = 1");
    const std::string middle = Dump();
    std::vector<uint8_t> inner;
    {
        DbChangeRecorder recorder(con);
        con.Execute("UPDATE t SET v = 'inner' WHERE id = 2");
        inner = recorder.Changes();
    }
    con.Execute("UPDATE t SET n = 0 WHERE id = 2");  // after the inner one ended
    // Taken before the undos below, because the outer recorder is still alive and would otherwise
    // see those writes too.
    const std::vector<uint8_t> all = outer.Changes();
    // Puts row 2 back to how the inner recorder left it, which is the state its undo needs.
    con.Execute("UPDATE t SET n = NULL WHERE id = 2");
    DbChangeRecorder::Undo(con, inner);
    EXPECT_EQ(Dump(), middle);
    // The outer changes cover row 2 as well, though the inner undo has already restored it;
    // applying them must still end at the start.
    DbChangeRecorder::Undo(con, all);
    EXPECT_EQ(Dump(), start);
}

TEST_F(DbChangeRecorderTest, MalformedChangesAreRefusedAndWriteNothing) {
    std::vector<uint8_t> good;
    {
        // Two changed rows are recorded, so damage at the very end of the bytes also shows that
        // the first row is not restored before the error is found.
        DbChangeRecorder recorder(con);
        con.Execute("UPDATE t SET v = 'z' WHERE id = 1");
        con.Execute("DELETE FROM t WHERE id = 2");
        good = recorder.Changes();
    }
    const std::string after = Dump();
    // Each function damages one place. The offsets follow the layout: the form at the start, the
    // row count from byte 4, the length of the first table name from byte 8 and the name itself
    // from byte 12, where 'x' replaces the name t.
    const std::function<void(std::vector<uint8_t>&)> spoil[] = {
        [](auto& b) { b[0] ^= 1; },               // not this form
        [](auto& b) { b.resize(b.size() - 1); },  // cut short
        [](auto& b) { b.push_back(0); },          // trailing bytes
        [](auto& b) { b[4] = 0xff; },             // more rows than there are
        [](auto& b) { b.resize(6); },             // cut inside the count
        [](auto& b) { b[8] = 0x7f; },             // a table name longer than the rest
        [](auto& b) { b[12] = 'x'; },             // a table that does not exist
    };
    for (size_t i = 0; i < std::size(spoil); ++i) {
        std::vector<uint8_t> bad = good;
        spoil[i](bad);
        EXPECT_THROW(DbChangeRecorder::Undo(con, bad), DataError) << i;
        EXPECT_EQ(Dump(), after) << i;
        // A refused undo must not leave a transaction open, or the next Begin on this connection
        // would fail.
        EXPECT_FALSE(con.InTransaction()) << i;
    }
}

}  // namespace
}  // namespace talver
