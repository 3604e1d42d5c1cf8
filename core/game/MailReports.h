#pragma once
// The two mails of the game: the result of a match and the technical report.

#include <string>

#include "core/platform/IMailer.h"

namespace talver {

class DataFolder;

inline constexpr const char* RESULT_SUBJECT = "Результаты игры Скрелин (мультиплеер)";
inline constexpr const char* TECH_SUBJECT = "Технический отчёт Скрелин (мультиплеер)";
inline constexpr const char* TECH_BODY = "Технический отчёт Скрелин (мультиплеер).";
inline constexpr const char* SCREEN_FILE = "screen.png";

// What the result report says of one match.
struct MatchResult {
    bool isShortGame = false;
    std::string dbHost;  // the match file's stem
    std::string nameRKKA, nameGermany;
    int scoreRKKA = 0, scoreHexRKKA = 0;        // Red Army glory and honour
    int scoreGermany = 0, scoreHexGermany = 0;  // Wehrmacht glory and honour
};

// The body of the result mail: one line per side, the Red Army's ending with a line break.
std::string ResultReportBody(const MatchResult& result);

// The technical report from `from` to `to`: the match file, "log.txt" and "screen.png" of the
// folder, in this order. Throws std::runtime_error naming what is missing (no match file open,
// a file not there) so that nothing is sent.
MailMessage TechnicalReport(const std::string& from, const std::string& to,
                            const std::string& matchFile, const DataFolder& folder);

}  // namespace talver
