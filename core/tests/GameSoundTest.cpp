// The sounds of the game's flows, as the device's audio sources play them: a piece starting to
// move sounds by its type on source one; a battle report puts its fanfare on source two and the
// typing on source one, so that both sound; closing the report silences both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device/PlayerInput.h"
#include "core/tests/BattleFixture.h"

namespace talver::testing {
namespace {

using Calls = std::vector<std::string>;
constexpr int kHex = 165;  // open ground

class GameSoundTest : public BattleTest {
  protected:
    void SetUp() override {
        BattleTest::SetUp();
        D().audio.observer = [this](AudioManager::Channel c, const SoundSource& s) {
            const char* name = c == AudioManager::Channel::Music ? "music"
                               : c == AudioManager::Channel::One ? "one"
                                                                 : "two";
            calls.push_back(std::string(name) + " " + (s.playing ? s.clip : "stop"));
        };
    }
    void TearDown() override {
        D().audio.observer = nullptr;
        BattleTest::TearDown();
    }
    // A piece of the Red Army of that type, on the map.
    int PieceOfType(ForceType type) {
        for (const auto& [id, token] : G().Tokens) {
            if (!token->IsAvia && token->Type == type && token->IsRKKA) return id;
        }
        return 0;
    }

    Calls calls;
};

TEST_F(GameSoundTest, AMovingPieceSoundsByItsType) {
    struct Case {
        ForceType type;
        std::string clip;
    };
    const std::vector<Case> cases = {{ForceType::A, "move_artillery"},
                                     {ForceType::C, "move_cavalry"},
                                     {ForceType::I, "move_infantry"},
                                     {ForceType::T, "move_tank"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        const int id = PieceOfType(c.type);
        ASSERT_NE(id, 0);
        ClearMap(D());
        Place(D(), id, kHex);
        calls.clear();
        TokenOf(D(), id).MoveToken(kHex + 1, {kHex + 1}, 1);
        EXPECT_EQ(calls, (Calls{"one " + c.clip}));
    }
}

TEST_F(GameSoundTest, ABattleReportSoundsItsFanfareUnderTheTypingUntilClosed) {
    ClearMap(D());
    Place(D(), 200, kHex);
    Place(D(), 101, kHex + 1);
    Sector(D(), 101, 1);
    Attack(D(), Side::RKKA, kHex, Weather::Cloudy);
    Arranged(D());
    calls.clear();
    G().Battle({1, 1, 3, 1, 1, 1}, {101}, {}, {});
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 2),
              (Calls{"two battle_ground", "one typer_long"}));
    EXPECT_TRUE(D().audio.soundSource2.playing);

    calls.clear();
    D().result.OnClickClose();
    EXPECT_EQ(calls, (Calls{"one stop", "two stop"}));
}

TEST_F(GameSoundTest, TheMusicSwitchIsPressedOnAnyScreen) {
    EXPECT_TRUE(D().screenMain.screen.shown);
    ASSERT_TRUE(D().audio.musicSource.playing);
    calls.clear();
    ASSERT_TRUE(PlayerInput::Press(D(), "btnMusic"));
    EXPECT_FALSE(D().audio.SoundActive());
    EXPECT_TRUE(D().music.cross.shown);
    EXPECT_EQ(calls, (Calls{"music stop"}));  // paused: not playing

    D().screenMain.screen.Show(false);  // as on the name or lobby screen
    ASSERT_TRUE(PlayerInput::Press(D(), "btnMusic"));
    EXPECT_TRUE(D().audio.SoundActive());
    EXPECT_FALSE(D().music.cross.shown);
}

}  // namespace
}  // namespace talver::testing
