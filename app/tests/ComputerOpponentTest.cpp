// The computer's device joined to a player's device in one process over the loopback address:
// the match opens on both, the player's device hosts it and keeps its file, the computer's
// orders reach the player's device as a remote device's do, and a later run of the program
// continues the saved match against the computer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <map>

#include "app/window/ComputerOpponent.h"
#include "client/device/DirectDevice.h"
#include "core/data/DbHash.h"
#include "core/device/PlayerInput.h"
#include "core/game/Token.h"
#include "core/testsupport/TempDir.h"

namespace talver {
namespace {

// Runs the event loop and the player's frames until `done` or `ms` of real time.
bool RunUntil(Device& player, const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 now = clock.elapsed();
        player.Tick(static_cast<float>(now - last) / 1000.0f);
        last = now;
    }
    return done();
}

bool BothShown(Device& player, ComputerOpponent& opponent) {
    return player.screenMain.screen.shown && opponent.Opponent() &&
           opponent.Opponent()->screenMain.screen.shown;
}

TEST(ComputerOpponentTest, PlaysAMatchThatALaterRunContinues) {
    test::TempDir dir;
    Log log;
    std::map<int, int> hexes;  // where each piece stood when the first run ended
    int turn = 0;
    {
        DirectDevice player(dir.Path() + "player", log, 1);
        player.device.game.StartUp();
        player.device.game.StartLobby("Игрок");
        ComputerOpponent opponent(dir.Path() + "computer", 2);
        ASSERT_TRUE(opponent.Start(player.device, true, 1));
        ASSERT_TRUE(RunUntil(
            player.device, [&] { return BothShown(player.device, opponent); }, 10000));
        EXPECT_TRUE(player.device.game.IsRKKA_OnPC);
        EXPECT_FALSE(opponent.Opponent()->game.IsRKKA_OnPC);
        // The player's device hosts: the file is its own, named with the Red Army on the host.
        const std::string file = player.device.game.Data->Path();
        EXPECT_EQ(std::filesystem::path(file).stem().string().back(), '0') << file;

        int remoteMoves = 0;
        player.device.exchange.OnApplied = [&](std::string_view op, bool remote) {
            if (remote && op == "MoveToken") ++remoteMoves;
        };
        ASSERT_TRUE(PlayerInput::Press(player.device, "btnPass"));
        ASSERT_TRUE(RunUntil(
            player.device, [&] { return remoteMoves >= 2; }, 20000));
        // Both files hold the same orders once the walks are over.
        RunUntil(
            player.device, [&] { return !opponent.Opponent()->screenMain.AnyPieceWalks(); }, 5000);
        for (auto& [id, token] : player.device.game.Tokens) hexes[id] = token->HexId;
        turn = player.device.game.Turn;
        // The player's own setting of the direct connection is left as it was.
        EXPECT_EQ(player.device.settings.Get("DirectPort").value_or("7777"), "7777");
    }
    // A later run: the same data folder, the newest saved match continued against the computer.
    DirectDevice player(dir.Path() + "player", log, 3);
    player.device.game.StartUp();
    player.device.game.StartLobby("Игрок");
    ComputerOpponent opponent(dir.Path() + "computer-2", 4);
    ASSERT_TRUE(opponent.ContinueLast(player.device, 2));
    ASSERT_TRUE(RunUntil(
        player.device, [&] { return BothShown(player.device, opponent); }, 10000));
    EXPECT_TRUE(player.device.game.IsRKKA_OnPC);
    EXPECT_EQ(player.device.game.Turn, turn);
    EXPECT_EQ(opponent.Opponent()->game.Turn, turn);
    EXPECT_EQ(DbHash::Of(opponent.Opponent()->game.Data->Con()),
              DbHash::Of(player.device.game.Data->Con()));
    for (auto& [id, token] : player.device.game.Tokens) EXPECT_EQ(token->HexId, hexes[id]) << id;
}

}  // namespace
}  // namespace talver
