/*
 * Holds the table that ties each command name to its options, positional argument, help text and
 * Run function. The same option lists feed both Usage, which prints them, and ArgsOf, which hands
 * them to CliArgs for parsing, so the two cannot drift apart. The lists and the table are
 * constants at namespace scope, which matters because Command and CliArgs keep only views of them.
 */
#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

constexpr OptionDecl kMailTest[] = {{"data-dir", "DIR", true}, {"result", ""}};
// The quotes are part of the placeholder: the date holds a space, so the user has to quote it to
// pass it as one argument.
constexpr const char* kDate = "\"dd.MM.yyyy HH:mm:ss\"";

// An entry without the third member is optional. The mark only changes the usage text; ArgsOf
// accepts a command line without --name, and the error comes when the command calls Require.
constexpr OptionDecl kNewDb[] = {{"data-dir", "DIR", true},
                                 {"name", "NAME", true},
                                 {"db-host", "STEM"},
                                 {"host-name", "HOSTNAME", true}};
constexpr OptionDecl kContinueDb[] = {{"data-dir", "DIR", true}, {"name", "NAME", true}};
constexpr OptionDecl kSession[] = {
    {"data-dir", "DIR"}, {"host-side", "rkka|germany"}, {"host-name", "N"},  {"client-name", "N"},
    {"seed", "N"},       {"continue", "FILE"},          {"latency-ms", "N"}, {"date", kDate},
    {"script", "FILE"}};
constexpr OptionDecl kDemo[] = {{"data-dir", "DIR"}};
constexpr OptionDecl kSelfplay[] = {{"matches", "N"}, {"seed", "S"}, {"jobs", "N"}};
// Choices in a placeholder are text for the usage. Parsing only looks at whether it is empty, so
// "--rkka foo" gets past ArgsOf.
constexpr OptionDecl kArena[] = {{"rkka", "random|greedy|1|2|3"},
                                 {"germany", "random|greedy|1|2|3"},
                                 {"matches", "N"},
                                 {"seed", "S"},
                                 {"jobs", "J"}};
// The entries with an empty value, such as bot and rejoin, are flags: they must be read with Flag,
// since Option throws std::logic_error for them.
constexpr OptionDecl kPlay[] = {
    {"role", "host|client"}, {"side", "rkka|germany"},
    {"address", "A"},        {"port", "P"},
    {"continue", "FILE"},    {"bot", ""},
    {"seed", "S"},           {"data-dir", "D"},
    {"loss", "P"},           {"duplicate", "P"},
    {"reorder", "P"},        {"delay-ms", "N"},
    {"jitter-ms", "N"},      {"corrupt", "P"},
    {"outage-at", "S"},      {"outage-s", "N"},
    {"resume-s", "N"},       {"name", "NAME"},
    {"host-name", "NAME"},   {"date", kDate},
    {"turns", "5|10"},       {"speed", "N"},
    {"max-seconds", "N"},    {"services", "URL"},
    {"ca-file", "F"},        {"create", "rkka|germany"},
    {"join-first", ""},      {"vs-computer", "1|2|3"},
    {"stop-turn", "T"},      {"rejoin", ""},
};

constexpr OptionDecl kReplay[] = {{"to", "ORDER"}, {"dump", ""}, {"work-dir", "DIR"}};

constexpr OptionDecl kLobby[] = {{"services", "URL", true}, {"ca-file", "F"}};

// Empty braces for the options mean that the command takes none, so anything starting with "--" is
// refused. RunVsComputer has no row of its own; --vs-computer is an option of play.
constexpr Command kCommands[] = {
    {"new-db", kNewDb, "",
     "create DIR/NAME.db as a new match from the scenario (STEM defaults to NAME)", RunNewDb},
    {"continue-db", kContinueDb, "",
     "open DIR/NAME.db as a continued match, upgrading it; prints the log lines", RunContinueDb},
    {"dump-db",
     {},
     "PATH",
     "print the match database as one JSON object with its content hash (read-only)",
     RunDumpDb},
    {"summary-db",
     {},
     "PATH",
     "print tables, hex scores and version of a match database (read-only)",
     RunSummaryDb},
    {"replay", kReplay, "FILE",
     "rebuild the match of FILE from the scenario and its order log (up to ORDER orders) and "
     "compare db_hash with the file's: prints \"replay orders=N db_hash=HASH "
     "equal=true|false\", exit 0 only when equal; --dump prints both devices first",
     RunReplay},
    {"session", kSession, "",
     "play JSON lines (from FILE or standard input) on a host and a client in this process",
     RunSession},
    {"demo", kDemo, "", "a short match on a host and a client in this process, told step by step",
     RunDemo},
    {"selfplay", kSelfplay, "",
     "whole matches of two bots on a device pair, both devices compared after every order",
     RunSelfplay},
    {"arena", kArena, "",
     "whole matches between two players on a device pair: mean reported totals, share ahead "
     "per side and think time per order",
     RunArena},
    {"play", kPlay, "",
     "one device of a direct match with another process over UDP, or with --services one found "
     "through the lobby and played through the relay; prints its log, db_hash and a summary",
     RunPlay},
    {"lobby", kLobby, "",
     "print the open lobbies of a talver-services as the lobby screen captions them", RunLobby},
    {"mail-test", kMailTest, "",
     "send the technical report of DIR (its newest match file, log.txt and screen.png), or "
     "with --result that match's result mail, through the SMTP account of the MAIL_* "
     "environment variables; prints \"Mail Sent.\" or the failure",
     RunMailTest},
};

}  // namespace

std::span<const Command> AllCommands() {
    return kCommands;
}

// For replay this gives "[--to ORDER] [--dump] [--work-dir DIR] FILE".
std::string Usage(const Command& command) {
    std::string usage;
    for (const OptionDecl& o : command.options) {
        std::string text = "--" + std::string(o.name);
        if (!o.value.empty()) text += " " + std::string(o.value);
        // The separating space depends on whether anything was written yet, so neither the first
        // option nor a lone positional, as in dump-db's "PATH", gets a leading space.
        usage += (usage.empty() ? "" : " ") + (o.required ? text : "[" + text + "]");
    }
    if (!command.positional.empty())
        usage += (usage.empty() ? "" : " ") + std::string(command.positional);
    return usage;
}

// At most one positional argument is let through, and none when the command names none: "demo x"
// fails with "unexpected argument x". One that is missing goes unnoticed here and is reported only
// when the command calls Positional.
CliArgs ArgsOf(const Command& command, int argc, const char* const* argv) {
    return CliArgs(argc, argv, command.options, command.positional.empty() ? 0 : 1);
}

}  // namespace talver::cli
