// Who takes part in a battle and with what strength, on a prepared attack of the Red Army on
// piece 205.
#include <gtest/gtest.h>

#include "core/data/Data.h"
#include "core/db/DataError.h"
#include "core/tests/GameFixture.h"

namespace talver::test {
namespace {

std::vector<int> IdsOf(const std::vector<TokensInfo>& rows) {
    std::vector<int> ids;
    for (const TokensInfo& r : rows) ids.push_back(r.Id);
    return ids;
}

// Prepares one attack through the selected value of each piece: 0 marks the attacked piece, the
// magnitude of any other number is its sector, and a minus sign means unticked. Pieces without a
// number are outside the battle.
class DataBattleQueriesTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        data->SetTokenSelected(205, 0);   // attacked, hex 98 (Fort)
        data->SetTokenSelected(105, 1);   // hex 83
        data->SetTokenSelected(106, -2);  // hex 100, unticked
        data->SetTokenSelected(206, 3);   // defender, hex 99
        data->SetTokenSelected(112, 4);   // hex 193
        data->SetTokenState(112, TokenState::Half);
        data->SetTokenSelected(113, 7);    // second ring
        data->SetTokenSelected(122, 8);    // artillery, second ring
        data->SetTokenSelected(224, 9);    // defender's artillery
        data->SetTokenSelected(223, -10);  // defender's artillery, unticked
    }
    // Aircraft: alone, on own pieces (attacked or not) and on enemy pieces.
    void PlaceAircraft() {
        data->SetTokenPosition(151, 150, true);  // F alone
        data->SetTokenPosition(152, 81, true);   // B on enemy 203
        data->SetTokenPosition(153, 83, true);   // S on own 105
        data->SetTokenPosition(154, 99, true);   // S on enemy 206
        data->SetTokenState(154, TokenState::Half);
        data->SetTokenPosition(251, 100, true);  // B on enemy 106
        data->SetTokenPosition(252, 300, true);  // F alone
        data->SetTokenPosition(253, 98, true);   // S on own attacked 205
        data->SetTokenPosition(254, 301, true);  // S alone
    }
};

TEST_F(DataBattleQueriesTest, GroundStrengthCountsTickedInfantryCavalryAndTanks) {
    // 113 in sector 7 adds 12 here, yet the list below leaves it out: the sum takes both rings,
    // the list only the first. Unticked 106 and artillery 122 are in neither.
    EXPECT_EQ(data->GetTotalGroundForce(Side::RKKA), 6 + 5 + 12);  // 105, 112 reduced, 113
    const auto ground = data->GetAllGroundSelected(Side::RKKA);
    EXPECT_EQ(IdsOf(ground), (std::vector<int>{105, 112}));
    EXPECT_EQ(ground[1].State, "Half");
    data->ResetAllTokenSelect();
    EXPECT_EQ(data->GetTotalGroundForce(Side::RKKA), 0);
    EXPECT_TRUE(data->GetAllGroundSelected(Side::RKKA).empty());
}

TEST_F(DataBattleQueriesTest, ArtilleryRoles) {
    EXPECT_EQ(data->GetArtTokenForInpact(Side::RKKA), 122);
    EXPECT_EQ(data->GetArtSupportCount(Side::RKKA), 1);
    EXPECT_EQ(data->GetArtSupportCount(Side::Germany), 1);  // 223 is not ticked
    data->SetTokenSelected(125, -5);
    EXPECT_EQ(data->GetArtSupportCount(Side::RKKA), 1);
    // A bool ticks or unticks the piece, while a number writes the sector with its sign. With -5
    // the piece was not counted; ticked, it is.
    data->SetTokenSelected(125, true);
    EXPECT_EQ(data->GetArtSupportCount(Side::RKKA), 2);
    data->SetTokenSelected(122, 2);  // the only ticked artillery in the first ring
    data->SetTokenSelected(125, std::nullopt);
    // 0 means no such piece. The lookup wants artillery in the second ring, so 122 in sector 2 is
    // not found.
    EXPECT_EQ(data->GetArtTokenForInpact(Side::RKKA), 0);

    const auto art = data->GetArtTokensForDefender(Side::Germany);
    ASSERT_EQ(art.size(), 2u);
    // Unticked artillery is listed too, and 223 in sector 10 comes before 224 in sector 9, so the
    // list is not ordered by sector.
    EXPECT_EQ(art[0].Id, 223);
    EXPECT_EQ(art[0].Selected, -10);
    EXPECT_EQ(art[1].Id, 224);
}

