// The odds shown before a battle against the battle itself: every case is fought through the
// controller once for each combination of the first three dice, from the same arrangement, and
// the outcomes counted must be the odds counted without fighting, to the last digit shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game/BattleOdds.h"
#include "core/tests/BattleFixture.h"

namespace talver::testing {
namespace {

// The attacked hex, open ground: E 166, SE 181, SW 180, W 164, NW 149, NE 150.
constexpr int kHex = 165;
// Listed clockwise from the east, so the cell at index i belongs to battle sector i + 1: 166 is
// sector 1 and 150 is sector 6, as in the attackers' entries below.
constexpr int kNeighbours[] = {166, 181, 180, 164, 149, 150};

struct Attacker {
    int id, hex, sector;
};

// The defaults describe a plain battle of 6 against 6 in the open, and a case names only what
// differs. Designated initialisers must follow the order of the members, so moving a member here
// means reordering the cases.
struct OddsCase {
    const char* name;
    int target = 200;  // the Wehrmacht's attacked piece on kHex
    bool reduced = false;
    std::vector<Attacker> attackers{{101, 166, 1}};
    Weather weather = Weather::Cloudy;
    FortTypes fort = FortTypes::None;
    int artAgg = 0;          // the Red Army's ticked guns in the second ring
    int artDef = 0;          // the Wehrmacht's ticked guns
    bool aviaAgg = false;    // a composite unit over the first attacker
    bool aviaDef = false;    // a composite unit over the attacked piece
    bool fighters = false;   // a fighter of each side: an air battle comes first
    bool hemmed = false;     // every neighbour taken by pieces that cannot step aside
    int expectedColumn = 0;  // the column that applies now
};

// Arrange builds a case from nothing, and Fight arranges it again, runs one battle through the
// controller and reads the outcome back from the database. The odds are thus compared with the
// real rules, not with a second calculation.
class BattleOddsTest : public BattleTest {
  protected:
    // Runs before the odds are read and again before each fight, so it must leave no trace of the
    // battle before it.
    void Arrange(const OddsCase& c) {
        ClearMap(D());
        // Written even for a hex with no fort: ClearMap resets pieces and scores but not hexes, so
        // a city from one case would otherwise stay for the next.
        G().Data->Con().Execute("UPDATE Hexes SET fort = ?1 WHERE id = ?2",
                                {std::string(Name(c.fort)), kHex});
        Place(D(), c.target, kHex);
        // Has to follow ClearMap, which sets each piece back to full strength.
        if (c.reduced) Reduce(D(), c.target);
        for (const Attacker& a : c.attackers) {
            Place(D(), a.id, a.hex);
            Sector(D(), a.id, a.sector);
        }
        const int guns[] = {122, 125};
        // The first gun, 122, goes to 167 in sector 7 and the second, 125, to 182 in sector 8,
        // both two steps from the attacked hex.
        for (int i = 0; i < c.artAgg; ++i) {
            Place(D(), guns[i], 167 + i * 15);
            Sector(D(), guns[i], 7 + i);
        }
        if (c.artDef > 0) {
            Place(D(), 224, 163);
            Sector(D(), 224, 9);
        }
        // An aircraft can share a hex with a ground piece, because Place does not write aircraft
        // into the cell's Token.
        if (c.aviaAgg) Place(D(), 153, c.attackers.front().hex);
        if (c.aviaDef) Place(D(), 253, kHex);
        if (c.fighters) {
            Place(D(), 151, 196);  // alone on their hexes
            Place(D(), 252, 197);
        }
        if (c.hemmed) {
            // Red Army pieces, not ticked, fill every free neighbour: none is the defender's.
            int id = 102;
            for (int hex : kNeighbours) {
                // The attackers must already be placed, as occupied cells are skipped. With
                // attackers on 166 and 150, pieces 102 to 105 fill the other four cells. With a
                // single attacker five are needed, up to 106, which still stops short of 107 and
                // 113 used as attackers.
                if (G().Hexes[static_cast<std::size_t>(hex)]->Token != 0) continue;
                Place(D(), id, hex);
                Sector(D(), id++, -1);
            }
        }
        // Comes after the placing, since Attack takes the attacked piece from the cell's Token.
        // Arranged is last because it computes the zone of control and the scores from the
        // finished map and empties the recorded log.
        Attack(D(), Side::RKKA, kHex, c.weather);
        Arranged(D());
    }
    static std::vector<int> Ids(const std::vector<TokensInfo>& rows) {
        std::vector<int> ids;
        for (const TokensInfo& row : rows) ids.push_back(row.Id);
        return ids;
    }
    // Fights the arranged battle with these dice and tells what became of the pieces.
    DefenderFate Fight(const OddsCase& c, const std::vector<int>& dice, bool& attackerLoss) {
        // A battle changes strengths and positions, so each throw of the dice needs the
        // arrangement rebuilt.
        Arrange(c);
        // The participants are read before the battle and passed in as ids. The same list then
        // serves to compare the attackers' states before and after.
        const std::vector<int> agg = Ids(G().Data->GetAllGroundSelected(Side::RKKA));
        const std::vector<int> aggAvia = Ids(G().Data->GetAllAviaInBattle(Side::RKKA, false));
        const std::vector<int> defAvia = Ids(G().Data->GetAllAviaInBattle(Side::Germany, true));
        std::vector<TokenState> before;
        for (int id : agg) before.push_back(StateOf(D(), id));
        const TokenState targetBefore = StateOf(D(), c.target);
        G().Battle(dice, agg, aggAvia, defAvia);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        attackerLoss = false;
        // Any change of state among the ticked ground pieces counts, and several losses in one
        // battle still make a single true.
        for (std::size_t i = 0; i < agg.size(); ++i) {
            attackerLoss = attackerLoss || StateOf(D(), agg[i]) != before[i];
        }
        const TokenState after = StateOf(D(), c.target);
        // Destruction is tested first, so the position matters only for a surviving piece. A
        // full-strength piece that ends at half strength is Loss if it is still on 165 and
        // LossRetreat if it is elsewhere.
        if (after == TokenState::Empty) return DefenderFate::Destroyed;
        if (PositionOf(D(), c.target) != kHex) {
            return after == targetBefore ? DefenderFate::Retreat : DefenderFate::LossRetreat;
        }
        return after == targetBefore ? DefenderFate::Holds : DefenderFate::Loss;
    }
};

TEST_F(BattleOddsTest, OddsEqualEveryDiceCombinationFoughtThroughTheBattle) {
    const std::vector<Attacker> heavy{{113, 166, 1}, {107, 150, 6}};  // 12 + 8
    // The expected columns fit the ratio rounded to the nearest whole number, less one: 20:6 is
    // 3.33, giving 3 and column 2, while 20:3 is 6.67, giving 7 and column 6. A reduced piece 200
    // defends with 3 instead of 6. Shifts are then added: a town, a fort, snow or cold takes 1, a
    // city 2, and fog nothing. The city in the cold starts from 12:6, column 1, and ends at 1 - 2
    // - 1 = -2.
    const OddsCase cases[] = {
        {.name = "6:6 column 0", .expectedColumn = 0},
        {.name = "12:6 column 1", .attackers = {{113, 166, 1}}, .expectedColumn = 1},
        {.name = "18:6 column 2", .attackers = {{113, 166, 1}, {101, 150, 6}}, .expectedColumn = 2},
        {.name = "20:6 column 2 (3.33)", .attackers = heavy, .expectedColumn = 2},
        {.name = "20:3 reduced column 6 reads 5",
         .reduced = true,
         .attackers = heavy,
         .expectedColumn = 6},
        {.name = "16:3 reduced column 4 (5.33)",
         .reduced = true,
         .attackers = {{113, 166, 1}, {133, 150, 6}},
         .expectedColumn = 4},
        {.name = "4:8 below 1:1",
         .target = 203,
         .attackers = {{133, 166, 1}},
         .expectedColumn = -1},
        {.name = "town", .attackers = heavy, .fort = FortTypes::Town, .expectedColumn = 1},
        {.name = "fort", .attackers = heavy, .fort = FortTypes::Fort, .expectedColumn = 1},
        {.name = "city", .attackers = heavy, .fort = FortTypes::City, .expectedColumn = 0},
        {.name = "snow", .attackers = heavy, .weather = Weather::Snow, .expectedColumn = 1},
        {.name = "cold", .attackers = heavy, .weather = Weather::Cold, .expectedColumn = 1},
        {.name = "fog", .attackers = heavy, .weather = Weather::Fog, .expectedColumn = 2},
        {.name = "city in the cold: below 0",
         .attackers = {{113, 166, 1}},
         .weather = Weather::Cold,
         .fort = FortTypes::City,
         .expectedColumn = -2},
        {.name = "two guns of the aggressor", .artAgg = 2, .expectedColumn = 2},
        {.name = "a gun of the defender", .attackers = heavy, .artDef = 1, .expectedColumn = 0},
        {.name = "composite unit over an attacker", .aviaAgg = true, .expectedColumn = 1},
        {.name = "composite unit over the attacked piece",
         .attackers = heavy,
         .aviaDef = true,
         .expectedColumn = 0},
        {.name = "air battle: the aggressor's composite unit goes home",
         .aviaAgg = true,
         .fighters = true,
         .expectedColumn = 1},
        {.name = "air battle: the defender's composite unit stays unless all go home",
         .attackers = heavy,
         .aviaDef = true,
         .fighters = true,
         .expectedColumn = 0},
        {.name = "attacked artillery reads column 5",
         .target = 223,
         .weather = Weather::Snow,
         .artDef = 1},
        {.name = "reduced piece", .reduced = true, .expectedColumn = 1},
        {.name = "hemmed in", .attackers = heavy, .hemmed = true, .expectedColumn = 2},
        {.name = "hemmed in and reduced",
         .reduced = true,
         .attackers = {{113, 166, 1}},
         .hemmed = true,
         .expectedColumn = 3},
        {.name = "strike in the open", .attackers = {{122, 167, 7}}},
        {.name = "strike on a tank", .target = 219, .attackers = {{122, 167, 7}}},
        {.name = "strike on a fort in the fog",
         .attackers = {{122, 167, 7}},
         .weather = Weather::Fog,
         .fort = FortTypes::Fort},
        {.name = "strike on a reduced piece in a town",
         .reduced = true,
         .attackers = {{122, 167, 7}},
         .fort = FortTypes::Town},
        {.name = "strike from the first ring: no firing piece", .attackers = {{122, 166, 1}}},
    };
    for (const OddsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c);
        // Read must come before the first fight, while the controller still holds the untouched
        // arrangement. Count then works from the situation alone.
        const std::optional<BattleSituation> situation = BattleOdds::Read(G());
        ASSERT_TRUE(situation.has_value());
        const BattleOddsTable odds = BattleOdds::Count(*situation);
        // Artillery strikes and attacks on artillery are not decided by the ratio's column, so
        // their cases leave expectedColumn at its default and it is not compared.
        if (!situation->isArtImpact && !situation->defIsArtillery) {
            EXPECT_EQ(odds.Applied(), c.expectedColumn) << BattleOdds::Line(*situation, odds);
        }

        // Every combination of the dice the battle may read before the bombing's own.
        BattleOddsTable fought;
        int combinations = 0;
        for (int d1 = 1; d1 <= 6; ++d1) {
            for (int d2 = 1; d2 <= 6; ++d2) {
                for (int d3 = 1; d3 <= 6; ++d3) {
                    bool attackerLoss = false;
                    // The first three dice run through all 6 x 6 x 6 = 216 combinations; the last
                    // three stay at 1.
                    const DefenderFate fate = Fight(c, {d1, d2, d3, 1, 1, 1}, attackerLoss);
                    ++fought.defender[static_cast<std::size_t>(fate)];
                    if (attackerLoss) ++fought.attackerLoss;
                    ++combinations;
                }
            }
        }
        // The odds count only the dice that matter: each counts for as many as it stands for.
        const int scale = combinations / odds.dice;
        for (int f = 0; f < DEFENDER_FATES; ++f) {
            const auto i = static_cast<std::size_t>(f);
            SCOPED_TRACE(BattleOdds::FateName(static_cast<DefenderFate>(f)));
            EXPECT_EQ(odds.defender[i] * scale, fought.defender[i]);
            // The displayed text is compared as well: 3 of 6 and 108 of 216 are the same share and
            // must read the same.
            EXPECT_EQ(BattleOdds::Percent(odds.defender[i], odds.dice),
                      BattleOdds::Percent(fought.defender[i], combinations));
        }
        // Counted apart from the defender's fates, because an attacker's loss can go with
        // different fates in the same table.
        EXPECT_EQ(odds.attackerLoss * scale, fought.attackerLoss);
        EXPECT_EQ(BattleOdds::Percent(odds.attackerLoss, odds.dice),
                  BattleOdds::Percent(fought.attackerLoss, combinations));
    }
}

TEST_F(BattleOddsTest, NothingPreparedHasNoOdds) {
    // Outside the preparation of a battle Read must return an empty optional rather than a table
    // of zeros.
    G().Phase = Phases::Movement;
    EXPECT_FALSE(BattleOdds::Read(G()).has_value());
}

struct LineCase {
    BattleSituation situation;
    std::string line;
};

// The situations are filled in by hand, with no battle arranged, and the text is compared whole,
// so a renamed or reordered key fails the test. The five fates add up to dice: 3 + 1 + 2 for the
// even battle and 1 + 5 for the strike. attacker_loss stands outside that sum. A strike has its
// own shorter set of keys, without ratio or columns.
TEST_F(BattleOddsTest, LineNamesTheColumnAndEveryCount) {
    BattleSituation even;
    even.aggForce = 6;
    even.defForce = 6;
    BattleSituation strike;
    strike.isArtImpact = true;
    strike.artForce = 3;
    const LineCase cases[] = {
        {even,
         "odds kind=ground agg=6 def=6 ratio=1 column=0 support_agg=0 support_def=0 terrain=0 "
         "weather=0 applied=0 artillery=0 air_battle=0 bombing=0 dice=6 holds=3 loss=1 "
         "retreat=2 loss_retreat=0 destroyed=0 attacker_loss=4"},
        {strike,
         "odds kind=strike force=3 shielded=0 dice=6 holds=1 loss=5 retreat=0 loss_retreat=0 "
         "destroyed=0 attacker_loss=0"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(BattleOdds::Line(c.situation, BattleOdds::Count(c.situation)), c.line);
    }
}

}  // namespace
}  // namespace talver::testing
