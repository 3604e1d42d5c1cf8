#include <iostream>

#include "core/data/GameFileCheck.h"
#include "core/db/DbConnection.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DbJson.h"

namespace talver::cli {

int RunDumpDb(const CliArgs& args) {
    const auto con = GameFileCheck::OpenForReading(args.Positional(0, "PATH"));
    // Texts that are not valid UTF-8 are printed with replacement characters.
    std::cout << DbJson(*con).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace talver::cli