TEST_F(DataBattleQueriesTest, ArtilleryStrikeNeedsExactlyOneTickedArtillery) {
    data->ResetAllTokenSelect();
    data->SetTokenSelected(205, 0);
    struct Case {
        std::vector<std::pair<int, int>> ticks;
        bool isArtImpact;
    };
    // The second case holds although 122 is in the first ring: unlike GetArtTokenForInpact, this
    // check ignores the ring. A second ticked piece, be it artillery 125 or infantry 105, turns
    // the answer to false.
    const Case cases[] = {
        {{{122, 8}}, true},
        {{{122, 2}}, true},
        {{{122, 8}, {125, 9}}, false},
        {{{122, 8}, {105, 1}}, false},
        {{{122, -8}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        for (const int id : {105, 122, 125}) data->SetTokenSelected(id, std::nullopt);
        for (const auto& [id, sector] : c.ticks) data->SetTokenSelected(id, sector);
        EXPECT_EQ(data->IsArtImpact(Side::RKKA), c.isArtImpact) << c.ticks.size();
    }
}

TEST_F(DataBattleQueriesTest, MissingTokensMeansNoFreshFirstRingPiece) {
    EXPECT_FALSE(data->IsMissingTokens(Side::RKKA));
    // 105 and 112 are the only ticked pieces of the first ring. Once both have attacked, 113 and
    // 122 are still fresh but do not help, being in the second ring.
    data->Con().Execute("UPDATE Tokens SET was_attack = 1 WHERE id IN (105, 112)");
    EXPECT_TRUE(data->IsMissingTokens(Side::RKKA));
    data->ResetAllTokenMoves();
    data->SetTokenSelected(105, false);
    data->SetTokenSelected(112, false);
    EXPECT_TRUE(data->IsMissingTokens(Side::RKKA));  // only the second ring is ticked
}

TEST_F(DataBattleQueriesTest, TerrainOfASector) {
    EXPECT_EQ(data->GetFortFromSector(0), FortTypes::Fort);
    data->SetTokenSelected(204, 5);  // hex 82
    EXPECT_EQ(data->GetFortFromSector(5), FortTypes::City);
    data->SetTokenSelected(101, 6);  // hex 47
    // The sector leads to the piece and the piece to its present hex, so after the move sector 6
    // is hex 35, a Town.
    data->SetTokenPosition(101, 35, false);
    EXPECT_EQ(data->GetFortFromSector(6), FortTypes::Town);
    EXPECT_THROW(data->GetFortFromSector(17), DataError);
}

TEST_F(DataBattleQueriesTest, FailedQueryRollsTheOrderBack) {
    data->Begin();
    data->SetTokenPosition(101, 5, false);
    EXPECT_THROW(data->GetFortFromSector(17), DataError);
    // The failed query itself ended the transaction, before any call of End. The position of 101
    // and the owner of hex 5 are then as they were.
    EXPECT_FALSE(data->Con().InTransaction());
    EXPECT_EQ(data->GetTokenPosition(101), 47);
    EXPECT_EQ(HexOwner(5), "None");
    data->End();  // nothing open: does nothing
    data->Begin();
    EXPECT_THROW(data->Begin(), DataError);
    data->End();
}

TEST_F(DataBattleQueriesTest, AirGroupsByWhereAircraftStand) {
    PlaceAircraft();
    // With true only aircraft in the air battle count: 151 alone and 153 over its own 105. Bomber
    // 152 and 154, which stand on enemy pieces, appear only with false.
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::RKKA, true)), (std::vector<int>{151, 153}));
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::RKKA, false)),
              (std::vector<int>{151, 152, 153, 154}));
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::Germany, true)), (std::vector<int>{252, 254}));
    EXPECT_EQ(data->GetTotalAviaForce(Side::RKKA, true), 12 + 6);
    // In order 151, 152, 153, 154; the last 3 is 154 at Half, where the full-strength 153 gives 6.
    EXPECT_EQ(data->GetTotalAviaForce(Side::RKKA, false), 12 + 3 + 6 + 3);
    EXPECT_EQ(data->GetTotalAviaForce(Side::Germany, true), 18 + 9);
    const auto group = data->GetAllAviaInBattle(Side::RKKA, true);
    EXPECT_EQ(group[1].Position, 83);
    EXPECT_EQ(group[1].Type, "");  // the strength column f has no property

    data->ResetAllFighters(Side::RKKA);
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::RKKA, false)), (std::vector<int>{152, 154}));
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::Germany, false)),
              (std::vector<int>{251, 252, 253, 254}));
    EXPECT_EQ(data->GetTotalAviaForce(Side::RKKA, true), 0);
}

TEST_F(DataBattleQueriesTest, DefendersCompositeUnitFightsOnlyAwayFromTheAttackedPiece) {
    // 206 has sector 3, so 253 above it fights and gives no support. Over 205, whose sector is 0,
    // the roles swap.
    data->SetTokenPosition(253, 99, true);  // on own 206, not attacked
    EXPECT_EQ(IdsOf(data->GetAllAviaInBattle(Side::Germany, true)), (std::vector<int>{253}));
    EXPECT_EQ(data->GetAviaSupportCount(Side::Germany, Side::Germany), 0);
    data->SetTokenPosition(253, 98, true);  // on the attacked 205
    EXPECT_TRUE(data->GetAllAviaInBattle(Side::Germany, true).empty());
    EXPECT_EQ(data->GetAviaSupportCount(Side::Germany, Side::Germany), 1);
}

