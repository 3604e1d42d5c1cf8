/*
 * Replays a saved match in a work folder, prints the outcome and turns its equality into the exit
 * code.
 */
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/MatchReplay.h"

namespace talver::cli {

int RunReplay(const CliArgs& args) {
    const std::string file = args.Positional(0, "FILE");
    std::optional<int> to;
    if (args.Option("to")) to = static_cast<int>(args.Int("to", 0, 0, INT32_MAX));
    // The process id in the default name keeps replays running at the same time out of each
    // other's folder.
    const std::string work = args.Option("work-dir")
                                 .value_or((std::filesystem::temp_directory_path() /
                                            ("talver-replay-" + std::to_string(::getpid())))
                                               .string());
    const ReplayOutcome outcome = MatchReplay::Run(file, work, to, args.Flag("dump"));
    std::filesystem::remove_all(work);
    // Errors go to stderr, so stdout holds just the optional dump and, last, the outcome line.
    if (!outcome.error.empty()) std::cerr << "replay: " << outcome.error << "\n";
    if (args.Flag("dump")) std::cout << outcome.dump.dump() << "\n";
    std::cout << MatchReplay::Line(outcome) << "\n";
    return outcome.equal ? 0 : 1;
}

}  // namespace talver::cli
