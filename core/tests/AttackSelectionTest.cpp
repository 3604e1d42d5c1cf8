// Attack targets, the zone of control of pieces off the map, the battle area at the map's
// edges, and the taps that do nothing while an attack is prepared.
#include <algorithm>
#include <map>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

constexpr int TARGET = 200;

class AttackSelectionTest : public PositionTest {
  protected:
    // Counts the orders applied on each device by name.
    void CountOrders() {
        for (Device* d : {&pair->Host(), &pair->Client()}) {
            d->exchange.OnApplied = [this, d](std::string_view op, bool) {
                ++applied[d][std::string(op)];
            };
        }
    }
    void Destroy(int id) {
        OnBoth([id](Device& d) {
            const int hex = d.game.HexOf(TokenOf(d, id));
            d.game.Data->SetTokenState(id, TokenState::Empty);
            if (hex >= 0) HexAt(d, hex).Token = 0;
            TokenOf(d, id).SetVisualState(TokenState::Empty);
        });
    }
    static long Listed(Device& d, int id) {
        return std::count(d.game.UnderAttackTokens.begin(), d.game.UnderAttackTokens.end(), id);
    }

    std::map<Device*, std::map<std::string, int>> applied;
};

TEST_F(AttackSelectionTest, TargetNextToTwoPiecesIsListedTwiceAndAttackedOnce) {
    Place(TARGET, 90);
    Place(101, 91);
    Place(102, 89);
    Refresh();
    Device& rkka = Rkka();
    EXPECT_EQ(Listed(rkka, TARGET), 2);
    EXPECT_EQ(HexAt(rkka, 90).shownState, HexTypes::Attacked);
    EXPECT_TRUE(Germany().game.UnderAttackTokens.empty());

    CountOrders();
    Declare(rkka, TARGET);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(applied[d]["ChangeControlToDefender"], 1);
        EXPECT_EQ(d->game.UnderAttack, TARGET);
        EXPECT_EQ(d->game.HexUnderAttack, 90);
    }
}

// The questions about a piece name it, so that the map can mark it while it is asked: the
// attack on it, then calling the battle off; a message names none.
TEST_F(AttackSelectionTest, QuestionsAboutAPieceNameIt) {
    Place(TARGET, 90);
    Place(101, 91);
    Refresh();
    Device& rkka = Rkka();
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TARGET));
    ASSERT_TRUE(rkka.dialog.window.shown);
    EXPECT_EQ(rkka.dialog.pieces, std::vector<int>{TARGET});
    ASSERT_TRUE(PlayerInput::Answer(rkka, true));
    pair->Advance(1100);
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ASSERT_TRUE(pair->Settle());
    ASSERT_EQ(rkka.game.Phase, Phases::PrepareAggressor);
    ASSERT_TRUE(PlayerInput::TapToken(rkka, TARGET));
    ASSERT_TRUE(rkka.dialog.window.shown);
    EXPECT_EQ(rkka.dialog.outputText.text, "<align=center>Отменить бой?</align>");
    EXPECT_EQ(rkka.dialog.pieces, std::vector<int>{TARGET});
    rkka.dialog.Tell("Сообщение.");
    ASSERT_TRUE(PlayerInput::Answer(rkka, false));
    pair->Advance(500);
    ASSERT_TRUE(rkka.dialog.window.shown);
    EXPECT_TRUE(rkka.dialog.pieces.empty());
}

struct FlagCase {
    const char* name;
    bool attackerAttacked;
    bool targetDefended;
    bool target;
};

class AttackFlagsTest : public AttackSelectionTest,
                        public ::testing::WithParamInterface<FlagCase> {};

TEST_P(AttackFlagsTest, OneAttackAndOneDefencePerTurn) {
    const FlagCase& c = GetParam();
    Place(TARGET, 90);
    Place(101, 91);
    if (c.attackerAttacked) MarkAttacked(101);
    if (c.targetDefended) MarkDefended(TARGET);
    Refresh();
    EXPECT_EQ(Listed(Rkka(), TARGET), c.target ? 1 : 0);
    EXPECT_EQ(HexAt(Rkka(), 90).shownState, c.target ? HexTypes::Attacked : HexTypes::Off);
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), TARGET));
    EXPECT_EQ(Rkka().dialog.window.shown, c.target);
}