TEST_F(DataBattleQueriesTest, AviaSupportCountsOwnPiecesUnderCompositeUnits) {
    PlaceAircraft();
    data->SetTokenPosition(153, 83, true);
    EXPECT_EQ(data->GetAviaSupportCount(Side::RKKA, Side::Germany), 1);
    data->SetTokenPosition(151, 150, true);
    data->SetTokenPosition(154, 47, true);  // over own 101, outside the battle
    // 154 counts now that it has left enemy 206 for a piece of its own side. It counts as one
    // despite being Half, and 101 needs no sector.
    EXPECT_EQ(data->GetAviaSupportCount(Side::RKKA, Side::Germany), 2);
    EXPECT_EQ(data->GetAviaSupportCount(Side::Germany, Side::Germany), 1);  // 253 on 205
    EXPECT_EQ(data->GetAviaSupportCount(Side::Germany, Side::RKKA), 1);
}

TEST_F(DataBattleQueriesTest, BombingsPairAircraftWithEnemyPiecesInHexOrder) {
    PlaceAircraft();
    const auto pairs = data->GetAllBomberPair();
    struct Expected {
        int hex, goal, bomber;
        const char* goalType;
        int goalStar;
        const char* goalState;
        const char* bomberState;
        int force;
        const char* fort;
    };
    // Only aircraft over enemy pieces form pairs, so 153 and 253 are absent. 154 bombs with 1
    // although it adds 3 to the air total, since bombing strength is a separate value from f.
    const Expected expected[] = {
        {81, 203, 152, "I", 1, "Strong", "Strong", 3, "Fort"},
        {99, 206, 154, "I", 1, "Strong", "Half", 1, "Fort"},
        {100, 106, 251, "I", 1, "Strong", "Strong", 3, "Fort"},
    };
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const BomberPair& p = pairs[i];
        const Expected& e = expected[i];
        EXPECT_EQ(p.Hex, e.hex);
        EXPECT_EQ(p.Goal, e.goal);
        EXPECT_EQ(p.Bomber, e.bomber);
        EXPECT_EQ(p.Goal_type, e.goalType);
        EXPECT_EQ(p.Goal_star, e.goalStar);
        EXPECT_EQ(p.Goal_state, e.goalState);
        EXPECT_EQ(p.Bomber_state, e.bomberState);
        EXPECT_EQ(p.Force, e.force);
        EXPECT_EQ(p.Fort, e.fort);
    }
}

TEST_F(DataBattleQueriesTest, BattleAreaInOrderOfSectorMagnitude) {
    std::vector<std::pair<int, int>> area;
    for (const TokensSelected& t : data->GetAllSelected()) area.emplace_back(t.Id, t.Selected);
    // Sorting by the signed value would put -10 and -2 before the attacked piece; by magnitude 205
    // comes first and 223 last. Unticked pieces belong to the area too.
    const std::vector<std::pair<int, int>> expected = {
        {205, 0}, {105, 1}, {106, -2}, {206, 3}, {112, 4}, {113, 7}, {122, 8}, {224, 9}, {223, -10},
    };
    EXPECT_EQ(area, expected);
}

TEST_F(DataBattleQueriesTest, AirGroupStatementText) {
    EXPECT_EQ(data->SQLForAviaBattle(Side::RKKA, false),
              "SELECT id, position, IIF(state = 'Strong', force, force_min) AS f FROM Tokens AS t "
              "WHERE position IS NOT NULL AND side = 'RKKA' AND (type IN ('F', 'S', 'B'))");
    // AND binds tighter than OR, so the outer brackets keep the side and position filter on all
    // three alternatives: an F, a lone S, or an S sharing a hex with an own piece that is not
    // attacked. IS NULL is needed there because NULL != 0 is not true in SQL, which would drop
    // pieces outside the battle.
    EXPECT_EQ(
        data->SQLForAviaBattle(Side::Germany, true),
        "SELECT id, position, IIF(state = 'Strong', force, force_min) AS f FROM Tokens AS t "
        "WHERE position IS NOT NULL AND side = 'Germany' AND (type = 'F' OR type = 'S' AND "
        "(SELECT COUNT(*) FROM Tokens WHERE position = t.position) = 1 OR type = 'S' AND id IN "
        "(SELECT b.id FROM Tokens AS t JOIN Tokens AS b ON t.position = b.position AND t.id != "
        "b.id WHERE t.side = b.side AND b.type IN ('S', 'F') AND (t.selected != 0 OR t.selected "
        "IS NULL)))");
}

}  // namespace
}  // namespace talver::test
