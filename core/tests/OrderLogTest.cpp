// The order log of a match played on two devices: both files log the same orders, each with
// who gave it, the turn and phase it was given in, its message and a battle's dice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data/Data.h"
#include "core/data/OrderLog.h"
#include "core/device/Device.h"
#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Game.h"
#include "core/testsupport/TempDir.h"

namespace talver::testing {
namespace {

struct Logged {
    Side side;
    int turn, phase;
    std::string op, dice;
    bool operator==(const Logged&) const = default;
};

std::vector<Logged> LogOf(Device& d) {
    std::vector<Logged> out;
    for (const OrderLog::Entry& e : OrderLog::Read(d.game.Data->Con())) {
        out.push_back({e.side, e.turn, e.phase, e.op, e.dice});
    }
    return out;
}

TEST(OrderLogTest, BothDevicesLogEveryOrderWithItsGiverTurnPhaseAndDice) {
    talver::test::TempDir dir;
    for (const bool hostIsRKKA : {true, false}) {
        SCOPED_TRACE(hostIsRKKA ? "host rkka" : "host germany");
        PairOptions options;
        options.dataDir = dir.File(hostIsRKKA ? "rkka" : "germany");
        options.hostIsRKKA = hostIsRKKA;
        DevicePair pair(options);
        pair.Start();
        Device& rkka = pair.BySide(Side::RKKA);
        Device& germany = pair.BySide(Side::Germany);
        PlayerInput::TapToken(rkka, 200);
        PlayerInput::Answer(rkka, true);
        pair.Advance(1100);
        PlayerInput::Press(germany, "btnReady");
        pair.Advance(100);
        rkka.game.FixedDice = {6, 5, 4, 3, 2, 1};
        PlayerInput::Press(rkka, "btnGo");
        pair.Advance(20000);
        pair.Settle();

        const std::vector<Logged> expected{
            {Side::RKKA, 1, 0, "ChangeControlToDefender", ""},
            {Side::Germany, 1, 1, "ChangeControlToAggressor", ""},
            {Side::RKKA, 1, 2, "Battle", "6,5,4,3,2,1"},
            {Side::RKKA, 1, 2, "CancelBattle", ""},
        };
        EXPECT_EQ(LogOf(pair.Host()), expected);
        EXPECT_EQ(LogOf(pair.Client()), expected);
        for (Device* d : {&pair.Host(), &pair.Client()}) {
            EXPECT_FALSE(OrderLog::Fault(d->game.Data->Con()).has_value());
        }
        // The message is the order's own: the host's and the client's rows hold the same bytes.
        const auto host = OrderLog::Read(pair.Host().game.Data->Con());
        const auto client = OrderLog::Read(pair.Client().game.Data->Con());
        ASSERT_EQ(host.size(), client.size());
        for (std::size_t i = 0; i < host.size(); ++i) EXPECT_EQ(host[i].message, client[i].message);
    }
}

}  // namespace
}  // namespace talver::testing
