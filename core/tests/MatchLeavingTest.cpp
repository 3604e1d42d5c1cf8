// A device that has left its match takes no further step of it: once its player has quit, it
// has heard of the other's quit, or its connection has stopped, a rule step still pending (the
// hand-over one second after an attack is confirmed) gives no order, and both files stay equal.
#include <map>

#include "core/tests/PositionFixture.h"

namespace talver::testing {
namespace {

constexpr int TARGET = 200;

// Who leaves while the Red Army's attack waits for its hand-over, and how.
enum class Leaver { Attacker, Defender };
enum class How { Quit, ConnectionStops };

struct LeaveCase {
    const char* name;
    Leaver leaver;
    How how;
};

class LeaveDuringHandOverTest : public PositionTest,
                                public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveDuringHandOverTest, ThePendingHandOverGivesNoOrder) {
    const LeaveCase& c = GetParam();
    Place(TARGET, 90);
    Place(101, 91);
    Refresh();
    CountHandOvers();
    Device& rkka = Rkka();
    ConfirmAttack(rkka, TARGET);
    Device& leaver = c.leaver == Leaver::Attacker ? rkka : Germany();
    if (c.how == How::Quit) {
        ASSERT_TRUE(PlayerInput::Press(leaver, "btnQuit"));
    } else {
        leaver.netConnection.Reset();
    }
    pair->Advance(2000);
    ASSERT_TRUE(pair->Settle());
    for (Device* d : {&pair->Host(), &pair->Client()}) {
        EXPECT_FALSE(d->net.IsRunning());
        EXPECT_EQ(handOvers[d], 0);
        EXPECT_EQ(d->game.Data->GetParam(GameParams::Phase),
                  std::to_string(static_cast<int>(Phases::Movement)));
    }
    EXPECT_EQ(Hash(pair->Host()), Hash(pair->Client()));
}

INSTANTIATE_TEST_SUITE_P(Leaving, LeaveDuringHandOverTest,
                         ::testing::Values(LeaveCase{"AttackerQuits", Leaver::Attacker, How::Quit},
                                           LeaveCase{"DefenderQuits", Leaver::Defender, How::Quit},
                                           LeaveCase{"AttackersConnectionStops", Leaver::Attacker,
                                                     How::ConnectionStops},
                                           LeaveCase{"DefendersConnectionStops", Leaver::Defender,
                                                     How::ConnectionStops}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talver::testing
