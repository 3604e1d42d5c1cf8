// Aircraft available for placement, hex scores, the tables for loading a game and the pieces
// and hexes of the replacement phase, on a new game.
#include <gtest/gtest.h>

#include <functional>

#include "core/data/Data.h"
#include "core/tests/GameFixture.h"

namespace talver::test {
namespace {

// Ids come back in row order, so comparing them with a list checks the order of the rows as well
// as which rows there are.
template <class Row>
std::vector<int> IdsOf(const std::vector<Row>& rows) {
    std::vector<int> ids;
    for (const Row& r : rows) ids.push_back(r.Id);
    return ids;
}

using DataListsTest = GameFixture;

// The two scores share one total here: 6 + 16 = 22 at the start, and a hex worth 3 that changes
// hands moves 3 from one side to the other, giving 9 + 13. The score has to stay right after each
// way of writing: through Data, through a rollback and through plain SQL on the connection.
TEST_F(DataListsTest, HexScoreIsTheHonourEachSideHolds) {
    // Starting at -1 makes an output that was never filled in visible, since 0 is a valid score.
    int rkka = -1, germany = -1;
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 6);
    EXPECT_EQ(germany, 16);
    data->SetTokenPosition(101, 82, false);  // the city worth 3
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 9);
    EXPECT_EQ(germany, 13);
    data->ResetAllTokenSelect();  // a write of pieces only
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 9);
    // A hex taken in a transaction that is rolled back is the other side's again.
    data->Begin();
    // Inside the transaction the German piece takes hex 82 back, so the reads see 6 and 16 before
    // anything is committed.
    data->SetTokenPosition(201, 82, false);
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 6);
    EXPECT_EQ(germany, 16);
    // The rollback goes to the connection directly and not through Data, yet the next read must
    // return to 9 and 13.
    data->Con().Rollback();
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 9);
    EXPECT_EQ(germany, 13);
    data->Con().Execute("UPDATE Hexes SET owner = 'None'");  // written by hand
    data->GetScoreHex(rkka, germany);
    EXPECT_EQ(rkka, 0);
    EXPECT_EQ(germany, 0);
}

// The marks of every piece read at once agree with the single reads of each piece.
TEST_F(DataListsTest, TurnMarksOfAllPiecesAgreeWithTheSingleReads) {
    data->SetTokenState(101, TokenState::Empty);
    data->SetTokenState(102, TokenState::Half);
    // Piece 205 is in both lists, so one piece carries both marks, while 103 and 204 carry one
    // each.
    data->Con().Execute("UPDATE Tokens SET was_attack = 1 WHERE id IN (103, 205)");
    data->Con().Execute("UPDATE Tokens SET was_defense = 1 WHERE id IN (204, 205)");
    // A text value in a mark column: the read of all pieces and the single read must interpret it
    // alike.
    data->Con().Execute("UPDATE Tokens SET was_attack = 'False' WHERE id = 206");
    const auto marks = data->GetAllTurnMarks();
    EXPECT_EQ(marks.size(), 89u);
    for (const auto& [id, m] : marks) {
        EXPECT_EQ(m.State, data->GetTokenState(id)) << id;
        EXPECT_EQ(m.WasAttack, data->IsTokenAttack(id)) << id;
        EXPECT_EQ(m.WasDefense, data->IsTokenDefense(id)) << id;
    }
    // Agreement alone would also hold if both reads missed the marks, so two known results are
    // checked by value.
    EXPECT_TRUE(marks.at(205).WasAttack && marks.at(205).WasDefense);
    EXPECT_EQ(marks.at(101).State, TokenState::Empty);
}

