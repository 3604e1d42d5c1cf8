// Aircraft in the preparation steps: where each may go, the role of a ground-attack aircraft,
// dragging a chip of the aviation panel, and taking a side's aircraft back.
#include <algorithm>
#include <map>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

constexpr int ATTACKED = 200;
// Ids starting with 1 belong to the Red Army and those starting with 2 to the Wehrmacht, so
// ATTACKED is a Wehrmacht piece and the Red Army is the aggressor throughout these tests.
constexpr int RED_FIGHTER = 151, RED_BOMBER = 152, RED_STURM = 153;
constexpr int GERMAN_BOMBER = 251, GERMAN_FIGHTER = 252, GERMAN_STURM = 253, GERMAN_STURM_2 = 254;

// The Red Army's infantry 101 on 91 attacks 200 on 90; the Wehrmacht's 201 stands on 74.
class AviationTest : public PositionTest {
  protected:
    // Leaves the match in the defender's preparation step, with the Wehrmacht's aviation panel
    // open. The weather must be one in which aircraft fly, and the pieces must stand on the map
    // before Refresh, because the attack is declared on the refreshed position.
    void DeclareOn(int hex, int attackerHex) {
        SetWeather(Weather::Cloudy);
        Place(ATTACKED, hex);
        Place(101, attackerHex);
        Place(201, 74);
        Refresh();
        Declare(Rkka(), ATTACKED);
    }
    // Ends the defender's step and checks that the aggressor's has begun. Call it after DeclareOn
    // and after the Wehrmacht's aircraft are placed. The helper has to return void because the
    // ASSERT macros leave it with a plain return; a failure here does not by itself stop the
    // calling test.
    void HandOver() {
        ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
        ASSERT_TRUE(pair->Settle());
        ASSERT_EQ(Rkka().game.Phase, Phases::PrepareAggressor);
    }
    // Looks up an aircraft's chip among those now shown in the panel. Null therefore means that
    // the panel does not offer the aircraft, which tests use to tell that it has been placed. The
    // screen keeps ownership of the chip.
    static Drag* Chip(Device& d, int id) {
        for (auto& chip : d.screenMain.drags) {
            if (chip->chip.shown && chip->Id == id) return chip.get();
        }
        return nullptr;
    }
    // Needs both the picture and the game's own position to agree: an aircraft standing on the hex
    // with a hidden picture gives false.
    static bool ShownOn(Device& d, int id, int hex) {
        return PictureOf(d, id).active && d.game.HexOf(TokenOf(d, id)) == hex;
    }
    // Hidden pieces count as tappable, since their colliders say nothing about a drag. One active
    // piece with its collider off is enough for false, which is the state expected while a chip is
    // being dragged.
    static bool AllPiecesTappable(Device& d) {
        return std::all_of(
            d.screenMain.pieces.begin(), d.screenMain.pieces.end(),
            [](const auto& entry) { return !entry.second->active || entry.second->colliderOn; });
    }
};

struct PlaceCase {
    int aircraft;
    int hex;
    bool valid;
    const char* why;
};