INSTANTIATE_TEST_SUITE_P(Flags, AttackFlagsTest,
                         ::testing::Values(FlagCase{"Fresh", false, false, true},
                                           FlagCase{"AttackerAttacked", true, false, false},
                                           FlagCase{"TargetDefended", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttackSelectionTest, DestroyedPiecesMakeNoTargetsAndNoZone) {
    Place(TARGET, 90);
    Place(101, 91);
    Place(201, 105);
    Place(102, 104);
    Destroy(101);
    Destroy(201);
    Refresh();
    Device& rkka = Rkka();
    EXPECT_EQ(Listed(rkka, TARGET), 0) << "the destroyed attacker makes no target";
    EXPECT_EQ(Listed(rkka, 201), 0) << "a destroyed target is no target";
    EXPECT_TRUE(rkka.game.Influence[90]);
    for (int hex : {104, 120}) {
        EXPECT_FALSE(rkka.game.Influence[hex]) << hex << ": only the destroyed piece reached it";
    }
}

TEST_F(AttackSelectionTest, AircraftOffTheMapLeaveTheCornerFree) {
    SetWeather(Weather::Cloudy);
    Place(TARGET, 90);
    Place(101, 91);
    Refresh();
    Declare(Rkka(), TARGET);
    ASSERT_TRUE(PlayerInput::DragAvia(Germany(), 252, 90));
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::DragAvia(Rkka(), 151, 91));
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), TARGET));
    ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
    ASSERT_TRUE(pair->Settle());
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnPass"));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(PictureOf(*d, 252).active);
        EXPECT_FALSE(PictureOf(*d, 151).active);
        for (int corner : Area(0, 1)) EXPECT_FALSE(d->game.Influence[corner]) << corner;
    }
}

// The battle area of a hex at the map's edge: the cells within two steps that exist are
// cleared, every other cell (the centre included) is dark. A hex at an end of an odd row is the
// exception: the cell two rows straight above or below it lies beyond the missing neighbour of
// the one sector that would name it, so it gets no battle sector and stays dark.
struct SpotCase {
    int centre;
    std::set<int> dark;  // cells within two steps that stay dark
};

class BattleSpotTest : public PositionTest, public ::testing::WithParamInterface<SpotCase> {};

TEST_P(BattleSpotTest, ClearsTheCellsOfTheSectors) {
    const SpotCase& c = GetParam();
    Game& game = pair->Host().game;
    game.BuildBattleSpot(c.centre);
    const std::set<int> area = Area(c.centre, 2);
    for (Hex* cell : game.Hexes) {
        const int i = cell->Index;
        const bool cleared = i != c.centre && area.count(i) > 0 && c.dark.count(i) == 0;
        EXPECT_EQ(cell->shownState, cleared ? HexTypes::Off : HexTypes::Dark) << i;
        EXPECT_EQ(cell->oldState, cell->shownState) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, BattleSpotTest,
                         ::testing::Values(SpotCase{0, {}}, SpotCase{14, {}}, SpotCase{15, {}},
                                           SpotCase{30, {61}}, SpotCase{356, {325}},
                                           SpotCase{371, {}}, SpotCase{90, {}}),
                         [](const auto& info) { return std::to_string(info.param.centre); });

TEST_F(AttackSelectionTest, TapsThatDoNothingWhilePreparing) {
    SetWeather(Weather::Cloudy);
    Place(TARGET, 90);
    Place(101, 91);
    Place(201, 89);   // defender's infantry: no check mark
    Place(223, 105);  // defender's artillery: a check mark
    Refresh();
    Declare(Rkka(), TARGET);
    CountOrders();
    Device& germany = Germany();
    const std::string before = Hash(germany);

    ASSERT_TRUE(PlayerInput::TapToken(germany, 201));
    ASSERT_TRUE(PlayerInput::TapToken(germany, TARGET));
    EXPECT_FALSE(germany.dialog.window.shown) << "the defender is not asked to cancel";
    ASSERT_TRUE(PlayerInput::TapToken(germany, 101));
    ASSERT_TRUE(PlayerInput::TapHex(germany, 88));  // a cell of the battle area
    ASSERT_TRUE(PlayerInput::TapHex(germany, 300));
    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(HexAt(germany, 90).shownState, HexTypes::Attacked);
    EXPECT_EQ(HexAt(germany, 300).shownState, HexTypes::Dark);
    EXPECT_EQ(Hash(germany), before);

    // Its ticked artillery can be unticked.
    ASSERT_TRUE(PlayerInput::TapToken(germany, 223));
    ExpectInSync();
    EXPECT_EQ(applied[&pair->Host()]["SetTokenSelected"], 1);
    EXPECT_EQ(applied[&pair->Client()]["SetTokenSelected"], 1);
    EXPECT_EQ(Sector(Rkka(), 223), -3);

    // The aggressor's piece away from the battle shows no check mark and ignores a tap.
    ASSERT_TRUE(PlayerInput::Press(germany, "btnReady"));
    ASSERT_TRUE(pair->Settle());
    applied.clear();
    ASSERT_FALSE(TokenOf(Rkka(), 103).IsVisibleCheck());
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 103));
    ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 201));
    ASSERT_TRUE(pair->Settle());
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(Rkka().dialog.window.shown);
}

}  // namespace
}  // namespace talver::testing
