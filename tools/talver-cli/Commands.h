#pragma once
// The subcommands of talver-cli. A new command gets its own source file with its Run function
// and an entry in the table of Commands.cpp, which declares its options: a command accepts
// exactly those, and its usage line is made from them.

#include <span>
#include <string>
#include <string_view>

#include "tools/talver-cli/CliArgs.h"

namespace talver::cli {

struct Command {
    std::string_view name;
    std::span<const OptionDecl> options;  // in the order the usage shows them
    std::string_view positional;          // the one positional argument's name; empty for none
    std::string_view help;                // one line
    int (*run)(const CliArgs& args);
};

// Every command, in the order the help lists them.
std::span<const Command> AllCommands();
// The arguments of `command` as its usage shows them after its name.
std::string Usage(const Command& command);
// The arguments given to `command`, checked against what it accepts (UsageError).
CliArgs ArgsOf(const Command& command, int argc, const char* const* argv);

// Each returns the process exit code: 0 done, 1 failed (the error on stderr). UsageError for a
// malformed command line.
int RunNewDb(const CliArgs& args);
int RunContinueDb(const CliArgs& args);
int RunDumpDb(const CliArgs& args);
int RunSummaryDb(const CliArgs& args);
int RunSession(const CliArgs& args);
int RunDemo(const CliArgs& args);
int RunSelfplay(const CliArgs& args);
int RunArena(const CliArgs& args);
// play --vs-computer: runs in this process, without Qt.
int RunVsComputer(const CliArgs& args);
int RunPlay(const CliArgs& args);
int RunLobby(const CliArgs& args);
int RunMailTest(const CliArgs& args);
int RunReplay(const CliArgs& args);

}  // namespace talver::cli
