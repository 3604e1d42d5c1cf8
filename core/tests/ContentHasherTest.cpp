#include <gtest/gtest.h>

#include <random>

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

// Two databases made the same way are compared after every change; the comparison must agree
// with the full hashes whether it compares everything or only the rows changed since.
TEST_F(ContentHasherTest, ComparesTwoDatabasesExactlyAfterEveryChange) {
    test::TempDir otherDir;
    auto other = std::make_unique<Data>("game", "game", "Хозяин", false,
                                        DataContext{otherDir.Path(), [](const std::string&) {}});
    DbConnection &a = data->Con(), &b = other->Con();
    ContentHasher ha(a), hb(b);
    EXPECT_TRUE(ha.SameContent(hb));

    struct Step {
        const char* onA;  // run on the first database ("" for nothing)
        const char* onB;  // run on the second
        bool same;        // whether they then hold the same content
    };
    const Step steps[] = {
        {"UPDATE Tokens SET position = 31 WHERE id = 101", "", false},
        {"", "UPDATE Tokens SET position = 31 WHERE id = 101", true},
        {"UPDATE Tokens SET selected = 3 WHERE side = 'RKKA'", "", false},
        {"", "UPDATE Tokens SET selected = 3 WHERE side = 'RKKA'", true},
        {"UPDATE Hexes SET owner = 'RKKA' WHERE id = 5",
         "UPDATE Hexes SET owner = 'Germany' WHERE id = 5", false},
        {"", "UPDATE Hexes SET owner = 'RKKA' WHERE id = 5", true},
        {"UPDATE Game SET value = '3' WHERE key = 'Turn'", "", false},  // a table read whole
        {"", "UPDATE Game SET value = '3' WHERE key = 'Turn'", true},
        {"INSERT INTO Hexes (id, fort, reinforcement, honor, owner) "
         "VALUES (500, 'None', 'None', 0, 'None')",
         "", false},
        {"",
         "INSERT INTO Hexes (id, fort, reinforcement, honor, owner) "
         "VALUES (500, 'None', 'None', 0, 'None')",
         true},
        {"DELETE FROM Hexes WHERE id = 500", "", false},
        {"UPDATE Tokens SET star = star + 1 WHERE id = 102", "DELETE FROM Hexes WHERE id = 500",
         false},
        {"", "UPDATE Tokens SET star = star + 1 WHERE id = 102", true},
        {"UPDATE Tokens SET star = 2 WHERE id = 103", "UPDATE Tokens SET star = 2 WHERE id = 103",
         true},  // the same change on both sides
        {"CREATE TABLE Extra (id INTEGER PRIMARY KEY, v TEXT)", "", false},  // a schema change
        {"", "CREATE TABLE Extra (id INTEGER PRIMARY KEY, v TEXT)", true},
    };
    for (const Step& step : steps) {
        if (*step.onA) a.Execute(step.onA);
        if (*step.onB) b.Execute(step.onB);
        EXPECT_EQ(ha.SameContent(hb), step.same) << step.onA << " / " << step.onB;
        EXPECT_EQ(DbHash::Of(a) == DbHash::Of(b), step.same) << step.onA << " / " << step.onB;
        EXPECT_EQ(ha.Hash(), DbHash::Of(a));
        EXPECT_EQ(hb.Hash(), DbHash::Of(b));
    }
    // A change rolled back on one side leaves the two equal.
    b.Begin();
    b.Execute("UPDATE Tokens SET state = 'Half' WHERE id = 104");
    b.Rollback();
    EXPECT_TRUE(ha.SameContent(hb));
}

// The per-order digest: the same content gives the same digest, any single change of a cell, a
// row or the schema another one, and the digest followed change by change is the one read
// afresh from the file.
TEST_F(ContentHasherTest, DigestFollowsEveryChangeAndShowsAnyDifference) {
    test::TempDir otherDir;
    auto other = std::make_unique<Data>("game", "game", "Хозяин", false,
                                        DataContext{otherDir.Path(), [](const std::string&) {}});
    DbConnection& a = data->Con();
    ContentHasher ha(a), hb(other->Con());
    auto fresh = [&] {
        DbConnection again(data->Path(), DbOpenMode::ReadOnly);
        return ContentHasher(again).Digest();
    };
    ASSERT_EQ(ha.Digest(), hb.Digest());
    EXPECT_EQ(ha.Digest().size(), 32u);
    EXPECT_NE(ha.Digest(), ha.Hash());

    const char* changes[] = {
        "UPDATE Tokens SET position = 31 WHERE id = 101",
        "UPDATE Tokens SET selected = 1 WHERE id = 102",
        "UPDATE Hexes SET honor = honor + 1 WHERE id = 7",
        "UPDATE Game SET value = '3' WHERE key = 'Turn'",  // a table read whole
        "INSERT INTO Hexes (id, fort, reinforcement, honor, owner) "
        "VALUES (500, 'None', 'None', 0, 'None')",
        "DELETE FROM Hexes WHERE id = 17",
        "INSERT INTO Sides VALUES ('Neutral', 'n')",
        "CREATE TABLE Extra (id INTEGER PRIMARY KEY, v TEXT)",  // a schema change
    };
    for (const char* change : changes) {
        const std::string before = ha.Digest();
        ASSERT_EQ(before, hb.Digest());
        a.Execute(change);
        EXPECT_NE(ha.Digest(), before) << change;
        EXPECT_NE(ha.Digest(), hb.Digest()) << change;
        EXPECT_EQ(ha.Digest(), fresh()) << change;
        other->Con().Execute(change);  // the same change on the other side
        EXPECT_EQ(ha.Digest(), hb.Digest()) << change;
    }
    // Random edits: the followed digest is always the one read afresh.
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        const int token = 101 + static_cast<int>(random() % 20),
                  hex = static_cast<int>(random() % 372);
        switch (random() % 4) {
            case 0:
                a.Execute("UPDATE Tokens SET position = ?1 WHERE id = ?2", {hex, token});
                break;
            case 1:
                a.Execute("UPDATE Hexes SET honor = ?1 WHERE id = ?2", {i, hex});
                break;
            case 2:
                a.Execute(
                    "INSERT OR REPLACE INTO Hexes (id, fort, reinforcement, honor, owner) "
                    "VALUES (?1, 'None', 'None', 0, 'None')",
                    {1000 + i % 7});
                break;
            default:
                a.Execute("DELETE FROM Hexes WHERE id = ?1", {1000 + hex % 7});
        }
        if (i % 5 == 0) {
            a.Begin();
            a.Execute("UPDATE Tokens SET star = 9 WHERE id = ?1", {token});
            a.Rollback();
        }
        ASSERT_EQ(ha.Digest(), fresh()) << "edit " << i;
    }
}

}  // namespace
}  // namespace talver