// The marks are kept between calls; after any kind of write they still agree with the file.
TEST_F(DataListsTest, KeptTurnMarksFollowEveryWrite) {
    // The writes run one after another on the same game without a reset, so each case starts from
    // the marks the earlier ones left.
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a piece destroyed", [&] { data->SetTokenState(101, TokenState::Empty); }},
        {"a piece weakened", [&] { data->SetTokenState(102, TokenState::Half); }},
        {"a piece moved", [&] { data->SetTokenPosition(103, 40, false); }},
        {"a piece ticked", [&] { data->SetTokenSelected(201, 5); }},
        {"a battle's marks",
         [&] {
             data->SetTokenSelected(104, 1);
             data->SetTokenSelected(202, -1);
             data->SetAllTokensWasAttackAndDefense(Side::RKKA, Side::Germany, false);
         }},
        {"an artillery strike's marks",
         [&] { data->SetAllTokensWasAttackAndDefense(Side::Germany, Side::RKKA, true); }},
        {"a new turn", [&] { data->ResetAllTokenMoves(); }},
        {"written by hand", [&] { data->Con().Execute("UPDATE Tokens SET was_defense = 1"); }},
        {"rolled back",
         [&] {
             // The marks are read while piece 105 is destroyed but not committed. Marks kept from
             // that read would be wrong after the rollback, which is what this case checks.
             data->Begin();
             data->SetTokenState(105, TokenState::Empty);
             data->GetAllTurnMarks();
             data->Con().Rollback();
         }},
    };
    for (const Case& c : cases) {
        // This read makes sure there are kept marks before the write; without it the read after
        // the write could be a first read and prove nothing.
        data->GetAllTurnMarks();
        c.write();
        for (const auto& [id, m] : data->GetAllTurnMarks()) {
            EXPECT_EQ(m.State, data->GetTokenState(id)) << c.name << ", " << id;
            EXPECT_EQ(m.WasAttack, data->IsTokenAttack(id)) << c.name << ", " << id;
            EXPECT_EQ(m.WasDefense, data->IsTokenDefense(id)) << c.name << ", " << id;
        }
    }
}

TEST_F(DataListsTest, AircraftAvailableForPlacement) {
    const auto all = data->GetAllAvia(Side::RKKA);
    EXPECT_EQ(IdsOf(all), (std::vector<int>{151, 152, 153, 154}));
    EXPECT_EQ(all[2].Type, "S");
    EXPECT_EQ(all[2].State, "Strong");
    // An aircraft not yet placed has no position at all, as opposed to position 0, which is a real
    // hex.
    EXPECT_EQ(all[2].Position, std::nullopt);

    // Each write but the last takes one aircraft off the list: 151 is on the map, 152 is
    // destroyed, 153 has attacked. A weakened one, 154, is still available.
    data->SetTokenPosition(151, 10, true);
    data->SetTokenState(152, TokenState::Empty);
    data->Con().Execute("UPDATE Tokens SET was_attack = 1 WHERE id = 153");
    data->SetTokenState(154, TokenState::Half);
    EXPECT_EQ(IdsOf(data->GetAllAvia(Side::RKKA)), (std::vector<int>{154}));
    // A defence mark excludes an aircraft just as an attack mark does, which leaves none.
    data->Con().Execute("UPDATE Tokens SET was_defense = 1 WHERE id = 154");
    EXPECT_TRUE(data->GetAllAvia(Side::RKKA).empty());
    // The other side's list is unaffected by all of these writes.
    EXPECT_EQ(IdsOf(data->GetAllAvia(Side::Germany)), (std::vector<int>{251, 252, 253, 254}));
}

TEST_F(DataListsTest, TablesForLoadingAGame) {
    const auto tokens = data->GetAllTokensInfo();
    // An assertion that stops the test, because the lines below index into the rows.
    ASSERT_EQ(tokens.size(), 89u);
    EXPECT_EQ(tokens.front().Id, 101);
    EXPECT_EQ(tokens.back().Id, 254);
    EXPECT_TRUE(std::is_sorted(tokens.begin(), tokens.end(),
                               [](const auto& a, const auto& b) { return a.Id < b.Id; }));
    const TokensInfo& first = tokens.front();
    EXPECT_EQ(first.Position, 47);
    EXPECT_EQ(first.Dist, 2);
    EXPECT_EQ(first.Type, "I");
    EXPECT_EQ(first.State, "Strong");
    EXPECT_EQ(first.Was_move, 0);
    EXPECT_EQ(first.Start_position, 0);  // not read
    EXPECT_EQ(first.Star, 0);            // not read
    // Index 29 is 101 + 29 = 130, a piece in reserve: pieces without a position are in the table
    // too.
    EXPECT_EQ(tokens[29].Id, 130);
    EXPECT_EQ(tokens[29].Position, std::nullopt);

    const auto hexes = data->GetAllHexesInfo();
    ASSERT_EQ(hexes.size(), 372u);
    // The id of a hex equals its index, from 0 to 371, so the rows must come complete and in
    // order.
    for (int i = 0; i < 372; ++i) ASSERT_EQ(hexes[i].Id, i);
}

