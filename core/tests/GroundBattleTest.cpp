// The ground battle of whole battles: the results against artillery and at 1:1, a column below
// 0, exchanges, retreats and destruction with the follow-up step and the glory they earn; and
// one battle played through both devices' screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device/PlayerInput.h"
#include "core/game/Functions.h"
#include "core/tests/BattleFixture.h"
#include "core/tests/FullDisk.h"

namespace talver::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kGroundHeader = "<color=#c25a5a>Наземный бой:</color>\n";
// The attacked hex of most cases, open ground: E 166, SE 181, SW 180, W 164, NW 149, NE 150.
constexpr int kHex = 165;

class GroundBattleTest : public BattleTest {
  protected:
    // Piece 101 (and optionally 102 from the north-east) of the Red Army attack `target`.
    void Arrange(int target, int hex, Weather weather, bool withSecond = false) {
        ClearMap(D());
        Place(D(), target, hex);
        Place(D(), 101, hex + 1);
        Sector(D(), 101, 1);
        if (withSecond) {
            Place(D(), 102, hex - 15);
            Sector(D(), 102, 6);
        }
        Attack(D(), Side::RKKA, hex, weather);
    }
    void Battle(int cube, const std::vector<int>& aggTokens) {
        Arranged(D());
        G().Battle({1, 1, cube, 1, 1, 1}, aggTokens, {}, {});
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // The report from the ground battle's header on.
    Lines Ground() {
        const Lines report = Report(D());
        const auto from = std::find(report.begin(), report.end(), kGroundHeader);
        return {from, report.end()};
    }
    static Lines FollowUp(const std::string& grid) {
        return {"\nАтаковавшие фишки ", grid, kFollowUp};
    }
    static Lines Join(Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static std::string Glory(const char* player, int points) {
        return Cat("\nИгрок ", player, " зарабатывает <color=#c25a5a>", points, " ",
                   Functions::LanguageScore(points), "</color> славы.");
    }
    void SetHonour(int hex, int honour) {
        G().Data->Con().Execute("UPDATE Hexes SET honor = ?1 WHERE id = ?2", {honour, hex});
    }
};

struct ArtilleryCase {
    int cube;
    Lines ground;  // after the header
    TokenState after;
    int position;  // of the artillery after the battle, -1 destroyed
    int gloryRKKA;
};

TEST_F(GroundBattleTest, ArtilleryAlwaysReadsTheLastColumn) {
    // Artillery on a City of honour 2 in the snow, with a supporting gun ticked: none of it
    // counts. It retreats west, to 131.
    const Lines retreat = FollowUp("[grid 101]");
    const ArtilleryCase cases[] = {
        {1, Join({"[223>223 esc]", "Фишка <color=#c25a5a>223</color> отступает."}, retreat),
         TokenState::Strong, 131, 2},
        {3,
         Join({"[223>223h esc]", "Фишка <color=#c25a5a>223</color> несёт потери и отступает."},
              retreat),
         TokenState::Half, 131, 2},
        {4, Join({"[223>223h x]", "Фишка <color=#c25a5a>223</color> уничтожена."}, retreat),
         TokenState::Empty, -1, 4},
    };
    for (const ArtilleryCase& c : cases) {
        SCOPED_TRACE(c.cube);
        Arrange(223, 132, Weather::Snow);
        Place(D(), 224, 100);
        Sector(D(), 224, 9);
        Battle(c.cube, {101});
        EXPECT_EQ(Ground(), Join(Join({kGroundHeader}, c.ground), {Glory("РККА", c.gloryRKKA)}));
        EXPECT_FALSE(LoggedStartingWith("силы атакующего"));
        EXPECT_TRUE(Logged("Количество артподдержек: Aggressor = 0, Defender = 1"));
        EXPECT_EQ(StateOf(D(), 223), c.after);
        EXPECT_EQ(PositionOf(D(), 223), c.position);
        EXPECT_EQ(G().Hexes[132]->Token, 0);
        EXPECT_FALSE(TokenOf(D(), 101).WasMove);  // the follow-up step
        EXPECT_EQ(G().ScoreRKKA, c.gloryRKKA);
        EXPECT_EQ(Param(D(), GameParams::ScoreRKKA), std::to_string(c.gloryRKKA));
    }
}

struct EvenCase {
    int cube;
    Lines ground;
};

TEST_F(GroundBattleTest, EvenOddsOnOpenGround) {
    const EvenCase cases[] = {
        {3, {"[101>101h]", "Фишка <color=#c25a5a>101</color> понесла потери."}},
        {4,
         {"[101>101h]", "Фишка <color=#c25a5a>101</color> понесла потери.", "[200>200h]",
          "Фишка <color=#c25a5a>200</color> понесла потери."}},
        {5, Join({"[200>200 esc]", "Фишка <color=#c25a5a>200</color> отступает."},
                 FollowUp("[grid 101]"))},
    };
    for (const EvenCase& c : cases) {
        SCOPED_TRACE(c.cube);
        Arrange(200, kHex, Weather::Cloudy);
        Battle(c.cube, {101});
        EXPECT_EQ(Ground(), Join({kGroundHeader}, c.ground));
        EXPECT_TRUE(Logged("силы атакующего = 6, силы обороны = 6, соотношение = 1, колонка = 0"));
        EXPECT_TRUE(PictureOf(D(), 101).panAttackDone.shown);
        // Only a cleared hex gives the attackers their step.
        EXPECT_EQ(TokenOf(D(), 101).WasMove, c.cube != 5);
        EXPECT_EQ(G().ScoreRKKA + G().ScoreGermany, 0);  // a retreat from honour 0 earns nothing
    }
}

TEST_F(GroundBattleTest, ColumnBelowZeroHoldsWithoutADie) {
    // 12 against a reduced 3 (column 3) on a City in the snow with one defending gun: -2.
    ClearMap(D());
    Place(D(), 200, 132);
    Reduce(D(), 200);
    Place(D(), 113, 133);
    Sector(D(), 113, 1);
    Place(D(), 224, 100);
    Sector(D(), 224, 8);
    Attack(D(), Side::RKKA, 132, Weather::Snow);
    Battle(6, {113});
    EXPECT_EQ(Ground(), (Lines{kGroundHeader,
                               "Фишка <color=#c25a5a>200</color> выдержала атаку "
                               "противника без потерь."}));
    EXPECT_TRUE(Logged("Колонка с учётом корректировки = -2"));
    EXPECT_FALSE(LoggedStartingWith("кубик = "));
    EXPECT_EQ(StateOf(D(), 200), TokenState::Half);
}

TEST_F(GroundBattleTest, ExchangeThatDestroysBothListsOnlyTheSurvivors) {
    // 3 + 6 against 3: column 2; die 2 is an exchange. The sacrifice is the first live piece of
    // the shuffled list.
    Arrange(200, kHex, Weather::Cloudy, true);
    Reduce(D(), 101);
    Reduce(D(), 200);
    Battle(2, {101, 102});
    EXPECT_EQ(Ground(), Join(Join({kGroundHeader, "[101h>101h x]",
                                   "Фишка <color=#c25a5a>101</color> уничтожена.", "[200h>200h x]",
                                   "Фишка <color=#c25a5a>200</color> уничтожена."},
                                  FollowUp("[grid 102]")),
                             {Glory("РККА", 1), Glory("вермахта", 1)}));
    EXPECT_FALSE(TokenOf(D(), 102).WasMove);
    EXPECT_EQ(Param(D(), GameParams::ScoreRKKA), "1");
    EXPECT_EQ(Param(D(), GameParams::ScoreGermany), "1");
}

TEST_F(GroundBattleTest, ExchangeThatDestroysOnlyTheSacrificeGivesNoStep) {
    // 3 + 6 against 6: column 1; die 3 is an exchange.
    Arrange(200, kHex, Weather::Cloudy, true);
    Reduce(D(), 101);
    Battle(3, {102, 101});  // shuffled: 102 is the sacrifice
    EXPECT_EQ(Ground(), (Lines{kGroundHeader, "[102>102h]",
                               "Фишка <color=#c25a5a>102</color> понесла потери.", "[200>200h]",
                               "Фишка <color=#c25a5a>200</color> понесла потери."}));
    EXPECT_TRUE(TokenOf(D(), 101).WasMove);
    EXPECT_TRUE(TokenOf(D(), 102).WasMove);
}

TEST_F(GroundBattleTest, PieceThatCannotRetreatIsDestroyedAndPaysStarAndHonour) {
    Arrange(200, kHex, Weather::Cloudy);
    for (const auto& [id, hex] :
         {std::pair{102, 150}, {103, 181}, {104, 180}, {105, 164}, {106, 149}}) {
        Place(D(), id, hex);  // not ticked: they hem the piece in without attacking
    }
    SetHonour(kHex, 2);
    Battle(5, {101});
    EXPECT_EQ(Ground(), Join(Join({kGroundHeader, "[200>200h x]",
                                   "Фишка <color=#c25a5a>200</color> не смогла найти путь к "
                                   "отступлению и была уничтожена."},
                                  FollowUp("[grid 101]")),
                             {Glory("РККА", 3)}));
    EXPECT_TRUE(Logged("Уничтожить фишку 200 из-за отсутствия путей к отступлению."));
    EXPECT_EQ(G().Hexes[kHex]->Token, 0);
}

TEST_F(GroundBattleTest, RetreatEarnsTheHonourButNotTheStar) {
    Arrange(200, kHex, Weather::Cloudy);
    SetHonour(kHex, 2);
    Battle(5, {101});
    EXPECT_EQ(G().ScoreRKKA, 2);
    EXPECT_EQ(PositionOf(D(), 200), 164);
    EXPECT_EQ(Report(D()).back(), Glory("РККА", 2));
}

TEST_F(GroundBattleTest, LossOnAReducedPieceDestroysItInTheRetreat) {
    // 6 against a reduced 3: column 1; die 6 is a loss and a retreat.
    Arrange(200, kHex, Weather::Cloudy);
    Reduce(D(), 200);
    Battle(6, {101});
    EXPECT_EQ(Ground(), Join(Join({kGroundHeader, "[200h>200h x]",
                                   "Фишка <color=#c25a5a>200</color> уничтожена в ходе "
                                   "отступления."},
                                  FollowUp("[grid 101]")),
                             {Glory("РККА", 1)}));
    EXPECT_FALSE(LoggedStartingWith("Фишку "));  // nobody moved
    EXPECT_EQ(PositionOf(D(), 101), 166);
}

// ---- through both devices ----

class BattleOnBothDevicesTest : public BattleTest {
  protected:
    // Turn 2 in clear weather: the Red Army's 101 (hex 47) attacks the Wehrmacht's 200 (hex 62);
    // the defender puts its fighter beside it, the aggressor its bomber over it.
    void PrepareAttack() {
        PassBothPhases();
        EndReplacement(static_cast<int>(Weather::Cloudy));
        ASSERT_TRUE(PlayerInput::TapToken(Rkka(), 200));
        ASSERT_TRUE(PlayerInput::Answer(Rkka(), true));
        pair->Advance(1100);
        ASSERT_TRUE(pair->Settle());
        ASSERT_TRUE(PlayerInput::DragAvia(Germany(), 252, 63));
        ASSERT_TRUE(PlayerInput::Press(Germany(), "btnReady"));
        ASSERT_TRUE(pair->Settle());
        ASSERT_TRUE(PlayerInput::DragAvia(Rkka(), 152, 62));
        ASSERT_TRUE(pair->Settle());
        ASSERT_EQ(PositionOf(Rkka(), 252), 63);
        ASSERT_EQ(PositionOf(Germany(), 152), 62);
        lines.clear();
    }
};

// The aggressor's device shows the report of its battle only once the defender's device has
// stored the battle; a battle the defender's device could not store is undone unseen.
class HeldReportTest : public BattleOnBothDevicesTest {
  protected:
    void SetUp() override {
        test::FullDisk::Install();
        BattleOnBothDevicesTest::SetUp();
    }
    void TearDown() override {
        full.reset();
        BattleOnBothDevicesTest::TearDown();
    }
    std::unique_ptr<test::FullDisk> full;
};

TEST_F(HeldReportTest, TheAggressorsReportWaitsForTheDefendersDevice) {
    ASSERT_NO_FATAL_FAILURE(PrepareAttack());
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnGo"));
    EXPECT_TRUE(Report(Rkka()).empty());
    EXPECT_FALSE(Rkka().result.window.shown);
    ExpectInSync();
    Lines host = Report(Rkka());
    Lines client = Report(Germany());
    ASSERT_FALSE(host.empty());
    EXPECT_TRUE(Rkka().result.window.shown);
    host.erase(host.begin());
    client.erase(client.begin());
    EXPECT_EQ(host, client);
}

TEST_F(HeldReportTest, ABattleTheDefendersDeviceCouldNotStoreIsNeverReported) {
    ASSERT_NO_FATAL_FAILURE(PrepareAttack());
    const std::string before = Hash(Rkka());
    full = std::make_unique<test::FullDisk>(Germany().game.DBPath);
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnGo"));
    ASSERT_TRUE(pair->Settle());
    EXPECT_FALSE(Rkka().result.window.shown);
    for (Device* d : {&Rkka(), &Germany()}) {
        EXPECT_TRUE(Report(*d).empty());
        EXPECT_FALSE(d->screenMain.screen.shown);
        EXPECT_EQ(Hash(*d), before);
        EXPECT_TRUE(d->game.IsPaused());
    }
    EXPECT_EQ(Rkka().game.Phase, Phases::PrepareAggressor);
}

TEST_F(BattleOnBothDevicesTest, DrawnDiceAreAcceptedOnBothDevices) {
    ASSERT_NO_FATAL_FAILURE(PrepareAttack());
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnGo"));
    ExpectInSync();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(Logged("aggTokens: 1, aggAviaTokens: 1, defAviaTokens: 1"));
    EXPECT_TRUE(Rkka().game.Data->IsTokenAttack(101));
}

TEST_F(BattleOnBothDevicesTest, GoButtonResolvesTheSameBattleOnBothDevices) {
    ASSERT_NO_FATAL_FAILURE(PrepareAttack());
    Rkka().game.FixedDice = {4, 3, 5, 1, 1, 1};
    ASSERT_TRUE(PlayerInput::Press(Rkka(), "btnGo"));
    ExpectInSync();

    EXPECT_TRUE(Rkka().game.FixedDice.empty());
    EXPECT_TRUE(Logged("aggTokens: 1, aggAviaTokens: 1, defAviaTokens: 1"));
    EXPECT_TRUE(errors.empty()) << errors.front();
    Lines host = Report(Rkka());
    Lines client = Report(Germany());
    ASSERT_FALSE(host.empty());
    ASSERT_FALSE(client.empty());
    EXPECT_EQ(host.front(), kGreetingRKKA);
    EXPECT_EQ(client.front(), "Мой генерал!\nРезультат боя:\n\n");
    host.erase(host.begin());
    client.erase(client.begin());
    EXPECT_EQ(host, client);
    EXPECT_NE(std::find(host.begin(), host.end(), "<color=#c25a5a>Воздушный бой:</color>\n"),
              host.end());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_EQ(d->game.Phase, Phases::Movement);
        EXPECT_EQ(d->game.UnderAttack, 0);
        EXPECT_TRUE(d->game.Data->IsTokenAttack(101));
        EXPECT_TRUE(d->game.Data->IsTokenDefense(200));
        EXPECT_EQ(d->game.ScoreRKKA, Rkka().game.ScoreRKKA);
    }
}

}  // namespace
}  // namespace talver::testing
