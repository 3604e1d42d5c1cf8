#include "tools/talver-cli/Commands.h"

namespace talver::cli {

namespace {

constexpr Command kCommands[] = {
    {"new-db", "--data-dir DIR --name NAME [--db-host STEM] --host-name HOSTNAME",
     "create DIR/NAME.db as a new match from the scenario (STEM defaults to NAME)", RunNewDb},
    {"continue-db", "--data-dir DIR --name NAME",
     "open DIR/NAME.db as a continued match, upgrading it; prints the log lines", RunContinueDb},
    {"dump-db", "PATH",
     "print the match database as one JSON object with its content hash (read-only)", RunDumpDb},
    {"summary-db", "PATH", "print tables, hex scores and version of a match database (read-only)",
     RunSummaryDb},
    {"session",
     "[--data-dir DIR] [--host-side rkka|germany] [--host-name N] [--client-name N] [--seed N] "
     "[--continue FILE] [--latency-ms N] [--date \"dd.MM.yyyy HH:mm:ss\"] [--script FILE]",
     "play JSON lines (from FILE or standard input) on a host and a client in this process",
     RunSession},
    {"demo", "[--data-dir DIR]",
     "a short match on a host and a client in this process, told step by step", RunDemo},
    {"selfplay", "[--matches N] [--seed S]",
     "whole matches of two bots on a device pair, both devices compared after every order",
     RunSelfplay},
    {"play",
     "--role host|client --side rkka|germany [--address A] [--port P] [--continue FILE] [--bot] "
     "[--seed S] [--data-dir D] [--loss P] [--duplicate P] [--reorder P] [--delay-ms N] "
     "[--jitter-ms N] [--corrupt P] [--name NAME] [--host-name NAME] [--date \"dd.MM.yyyy "
     "HH:mm:ss\"] "
     "[--turns 5|10] [--speed N] [--max-seconds N]",
     "one device of a direct match with another process over UDP; prints its log, db_hash and "
     "a summary",
     RunPlay},
};

}  // namespace

std::span<const Command> AllCommands() {
    return kCommands;
}

}  // namespace talver::cli
