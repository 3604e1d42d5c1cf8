/*
 * Plays a script of JSON lines, from a file or standard input, on two devices joined in one
 * process. The options fill a PairOptions, the pair is started, and both devices must hold an open
 * match before the first line is read. Each line then goes through the ScriptRunner, after which
 * the OddsWatch may add a line of its own. Refusals go to standard error, and the first one ends
 * the run with code 1.
 */
#include <fstream>
#include <iostream>

#include "tools/talver-cli/CliArgs.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/OddsWatch.h"
#include "tools/talver-cli/ScriptRunner.h"

namespace talver::cli {

int RunSession(const CliArgs& args) {
    PairOptions pairOptions;
    pairOptions.dataDir = args.Option("data-dir").value_or("data/session");
    const std::string side = args.Option("host-side").value_or("rkka");
    // A UsageError reaches main, which prints the command's usage and returns 2; the failures
    // reported further down return 1.
    if (side != "rkka" && side != "germany") throw UsageError("--host-side is rkka or germany");
    pairOptions.hostIsRKKA = side == "rkka";
    pairOptions.hostName = args.Option("host-name").value_or(pairOptions.hostName);
    pairOptions.clientName = args.Option("client-name").value_or(pairOptions.clientName);
    pairOptions.seed = static_cast<uint32_t>(args.Int("seed", 1, 0, INT32_MAX));
    if (auto file = args.Option("continue")) pairOptions.continueFile = *file;
    pairOptions.latencyMs = static_cast<double>(args.Int("latency-ms", 0, 0, 60000));
    pairOptions.date = args.Option("date").value_or(pairOptions.date);
    const std::string script = args.Option("script").value_or("");

    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::cerr << "session: cannot open the script " << script << "\n";
            return 1;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;

    // The last error each device logs: why its match did not start, if its lobby does not say.
    // (Declared before the pair, whose logs write into them.)
    std::string hostError, clientError;
    DevicePair pair(pairOptions);
    ScriptRunner runner(pair, std::cout);
    const auto keepErrors = [](std::string& last) {
        return [&last](LogLevel level, std::string_view, const std::string& line) {
            if (level == LogLevel::Error) last = line;
        };
    };
    pair.HostLog().Subscribe(&hostError, keepErrors(hostError));
    pair.ClientLog().Subscribe(&clientError, keepErrors(clientError));
    pair.Start();
    // The address of each string is the key of its subscription, so it must be the one given to
    // Subscribe. From here on, errors logged while the script plays leave the kept text alone.
    pair.HostLog().Unsubscribe(&hostError);
    pair.ClientLog().Unsubscribe(&clientError);
    for (Device* device : {&pair.Host(), &pair.Client()}) {
        if (const auto& refused = device->exchange.RefusedSavedMatch()) {
            std::cerr << "session: сохранённая партия отклонена: " << *refused << "\n";
            return 1;
        }
        if (!device->game.Data) {
            // The lobby's own message comes first, then the last error this device logged during
            // Start, then a fixed text, so the reason printed is not blank.
            std::string reason = device->lobby.txtMessage.text;
            if (reason.empty()) reason = device == &pair.Host() ? hostError : clientError;
            if (reason.empty()) reason = "устройство не открыло файл партии";
            std::cerr << "session: партия не началась: " << reason << "\n";
            return 1;
        }
    }
    // The odds of a battle as it is prepared, read on the host (both devices hold the same).
    OddsWatch odds;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions turned off, bad JSON comes back as a discarded value, which lets the
        // error name the line.
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded()) {
            std::cerr << "session: line " << number
                      << ": not JSON: " << ScriptRunner::Shown(text, ScriptRunner::LINE_BYTES)
                      << "\n";
            return 1;
        }
        if (auto error = runner.Run(line)) {
            std::cerr << "session: line " << number << ": " << *error << ": "
                      << ScriptRunner::Shown(text, ScriptRunner::LINE_BYTES) << "\n";
            return 1;
        }
        if (auto line = odds.Next(pair.Host().game)) std::cout << *line << "\n";
    }
    return 0;
}

}  // namespace talver::cli
