#pragma once
// A match rebuilt from its file's order log: a device pair starts the match as the file began
// it (from the scenario with the file's names, date and sides, or from the image the log's
// upgrade row holds), and each logged order is given again by the device of the player who gave
// it. The rebuilt file's db_hash is then compared with the file's own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace talver::cli {

struct ReplayOutcome {
    int orders = 0;        // orders given again
    std::string dbHash;    // of the rebuilt match (the host's file)
    std::string fileHash;  // of the file replayed
    bool equal = false;
    std::string error;    // why the replay stopped early; empty when it ran to its end
    nlohmann::json dump;  // both devices, when asked for
};

class MatchReplay {
  public:
    // Replays `file` in the scratch folder `workDir` (emptied first), up to `to` orders when
    // given; with `dump`, keeps both devices' dumps at the end.
    static ReplayOutcome Run(const std::string& file, const std::string& workDir,
                             std::optional<int> to, bool dump);
    // The line printed: "replay orders=N db_hash=HASH equal=true|false".
    static std::string Line(const ReplayOutcome& outcome);
};

}  // namespace talver::cli