// The attacked hex 90 has the neighbours 89, 91, 74, 75, 105 and 106. Fighters and ground-attack
// aircraft may go to 90 or next to it, the aggressor's bomber to 90, and the defender's bomber to
// an attacking piece such as the one on 91.
TEST_F(AviationTest, WhereEachAircraftMayGo) {
    DeclareOn(90, 91);
    const PlaceCase cases[] = {
        {RED_BOMBER, 90, true, "aggressor's bomber on the attacked hex"},
        {RED_BOMBER, 91, false, "aggressor's bomber on its own piece"},
        {RED_BOMBER, 89, false, "aggressor's bomber on an empty hex"},
        {GERMAN_BOMBER, 90, false, "defender's bomber on the attacked hex"},
        {GERMAN_BOMBER, 89, false, "defender's bomber on an empty hex"},
        {GERMAN_BOMBER, 74, false, "defender's bomber on its own piece"},
        {GERMAN_BOMBER, 91, true, "defender's bomber on an attacking piece"},
        {GERMAN_FIGHTER, 90, true, "fighter on the attacked hex"},
        {GERMAN_FIGHTER, 89, true, "fighter next to it"},
        {GERMAN_FIGHTER, 92, false, "fighter two steps away"},
        {GERMAN_STURM, 75, true, "ground-attack aircraft next to it"},
        {RED_STURM, 106, true, "the aggressor's ground-attack aircraft next to it"},
    };
    // Both devices are asked about both sides' aircraft, so the answer has to follow from the
    // aircraft's id and not from whose device is asking.
    for (const PlaceCase& c : cases) {
        EXPECT_EQ(Germany().game.IsValid(c.aircraft, c.hex), c.valid) << c.why;
        EXPECT_EQ(Rkka().game.IsValid(c.aircraft, c.hex), c.valid) << c.why;
    }

    // A hex that holds an aircraft of either side takes no other.
    ASSERT_TRUE(PlayerInput::DragAvia(Germany(), GERMAN_FIGHTER, 89));
    ASSERT_TRUE(pair->Settle());
    // 89 was valid for the German fighter a moment ago, and these four types may go next to the
    // attacked hex, so the aircraft already there is what makes them fail.
    for (int aircraft : {GERMAN_STURM, GERMAN_STURM_2, RED_FIGHTER, RED_STURM}) {
        EXPECT_FALSE(Germany().game.IsValid(aircraft, 89)) << aircraft;
    }
    // The refusal concerns the occupied hex alone: the same ground-attack aircraft may still go to
    // the free neighbour 75.
    EXPECT_TRUE(Germany().game.IsValid(GERMAN_STURM, 75));
}

TEST_F(AviationTest, AttackedHexAtTheEndOfARowDoesNotWrapIntoTheNext) {
    DeclareOn(92, 91);  // 92 ends its row; 93 starts the next one
    // Neighbours differ in index by 1, 15 or 16, and rows of 15 and 16 cells alternate. For 92,
    // the last cell of a 16-cell row, plain arithmetic would also give 93, 77 and 108, but those
    // are first cells of rows at the opposite edge (77 starts the row of 92 itself). The
    // neighbours that remain are 91, 76 and 107.
    const std::map<int, bool> cases = {{92, true},  {91, true},  {76, true},  {107, true},
                                       {93, false}, {77, false}, {108, false}};
    for (const auto& [hex, valid] : cases) {
        EXPECT_EQ(Germany().game.IsValid(GERMAN_FIGHTER, hex), valid) << hex;
    }
}

// The role depends on whose step it is. Over the player's own piece in the battle it is ground
// attack, over the enemy's it is bomber, elsewhere fighter. So 90 and 91 swap roles after
// HandOver, while 74 gives fighter although a piece of the defender stands there, because that
// piece is not in the battle.
TEST_F(AviationTest, GroundAttackRoleByHexAndStep) {
    DeclareOn(90, 91);
    const std::map<int, std::string> defender = {
        {90, "Штурмовик"}, {91, "Бомбардировщик"}, {89, "Истребитель"}, {74, "Истребитель"}};
    for (const auto& [hex, role] : defender)
        EXPECT_EQ(Germany().game.GetSturmRole(hex), role) << hex;

    HandOver();
    const std::map<int, std::string> aggressor = {
        {90, "Бомбардировщик"}, {91, "Штурмовик"}, {89, "Истребитель"}};
    for (const auto& [hex, role] : aggressor) EXPECT_EQ(Rkka().game.GetSturmRole(hex), role) << hex;

    // The defender's own attacked piece outside its step has no role: reported, not guessed.
    std::vector<std::string> errors;
    // The callback holds a reference to the local list, so it must be unsubscribed before the test
    // returns. The check in between is an EXPECT, which lets the test reach Unsubscribe even when
    // it fails.
    Germany().log.Subscribe(this,
                            [&errors](LogLevel level, std::string_view, const std::string& line) {
                                if (level == LogLevel::Error) errors.push_back(line);
                            });
    EXPECT_EQ(Germany().game.GetSturmRole(90), "");
    Germany().log.Unsubscribe(this);
    // Comparing the whole list also proves that the error is reported exactly once.
    EXPECT_EQ(errors, (std::vector<std::string>{"Неверное определение роли самолёта в гексе 90."}));
}

