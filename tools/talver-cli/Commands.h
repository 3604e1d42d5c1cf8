#pragma once
// The subcommands of talver-cli. A new command gets its own source file with its Run function
// and one line in the table of Commands.cpp.

#include <span>
#include <string_view>

#include "tools/talver-cli/CliArgs.h"

namespace talver::cli {

struct Command {
    std::string_view name;
    std::string_view usage;  // the arguments, shown after the name
    std::string_view help;   // one line
    int (*run)(const CliArgs& args);
};

// Every command, in the order the help lists them.
std::span<const Command> AllCommands();

// Each returns the process exit code: 0 done, 1 failed (the error on stderr). UsageError for a
// malformed command line.
int RunNewDb(const CliArgs& args);
int RunContinueDb(const CliArgs& args);
int RunDumpDb(const CliArgs& args);
int RunSummaryDb(const CliArgs& args);
int RunSession(const CliArgs& args);
int RunDemo(const CliArgs& args);
int RunSelfplay(const CliArgs& args);
int RunPlay(const CliArgs& args);

}  // namespace talver::cli
