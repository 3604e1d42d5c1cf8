// `talver-cli demo`: a short match on a host and a client in this process, told step by step:
// a few moves, an attack declared and cancelled, the turn passing to the next one.
#include <filesystem>
#include <functional>
#include <iostream>

#include "core/device/DevicePair.h"
#include "core/device/PlayerInput.h"
#include "core/game/Hex.h"
#include "core/game/Token.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DeviceDump.h"

namespace talver::cli {

namespace {

// The first lit, empty hex outside the opponent's zone of control, -1 when none.
int LitTarget(Device& d) {
    // Reads the routes as they stand now, so the piece must have been tapped before. The scan
    // follows the order of Hexes, which makes the choice the same for the same board.
    for (Hex* cell : d.game.Hexes) {
        if (cell->RouteLength > 0 && cell->Token == 0 && !d.game.Influence[cell->Index]) {
            return cell->Index;
        }
    }
    return -1;
}

// Runs titled steps on a device pair and prints each device's new log lines and state after them.
// It keeps a reference to the pair and captures both logs from construction on, so it has to be
// made before the first action whose lines should be shown.
class Demo {
  public:
    explicit Demo(DevicePair& pair)
        : pair_(pair), hostLog_(pair.HostLog()), clientLog_(pair.ClientLog()) {}

    void Step(const std::string& title, const std::function<void()>& action) {
        std::cout << "\n== " << title << "\n";
        action();
        // Settling comes before printing, so the lines and state shown under a title include what
        // the action set off on both devices, not just on the one that was tapped.
        pair_.Settle();
        Print("host  ", pair_.Host(), hostLog_);
        Print("client", pair_.Client(), clientLog_);
    }

    void Move(Side side, int id) {
        Device& d = pair_.BySide(side);
        PlayerInput::TapToken(d, id);
        const int target = LitTarget(d);
        // The tap on the piece comes first because LitTarget looks for the routes it lights. With
        // no target the piece stays tapped and no hex is chosen.
        if (target >= 0) PlayerInput::TapHex(d, target);
    }

  private:
    static void Print(const char* who, Device& d, LogCapture& log) {
        // Take empties the capture, so each line is printed once, under the step that caused it.
        for (const std::string& line : log.Take())
            std::cout << "  [" << who << "] " << line << "\n";
        const Game& g = d.game;
        std::cout << "  [" << who << "] " << (g.IsRKKA_OnPC ? "РККА" : "вермахт") << ": ход "
                  << g.Turn << ", фаза " << Name(g.Phase) << ", действует " << Name(g.ActiveSide)
                  << ", погода " << Name(g.Weather) << ", слава " << g.ScoreRKKA << "/"
                  << g.ScoreGermany << ", честь " << g.ScoreHexRKKA << "/" << g.ScoreHexGermany
                  << ", хеш БД " << DeviceDbHash(d).substr(0, 16) << "\n";
    }

    DevicePair& pair_;
    LogCapture hostLog_, clientLog_;
};

}  // namespace

int RunDemo(const CliArgs& args) {
    PairOptions options;
    options.dataDir = args.Option("data-dir").value_or("data/demo");
    // Deletes the folder with everything in it, also one named by --data-dir, so that a rerun does
    // not start among the files of the last run. A folder that does not exist is no error.
    std::filesystem::remove_all(options.dataDir);
    DevicePair pair(options);
    // Declared after the pair and therefore destroyed before it, so the log captures unsubscribe
    // while the pair's logs still exist.
    Demo demo(pair);
    demo.Step("Начало партии: хост играет за РККА, клиент за вермахт", [&] { pair.Start(); });
    demo.Step("РККА: фишка 105 идёт по подсвеченному пути", [&] { demo.Move(Side::RKKA, 105); });
    demo.Step("РККА: фишка 106 идёт по подсвеченному пути", [&] { demo.Move(Side::RKKA, 106); });
    demo.Step("РККА: атака фишки 200", [&] {
        PlayerInput::TapToken(pair.BySide(Side::RKKA), 200);
        PlayerInput::Answer(pair.BySide(Side::RKKA), true);
        // The clock of the pair is moved on inside the step, before Step settles and prints, so
        // the result of the wait appears under the attack.
        pair.Advance(1100);
    });
    demo.Step("Вермахт готов к обороне",
              [&] { PlayerInput::Press(pair.BySide(Side::Germany), "btnReady"); });
    demo.Step("РККА отменяет бой", [&] {
        // The same tap and answer as in the attack step; what they do depends on the state of the
        // match, and here the battle is already declared. The steps therefore cannot be reordered
        // freely.
        PlayerInput::TapToken(pair.BySide(Side::RKKA), 200);
        PlayerInput::Answer(pair.BySide(Side::RKKA), true);
    });
    demo.Step("РККА передаёт ход", [&] { PlayerInput::Press(pair.BySide(Side::RKKA), "btnPass"); });
    demo.Step("Вермахт: фишка 221 идёт по подсвеченному пути",
              [&] { demo.Move(Side::Germany, 221); });
    demo.Step("Вермахт передаёт ход",
              [&] { PlayerInput::Press(pair.BySide(Side::Germany), "btnPass"); });
    demo.Step("Пополнение закончено на обоих устройствах", [&] {
        PlayerInput::Press(pair.BySide(Side::Germany), "btnRegen");
        // Settles between the two presses, so the second device acts on a state that already takes
        // in the first press. Step settles once more after the second.
        pair.Settle();
        PlayerInput::Press(pair.BySide(Side::RKKA), "btnRegen");
    });
    // The final check compares the content of both databases, and a difference makes the exit code
    // 1.
    const bool same = DeviceDbHash(pair.Host()) == DeviceDbHash(pair.Client());
    std::cout << "\nБазы данных хоста и клиента " << (same ? "совпадают" : "РАЗЛИЧАЮТСЯ") << ".\n";
    return same ? 0 : 1;
}

}  // namespace talver::cli