TEST_F(AviationTest, RoleLabelOnlyForGroundAttackOverValidHexes) {
    DeclareOn(90, 91);
    Device& germany = Germany();
    Drag* sturm = Chip(germany, GERMAN_STURM);
    ASSERT_NE(sturm, nullptr);
    sturm->BeginDrag(ToVector2(sturm->position));
    // The second argument is the hex under the pointer, which the tests pass by hand together with
    // the matching pixel position.
    sturm->OnDrag(Functions::HexToPixel(90), germany.game.Hexes[90]);
    EXPECT_TRUE(sturm->pan.shown);
    EXPECT_EQ(sturm->txt.text, "Штурмовик");
    sturm->OnDrag(Functions::HexToPixel(92), germany.game.Hexes[92]);
    EXPECT_FALSE(sturm->pan.shown) << "92 is not a valid target";
    sturm->EndDrag();

    Drag* fighter = Chip(germany, GERMAN_FIGHTER);
    ASSERT_NE(fighter, nullptr);
    fighter->BeginDrag(ToVector2(fighter->position));
    fighter->OnDrag(Functions::HexToPixel(90), germany.game.Hexes[90]);
    // 90 is valid for a fighter too, so the label is missing because of the aircraft's type and
    // not because of the hex.
    EXPECT_FALSE(fighter->pan.shown);
    fighter->EndDrag();
}

TEST_F(AviationTest, DropOverTheInterfacePlacesNothing) {
    DeclareOn(90, 91);
    Device& germany = Germany();
    int placed = 0;
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        // Adds 1 for each SetAvia order applied on either device; other orders add 0.
        d->exchange.OnApplied = [&placed](std::string_view op, bool) { placed += op == "SetAvia"; };
    }
    Drag* chip = Chip(germany, GERMAN_FIGHTER);
    ASSERT_NE(chip, nullptr);
    const Vector3 home = chip->position;
    chip->BeginDrag(ToVector2(home));
    EXPECT_FALSE(AllPiecesTappable(germany));
    EXPECT_FALSE(PlayerInput::TapToken(germany, 201));
    chip->OnDrag(Functions::HexToPixel(89), germany.game.Hexes[89]);
    EXPECT_TRUE(chip->isValid);
    EXPECT_EQ(HexAt(germany, 89).shownState, HexTypes::Selected);
    // The pixel position is the same as before; the null hex alone makes the drag lose its target
    // and the cell its highlight.
    chip->OnDrag(Functions::HexToPixel(89), nullptr);  // the panel lies above the hex
    EXPECT_EQ(HexAt(germany, 89).shownState, HexAt(germany, 89).oldState);
    chip->EndDrag();
    // Settling first gives an order that was sent by mistake time to arrive and be counted.
    ASSERT_TRUE(pair->Settle());

    EXPECT_EQ(placed, 0);
    EXPECT_EQ(germany.game.Data->GetTokenPosition(GERMAN_FIGHTER), 0);
    EXPECT_TRUE(chip->chip.shown);
    EXPECT_TRUE(chip->inPanel);
    EXPECT_EQ(chip->position, home);
    EXPECT_TRUE(AllPiecesTappable(germany));
    EXPECT_TRUE(PlayerInput::TapToken(germany, 201));
}

TEST_F(AviationTest, ValidDropShowsTheAircraftOnBothDevices) {
    DeclareOn(90, 91);
    ASSERT_TRUE(PlayerInput::DragAvia(Germany(), GERMAN_FIGHTER, 89));
    ExpectInSync();
    EXPECT_EQ(Chip(Germany(), GERMAN_FIGHTER), nullptr) << "the chip leaves the panel";
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_TRUE(ShownOn(*d, GERMAN_FIGHTER, 89));
        EXPECT_EQ(HexAt(*d, 89).Token, 0) << "aircraft are never a cell's piece";
        EXPECT_TRUE(AllPiecesTappable(*d));
    }
}