// Both sides' pieces come in one list ordered by id. Index 7 is therefore piece 144 and index 12,
// the last, is 232.
TEST_F(DataListsTest, TurnSixReinforcements) {
    const auto pieces = data->GetAll_6();
    EXPECT_EQ(IdsOf(pieces),
              (std::vector<int>{137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 227, 231, 232}));
    EXPECT_EQ(pieces[0].Start_position, 152);
    EXPECT_EQ(pieces[0].Type, "T");
    EXPECT_EQ(pieces[0].Dist, 3);
    EXPECT_EQ(pieces[7].Start_position, 22);
    EXPECT_EQ(pieces[7].Dist, 3);
    EXPECT_EQ(pieces[12].Start_position, 359);
}

TEST_F(DataListsTest, FreeReinforcementHexes) {
    EXPECT_EQ(IdsOf(data->GetAllRegenHexes(Side::RKKA)),
              (std::vector<int>{33, 37, 102, 148, 258, 291}));
    EXPECT_EQ(IdsOf(data->GetAllRegenHexes(Side::Germany)),
              (std::vector<int>{94, 128, 252, 298, 359}));  // 221 stands on 190
    // Hexes 37 and 102 become occupied, so the six free hexes shrink to four.
    data->SetTokenPosition(101, 37, false);
    data->SetTokenPosition(151, 102, true);  // an aircraft occupies it too
    EXPECT_EQ(IdsOf(data->GetAllRegenHexes(Side::RKKA)), (std::vector<int>{33, 148, 258, 291}));
}

// The score is an upper limit on a piece's star: 0 gives nothing, 1 gives the pieces with one
// star, and a higher score adds pieces without dropping the cheaper ones.
TEST_F(DataListsTest, ReservePiecesForAReinforcementHex) {
    struct Case {
        Side side;
        int score;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {Side::RKKA, 0, {}},
        {Side::RKKA, 1, {131, 133, 134}},
        {Side::RKKA, 3, {130, 131, 132, 133, 134, 135, 136}},
        {Side::Germany, 1, {228, 229, 230, 233}},
        {Side::Germany, 2, {225, 226, 228, 229, 230, 233, 234}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdsOf(data->GetAllRegen(c.side, c.score)), c.ids) << c.score;
    }
    const auto rows = data->GetAllRegen(Side::RKKA, 1);
    EXPECT_EQ(rows[0].Type, "I");
    EXPECT_EQ(rows[0].Star, 1);

    // Score 1 offers exactly 131, 133 and 134, and each is ruled out in its own way. A weakened
    // piece counts as unavailable here, unlike in the aircraft list.
    data->SetTokenState(133, TokenState::Empty);  // used up
    data->SetTokenState(134, TokenState::Half);
    data->SetTokenPosition(131, 33, false);  // deployed
    EXPECT_TRUE(data->GetAllRegen(Side::RKKA, 1).empty());
}

TEST_F(DataListsTest, ReservePiecesToReplenishADamagedPiece) {
    struct Case {
        ForceType type;
        int star;
        int score;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {ForceType::C, 1, 3, {133, 134, 135, 136}},
        {ForceType::C, 2, 3, {135, 136}},
        {ForceType::C, 1, 1, {133, 134}},
        {ForceType::I, 1, 3, {130, 131, 133, 134, 135, 136}},
        {ForceType::I, 2, 2, {130, 135, 136}},
        {ForceType::T, 1, 3, {133, 134, 135, 136}},
        {ForceType::A, 1, 3, {132}},
        {ForceType::A, 1, 1, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IdsOf(data->GetAllRegen(Side::RKKA, c.type, c.star, c.score)), c.ids)
            << Name(c.type) << " " << c.star << " " << c.score;
    }
    // Piece 132 was the only one offered for A, so the list becomes empty.
    data->SetTokenState(132, TokenState::Empty);
    EXPECT_TRUE(data->GetAllRegen(Side::RKKA, ForceType::A, 1, 3).empty());
}

}  // namespace
}  // namespace talver::test
