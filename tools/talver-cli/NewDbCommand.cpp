/*
 * Makes a match database from the command's options by constructing one Data object, which is
 * destroyed on return; its messages go to standard output.
 */
#include <filesystem>
#include <iostream>

#include "core/data/Data.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DataDir.h"

namespace talver::cli {

int RunNewDb(const CliArgs& args) {
    const std::string dir = args.Require("data-dir");
    const std::string name = args.Require("name");
    const std::string dbHost = args.Option("db-host").value_or(name);
    const std::string hostName = args.Require("host-name");
    // The folder must exist before Data is constructed; one that already exists is no error.
    if (!dir.empty()) std::filesystem::create_directories(dir);
    const auto print = [](const std::string& line) { std::cout << line << "\n"; };
    Data data(name, dbHost, hostName, false, DataContext{DataDir(dir), print});
    return 0;
}

}  // namespace talver::cli
