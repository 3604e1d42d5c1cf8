// talver-cli COMMAND [ARGS]: see Commands.cpp for the commands.
#include <exception>
#include <iostream>
#include <string_view>

#include "tools/talver-cli/Commands.h"

namespace {

using talver::cli::AllCommands;
using talver::cli::Command;

void PrintUsage(std::ostream& out) {
    out << "usage: talver-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& c : AllCommands()) {
        out << "  " << c.name << " " << talver::cli::Usage(c) << "\n      " << c.help << "\n";
    }
}

// Gives nullptr for an unknown name. The pointer leads into the list from AllCommands(), which
// must outlive the call because main uses the command until it has run.
const Command* Find(std::string_view name) {
    for (const Command& c : AllCommands()) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // Usage goes to standard error with code 2 when the command is missing, but to standard
        // output with code 0 when help was asked for.
        PrintUsage(std::cerr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    const Command* command = Find(name);
    if (!command) {
        std::cerr << "talver-cli: unknown command " << name << "\n";
        PrintUsage(std::cerr);
        return 2;
    }
    try {
        // The program and command names are dropped: `talver-cli session --seed 3` has argc 4 and
        // passes on the two arguments from argv[2].
        return command->run(talver::cli::ArgsOf(*command, argc - 2, argv + 2));
    } catch (const talver::cli::UsageError& e) {
        std::cerr << "talver-cli " << name << ": " << e.what() << "\nusage: talver-cli " << name
                  << " " << talver::cli::Usage(*command) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
