/*
 * Checks the SQLite connection wrapper: binding and reading values, reuse of statements,
 * transactions, and opening files in each mode. The fixture tests run on a fresh in-memory
 * database with one table. The opening tests use real files in a temporary folder, because they
 * depend on permissions, file kinds and the VFS. Errors are expected as DataError, and a statement
 * that fails inside a transaction also ends that transaction.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "core/data/RecordColumns.h"
#include "core/db/DataError.h"
#include "core/db/DbConnection.h"
#include "core/db/DbTransaction.h"
#include "core/tests/CrashVfs.h"
#include "core/tests/WriteProtect.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

class DbConnectionTest : public ::testing::Test {
  protected:
    // Column a is the key, so inserting the same number twice is the easy way to make a statement
    // fail.
    void SetUp() override { con.Execute("CREATE TABLE t (a INTEGER PRIMARY KEY, b TEXT)"); }
    int Rows() { return con.ReadInt("SELECT COUNT(*) FROM t"); }

    DbConnection con{":memory:", DbOpenMode::ReadWriteCreate};
};

TEST_F(DbConnectionTest, BoundTextNeverChangesTheStatement) {
    const std::string hostile = "O'Brien'); DROP TABLE t; --";
    // Execute returns the number of rows changed, here 1. The bound text contains a quote and a
    // second statement, and must be stored as plain data.
    EXPECT_EQ(con.Execute("INSERT INTO t (a, b) VALUES (?1, ?2)", {7, hostile}), 1);
    EXPECT_EQ(con.ReadText("SELECT b FROM t WHERE a = ?1", {7}), hostile);
    EXPECT_EQ(con.ReadInt("SELECT a FROM t WHERE b = ?1", {hostile}), 7);
    EXPECT_EQ(Rows(), 1);
}

// A statement kept for reuse starts afresh each time: no row of the last use, no old values;
// two open queries of the same text do not share one.
TEST_F(DbConnectionTest, KeptStatementsStartAfresh) {
    for (int a : {1, 2, 3}) con.Execute("INSERT INTO t (a, b) VALUES (?1, 'x')", {a});
    const std::string sql = "SELECT a FROM t WHERE a >= ?1 ORDER BY a";
    {
        // Stands on row 2 of the rows 1 to 3 while the second query with the same text runs from
        // 1.
        DbQuery outer = con.Query(sql, {2});
        ASSERT_TRUE(outer.Next());
        DbQuery inner = con.Query(sql, {1});  // the same text while the first is open
        ASSERT_TRUE(inner.Next());
        EXPECT_EQ(inner.Int(0), 1);
        // A moved query carries on where it stood: after row 2 the next row is 3, untouched by the
        // inner query.
        DbQuery moved = std::move(outer);
        ASSERT_TRUE(moved.Next());
        EXPECT_EQ(moved.Int(0), 3);
    }
    // Comparing with NULL is never true, so no row comes. Had the value 1 or 2 from an earlier use
    // remained bound, rows would appear.
    DbQuery again = con.Query(sql);  // no value given: ?1 is NULL again
    EXPECT_FALSE(again.Next());
    EXPECT_EQ(con.ReadInt(sql, {3}), 3);
    // After a failed step the statement is reset and works again.
    const std::string insert = "INSERT INTO t (a, b) VALUES (?1, 'y')";
    // Key 1 exists already, so the step fails; the same kept statement must then insert 4.
    EXPECT_THROW(con.Execute(insert, {1}), DataError);
    EXPECT_EQ(con.Execute(insert, {4}), 1);
}

TEST_F(DbConnectionTest, ScalarsReadMissingRowsAndNullAsEmpty) {
    struct Case {
        // A missing row and a NULL both read as 0 and as no text. An empty string also reads as 0
        // but stays a text, so only ReadText tells them apart.
        const char* sql;
        int asInt;
        std::optional<std::string> asText;
    };
    const Case cases[] = {
        {"SELECT 5", 5, "5"},
        {"SELECT NULL", 0, std::nullopt},
        {"SELECT 1 WHERE 0", 0, std::nullopt},
        {"SELECT ''", 0, ""},
        {"SELECT '12'", 12, "12"},
        {"SELECT -3", -3, "-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(con.ReadInt(c.sql), c.asInt) << c.sql;
        EXPECT_EQ(con.ReadText(c.sql), c.asText) << c.sql;
    }
}

TEST_F(DbConnectionTest, ValuesKeepTheirStorageClass) {
    // A bound nullptr becomes an SQL NULL, read back from column 5.
    DbQuery q = con.Query("SELECT 1, 2.5, 'x', x'00ff', NULL, ?1", {nullptr});
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.Value(0), DbValue(1));
    EXPECT_EQ(q.Value(1), DbValue(2.5));
    EXPECT_EQ(q.Value(2), DbValue("x"));
    EXPECT_EQ(q.Value(3), DbValue::FromBlob({0x00, 0xff}));
    EXPECT_TRUE(q.Value(4).IsNull());
    EXPECT_TRUE(q.Value(5).IsNull());
    // The row has columns 0 to 5, so 6 is out of range. SQLite itself would return NULL for it;
    // the wrapper raises an error.
    EXPECT_THROW(q.Value(6), DataError);
    EXPECT_FALSE(q.Next());
    // After Next has returned false there is no current row, so even a valid column is refused.
    EXPECT_THROW(q.Value(0), DataError);
}

TEST_F(DbConnectionTest, RowsFillPropertiesByNameIgnoringCase) {
    // In a UNION ALL the first SELECT names the columns, so the second row needs no names. A NULL
    // becomes nullopt in an optional field, 0 in an int and an empty string in a text.
    const auto rows = con.ReadRows<TokensInfo>(
        "SELECT 101 AS ID, NULL AS position, NULL AS start_position, 7 AS f, NULL AS TYPE, "
        "'Half' AS state UNION ALL "
        "SELECT 102, 47, 47, 8, 'I', NULL");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Id, 101);
    EXPECT_EQ(rows[0].Position, std::nullopt);
    EXPECT_EQ(rows[0].Start_position, 0);
    EXPECT_EQ(rows[0].Type, "");
    EXPECT_EQ(rows[0].State, "Half");
    EXPECT_EQ(rows[0].Star, 0);  // no such column
    EXPECT_EQ(rows[1].Position, 47);
    EXPECT_EQ(rows[1].Start_position, 47);
    EXPECT_EQ(rows[1].Type, "I");
    EXPECT_EQ(rows[1].State, "");
}

TEST_F(DbConnectionTest, ErrorsCarrySqliteCodeAndStatement) {
    try {
        con.Execute("SELEC 1");
        FAIL() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(e.Code(), SQLITE_ERROR);
        EXPECT_NE(std::string(e.what()).find("SELEC 1"), std::string::npos);
    }
    // The second value repeats the key of the first. SQLite undoes the whole statement, so not
    // even the first row stays.
    EXPECT_THROW(con.Execute("INSERT INTO t (a) VALUES (1), (1)"), DataError);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(DbConnectionTest, TransactionsDoNotNest) {
    EXPECT_FALSE(con.InTransaction());
    con.Begin();
    EXPECT_TRUE(con.InTransaction());
    // The refused Begin leaves the open transaction alone: the insert and the commit after it
    // still work, and the row is there at the end.
    EXPECT_THROW(con.Begin(), DataError);
    con.Execute("INSERT INTO t (a) VALUES (1)");
    con.Commit();
    EXPECT_FALSE(con.InTransaction());
    EXPECT_THROW(con.Commit(), DataError);
    // Rollback outside a transaction does nothing, so cleanup code may call it without asking
    // first.
    EXPECT_NO_THROW(con.Rollback());
    EXPECT_EQ(Rows(), 1);
}

TEST_F(DbConnectionTest, RollbackDiscardsTheTransaction) {
    con.Begin();
    con.Execute("INSERT INTO t (a) VALUES (1)");
    con.Rollback();
    EXPECT_EQ(Rows(), 0);
}

TEST_F(DbConnectionTest, FailedStatementRollsTheOpenTransactionBack) {
    con.Begin();
    con.Execute("INSERT INTO t (a) VALUES (1)");
    // On a duplicate key SQLite alone would undo just this statement and keep the transaction
    // open. The connection rolls everything back, so the first row is gone too.
    EXPECT_THROW(con.Execute("INSERT INTO t (a) VALUES (1)"), DataError);
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Rows(), 0);
    EXPECT_THROW(con.ReadInt("SELECT nothing FROM t"), DataError);  // outside: nothing to undo
    con.Begin();                                                    // usable again
    con.Commit();
}

TEST_F(DbConnectionTest, FailedCommitRollsBackAndRaises) {
    con.Execute("PRAGMA foreign_keys = ON");
    con.Execute("CREATE TABLE child (p INTEGER REFERENCES t (a) DEFERRABLE INITIALLY DEFERRED)");
    con.Begin();
    con.Execute("INSERT INTO t (a) VALUES (1)");
    con.Execute("INSERT INTO child (p) VALUES (99)");  // checked only at commit
    // SQLite keeps the transaction open when a deferred foreign key fails at commit. The
    // connection must roll back itself, or the next Begin would fail.
    EXPECT_THROW(con.Commit(), DataError);
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(DbConnectionTest, ScopedTransactionRollsBackUnlessCommitted) {
    {
        // Leaving the scope without Commit rolls back, which is also what happens when an
        // exception passes through.
        DbTransaction tx(con);
        con.Execute("INSERT INTO t (a) VALUES (1)");
    }
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Rows(), 0);
    {
        DbTransaction tx(con);
        con.Execute("INSERT INTO t (a) VALUES (2)");
        tx.Commit();
        // A second Commit is an error, and the end of the scope must not undo what the first one
        // stored.
        EXPECT_THROW(tx.Commit(), DataError);
    }
    EXPECT_EQ(Rows(), 1);
}

TEST_F(DbConnectionTest, UserVersionRoundTrips) {
    // A new SQLite database has user version 0.
    EXPECT_EQ(con.UserVersion(), 0);
    con.SetUserVersion(11);
    EXPECT_EQ(con.UserVersion(), 11);
}

TEST(DbConnectionOpenTest, FailuresNameTheFile) {
    test::TempDir dir;
    const std::string missing = dir.File("missing.db");
    // ReadWriteCreate is left out because it would create the file. The other two modes must fail
    // without leaving an empty file behind.
    for (DbOpenMode mode : {DbOpenMode::ReadOnly, DbOpenMode::ReadWrite}) {
        try {
            DbConnection con(missing, mode);
            FAIL() << "opened a missing file";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
}

TEST(DbConnectionOpenTest, ReadOnlyRefusesWrites) {
    test::TempDir dir;
    const std::string path = dir.File("ro.db");
    // The temporary connection closes at the end of the statement, so the bytes read next are
    // those of a finished file.
    DbConnection(path, DbOpenMode::ReadWriteCreate).Execute("CREATE TABLE t (a)");
    const std::string before = test::ReadBytes(path);
    DbConnection ro(path, DbOpenMode::ReadOnly);
    EXPECT_THROW(ro.Execute("INSERT INTO t VALUES (1)"), DataError);
    EXPECT_EQ(ro.ReadInt("SELECT COUNT(*) FROM t"), 0);
    EXPECT_EQ(test::ReadBytes(path), before);
}

// Each refused at once (a named pipe opened for reading would wait for a writer forever), in
// every mode, with an error naming the path.
TEST(DbConnectionOpenTest, PipesDevicesAndFoldersAreRefused) {
    test::TempDir dir;
    const std::string fifo = dir.File("pipe.db");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string folder = dir.File("folder.db");
    std::filesystem::create_directory(folder);
    // One path for each kind: a named pipe, a folder and a character device.
    for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
        for (const DbOpenMode mode :
             {DbOpenMode::ReadOnly, DbOpenMode::ReadWrite, DbOpenMode::ReadWriteCreate}) {
            try {
                DbConnection con(path, mode);
                ADD_FAILURE() << path << " opened";
            } catch (const DataError& e) {
                EXPECT_NE(std::string(e.what()).find("«" + path + "» не является обычным файлом"),
                          std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST(DbConnectionOpenTest, UnwritableFilesAreRefusedForWritingOnly) {
    test::TempDir dir;
    const std::string path = dir.File("ro.db");
    DbConnection(path, DbOpenMode::ReadWriteCreate).Execute("CREATE TABLE t (a)");
    // The trailing slash lets the file name be appended directly.
    const std::string folder = dir.File("closed/");
    std::filesystem::create_directory(folder);
    DbConnection(folder + "in.db", DbOpenMode::ReadWriteCreate).Execute("CREATE TABLE t (a)");
    struct Case {
        std::string path;
        // What is write-protected: the file itself or only its folder. The folder matters because
        // SQLite creates the rollback journal next to the database.
        std::string protect;
        std::string error;
    };
    const Case cases[] = {
        {path, path, "Файл БД «" + path + "» доступен только для чтения"},
        {folder + "in.db", folder, "Папка файла БД «" + folder + "in.db» недоступна для записи"},
    };
    for (const Case& c : cases) {
        // Lives for one case only, so the protection of the file does not carry over to the
        // folder's case.
        const test::WriteProtect protect(c.protect);
        // Permissions may not bind the user running the tests, as with root, and then there is
        // nothing to check.
        if (!protect.Holds()) GTEST_SKIP() << "cannot write-protect " << c.protect;
        for (const DbOpenMode mode : {DbOpenMode::ReadWrite, DbOpenMode::ReadWriteCreate}) {
            try {
                DbConnection con(c.path, mode);
                ADD_FAILURE() << c.path << " opened for writing";
            } catch (const DataError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
        // The same protected file still opens for reading.
        EXPECT_EQ(DbConnection(c.path, DbOpenMode::ReadOnly).ReadInt("SELECT COUNT(*) FROM t"), 0);
    }
}

}  // namespace
// A connection opens its file through the SQLite VFS named in its options (tests simulate power
// cuts so); a name no VFS is registered under is refused, naming the file.
TEST(DbConnectionOpenTest, OpensThroughTheNamedVfs) {
    test::TempDir dir;
    const std::string path = dir.File("vfs.db");
    {
        // Declared before the connection and so destroyed after it: SQLite needs the VFS for as
        // long as a connection uses it.
        const test::CrashVfs vfs(false);
        DbConnection con(path,
                         DbOpenOptions{DbOpenMode::ReadWriteCreate, test::CrashVfs::NAME, {}});
        con.Execute("CREATE TABLE t (a)");
        con.Execute("INSERT INTO t VALUES (1)");
        // Events were counted, which shows that the file was really written through the named VFS.
        EXPECT_GT(vfs.Events(), 0u);
    }
    try {
        DbConnection con(path, DbOpenOptions{DbOpenMode::ReadOnly, "no-such-vfs", {}});
        ADD_FAILURE() << "opened through a missing VFS";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // Opened through the default VFS, the file holds the row written through the other one.
    EXPECT_EQ(DbConnection(path, DbOpenMode::ReadOnly).ReadInt("SELECT a FROM t"), 1);
}

}  // namespace talver
