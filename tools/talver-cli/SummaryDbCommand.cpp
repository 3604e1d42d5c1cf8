/*
 * Prints a match file's path, version, table counts, hex score and content hash as plain text,
 * reading the score through Data and the rest from one DbJson value.
 */
#include <iostream>

#include "core/data/Data.h"
#include "core/data/DbHash.h"
#include "core/data/GameFileCheck.h"
#include "tools/talver-cli/Commands.h"
#include "tools/talver-cli/DbJson.h"

namespace talver::cli {

int RunSummaryDb(const CliArgs& args) {
    const std::string path = args.Positional(0, "PATH");
    Data data(GameFileCheck::OpenForReading(path), DataContext{});
    int scoreRKKA = 0, scoreGermany = 0;
    data.GetScoreHex(scoreRKKA, scoreGermany);
    const auto json = DbJson(data.Con());

    std::cout << "file: " << path << "\n";
    // The typed get calls throw if a field holds another kind of value; main then prints the
    // message and returns 1.
    std::cout << "user_version: " << json["user_version"].get<int>() << "\n";
    std::cout << "tables:\n";
    for (const auto& [name, count] : json["tables"].items()) {
        std::cout << "  " << name << ": " << count.get<int>() << "\n";
    }
    std::cout << "hex_score: RKKA " << scoreRKKA << ", Germany " << scoreGermany << "\n";
    std::cout << "db_hash: " << json["db_hash"].get<std::string>() << "\n";
    return 0;
}

}  // namespace talver::cli
