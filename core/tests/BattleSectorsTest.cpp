// The battle sectors given when an attack is declared, the defender's check marks, and the
// buttons and panels of the two preparation steps.
#include <algorithm>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

constexpr int ATTACKED = 200;

class BattleSectorsTest : public PositionTest {
  protected:
    // A chip can stay in `drags` while hidden, so the test is whether it is shown, not whether the
    // list is empty.
    static bool AnyAviaChip(Device& d) {
        return std::any_of(d.screenMain.drags.begin(), d.screenMain.drags.end(),
                           [](const auto& chip) { return chip->chip.shown; });
    }
};

struct SectorCase {
    int id;
    int hex;
    std::optional<int> sector;  // nullopt: no part in the battle
    const char* why;
};

// Around the attacked piece on 90: first ring 91 (1), 106 (2), 105 (3), 89 (4), 74 (5), 75 (6);
// second ring 92 (7), 107 (8), 121 (10), 104 (12), 88 (13), 73 (14).
const SectorCase kSectors[] = {
    {101, 91, 1, "aggressor's infantry next to the attacked piece"},
    {122, 106, 2, "aggressor's artillery in the first ring"},
    {223, 105, 3, "defender's artillery that has not defended"},
    {201, 89, std::nullopt, "defender's infantry in the first ring"},
    {224, 74, std::nullopt, "defender's artillery that already defended"},
    {102, 75, std::nullopt, "aggressor's piece that already attacked"},
    {125, 92, 7, "aggressor's artillery two steps east"},
    {202, 107, std::nullopt, "defender's infantry in the second ring"},
    {103, 121, std::nullopt, "aggressor's infantry in the second ring"},
    {227, 104, 12, "defender's artillery in the second ring"},
    {143, 88, 13, "aggressor's artillery two steps west"},
    {132, 73, std::nullopt, "aggressor's artillery in the second ring that already attacked"},
};

TEST_F(BattleSectorsTest, EachPieceAroundTheAttackedOneGetsItsSector) {
    Place(ATTACKED, 90);
    for (const SectorCase& c : kSectors) Place(c.id, c.hex);
    // Written before the attack is declared, because sectors are given at that moment: 224, 102
    // and 132 stand within reach but get none, having already fought.
    MarkDefended(224);
    MarkAttacked(102);
    MarkAttacked(132);
    Refresh();
    Declare(Rkka(), ATTACKED);
    ExpectInSync();

    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // Sector 0 is the attacked piece's own and differs from nullopt, which means no part in
        // the battle.
        EXPECT_EQ(Sector(*d, ATTACKED), 0);
        for (const SectorCase& c : kSectors) EXPECT_EQ(Sector(*d, c.id), c.sector) << c.why;
        // Pieces away from the battle take no part.
        EXPECT_EQ(Sector(*d, 129), std::nullopt);
        // The defender's artillery in the battle shows its check mark, ticked.
        for (int id : {223, 227}) {
            EXPECT_TRUE(TokenOf(*d, id).IsVisibleCheck()) << id;
            EXPECT_TRUE(TokenOf(*d, id).IsCheck) << id;
        }
        // 201 and 224 have no sector, and 101 belongs to the aggressor, whose check marks come
        // only in the next step.
        for (int id : {ATTACKED, 201, 224, 101})
            EXPECT_FALSE(TokenOf(*d, id).IsVisibleCheck()) << id;
    }
}

TEST_F(BattleSectorsTest, SnowKeepsTheAviationPanelHidden) {
    // The test never sets the weather and relies on the match starting in snow.
    ASSERT_EQ(Rkka().game.Weather, Weather::Snow);
    Place(ATTACKED, 90);
    Place(101, 91);
    Refresh();
    Declare(Rkka(), ATTACKED);
    EXPECT_FALSE(Germany().screenMain.panAvia.shown);
    EXPECT_FALSE(AnyAviaChip(Germany()));
    // Only the aircraft are withheld: the defender can still finish the step.
    EXPECT_TRUE(Germany().screenMain.btnReady.shown);

    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ASSERT_TRUE(pair->Settle());
    EXPECT_FALSE(Rkka().screenMain.panAvia.shown);
    EXPECT_FALSE(AnyAviaChip(Rkka()));
    EXPECT_TRUE(Rkka().screenMain.btnGo.shown);
    // A fighter may take the attacked hex in cloudy weather, so it is the snow that makes this
    // drag fail.
    EXPECT_FALSE(PlayerInput::DragAvia(Rkka(), 151, 90));
}

// The aggressor's ticks in PrepareAggressor and what they leave of the go button and the
// aviation panel: infantry 101 (sector 1), artillery 122 (sector 2), artillery 125 (sector 7)
// and artillery 143 (sector 13).
struct TickCase {
    std::set<int> ticked;
    bool go;
    bool avia;
    const char* why;
};

TEST_F(BattleSectorsTest, GoAndAviationFollowTheAggressorsTicks) {
    SetWeather(Weather::Cloudy);
    Place(ATTACKED, 90);
    Place(101, 91);
    Place(122, 106);
    Place(125, 92);
    Place(143, 88);
    Refresh();
    Declare(Rkka(), ATTACKED);
    ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
    ASSERT_TRUE(pair->Settle());
    Device& rkka = Rkka();
    ASSERT_EQ(rkka.game.Phase, Phases::PrepareAggressor);

    // Go needs a ticked first-ring piece, 101 or 122, or a second-ring artillery piece as the only
    // tick: {125} passes but {125, 143} does not. The aviation panel hides when the single tick is
    // artillery, 122 or 125; with no tick, several ticks or infantry alone it stays.
    const TickCase cases[] = {
        {{101, 122, 125, 143}, true, true, "everything ticked"},
        {{125, 143}, false, true, "only second-ring pieces"},
        {{125}, true, false, "the only tick is artillery in the second ring"},
        {{}, false, true, "nothing ticked"},
        {{122}, true, false, "the only tick is artillery in the first ring"},
        {{101}, true, true, "the only tick is infantry"},
    };
    // The cases share one match, so each starts from the ticks the previous one left.
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.why);
        for (int id : {101, 122, 125, 143}) {
            ASSERT_TRUE(TokenOf(rkka, id).IsVisibleCheck()) << id;
            // A tap flips the mark, so only pieces that differ are tapped: going from the first
            // case to the second taps 101 and 122 and leaves 125 and 143 alone.
            if (TokenOf(rkka, id).IsCheck != (c.ticked.count(id) > 0)) {
                ASSERT_TRUE(PlayerInput::TapToken(rkka, id));
                // Settled after each tap, so the next comparison reads the updated mark.
                ASSERT_TRUE(pair->Settle());
            }
        }
        EXPECT_EQ(rkka.screenMain.btnGo.shown, c.go);
        EXPECT_EQ(rkka.screenMain.panAvia.shown, c.avia);
    }
    ExpectInSync();
}

}  // namespace
}  // namespace talver::testing
