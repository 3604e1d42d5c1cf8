// A match rebuilt from its order log: to its end it equals its file; a step back equals the
// same point reached forward; a jump to a turn stops at its first order; the file is only read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/data/OrderLog.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/device/MatchWatch.h"
#include "core/device/PlayerInput.h"
#include "core/game/Game.h"
#include "core/testsupport/TempDir.h"

namespace talver::testing {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string HashOf(Device& d) {
    return DbHash::Of(d.game.Data->Con());
}

class MatchWatchTest : public ::testing::Test {
  protected:
    // An attack with fixed dice and a pass, played on a pair; the host's file.
    std::string Played() {
        PairOptions options;
        options.dataDir = dir.File("played");
        pair = std::make_unique<DevicePair>(options);
        pair->Start();
        Device& rkka = pair->BySide(Side::RKKA);
        Device& germany = pair->BySide(Side::Germany);
        PlayerInput::TapToken(rkka, 200);
        PlayerInput::Answer(rkka, true);
        pair->Advance(1100);
        PlayerInput::Press(germany, "btnReady");
        pair->Advance(100);
        rkka.game.FixedDice = {6, 5, 4, 3, 2, 1};
        PlayerInput::Press(rkka, "btnGo");
        pair->Advance(20000);
        PlayerInput::Press(rkka, "btnPass");
        pair->Advance(1000);
        pair->Settle();
        return pair->Host().game.FullDBName;
    }

    talver::test::TempDir dir;
    std::unique_ptr<DevicePair> pair;
};

TEST_F(MatchWatchTest, ForwardBackAndTurnsFollowTheLog) {
    const std::string file = Played();
    const std::string hash = HashOf(pair->Host());
    const int logged = OrderLog::Count(pair->Host().game.Data->Con());
    ASSERT_GE(logged, 4);
    const std::string bytes = Bytes(file);

    MatchWatch watch(file, dir.File("watch"));
    EXPECT_EQ(watch.Orders(), logged);
    EXPECT_EQ(watch.FileHash(), hash);
    watch.To(2);
    const std::string atTwo = HashOf(watch.Pair().Host());
    watch.To(watch.Orders());
    EXPECT_TRUE(watch.Error().empty()) << watch.Error();
    EXPECT_EQ(watch.At(), logged);
    EXPECT_EQ(HashOf(watch.Pair().Host()), hash);
    EXPECT_FALSE(watch.Step());  // nothing after the end

    watch.To(2);  // back: rebuilt from the start
    EXPECT_EQ(watch.At(), 2);
    EXPECT_EQ(HashOf(watch.Pair().Host()), atTwo);
    watch.ToTurn(1);
    EXPECT_EQ(watch.At(), 0);
    watch.ToTurn(2);  // the match never reached turn 2: its end
    EXPECT_EQ(watch.At(), logged);
    EXPECT_EQ(Bytes(file), bytes);
}

TEST_F(MatchWatchTest, AChangedFileIsNoLongerItsLogsMatch) {
    const std::string file = Played();
    pair->Host().game.Data->Con().Execute("UPDATE Tokens SET position = 30 WHERE id = 101");
    MatchWatch watch(file, dir.File("watch"));
    watch.To(watch.Orders());
    EXPECT_TRUE(watch.Error().empty());
    EXPECT_NE(HashOf(watch.Pair().Host()), watch.FileHash());
}

}  // namespace
}  // namespace talver::testing
