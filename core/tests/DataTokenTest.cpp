// Single reads, tests and writes of one piece or hex on a new game.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/tests/GameFixture.h"

namespace talver::test {
namespace {

using DataTokenTest = GameFixture;

// Reads of an id that doesn't exist don't fail but give a default: hex 0, type A, state Empty, 0
// stars. Position 0 therefore can't tell a piece in reserve from an unknown one.
TEST_F(DataTokenTest, SingleReadsOfPiecesAndHexes) {
    EXPECT_EQ(data->GetTokenPosition(101), 47);
    EXPECT_EQ(data->GetTokenPosition(130), 0);  // reserve: off the map, read as hex 0
    EXPECT_EQ(data->GetTokenPosition(999), 0);
    EXPECT_EQ(data->GetTokenForceType(128), ForceType::C);
    EXPECT_EQ(data->GetTokenForceType(153), ForceType::S);
    EXPECT_EQ(data->GetTokenForceType(999), ForceType::A);
    EXPECT_EQ(data->GetTokenState(101), TokenState::Strong);
    EXPECT_EQ(data->GetTokenState(999), TokenState::Empty);
    EXPECT_EQ(data->GetTokenStar(112), 2);
    EXPECT_EQ(data->GetTokenStar(151), 0);
    EXPECT_EQ(data->GetHexStar(82), 3);
    EXPECT_EQ(data->GetHexStar(132), 2);
    EXPECT_EQ(data->GetHexStar(0), 0);
    EXPECT_EQ(data->GetHexStar(999), 0);
}

// A damaged piece has half its strength, rounded up: piece 122 falls from 3 to 2, while 113 falls
// evenly from 12 to 6. The bomb value follows the same rule, 3 to 2 and 2 to 1. Id 0, which stands
// for no piece, has no strength at all.
TEST_F(DataTokenTest, StrengthFollowsTheState) {
    struct Case {
        int id;
        int force;
        int bomb;
    };
    const Case strong[] = {{113, 12, 0}, {122, 3, 3}, {153, 6, 2}, {252, 18, 0}, {0, 0, 0}};
    for (const Case& c : strong) {
        EXPECT_EQ(data->GetTokenForce(c.id), c.force) << c.id;
        EXPECT_EQ(data->GetBombForceValue(c.id), c.bomb) << c.id;
    }
    // Runs after the whole table of full strengths, because the states written here stay in the
    // game for the rest of the test.
    const Case half[] = {{113, 6, 0}, {122, 2, 2}, {153, 3, 1}, {252, 9, 0}};
    for (const Case& c : half) {
        data->SetTokenState(c.id, TokenState::Half);
        EXPECT_EQ(data->GetTokenState(c.id), TokenState::Half);
        EXPECT_EQ(data->GetTokenForce(c.id), c.force) << c.id;
        EXPECT_EQ(data->GetBombForceValue(c.id), c.bomb) << c.id;
    }
}

// The sector is matched with its sign, so a piece stored under -3 isn't found under 3. When two
// pieces share a sector the lower id wins, here 112 over 205, although 205 was put there first. A
// result of 0 means that no piece was found.
TEST_F(DataTokenTest, SectorLookupTakesTheLowestId) {
    EXPECT_EQ(data->GetTokenSelected(0), 0);
    data->SetTokenSelected(205, 0);
    data->SetTokenSelected(112, 0);
    data->SetTokenSelected(113, -3);
    EXPECT_EQ(data->GetTokenSelected(0), 112);
    EXPECT_EQ(data->GetTokenSelected(-3), 113);
    EXPECT_EQ(data->GetTokenSelected(3), 0);
}

TEST_F(DataTokenTest, TurnFlagsAndAircraftOnHexes) {
    EXPECT_FALSE(data->IsTokenAttack(101));
    EXPECT_FALSE(data->IsTokenDefense(101));
    data->Con().Execute("UPDATE Tokens SET was_attack = 1 WHERE id = 101");
    data->Con().Execute("UPDATE Tokens SET was_defense = 1 WHERE id = 102");
    EXPECT_TRUE(data->IsTokenAttack(101));
    EXPECT_FALSE(data->IsTokenDefense(101));
    EXPECT_TRUE(data->IsTokenDefense(102));
    // An unknown piece counts as one that hasn't attacked.
    EXPECT_FALSE(data->IsTokenAttack(999));

    EXPECT_FALSE(data->IsAviaBusy(120));
    data->SetTokenPosition(151, 120, true);
    EXPECT_TRUE(data->IsAviaBusy(120));
    // Piece 101 stands on hex 47, yet the hex isn't busy for aircraft: ground pieces don't count
    // here.
    EXPECT_FALSE(data->IsAviaBusy(47));  // a ground piece only
}

TEST_F(DataTokenTest, DestroyedPieceLeavesTheMapAndTheBattle) {
    data->SetTokenSelected(112, 3);
    // Damage alone changes neither the hex nor the sector. Only the step to Empty clears both, and
    // it does so within SetTokenState, so callers needn't clear them.
    data->SetTokenState(112, TokenState::Half);
    EXPECT_EQ(TokenValue(112, "position"), DbValue(193));
    EXPECT_EQ(TokenValue(112, "selected"), DbValue(3));
    data->SetTokenState(112, TokenState::Empty);
    EXPECT_EQ(TokenValue(112, "state"), DbValue("Empty"));
    EXPECT_TRUE(TokenValue(112, "position").IsNull());
    EXPECT_TRUE(TokenValue(112, "selected").IsNull());
    data->SetTokenState(112, TokenState::Strong);  // a replacement brings it back off the map
    EXPECT_EQ(data->GetTokenState(112), TokenState::Strong);
    EXPECT_TRUE(TokenValue(112, "position").IsNull());
}

// With a bool the call changes only the sign of the stored sector: false makes it negative and
// true positive. It sets the sign and doesn't flip it, so repeating a step changes nothing: 3, -3,
// -3, 3, 3.
TEST_F(DataTokenTest, TickKeepsTheSectorAndSetsTheSign) {
    data->SetTokenSelected(101, 3);
    const std::pair<bool, int> steps[] = {{false, -3}, {false, -3}, {true, 3}, {true, 3}};
    for (const auto& [isOn, expected] : steps) {
        data->SetTokenSelected(101, isOn);
        EXPECT_EQ(TokenValue(101, "selected"), DbValue(expected));
    }
    // The argument's type decides what happens: the number 0 puts the piece in sector 0, while
    // false on the next line only unticks it. Zero has no sign, so the sector stays 0.
    data->SetTokenSelected(102, 0);
    data->SetTokenSelected(102, false);
    EXPECT_EQ(TokenValue(102, "selected"), DbValue(0));
    // A piece without a sector isn't given one by a tick: NULL stays NULL.
    data->SetTokenSelected(103, true);
    EXPECT_TRUE(TokenValue(103, "selected").IsNull());
}

TEST_F(DataTokenTest, SectorCanBeSetAndCleared) {
    data->SetTokenSelected(101, -7);
    EXPECT_EQ(TokenValue(101, "selected"), DbValue(-7));
    data->SetTokenSelected(101, std::nullopt);
    EXPECT_TRUE(TokenValue(101, "selected").IsNull());
    data->SetTokenSelected(101, std::optional<int>(12));
    EXPECT_EQ(TokenValue(101, "selected"), DbValue(12));
}

// The last argument tells whether the piece is an aircraft. A ground move marks the piece as moved
// and gives the hex to its side, and the latest arrival wins, so hex 120 passes from Germany to
// RKKA.
TEST_F(DataTokenTest, GroundPieceTakesTheHexAircraftDoesNot) {
    data->SetTokenPosition(205, 120, false);
    EXPECT_EQ(data->GetTokenPosition(205), 120);
    EXPECT_EQ(TokenValue(205, "was_move"), DbValue(1));
    EXPECT_EQ(HexOwner(120), "Germany");

    data->SetTokenPosition(101, 120, false);
    EXPECT_EQ(HexOwner(120), "RKKA");

    // The flag is set by hand first, so that the 0 found below proves that placing an aircraft
    // writes it. Hex 121 keeps its owner, None.
    data->Con().Execute("UPDATE Tokens SET was_move = 1 WHERE id = 151");
    data->SetTokenPosition(151, 121, true);
    EXPECT_EQ(data->GetTokenPosition(151), 121);
    EXPECT_EQ(TokenValue(151, "was_move"), DbValue(0));
    EXPECT_EQ(HexOwner(121), "None");
}

TEST_F(DataTokenTest, ResetsClearSectorsFlagsAndAircraft) {
    data->SetTokenSelected(101, 2);
    data->SetTokenSelected(205, 0);
    // There is no WHERE here, so the resets have every piece of both sides to clear.
    data->Con().Execute("UPDATE Tokens SET was_move = 1, was_attack = 1, was_defense = 1");
    data->SetTokenPosition(151, 10, true);
    data->SetTokenPosition(252, 11, true);
    data->SetTokenPosition(153, 12, true);

    // The aircraft are put on the map beforehand and checked last, by side and then for both
    // sides: the RKKA reset must leave German piece 252 on hex 11. The final count of 54 shows
    // that ground pieces keep their places.
    data->ResetAllTokenSelect();
    EXPECT_EQ(data->Con().ReadInt("SELECT COUNT(*) FROM Tokens WHERE selected IS NOT NULL"), 0);
    data->ResetAllTokenMoves();
    EXPECT_EQ(data->Con().ReadInt(
                  "SELECT COUNT(*) FROM Tokens WHERE was_move OR was_attack OR was_defense"),
              0);

    data->ResetAllAvia(Side::RKKA);
    EXPECT_EQ(data->GetTokenPosition(151), 0);
    EXPECT_EQ(data->GetTokenPosition(153), 0);
    EXPECT_EQ(data->GetTokenPosition(252), 11);
    data->ResetAllAvia();
    EXPECT_EQ(data->GetTokenPosition(252), 0);
    EXPECT_EQ(data->Con().ReadInt("SELECT COUNT(*) FROM Tokens WHERE position IS NOT NULL"), 54);
}

// A bulk update writes only the rows whose values it changes: run again, it writes none (a
// piece's move writes its own row again, but not its hex's).
TEST_F(DataTokenTest, BulkUpdatesWriteOnlyTheRowsTheyChange) {
    data->SetTokenSelected(101, 2);
    data->SetTokenSelected(205, 0);
    data->SetTokenPosition(151, 10, true);
    data->SetTokenPosition(101, 12, false);
    struct Update {
        const char* name;
        std::function<void()> run;
        int rowsAgain;  // rows written by the second run
    };
    const Update updates[] = {
        {"ResetAllTokenSelect", [&] { data->ResetAllTokenSelect(); }, 0},
        {"ResetAllTokenMoves", [&] { data->ResetAllTokenMoves(); }, 0},
        {"ResetAllAvia(RKKA)", [&] { data->ResetAllAvia(Side::RKKA); }, 0},
        {"ResetAllAvia", [&] { data->ResetAllAvia(); }, 0},
        {"SetAllTokensWasAttackAndDefense",
         [&] { data->SetAllTokensWasAttackAndDefense(Side::RKKA, Side::Germany, false); }, 0},
        {"SetTokenPosition", [&] { data->SetTokenPosition(101, 12, false); }, 1},
    };
    // SQLite counts a row matched by an UPDATE as changed even when it gets the same values. A
    // second run can therefore add 0 only if the statement's own condition skips rows that are
    // already right.
    sqlite3* db = data->Con().Handle().getHandle();
    for (const Update& u : updates) {
        u.run();
        // The counter runs for the life of the connection, so only the difference around the
        // second run matters. The first run brings the rows to their final values.
        const int before = sqlite3_total_changes(db);
        u.run();
        EXPECT_EQ(sqlite3_total_changes(db) - before, u.rowsAgain) << u.name;
    }
}

// Sets up one battle with a piece in each part, so that the two tests below can compare the marks.
// Sector 0 holds the attacked piece, the sign of other sectors tells ticked from unticked, and one
// aircraft of each side is on the map.
class DataBattleMarksTest : public GameFixture {
  protected:
    // The Red Army attacks piece 205; see the comments for each piece's part.
    void SetUp() override {
        GameFixture::SetUp();
        data->SetTokenSelected(205, 0);    // attacked
        data->SetTokenSelected(105, 1);    // ticked attacker
        data->SetTokenSelected(106, -2);   // unticked
        data->SetTokenSelected(122, 8);    // ticked artillery
        data->SetTokenSelected(206, 3);    // defender's piece in the first ring
        data->SetTokenSelected(224, 9);    // defender's ticked artillery
        data->SetTokenSelected(223, -10);  // defender's unticked artillery
        data->SetTokenPosition(151, 98, true);
        data->SetTokenPosition(252, 83, true);
    }
    // The condition is pasted into the SQL as it is, so it may be a bare flag column: rows where
    // it is 0 or NULL are left out.
    std::vector<int> Ids(const std::string& where) {
        std::vector<int> ids;
        DbQuery q = data->Con().Query("SELECT id FROM Tokens WHERE " + where + " ORDER BY id");
        while (q.Next()) ids.push_back(static_cast<int>(q.Int(0)));
        return ids;
    }
};

// Attack marks go to the ticked attackers 105 and 122 and to aircraft 151, but not to the unticked
// 106. German artillery 224 is ticked and gets both marks, since it fires and is also part of the
// defence, while the unticked 223 gets neither.
TEST_F(DataBattleMarksTest, GroundBattleMarksBothSides) {
    data->SetAllTokensWasAttackAndDefense(Side::RKKA, Side::Germany, false);
    EXPECT_EQ(Ids("was_attack"), (std::vector<int>{105, 122, 151, 224}));
    EXPECT_EQ(Ids("was_defense"), (std::vector<int>{205, 206, 224, 252}));
    // Far more pieces than the few in the battle: the attacking side as a whole is marked as
    // moved, the defending side not at all.
    EXPECT_EQ(Ids("was_move AND side = 'RKKA'").size(), 50u);
    EXPECT_TRUE(Ids("was_move AND side = 'Germany'").empty());
}

// With the last argument true, 205, 206 and 224 get no marks and stay free to fight again.
// Aircraft 252 is still marked, so aircraft are spent in either kind of battle.
TEST_F(DataBattleMarksTest, ArtilleryStrikeLeavesTheDefenderFree) {
    data->SetAllTokensWasAttackAndDefense(Side::RKKA, Side::Germany, true);
    EXPECT_EQ(Ids("was_attack"), (std::vector<int>{105, 122, 151}));
    EXPECT_EQ(Ids("was_defense"), (std::vector<int>{252}));
    EXPECT_EQ(Ids("was_move AND side = 'RKKA'").size(), 50u);
}

}  // namespace
}  // namespace talver::test
