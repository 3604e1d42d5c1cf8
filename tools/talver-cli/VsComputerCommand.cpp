// `talver-cli play --vs-computer LEVEL`: a headless match against the computer in this process.
// The player's device is the host and is played by the random bot; the computer plays the
// client device, and every order travels between the two through the in-memory link with the
// real message codec, as between two devices. The match file stays in the data folder and can
// be continued with --continue.
#include <filesystem>
#include <iostream>

#include "core/ai/Computer.h"
#include "core/data/DbHash.h"
#include "core/data/GameFileCheck.h"
#include "core/device/Bot.h"
#include "core/device/DevicePair.h"
#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

namespace fs = std::filesystem;

bool Finished(const Device& d) {
    return d.closed || d.lobby.screen.shown;
}

}  // namespace

int RunVsComputer(const CliArgs& args) {
    const int level = static_cast<int>(args.Int("vs-computer", 1, 1, 3));
    PairOptions options;
    options.seed = static_cast<uint32_t>(args.Int("seed", 1, 0, UINT32_MAX));
    options.dataDir = args.Option("data-dir").value_or("data/vs-computer");
    options.hostName = args.Option("name").value_or("Игрок");
    options.clientName = "Компьютер";
    const std::string side = args.Option("side").value_or("rkka");
    if (side != "rkka" && side != "germany") {
        std::cerr << "play: --side takes rkka or germany\n";
        return 2;
    }
    options.hostIsRKKA = side == "rkka";
    if (auto file = args.Option("continue")) {
        options.continueFile = fs::absolute(*file).string();
        // The side digit of the saved match's name tells where the Red Army plays.
        const std::string stem = fs::path(*file).stem().string();
        if (!stem.empty()) options.hostIsRKKA = stem.back() == '0';
    }
    const int stopTurn = static_cast<int>(args.Int("stop-turn", 0, 0, 11));
    const int turns = static_cast<int>(args.Int("turns", 10, 5, 10));

    DevicePair pair(options);
    try {
        pair.Start();
    } catch (const std::exception& e) {
        std::cerr << "play: " << e.what() << "\n";
        return 1;
    }
    if (!pair.Host().game.Data || !pair.Client().game.Data) {
        std::cerr << "play: the match did not start\n";
        return 1;
    }
    BotStyle style;
    style.endAfterTurn5 = turns == 5;
    Bot player(pair.Host(), options.seed * 7919u + 1, style);
    Computer computer(pair.Client(), static_cast<ComputerLevel>(level), options.seed * 7919u + 2);
    const Game& g = pair.Host().game;
    std::cout << "vs-computer: level " << level << ", player "
              << (options.hostIsRKKA ? "rkka" : "germany") << ", file " << g.Data->Path()
              << (options.continueFile ? ", continued" : "") << std::endl;
    int idle = 0;
    bool stopped = false;
    for (int step = 0; step < 40000; ++step) {
        if (stopTurn > 0 && g.Turn >= stopTurn && !g.MatchOver()) {
            stopped = true;
            break;
        }
        std::string done = player.Act();
        if (done.empty()) done = computer.Act();
        if (!done.empty()) {
            idle = 0;
            pair.Settle();
            continue;
        }
        if (g.MatchOver() || (Finished(pair.Host()) && Finished(pair.Client()))) break;
        pair.Advance(100);
        if (++idle > 300) break;
    }
    pair.Settle();
    const std::string hostHash = DbHash::Of(pair.Host().game.Data->Con());
    const std::string clientHash = DbHash::Of(pair.Client().game.Data->Con());
    std::string problem;
    try {
        GameFileCheck::CheckSavedGame(pair.Host().game.Data->Con());
    } catch (const std::exception& e) {
        problem = e.what();
    }
    if (hostHash != clientHash) problem = "the two devices' files differ";
    if (!stopped && !g.MatchOver()) problem = "the match did not end";
    std::cout << "vs-computer "
              << (stopped         ? "stopped"
                  : g.MatchOver() ? "ended"
                                  : "stuck")
              << " turn=" << g.Turn << " rkka_total=" << g.ScoreRKKA + g.ScoreHexRKKA
              << " germany_total=" << g.ScoreGermany + g.ScoreHexGermany
              << " file=" << g.Data->Path() << " db_hash=" << hostHash
              << (problem.empty() ? "" : " problem=" + problem) << std::endl;
    return problem.empty() ? 0 : 1;
}

}  // namespace talver::cli
