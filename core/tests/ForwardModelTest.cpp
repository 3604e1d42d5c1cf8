// The forward model against the rules engine: in whole matches of random play, every route
// search the rules light is the one the model computes on that device, and every move order
// leaves both devices where the model's move leaves it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "core/ai/Computer.h"
#include "core/ai/ForwardModel.h"
#include "core/device/Bot.h"
#include "core/tests/PairFixture.h"

namespace talver::testing {
namespace {

// Walks the hexes in the game's own order and keeps that order in the result. The caller compares
// vectors, not sets, so the model's Reachable must list the same hexes in the same order. A hex
// with a piece on it is left out even if it has a route length.
std::vector<int> LitHexes(const Device& d) {
    std::vector<int> lit;
    for (const Hex* cell : d.game.Hexes) {
        if (cell->RouteLength > 0 && cell->Token == 0) lit.push_back(cell->Index);
    }
    return lit;
}

// What a board holds, as the model and the rules both tell it.
struct Board {
    // One entry per piece in the model's order; an aircraft holds -1, so its place on the map
    // takes no part in the comparison while the later indexes stay aligned.
    std::vector<int> hexOfPiece;
    std::vector<int> owner;
    int hexRKKA = 0, hexGermany = 0;
    bool operator==(const Board&) const = default;
};

Board BoardOf(const ForwardModel& m) {
    Board b;
    for (const ModelPiece& p : m.pieces) b.hexOfPiece.push_back(p.avia ? -1 : p.hex);
    for (Side s : m.owner) b.owner.push_back(static_cast<int>(s));
    b.hexRKKA = m.HexScore(Side::RKKA);
    b.hexGermany = m.HexScore(Side::Germany);
    return b;
}

// Pieces and owners are read through a fresh model of the game after the move, which puts both
// boards in the same order. The two hex scores are then overwritten with the game's own running
// totals, so the model's HexScore is tested against what the rules counted.
Board BoardOfRules(Device& d) {
    Board b = BoardOf(ForwardModel::Of(d.game));
    b.hexRKKA = d.game.ScoreHexRKKA;
    b.hexGermany = d.game.ScoreHexGermany;
    return b;
}

// Hands that check the model at every selection for movement and at every move order.
class CheckingHands : public PlayerActions {
  public:
    explicit CheckingHands(DevicePair& pair) : pair_(pair) {}

    bool TapToken(Device& d, int id) override {
        // Read before the tap, since the tap may change the selection or the piece. Ids below 200
        // belong to the Red Army, so the comparison admits only pieces of this device's side.
        // Tokens.at comes last and is reached only in the movement phase with no attack pending.
        const bool movement = d.game.Phase == Phases::Movement && d.game.UnderAttack == 0 &&
                              (id < 200) == d.game.IsRKKA_OnPC && !d.game.Tokens.at(id)->WasMove;
        std::vector<int> mine;
        if (movement) mine = ForwardModel::Of(d.game).Reachable(id);
        const bool reached = PlayerInput::TapToken(d, id);
        // A tap may end without selecting the piece, and then no route search is there to compare.
        if (movement && d.game.SelectedToken && d.game.SelectedToken->Id == id) {
            ++searches;
            EXPECT_EQ(mine, LitHexes(d)) << "piece " << id << " turn " << d.game.Turn;
            selected_ = id;
        }
        return reached;
    }
    bool TapHex(Device& d, int hex) override {
        // The same test as in LitHexes: only a tap on a lit, empty hex for the piece whose search
        // was checked is a move order. Other taps pass through without a prediction.
        const bool order = d.game.Phase == Phases::Movement && d.game.SelectedToken &&
                           d.game.SelectedToken->Id == selected_ &&
                           d.game.Hexes[hex]->RouteLength > 0 && d.game.Hexes[hex]->Token == 0;
        if (order) {
            // The model is taken and moved before the real tap, while the game still holds the
            // position the order starts from.
            ForwardModel m = ForwardModel::Of(d.game);
            m.Move(selected_, hex);
            expected_ = BoardOf(m);
        }
        return PlayerInput::TapHex(d, hex);
    }
    // After the devices have settled: both boards are the model's.
    void CheckSettled() {
        // Empty when the last action was no move order. The reset below makes each prediction
        // count once, so a later action is not held against an old board.
        if (!expected_) return;
        ++moves;
        EXPECT_EQ(*expected_, BoardOfRules(pair_.Host()));
        EXPECT_EQ(*expected_, BoardOfRules(pair_.Client()));
        expected_.reset();
    }

    int searches = 0, moves = 0;

  private:
    DevicePair& pair_;
    int selected_ = 0;
    std::optional<Board> expected_;
};

class ForwardModelTest : public PairTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ForwardModelTest, RandomPlayMovesAsTheModelSays) {
    PairOptions options;
    options.seed = GetParam();
    options.hostIsRKKA = GetParam() % 2 == 0;
    StartPair(options);
    // Both bots share these hands, and with them the selected piece and the expected board. That
    // works because the client acts only in a step where the host did nothing, and the check
    // follows before the next step.
    CheckingHands hands(*pair);
    BotStyle style;
    style.maxMovesPerPhase = 12;
    // Times three plus 1 or 2 gives the two bots different seeds in every run: 4 and 5 for
    // parameter 1, 7 and 8 for parameter 2.
    Bot host(pair->Host(), GetParam() * 3 + 1, style, hands),
        client(pair->Client(), GetParam() * 3 + 2, style, hands);
    // Stops at the first mismatch, since later boards would only repeat it, or when either device
    // leaves the main screen.
    for (int step = 0; step < 20000 && !HasFailure(); ++step) {
        if (!pair->Host().screenMain.screen.shown || !pair->Client().screenMain.screen.shown) break;
        if (host.Act().empty() && client.Act().empty()) {
            pair->Advance(100);
            continue;
        }
        ASSERT_TRUE(pair->Settle());
        hands.CheckSettled();
    }
    // Without these floors a run in which the bots hardly moved would pass with nothing compared.
    EXPECT_GT(hands.searches, 10);
    EXPECT_GT(hands.moves, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ForwardModelTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// A computer of every level ends a whole match against the random bot, as either side.
struct LevelCase {
    ComputerLevel level;
    bool computerIsRKKA;
};

class ComputerMatchTest : public PairTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ComputerMatchTest, PlaysAWholeMatchThroughTheScreen) {
    StartPair();
    const LevelCase c = GetParam();
    Device& mine = c.computerIsRKKA ? Rkka() : Germany();
    Device& theirs = c.computerIsRKKA ? Germany() : Rkka();
    Computer computer(mine, c.level, 5);
    Bot bot(theirs, 6);
    // The step limit keeps a stuck match from running forever; the assertion after the loop tells
    // a finished match from one that ran out of steps.
    for (int step = 0; step < 40000 && !mine.game.MatchOver(); ++step) {
        if (computer.Act().empty() && bot.Act().empty()) {
            pair->Advance(100);
            continue;
        }
        ASSERT_TRUE(pair->Settle());
    }
    ASSERT_TRUE(mine.game.MatchOver());
    EXPECT_EQ(Hash(pair->Host()), Hash(pair->Client()));
    EXPECT_FALSE(computer.ThinkMs().empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, ComputerMatchTest,
                         ::testing::Values(LevelCase{ComputerLevel::Greedy, true},
                                           LevelCase{ComputerLevel::Novice, false},
                                           LevelCase{ComputerLevel::Commander, true},
                                           LevelCase{ComputerLevel::Marshal, false}));

}  // namespace
}  // namespace talver::testing