TEST_F(AviationTest, StayingOverOneHexDoesNotTestAgain) {
    DeclareOn(90, 91);
    Device& germany = Germany();
    Drag* chip = Chip(germany, GERMAN_FIGHTER);
    ASSERT_NE(chip, nullptr);
    chip->BeginDrag(ToVector2(chip->position));
    const Vector2 centre = Functions::HexToPixel(89);
    chip->OnDrag(centre, germany.game.Hexes[89]);
    ASSERT_TRUE(chip->isValid);

    // Another aircraft lands on 89 meanwhile: only a new hex is tested again.
    germany.game.Data->Con().Execute("UPDATE Tokens SET position = 89 WHERE id = ?1",
                                     {GERMAN_STURM_2});
    // A move of 20 by 20 stays within 89, so the earlier answer is kept although the database now
    // has aircraft 254 there.
    chip->OnDrag(centre + Vector2{20, 20}, germany.game.Hexes[89]);
    EXPECT_TRUE(chip->isValid);
    EXPECT_EQ(HexAt(germany, 89).shownState, HexTypes::Selected);
    // Passing over 90 makes 89 a new hex again; the next move onto it repeats the test and finds
    // it occupied.
    chip->OnDrag(Functions::HexToPixel(90), germany.game.Hexes[90]);
    EXPECT_TRUE(chip->isValid);
    chip->OnDrag(centre, germany.game.Hexes[89]);
    EXPECT_FALSE(chip->isValid);
    EXPECT_EQ(HexAt(germany, 89).shownState, HexTypes::Available);
    // Released over a hex that failed the test, the chip places nothing, and the pieces can be
    // tapped again.
    chip->EndDrag();
    EXPECT_EQ(germany.game.Data->GetTokenPosition(GERMAN_FIGHTER), 0);
    EXPECT_TRUE(AllPiecesTappable(germany));
}

// The reset button is there only for the player whose aviation panel is open: not while the
// other one places aircraft, not in movement, and not in snow, where no aircraft flies.
TEST_F(AviationTest, ResetButtonOnlyWhereItActs) {
    auto shown = [](Device& d) { return d.screenMain.btnResetAvia.shown; };
    EXPECT_FALSE(shown(Rkka()));
    EXPECT_FALSE(shown(Germany()));
    DeclareOn(90, 91);  // the defender places its aircraft first
    EXPECT_FALSE(shown(Rkka()));
    EXPECT_TRUE(shown(Germany()));
    HandOver();
    EXPECT_TRUE(shown(Rkka()));
    EXPECT_FALSE(shown(Germany()));
    EXPECT_FALSE(PlayerInput::Press(Germany(), "btnResetAvia"));
}

TEST_F(AviationTest, NoResetButtonInSnow) {
    // DeclareOn cannot serve here, because it sets cloudy weather itself.
    SetWeather(Weather::Snow);
    Place(ATTACKED, 90);
    Place(101, 91);
    Refresh();
    Declare(Rkka(), ATTACKED);
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->screenMain.panAvia.shown);
        EXPECT_FALSE(d->screenMain.btnResetAvia.shown);
    }
}

TEST_F(AviationTest, AggressorsResetTakesBackOnlyItsOwnAircraft) {
    DeclareOn(90, 91);
    ASSERT_TRUE(PlayerInput::DragAvia(Germany(), GERMAN_FIGHTER, 89));
    ASSERT_TRUE(pair->Settle());
    HandOver();
    // 91 already holds the Red Army's infantry. Ground pieces do not block an aircraft, only
    // another aircraft does.
    ASSERT_TRUE(PlayerInput::DragAvia(Rkka(), RED_FIGHTER, 91));
    ASSERT_TRUE(PlayerInput::DragAvia(Rkka(), RED_STURM, 106));
    ASSERT_TRUE(pair->Settle());
    // Without this check, finding the chip after the reset would not prove that the reset brought
    // it back.
    ASSERT_EQ(Chip(Rkka(), RED_FIGHTER), nullptr);

    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnResetAvia"));
    ExpectInSync();
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Data->GetTokenPosition(RED_FIGHTER), 0);
        EXPECT_EQ(d->game.Data->GetTokenPosition(RED_STURM), 0);
        EXPECT_FALSE(PictureOf(*d, RED_FIGHTER).active);
        EXPECT_FALSE(PictureOf(*d, RED_STURM).active);
        EXPECT_EQ(d->game.Data->GetTokenPosition(GERMAN_FIGHTER), 89);
        EXPECT_TRUE(ShownOn(*d, GERMAN_FIGHTER, 89));
    }
    EXPECT_NE(Chip(Rkka(), RED_FIGHTER), nullptr) << "the panel offers it again";
    EXPECT_NE(Chip(Rkka(), RED_STURM), nullptr);
}

}  // namespace
}  // namespace talver::testing
