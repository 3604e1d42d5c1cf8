#include "tools/talver-cli/Session.h"

#include <fstream>
#include <iostream>

#include "tools/talver-cli/Options.h"
#include "tools/talver-cli/ScriptRunner.h"

namespace talver::cli {

namespace {

constexpr const char* USAGE =
    "talver-cli session [--data-dir DIR] [--host-side rkka|germany] [--host-name NAME]\n"
    "                   [--client-name NAME] [--seed N] [--continue FILE] [--latency-ms N]\n"
    "                   [--date \"dd.MM.yyyy HH:mm:ss\"] [--script FILE]\n"
    "Reads JSON lines (from FILE or standard input) and plays them on a host and a client.\n";

}  // namespace

int RunSession(const std::vector<std::string>& args) {
    Options opts(args);
    PairOptions pairOptions;
    std::string script;
    try {
        pairOptions.dataDir = opts.Value("--data-dir", "data/session");
        const std::string side = opts.Value("--host-side", "rkka");
        if (side != "rkka" && side != "germany") throw OptionError("--host-side: rkka или germany");
        pairOptions.hostIsRKKA = side == "rkka";
        pairOptions.hostName = opts.Value("--host-name", pairOptions.hostName);
        pairOptions.clientName = opts.Value("--client-name", pairOptions.clientName);
        pairOptions.seed = static_cast<uint32_t>(opts.Int("--seed", 1, 0, INT32_MAX));
        if (auto file = opts.Optional("--continue")) pairOptions.continueFile = *file;
        pairOptions.latencyMs = opts.Int("--latency-ms", 0, 0, 60000);
        pairOptions.date = opts.Value("--date", pairOptions.date);
        script = opts.Value("--script", "");
        opts.ExpectNoMore();
    } catch (const OptionError& e) {
        std::cerr << "session: " << e.what() << "\n" << USAGE;
        return 2;
    }

    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::cerr << "session: не удалось открыть сценарий " << script << "\n";
            return 2;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;

    try {
        DevicePair pair(pairOptions);
        ScriptRunner runner(pair, std::cout);
        pair.Start();
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
            if (line.is_discarded()) {
                std::cerr << "session: строка " << number << ": не JSON: " << text << "\n";
                return 1;
            }
            if (auto error = runner.Run(line)) {
                std::cerr << "session: строка " << number << ": " << *error << ": " << text << "\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "session: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace talver::cli
