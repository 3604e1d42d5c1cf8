/*
 * Checks what a database hash may and may not depend on. Most tests build throwaway in-memory
 * databases from lists of SQL statements and compare the resulting strings; one compares two game
 * files created in separate folders. Equal rows must hash alike however they were stored, while a
 * changed value, value type, name or table must show.
 */
#include <gtest/gtest.h>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/testsupport/TempDir.h"

namespace talver::test {
namespace {

// Each call opens its own private in-memory database, so scripts cannot affect each other;
// statements run in the order given.
std::string HashOf(const std::vector<const char*>& script) {
    DbConnection con(":memory:", DbOpenMode::ReadWriteCreate);
    for (const char* sql : script) con.Execute(sql);
    return DbHash::Of(con);
}

TEST(DbHashTest, SameRowsGiveTheSameHashWhateverTheLayout) {
    const std::string a = HashOf({
        "PRAGMA page_size = 1024",
        "CREATE TABLE b (k TEXT PRIMARY KEY, v)",
        "CREATE TABLE a (id INTEGER PRIMARY KEY, x)",
        "INSERT INTO a VALUES (1, 'one'), (2, NULL), (3, 2.5)",
        "INSERT INTO b VALUES ('x', 1), ('y', x'00')",
    });
    const std::string b = HashOf({
        "PRAGMA page_size = 8192",
        "CREATE TABLE a (id INTEGER PRIMARY KEY, x)",
        "CREATE TABLE junk (z)",
        "INSERT INTO junk VALUES (1)",
        "CREATE TABLE b (k TEXT PRIMARY KEY, v)",
        "INSERT INTO b VALUES ('y', x'00'), ('x', 1)",
        "INSERT INTO a VALUES (3, 2.5), (1, 'one'), (2, NULL)",
        "DROP TABLE junk",
    });
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(DbHashTest, AnyDifferenceInContentsChangesTheHash) {
    const char* table = "CREATE TABLE a (id INTEGER PRIMARY KEY, x)";
    const std::string base = HashOf({table, "INSERT INTO a VALUES (1, 1)"});
    // Column x has no declared type, so SQLite stores '1' as text and 1.0 as real; an INTEGER
    // column would turn both into 1 and make them equal to the base.
    const std::vector<std::vector<const char*>> variants = {
        {table, "INSERT INTO a VALUES (1, '1')"},  // text instead of integer
        {table, "INSERT INTO a VALUES (1, 1.0)"},  // real instead of integer
        {table, "INSERT INTO a VALUES (1, NULL)"},
        {table, "INSERT INTO a VALUES (1, 2)"},
        {table, "INSERT INTO a VALUES (2, 1)"},
        {table, "INSERT INTO a VALUES (1, 1), (2, 1)"},
        {"CREATE TABLE a (id INTEGER PRIMARY KEY, y)", "INSERT INTO a VALUES (1, 1)"},
        {"CREATE TABLE c (id INTEGER PRIMARY KEY, x)", "INSERT INTO c VALUES (1, 1)"},
        {table, "INSERT INTO a VALUES (1, 1)", "CREATE TABLE e (q)"},
    };
    // The failure message prints v[1], so a variant needs at least two statements.
    for (const auto& v : variants) EXPECT_NE(HashOf(v), base) << v[1];
}

TEST(DbHashTest, TwoDevicesCreatingTheSameGameAgree) {
    TempDir host, client;
    Data a("20240101_120000", "20240101_120000", "Иван", false, DataContext{host.Path(), {}});
    Data b("second", "20240101_120000", "Иван", false, DataContext{client.Path(), {}});
    EXPECT_EQ(DbHash::Of(a.Con()), DbHash::Of(b.Con()));
    // A move in one file must part the hashes, and the same move in the other must bring them
    // together again.
    b.SetTokenPosition(101, 48, false);
    EXPECT_NE(DbHash::Of(a.Con()), DbHash::Of(b.Con()));
    a.SetTokenPosition(101, 48, false);
    EXPECT_EQ(DbHash::Of(a.Con()), DbHash::Of(b.Con()));
}

TEST(DbHashTest, OddTableNamesAreQuoted) {
    // Doubled quotes stand for one, giving the table we"ird; name and the column col"x.
    EXPECT_NO_THROW(HashOf({"CREATE TABLE \"we\"\"ird; name\" (\"col\"\"x\")",
                            "INSERT INTO \"we\"\"ird; name\" VALUES (1)"}));
}

}  // namespace
}  // namespace talver::test
