// The header's line of who acts now, on both devices of every phase, with the first-match hints
// of the moment; and on a started match, that both devices tell the same moment in their own
// words and that the player to whom the move comes is cued once.
#include <gtest/gtest.h>

#include <memory>

#include "app/window/DeviceModel.h"
#include "app/window/TurnStatus.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// Each row gives the phase, the side acting and the side of the device, and the line that device
// should show. Outside Regen the move is mine exactly when the two sides match. In Regen, None
// means that neither side has finished, so both devices have the move; once a side is named, only
// that one still has it.
TEST(TurnStatusTest, TellsEachPhaseOnBothSides) {
    const Side R = Side::RKKA, G = Side::Germany, N = Side::None;
    const struct {
        Phases phase;
        Side active, mine;
        // Set in one row only, the defender's own preparation, where it adds the second hint after
        // "attack".
        bool aviation;
        const char* text;
        bool myMove;
        QStringList hints;
    } cases[] = {
        {Phases::Movement, R, R, false, "Ваш ход: передвижение", true, {"movement"}},
        {Phases::Movement, R, G, false, "Ход противника: передвижение", false, {}},
        {Phases::PrepareDefender,
         G,
         G,
         true,
         "Ваш ход: подготовка к обороне",
         true,
         {"attack", "aviation"}},
        {Phases::PrepareDefender, G, R, false, "Ход противника: подготовка к обороне", false, {}},
        {Phases::PrepareAggressor, R, R, false, "Ваш ход: подготовка к атаке", true, {"attack"}},
        {Phases::PrepareAggressor, R, G, false, "Ход противника: подготовка к атаке", false, {}},
        {Phases::Regen, N, R, false, "Ваш ход: пополнение", true, {"regen"}},
        {Phases::Regen, N, G, false, "Ваш ход: пополнение", true, {"regen"}},
        {Phases::Regen,
         G,
         G,
         false,
         "Ваш ход: пополнение, противник уже закончил",
         true,
         {"regen"}},
        {Phases::Regen, G, R, false, "Ход противника: пополнение, вы закончили", false, {}},
    };
    for (const auto& c : cases) {
        const TurnStatus s = TurnStatus::Of(c.phase, c.active, c.mine, c.aviation);
        EXPECT_EQ(s.text, QString(c.text)) << c.text;
        EXPECT_EQ(s.mine, c.myMove) << c.text;
        EXPECT_EQ(s.hints, c.hints) << c.text;
    }
}

// Starts a match, reads both devices through their own models, passes on the first device and
// reads both again. Cues are compared with the counts taken before the pass, so the test doesn't
// depend on what the first reading counted.
TEST(TurnStatusTest, BothDevicesTellThePassAndTheNextPlayerIsCuedOnce) {
    test::TempDir dir;
    PairOptions options;
    options.dataDir = dir.Path() + "pair";
    DevicePair pair(options);
    pair.Start();
    Device& first = pair.BySide(Side::RKKA);
    Device& second = pair.BySide(Side::Germany);
    // Declared after the pair, so the models are destroyed before the devices they point to.
    DeviceModel firstModel, secondModel;
    firstModel.SetDevice(&first);
    secondModel.SetDevice(&second);
    const int firstCues = firstModel.Hud()["cue"].toInt();
    const int secondCues = secondModel.Hud()["cue"].toInt();
    EXPECT_EQ(firstModel.Hud()["status"].toString(), "Ваш ход: передвижение");
    EXPECT_EQ(secondModel.Hud()["status"].toString(), "Ход противника: передвижение");

    // Without an accepted press there is no pass, and the checks below would mean nothing, so the
    // test stops here.
    ASSERT_TRUE(PlayerInput::Press(first, "btnPass"));
    // The pair settles before either model reads, so that both read the state after the pass.
    pair.Settle();
    firstModel.Sync();
    secondModel.Sync();
    EXPECT_EQ(firstModel.Hud()["status"].toString(), "Ход противника: передвижение");
    EXPECT_EQ(secondModel.Hud()["status"].toString(), "Ваш ход: передвижение");
    EXPECT_TRUE(secondModel.Hud()["mine"].toBool());
    EXPECT_EQ(secondModel.Hud()["cue"].toInt(), secondCues + 1);
    // The player who gave the move away gets no cue.
    EXPECT_EQ(firstModel.Hud()["cue"].toInt(), firstCues);
    // Reading again without a change cues nothing more.
    secondModel.Sync();
    EXPECT_EQ(secondModel.Hud()["cue"].toInt(), secondCues + 1);
}

}  // namespace
}  // namespace talver

namespace talver {
namespace {

// Seconds are cut off, not rounded: 3959 s is 1 hour, 5 minutes and 59 seconds, shown as "1 ч 05
// мин". Minutes get two digits only after an hour, and a negative time shows as zero.
TEST(MatchClockTest, TheWindowsClockCountsWholeMinutes) {
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "0 мин"},           {59, "0 мин"},        {60, "1 мин"},
        {3599, "59 мин"},       {3600, "1 ч 00 мин"}, {3600 + 5 * 60 + 59, "1 ч 05 мин"},
        {36000, "10 ч 00 мин"}, {-5, "0 мин"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceModel::ClockText(c.seconds).toStdString(), c.text) << c.seconds;
}

}  // namespace
}  // namespace talver
