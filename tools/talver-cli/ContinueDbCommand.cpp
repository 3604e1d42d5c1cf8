/*
 * Does its work by constructing a Data over NAME with a callback that prints each line it
 * receives; the object lives only until return.
 */
#include <iostream>

#include "core/data/Data.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DataDir.h"

namespace talver::cli {

int RunContinueDb(const CliArgs& args) {
    const std::string dir = args.Require("data-dir");
    const std::string name = args.Require("name");
    const auto print = [](const std::string& line) { std::cout << line << "\n"; };
    Data data(name, name, "", true, DataContext{DataDir(dir), print});
    return 0;
}

}  // namespace talver::cli
