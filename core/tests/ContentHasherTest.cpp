#include <gtest/gtest.h>

#include "core/data/ContentHasher.h"
#include "core/data/DbHash.h"
#include "core/db/DbConnection.h"
#include "core/tests/GameFixture.h"

namespace talver {
namespace {

class ContentHasherTest : public test::GameFixture {};

TEST_F(ContentHasherTest, FollowsEveryKindOfChangeAndAgreesWithTheFullHash) {
    DbConnection& con = data->Con();
    ContentHasher hasher(con);
    EXPECT_EQ(hasher.Hash(), DbHash::Of(con));

    const char* changes[] = {
        "UPDATE Tokens SET position = 31, was_move = 1 WHERE id = 101",  // last table
        "UPDATE Game SET value = '3' WHERE key = 'Turn'",                // a middle table
        "UPDATE ForceTypes SET name = 'x' WHERE id = 'I'",               // the first table
        "UPDATE Tokens SET selected = 3 WHERE side = 'RKKA'",            // many rows
        "UPDATE Tokens SET selected = NULL",                             // every row
        "INSERT INTO Hexes (id, fort, reinforcement, honor, owner) "
        "VALUES (500, 'None', 'None', 0, 'None')",  // a new row at the end
        "INSERT INTO Hexes (id, fort, reinforcement, honor, owner) "
        "VALUES (-1, 'None', 'None', 0, 'None')",       // and at the front
        "DELETE FROM Hexes WHERE id IN (500, -1, 17)",  // rows removed
        "INSERT INTO Sides VALUES ('Neutral', 'n')",
        "DELETE FROM Sides WHERE id = 'Neutral'",
        "CREATE TABLE Extra (id INTEGER PRIMARY KEY, v TEXT)",  // a schema change
        "INSERT INTO Extra VALUES (1, 'a')",
    };
    for (const char* sql : changes) {
        con.Execute(sql);
        EXPECT_EQ(hasher.Hash(), DbHash::Of(con)) << sql;
    }
    // A rolled-back change leaves the hash where it was.
    const std::string before = hasher.Hash();
    con.Begin();
    con.Execute("UPDATE Tokens SET state = 'Half' WHERE id = 102");
    con.Rollback();
    EXPECT_EQ(hasher.Hash(), before);
}

TEST_F(ContentHasherTest, UnchangedDatabaseKeepsItsHash) {
    ContentHasher hasher(data->Con());
    const std::string first = hasher.Hash();
    EXPECT_EQ(hasher.Hash(), first);
    int rkka = 0, germany = 0;
    data->GetScoreHex(rkka, germany);  // reads change nothing
    EXPECT_EQ(hasher.Hash(), first);
}

}  // namespace
}  // namespace talver
